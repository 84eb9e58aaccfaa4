function [U, nExpanded, nCalls] = heap_bfdecode_lazy_many(H, R, Z, lo, hi, bias)
%HEAP_BFDECODE_LAZY_MANY  The search of HEAP_BFDECODE_LAZY (lazy sibling
%   expansion, heaps of type 1) on many problems at once, one
%   'ExpandMany' call for the step of every open search.
%
%   [U, nExpanded, nCalls] = heap_bfdecode_lazy_many(H, R, Z, lo, hi, bias)
%   takes the problems, the heaps and bias as HEAP_BFDECODE_ALL_MANY does,
%   but for heaps made by heap('Init', m, maxSize, 1).  U(:, n) and
%   nExpanded(n) are what heap_bfdecode_lazy(hp, R(:, :, n), Z(:, n), lo,
%   hi, bias(n)) gives (NaN for no decision); nCalls counts the
%   'ExpandMany' calls.
%
%   Each search hands its heap one or two nodes a step: the best child of
%   the node taken, and that node's next sibling when it has one.  C, the
%   count per heap, says which; a slot that is not used may hold anything.

  [m, N] = size(Z);
  [H, cleanup] = heap_many_heaps(H, m, 1);
  bias = bias .* ones(1, N);
  lo = lo(:)';
  hi = hi(:)';
  count = hi - lo + 1;
  U = nan(m, N);
  nExpanded = zeros(1, N);
  nCalls = 0;
  if m == 0 || N == 0
    return;                         % every root is a leaf, or no problem
  end
  % R's columns side by side, D its diagonals, as in
  % HEAP_BFDECODE_ALL_MANY; Rc holds -1 on the diagonal, so that a node's
  % column plus Rc's column k + 1 times (its decision - xs) has xs in
  % entry k + 1: its sibling's column.
  D = reshape(R((1:m + 1:m * m)' + m * m * (0:N - 1)), m, N);
  R((1:m + 1:m * m)' + m * m * (0:N - 1)) = -1;
  Rc = reshape(R, m, m * N);

  % Search j: problem p(j), the node just taken as the column X(:, j) with
  % k(j) undecided levels and partial distance pd(j); when has(j), that
  % node's next sibling, made from it: column S(:, j), and the node's
  % ordinal ord(j).  The values that differ by node go to 'ExpandMany' as
  % two rows, the child's over the sibling's: weights W2, parent
  % distances P2, targets C2, decisions X2; the sibling's row is made
  % after each step (the values it shares with the node and its own), the
  % child's before the next.  The columns of V are the child's and the
  % sibling's of each search, side by side.
  L = min(numel(H), N);
  H = H(1:L);
  heap('ClearMany', H);
  p = 1:L;
  next = L + 1;
  X = Z(:, p);
  k = m * ones(1, L);
  pd = zeros(1, L);
  has = false(1, L);
  ord = zeros(1, L);
  [W2, P2, C2, X2] = deal(zeros(2, L));
  S = zeros(m, L);
  V = zeros(m, 2 * L);
  mL = m * (0:L - 1);
  split = [-1; 0];                  % the child's residual dimension, then the sibling's
  first = [0; 1];                   % the child's ordinal 1, the sibling's ord + 1
  while L > 0
    % Best child of each taken node: its decision x at level k, and its
    % column, the node's column less R(:, k) * x with entry k set to x.
    col = k + m * (p - 1);
    at = k + mL;
    c = X(at) ./ D(col);
    x = min(max(round(c), lo(k)), hi(k));
    W2(1, :) = pd + (X(at) - D(col) .* x).^2 + bias(p) .* (k - 1);
    V(:, 1:2:end) = X - Rc(:, col) .* x;
    V(k + 2 * mL) = x;
    V(:, 2:2:end) = S;
    P2(1, :) = pd;
    C2(1, :) = c;
    X2(1, :) = x;
    % The child and, where there is one, the sibling: two slots a heap.
    [bw, X, k, ord, ppd, pc, px] = heap('ExpandMany', H, 1 + has, W2, V, k + split, ...
        first .* ord + 1, P2, C2, X2);
    nCalls = nCalls + 1;
    nExpanded(p) = nExpanded(p) + 1;

    % The new node's partial distance, and its next sibling (at level
    % k + 1, the level of its own decision px), the zig-zag step of
    % HEAP_ZIGZAG_NEXT_MANY written out.  Computed for every search; those
    % that are done are dealt with below.
    k1 = k + 1;
    col = k1 + m * (p - 1);
    pd = ppd + (D(col) .* (pc - px)).^2;
    has = ord < count(k1);
    r = round(pc);
    s = 1 - 2 * (pc < r);
    d = px - r;
    xs = r - d + s .* (sign(d) ~= s);
    xs = xs + (xs < lo(k1) | xs > hi(k1)) .* (px + sign(d) - s .* (d == 0) - xs);
    W2(2, :) = ppd + (D(col) .* (pc - xs)).^2 + bias(p) .* k;
    P2(2, :) = ppd;
    C2(2, :) = pc;
    X2(2, :) = xs;
    S = X + Rc(:, col) .* (px - xs);

    % A search ends at a leaf or on an empty heap, and takes the next
    % problem, from the root (no sibling), or closes, as in
    % HEAP_BFDECODE_ALL_MANY.
    done = k == 0 | bw < 0;
    if any(done)
      leaf = done & bw >= 0;
      U(:, p(leaf)) = X(:, leaf);
      start = find(done, N - next + 1);
      if ~isempty(start)
        heap('ClearMany', H(start));
      end
      p(start) = next:next + numel(start) - 1;
      next = next + numel(start);
      X(:, start) = Z(:, p(start));
      k(start) = m;
      pd(start) = 0;
      has(start) = false;
      if next > N
        done(start) = false;
        [H, p, X, k, pd, has, ord, W2, P2, C2, X2, S] = ...
            heap_many_keep(done, H, p, X, k, pd, has, ord, W2, P2, C2, X2, S);
        L = numel(p);
        mL = m * (0:L - 1);
        V = zeros(m, 2 * L);
      end
    end
  end
end

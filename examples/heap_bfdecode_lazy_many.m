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
  if m == 0
    return;                         % every root is a leaf: nothing to decide
  end
  Rc = reshape(R, m, m * N);
  D = reshape(R((1:m + 1:m * m)' + m * m * (0:N - 1)), m, N);

  % Search j: problem p(j), the node just taken as the column X(:, j) with
  % k(j) undecided levels and partial distance pd(j); when has(j), that
  % node's next sibling, made from it: weight ws, column S, ordinal so,
  % and the values it shares with the node (ppd, pc) and its decision xs.
  L = min(numel(H), N);
  H = H(1:L);
  [p, next] = heap_many_next(H, zeros(1, L), 1, N, true(1, L));
  X = Z(:, p);
  k = m * ones(1, L);
  pd = zeros(1, L);
  b = bias(p);
  has = false(1, L);
  [ws, so, ppd, pc, xs] = deal(zeros(1, L));
  S = zeros(m, L);
  while L > 0
    % Best child of each taken node: its decision x at level k, and its
    % column, the node's column less R(:, k) * x with entry k set to x.
    col = k + m * (p - 1);
    at = k + m * (0:L - 1);
    c = X(at) ./ D(col);
    x = min(max(round(c), lo(k)), hi(k));
    w = pd + (X(at) - D(col) .* x).^2 + b .* (k - 1);
    child = X - Rc(:, col) .* x;
    child(at) = x;
    % The child and, where there is one, the sibling: two slots a heap,
    % a node's values in one column of V (children side by side).
    V = reshape([child; S], m, 2 * L);
    [bw, X, k, ord, ppd, pc, px] = heap('ExpandMany', H, 1 + has, [w; ws], V, ...
        [k - 1; k], [ones(1, L); so], [pd; ppd], [c; pc], [x; xs]);
    nCalls = nCalls + 1;
    nExpanded(p) = nExpanded(p) + 1;

    % The new node's partial distance, and its next sibling (at level
    % k + 1, the level of its own decision px).  Computed for every
    % search; those that are done are dealt with below.
    k1 = k + 1;
    col = k1 + m * (p - 1);
    pd = ppd + (D(col) .* (pc - px)).^2;
    has = ord < count(k1);
    xs = heap_zigzag_next_many(px, pc, lo(k1), hi(k1));
    ws = ppd + (D(col) .* (pc - xs)).^2 + b .* k;
    so = ord + 1;
    S = X + Rc(:, col) .* (px - xs);
    S(k1 + m * (0:L - 1)) = xs;

    % A search ends at a leaf or on an empty heap; its heap takes the next
    % problem, from the root (no sibling), or the search closes.
    done = k == 0 | bw < 0;
    if any(done)
      leaf = done & bw >= 0;
      U(:, p(leaf)) = X(:, leaf);
      [p, next, start, closed] = heap_many_next(H, p, next, N, done);
      X(:, start) = Z(:, p(start));
      k(start) = m;
      pd(start) = 0;
      has(start) = false;
      b(start) = bias(p(start));
      if ~isempty(closed)
        [H, p, X, k, pd, b, has, ws, S, so, ppd, pc, xs] = ...
            heap_many_keep(closed, H, p, X, k, pd, b, has, ws, S, so, ppd, pc, xs);
        L = numel(p);
      end
    end
  end
end

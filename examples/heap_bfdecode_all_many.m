function [U, nExpanded, nCalls] = heap_bfdecode_all_many(H, R, Z, lo, hi, bias)
%HEAP_BFDECODE_ALL_MANY  The search of HEAP_BFDECODE_ALL on many problems
%   at once: K searches side by side, one heap each, and one
%   'ExpandMany' call makes the step of all of them.
%
%   [U, nExpanded, nCalls] = heap_bfdecode_all_many(H, R, Z, lo, hi, bias)
%   decodes N problems, problem n being R(:, :, n) (upper triangular,
%   m-by-m) and Z(:, n); lo and hi are those of HEAP_BFDECODE_ALL, bias one
%   value or one per problem.  H is a cell array of K heaps made by
%   heap('Init', m, maxSize, 0), or a number K: K heaps of maxSize 32768
%   are then made here and deleted at the end.  When a search ends, its
%   heap is cleared and takes the next problem, so a hard problem holds up
%   no other.
%
%   U(:, n) is what heap_bfdecode_all(hp, R(:, :, n), Z(:, n), lo, hi,
%   bias(n)) returns, with NaN where that is empty, and nExpanded(n) is its
%   count of expanded nodes: the same search, node for node.  nCalls counts
%   the 'ExpandMany' calls, each one step in every open search.
%
%   Every statement of the loop works on the nodes of all open searches at
%   once, a column per search; that is what makes it fast in m-code, and
%   so the loop makes as few statements a step as it can: what does not
%   change from step to step is made before it.

  [m, N] = size(Z);
  [H, cleanup] = heap_many_heaps(H, m, 0);
  bias = bias .* ones(1, N);
  lo = lo(:)';
  hi = hi(:)';
  count = hi - lo + 1;              % children of a node at level k
  most = max(count);
  U = nan(m, N);
  nExpanded = zeros(1, N);
  nCalls = 0;
  if m == 0 || N == 0
    return;                         % every root is a leaf, or no problem
  end
  % The children's zig-zag order around their target c, nearest first
  % (ties in the order of lo:hi, as sort leaves them in the one-problem
  % search), changes only where c crosses a half or a whole number, so it
  % is looked up: column ceil(2 c) - 2 lo(k) + 1 of level k's block of Q
  % holds it, c taken into [lo(k), hi(k) + 1/2], where the order at either
  % end goes on outwards.  A target that is not finite (a zero on R's
  % diagonal) is made NaN by c + 0 c and so taken to lo(k): sort leaves
  % such distances, all Inf or NaN, in the order of lo:hi.
  blocks = 2 * most;
  Q = zeros(most, blocks * m);
  for j = 1:m
    cand = (lo(j):hi(j))';
    for q = 0:2 * count(j) - 1
      [~, order] = sort(abs(cand - (lo(j) + q / 2)));
      Q(1:count(j), blocks * (j - 1) + q + 1) = cand(order);
    end
  end
  qbase = 1 - 2 * lo + blocks * (0:m - 1);
  top = hi + 1 / 2;
  % R's columns side by side, so that one index takes column k of each
  % search's own R, and D(k, n) = R(k, k, n) under the same index.  Rc
  % holds -1 on the diagonal: a column whose entry k is 0, less Rc's
  % column k times a decision, is then the child's column, entry k its
  % decision (R is upper triangular, so the entries below k are the
  % decisions unchanged).
  D = reshape(R((1:m + 1:m * m)' + m * m * (0:N - 1)), m, N);
  R((1:m + 1:m * m)' + m * m * (0:N - 1)) = -1;
  Rc = reshape(R, m, 1, m * N);

  % Search j works on problem p(j); its node just taken is the column
  % X(:, j) (residual target of its k(j) undecided levels, then its
  % decisions), and bw(j) - b(j) k(j) its partial distance.  At the root
  % that is Z(:, p), the distance 0.  at(j) is entry k(j) of column j.
  L = min(numel(H), N);
  H = H(1:L);
  heap('ClearMany', H);
  p = 1:L;
  next = L + 1;
  X = Z(:, p);
  k = m * ones(1, L);
  b = bias(p);
  bw = b .* k;
  mL = m * (0:L - 1);
  while L > 0
    % The children of every taken node, each search's in zig-zag order,
    % their weights and their columns.
    col = k + m * (p - 1);
    at = k + mL;
    tk = X(at);
    X(at) = 0;
    Rkk = D(col);
    c = tk ./ Rkk;
    cand = Q(:, ceil(2 * min(max(c + 0 * c, lo(k)), top(k))) + qbase(k));
    w = bw - b .* k + (tk - Rkk .* cand).^2 + b .* (k - 1);
    V = reshape(X, m, 1, L) - Rc(:, 1, col) .* reshape(cand, 1, most, L);
    [bw, X, k] = heap('ExpandMany', H, count(k), w, V, k - 1);
    nCalls = nCalls + 1;
    nExpanded(p) = nExpanded(p) + 1;

    % A search ends at a leaf, or when its heap runs dry (every path
    % dropped: no decision).  In order, the searches that end take the next
    % problems, from the root, their heaps emptied in one call; when none
    % is left, a search closes (its heap as the search left it) and its
    % column goes.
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
      b(start) = bias(p(start));
      bw(start) = b(start) * m;
      if next > N
        done(start) = false;
        [H, p, X, k, b, bw] = heap_many_keep(done, H, p, X, k, b, bw);
        L = numel(p);
        mL = m * (0:L - 1);
      end
    end
  end
end

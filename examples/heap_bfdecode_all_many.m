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
%   once, a column per search; that is what makes it fast in m-code.

  [m, N] = size(Z);
  [H, cleanup] = heap_many_heaps(H, m, 0);
  bias = bias .* ones(1, N);
  count = hi(:)' - lo(:)' + 1;      % children of a node at level k
  most = max(count);
  % Column k: the candidates of level k, lo(k) upwards, padded to most;
  % past hi(k), a distance of Inf puts the padding last (and unused).
  cands = lo(:)' + (0:most - 1)';
  past = zeros(most, m);
  past((0:most - 1)' >= count) = Inf;
  U = nan(m, N);
  nExpanded = zeros(1, N);
  nCalls = 0;
  if m == 0
    return;                         % every root is a leaf: nothing to decide
  end
  % R's columns side by side, so that one index takes column k of each
  % search's own R; D(k, n) = R(k, k, n) under the same index.
  Rc = reshape(R, m, m * N);
  D = reshape(R((1:m + 1:m * m)' + m * m * (0:N - 1)), m, N);

  % Search j works on problem p(j); its node just taken is the column
  % X(:, j) (residual target of its k(j) undecided levels, then its
  % decisions), pd(j) its partial distance.  At the root that is Z(:, p).
  L = min(numel(H), N);
  H = H(1:L);
  [p, next] = heap_many_next(H, zeros(1, L), 1, N, true(1, L));
  X = Z(:, p);
  k = m * ones(1, L);
  pd = zeros(1, L);
  b = bias(p);
  while L > 0
    % The children of every taken node, each search's in zig-zag order
    % around its target c: sort puts the distances in order per column
    % and keeps ties in the order of lo:hi, as the one-problem search.
    col = k + m * (p - 1);
    Rk = Rc(:, col);
    Rkk = D(col);
    tk = X(k + m * (0:L - 1));
    c = tk ./ Rkk;
    cand = cands(:, k);
    [~, order] = sort(abs(cand - c) + past(:, k), 1);
    cand = cand(order + most * (0:L - 1));
    w = pd + (tk - Rkk .* cand).^2 + b .* (k - 1);
    % Child i of search j: the taken node's column less R(:, k) times its
    % decision, whose own entry k holds the decision (R is upper
    % triangular, so the entries below k are the decisions unchanged).
    V = reshape(X, m, 1, L) - reshape(Rk, m, 1, L) .* reshape(cand, 1, most, L);
    V(k + m * (0:most - 1)' + m * most * (0:L - 1)) = cand;
    [bw, X, k] = heap('ExpandMany', H, count(k), w, V, k - 1);
    nCalls = nCalls + 1;
    nExpanded(p) = nExpanded(p) + 1;
    pd = bw - b .* k;

    % A search ends at a leaf, or when its heap runs dry (every path
    % dropped: no decision).  Its heap takes the next problem; when none is
    % left, the search closes.
    done = k == 0 | bw < 0;
    if any(done)
      leaf = done & bw >= 0;
      U(:, p(leaf)) = X(:, leaf);
      [p, next, start, closed] = heap_many_next(H, p, next, N, done);
      X(:, start) = Z(:, p(start));
      k(start) = m;
      pd(start) = 0;
      b(start) = bias(p(start));
      if ~isempty(closed)
        [H, p, X, k, pd, b] = heap_many_keep(closed, H, p, X, k, pd, b);
        L = numel(p);
      end
    end
  end
end

function [U, nExpanded, nCalls] = heap_bfdecode_sphere_many(H, R, Z, G, center, rho2, bias)
%HEAP_BFDECODE_SPHERE_MANY  The search of HEAP_BFDECODE_SPHERE (a
%   spherically shaped code, heaps of type 2) on many problems at once,
%   one 'ExpandMany' call for the step of every open search.
%
%   [U, nExpanded, nCalls] = heap_bfdecode_sphere_many(H, R, Z, G, center,
%   rho2, bias) takes the problems, the heaps and bias as
%   HEAP_BFDECODE_ALL_MANY does, but for heaps made by heap('Init', m,
%   maxSize, 2); G, center and rho2, the shaping sphere, are those of
%   HEAP_BFDECODE_SPHERE and the same for every problem.  U(:, n) and
%   nExpanded(n) are what heap_bfdecode_sphere(hp, R(:, :, n), Z(:, n), G,
%   center, rho2, bias(n)) gives (NaN for no decision); nCalls counts the
%   'ExpandMany' calls.
%
%   As in HEAP_BFDECODE_LAZY_MANY, a step hands each heap the best child of
%   the node taken and that node's next sibling, but a node whose range is
%   empty (a dead end) has no child: then the sibling, if any, is the
%   heap's first node.

  [m, N] = size(Z);
  [H, cleanup] = heap_many_heaps(H, m, 2);
  bias = bias .* ones(1, N);
  dG = diag(G)';
  U = nan(m, N);
  nExpanded = zeros(1, N);
  nCalls = 0;
  if m == 0
    return;                         % every root is a leaf: nothing to decide
  end
  Rc = reshape(R, m, m * N);
  D = reshape(R((1:m + 1:m * m)' + m * m * (0:N - 1)), m, N);

  % Search j as in HEAP_BFDECODE_LAZY_MANY (problem p(j), node column
  % X(:, j), k(j), pd(j), sibling ws, S, so, ppd, pc, xs), and the
  % node's shaping target O(:, j) with what is left of the squared radius
  % for its children, left2(j); the sibling's offsets OS(:, j) and the
  % range values it shares with the node (pleft2, plo, phi, poc).
  L = min(numel(H), N);
  H = H(1:L);
  [p, next] = heap_many_next(H, zeros(1, L), 1, N, true(1, L));
  X = Z(:, p);
  k = m * ones(1, L);
  pd = zeros(1, L);
  b = bias(p);
  center = center(:);
  O = center(:, ones(1, L));
  left2 = rho2 * ones(1, L);
  has = false(1, L);
  [ws, so, ppd, pc, xs, pleft2, plo, phi, poc] = deal(zeros(1, L));
  [S, OS] = deal(zeros(m, L));
  while L > 0
    % The range of each taken node's children at level k (empty where
    % nothing of the radius is left), its best child in that range, and
    % the child's columns: values and offsets.
    col = k + m * (p - 1);
    at = k + m * (0:L - 1);
    oc = O(at) ./ dG(k);
    hw = sqrt(max(left2, 0)) ./ abs(dG(k));
    clo = ceil(oc - hw);
    chi = floor(oc + hw);
    clo(left2 < 0) = 1;
    chi(left2 < 0) = 0;
    kid = clo <= chi;
    c = X(at) ./ D(col);
    x = min(max(round(c), clo), chi);
    w = pd + (X(at) - D(col) .* x).^2 + b .* (k - 1);
    child = X - Rc(:, col) .* x;
    child(at) = x;
    % The inputs of 'ExpandMany', the child's then the sibling's: the
    % per-node values two rows each in P (weights, residual dimensions,
    % ordinals, parent weights, targets, decisions, radii, range bounds,
    % offset centres), the values and offsets two columns a heap.  A dead
    % end's sibling takes the child's slot.
    P = [w; ws; k - 1; k; ones(1, L); so; pd; ppd; c; pc; x; xs; left2; pleft2; ...
         clo; plo; chi; phi; oc; poc];
    V = [child; S];
    OO = [O - G(:, k) .* x; OS];
    if ~all(kid)
      P(1:2:end, ~kid) = P(2:2:end, ~kid);
      V(1:m, ~kid) = V(m + 1:end, ~kid);
      OO(1:m, ~kid) = OO(m + 1:end, ~kid);
    end
    [bw, X, k, ord, ppd, pc, px, O, pleft2, plo, phi, poc] = heap('ExpandMany', H, kid + has, ...
        P(1:2, :), reshape(V, m, 2 * L), P(3:4, :), P(5:6, :), P(7:8, :), P(9:10, :), P(11:12, :), ...
        reshape(OO, m, 2, L), P(13:14, :), P(15:16, :), P(17:18, :), P(19:20, :));
    nCalls = nCalls + 1;
    nExpanded(p) = nExpanded(p) + 1;

    % The new node's distance and radius left, and its next sibling, for
    % every search; those that are done are dealt with below.
    k1 = k + 1;
    col = k1 + m * (p - 1);
    pd = ppd + (D(col) .* (pc - px)).^2;
    left2 = pleft2 - (dG(k1) .* (poc - px)).^2;
    has = ord < phi - plo + 1;
    xs = heap_zigzag_next_many(px, pc, plo, phi);
    ws = ppd + (D(col) .* (pc - xs)).^2 + b .* k;
    so = ord + 1;
    OS = O + G(:, k1) .* (px - xs);
    S = X + Rc(:, col) .* (px - xs);
    S(k1 + m * (0:L - 1)) = xs;

    done = k == 0 | bw < 0;
    if any(done)
      leaf = done & bw >= 0;
      U(:, p(leaf)) = X(:, leaf);
      [p, next, start, closed] = heap_many_next(H, p, next, N, done);
      X(:, start) = Z(:, p(start));
      k(start) = m;
      pd(start) = 0;
      b(start) = bias(p(start));
      O(:, start) = center(:, ones(1, numel(start)));
      left2(start) = rho2;
      has(start) = false;
      if ~isempty(closed)
        [H, p, X, k, pd, b, O, left2, has, ws, S, so, ppd, pc, xs, OS, pleft2, plo, phi, poc] = ...
            heap_many_keep(closed, H, p, X, k, pd, b, O, left2, has, ws, S, so, ppd, pc, xs, ...
                           OS, pleft2, plo, phi, poc);
        L = numel(p);
      end
    end
  end
end

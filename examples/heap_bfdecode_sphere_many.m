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
  if m == 0 || N == 0
    return;                         % every root is a leaf, or no problem
  end
  % R's columns and diagonals as in HEAP_BFDECODE_LAZY_MANY, -1 on Rc's
  % diagonal.
  D = reshape(R((1:m + 1:m * m)' + m * m * (0:N - 1)), m, N);
  R((1:m + 1:m * m)' + m * m * (0:N - 1)) = -1;
  Rc = reshape(R, m, m * N);

  % Search j as in HEAP_BFDECODE_LAZY_MANY (problem p(j), node column
  % X(:, j), k(j), pd(j), has(j), the sibling's column S(:, j), ord(j),
  % and the rows of the values that differ by node, W2, P2, C2, X2), and
  % the node's shaping target O(:, j) with what is left of the squared
  % radius for its children, left2(j).  The sibling's offsets are OS(:, j),
  % and the range values it shares with the node go to their rows too:
  % radii R2, range bounds B2 and T2, offset centres O2.  The columns of V
  % and OO are the child's and the sibling's of each search, side by side.
  L = min(numel(H), N);
  H = H(1:L);
  heap('ClearMany', H);
  p = 1:L;
  next = L + 1;
  X = Z(:, p);
  k = m * ones(1, L);
  pd = zeros(1, L);
  center = center(:);
  O = center(:, ones(1, L));
  left2 = rho2 * ones(1, L);
  has = false(1, L);
  ord = zeros(1, L);
  [W2, P2, C2, X2, R2, B2, T2, O2] = deal(zeros(2, L));
  [S, OS] = deal(zeros(m, L));
  [V, OO] = deal(zeros(m, 2 * L));
  mL = m * (0:L - 1);
  split = [-1; 0];                  % the child's residual dimension, then the sibling's
  first = [0; 1];                   % the child's ordinal 1, the sibling's ord + 1
  while L > 0
    % The range of each taken node's children at level k (none where
    % nothing of the radius is left), its best child in that range, and
    % the child's columns: values and offsets.
    col = k + m * (p - 1);
    at = k + mL;
    oc = O(at) ./ dG(k);
    hw = sqrt(max(left2, 0)) ./ abs(dG(k));
    clo = ceil(oc - hw);
    chi = floor(oc + hw);
    kid = clo <= chi & left2 >= 0;
    c = X(at) ./ D(col);
    x = min(max(round(c), clo), chi);
    W2(1, :) = pd + (X(at) - D(col) .* x).^2 + bias(p) .* (k - 1);
    V(:, 1:2:end) = X - Rc(:, col) .* x;
    V(k + 2 * mL) = x;
    V(:, 2:2:end) = S;
    OO(:, 1:2:end) = O - G(:, k) .* x;
    OO(:, 2:2:end) = OS;
    P2(1, :) = pd;
    C2(1, :) = c;
    X2(1, :) = x;
    R2(1, :) = left2;
    B2(1, :) = clo;
    T2(1, :) = chi;
    O2(1, :) = oc;
    RD2 = k + split;
    CO2 = first .* ord + 1;
    if ~all(kid)
      % A dead end has no child: its sibling, if any, takes the child's
      % slot.
      e = find(~kid);
      W2(1, e) = W2(2, e);  RD2(1, e) = RD2(2, e);  CO2(1, e) = CO2(2, e);
      P2(1, e) = P2(2, e);  C2(1, e) = C2(2, e);    X2(1, e) = X2(2, e);
      R2(1, e) = R2(2, e);  B2(1, e) = B2(2, e);    T2(1, e) = T2(2, e);
      O2(1, e) = O2(2, e);  V(:, 2 * e - 1) = V(:, 2 * e);  OO(:, 2 * e - 1) = OO(:, 2 * e);
    end
    [bw, X, k, ord, ppd, pc, px, O, pleft2, plo, phi, poc] = heap('ExpandMany', H, kid + has, ...
        W2, V, RD2, CO2, P2, C2, X2, OO, R2, B2, T2, O2);
    nCalls = nCalls + 1;
    nExpanded(p) = nExpanded(p) + 1;

    % The new node's distance and radius left, and its next sibling, the
    % zig-zag step of HEAP_ZIGZAG_NEXT_MANY written out, for every
    % search; those that are done are dealt with below.
    k1 = k + 1;
    col = k1 + m * (p - 1);
    pd = ppd + (D(col) .* (pc - px)).^2;
    left2 = pleft2 - (dG(k1) .* (poc - px)).^2;
    has = ord < phi - plo + 1;
    r = round(pc);
    s = 1 - 2 * (pc < r);
    d = px - r;
    xs = r - d + s .* (sign(d) ~= s);
    xs = xs + (xs < plo | xs > phi) .* (px + sign(d) - s .* (d == 0) - xs);
    W2(2, :) = ppd + (D(col) .* (pc - xs)).^2 + bias(p) .* k;
    P2(2, :) = ppd;
    C2(2, :) = pc;
    X2(2, :) = xs;
    R2(2, :) = pleft2;
    B2(2, :) = plo;
    T2(2, :) = phi;
    O2(2, :) = poc;
    OS = O + G(:, k1) .* (px - xs);
    S = X + Rc(:, col) .* (px - xs);

    % Searches end, restart and close as in HEAP_BFDECODE_LAZY_MANY.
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
      O(:, start) = center(:, ones(1, numel(start)));
      left2(start) = rho2;
      has(start) = false;
      if next > N
        done(start) = false;
        [H, p, X, k, pd, O, left2, has, ord, W2, P2, C2, X2, R2, B2, T2, O2, S, OS] = ...
            heap_many_keep(done, H, p, X, k, pd, O, left2, has, ord, W2, P2, C2, X2, R2, B2, T2, ...
                           O2, S, OS);
        L = numel(p);
        mL = m * (0:L - 1);
        [V, OO] = deal(zeros(m, 2 * L));
      end
    end
  end
end

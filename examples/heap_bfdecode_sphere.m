function [u, nExpanded, nOps] = heap_bfdecode_sphere(hp, R, z, G, center, rho2, bias, steps)
%HEAP_BFDECODE_SPHERE  Best-first decoding of a spherically shaped lattice
%   code (a heap of type 2), with lazy sibling expansion as in
%   HEAP_BFDECODE_LAZY.
%
%   [u, nExpanded, nOps] = heap_bfdecode_sphere(hp, R, z, G, center, rho2,
%   bias) searches the integer vectors u with ||G*u - center||^2 <= rho2
%   (G upper triangular; G = eye(m) gives the points of Z^m in a sphere) for
%   the metric ||z - R*u||^2, R upper triangular, with a heap made by
%   heap('Init', m, maxSize, 2).  The shaping constraint bounds each
%   level's integer range; a node carries, besides the attributes of type 1,
%     parentShapingSphereOffset   o = center(1:k) - G(1:k,k+1:m)*u(k+1:m),
%                                 the shaping target of its undecided levels,
%     shapingSphereSquaredRadius  the squared radius left to its parent's
%                                 undecided levels (shared by the siblings),
%     siblingRangeLowerBound,
%     siblingRangeUpperBound      the integer range of its own level,
%     unconstrainedOffset         the centre of that range,
%   so that its next sibling, and the range of its children, follow from the
%   node alone.  A node whose children's range is empty is a dead end.
%   u is empty when no codeword is reached (heap overflow, or rho2 so small
%   that the code is empty).  Each step is one 'Expand' or, with a last
%   input 'commands', the 'ReplaceMin', 'Insert', 'DelMin' and 'GetMin'
%   that it stands for.

  m = numel(z);
  expand = nargin < 8 || ~strcmp(steps, 'commands');
  heap('Clear', hp);
  nOps = 0; nExpanded = 0;
  t = z(:); decided = zeros(0, 1); k = m; pd = 0;
  o = center(:); left2 = rho2;
  g = t;
  hasSibling = false;
  while k > 0             % at dimension 0 the root is a leaf
    % Children of the taken node: level k, in the range that the sphere
    % leaves (left2 is what remains of the squared radius).
    if left2 >= 0
      oc = o(k) / G(k, k);
      hw = sqrt(left2) / abs(G(k, k));
      clo = ceil(oc - hw);
      chi = floor(oc + hw);
    else
      clo = 1; chi = 0;
    end
    if clo <= chi
      c = t(k) / R(k, k);
      x = min(max(round(c), clo), chi);
      w = pd + (t(k) - R(k, k) * x)^2 + bias * (k - 1);
    end
    nExpanded = nExpanded + 1;
    nOps = nOps + 1;
    if expand
      % One call, one column and one value per node: the child if its
      % range is not empty, then the sibling (R is upper triangular, so
      % g - R(:, k) * x is the child's column but for its entry k).  The
      % child's offsets take the first k - 1 of k rows.
      if clo <= chi
        child = g - R(:, k) * x;
        child(k) = x;
        if hasSibling
          [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
              heap('Expand', hp, [w ws], [child, sib], k - [1 0], [1 ordinal+1], ...
                   [pd ppd], [c pc], [x xsib], [o - G(1:k, k) * x, os], ...
                   [left2 pleft2], [clo plo], [chi phi], [oc poc]);
        else
          [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
              heap('Expand', hp, w, child, k - 1, 1, pd, c, x, o - G(1:k, k) * x, ...
                   left2, clo, chi, oc);
        end
      elseif hasSibling
        % Dead end: its sibling takes its slot.
        [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
            heap('Expand', hp, ws, sib, k, ordinal + 1, ppd, pc, xsib, os, ...
                 pleft2, plo, phi, poc);
      else
        % Dead end, no sibling: it leaves (the root, never in the heap,
        % leaves an empty heap as it was).
        [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
            heap('Expand', hp, [], [], 0, 0, 0, 0, 0, [], 0, 0, 0, 0);
      end
    else
      % The commands that change the heap hand back a swap count (sw) and
      % must be asked for it.
      if clo <= chi
        sw = heap('ReplaceMin', hp, w, t(1:k-1) - R(1:k-1, k) * x, [x; decided], ...
             k - 1, 1, pd, c, x, o(1:k-1) - G(1:k-1, k) * x, left2, clo, chi, oc);
        if hasSibling
          sw = heap('Insert', hp, ws, ts, xs, k, ordinal + 1, ppd, pc, xsib, ...
               os, pleft2, plo, phi, poc);
          nOps = nOps + 1;
        end
      elseif hasSibling
        % Dead end: its sibling takes its slot.
        sw = heap('ReplaceMin', hp, ws, ts, xs, k, ordinal + 1, ppd, pc, xsib, ...
             os, pleft2, plo, phi, poc);
      elseif k < m
        sw = heap('DelMin', hp);
      else
        nOps = nOps - 1;
      end
      [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
          heap('GetMin', hp);
      nOps = nOps + 1;
    end
    if bw < 0
      u = zeros(0, 1);
      return;
    end
    if k == 0           % a leaf: done (what follows makes the next sibling)
      break;
    end
    pd = ppd + (R(k+1, k+1) * (pc - px))^2;
    left2 = pleft2 - (G(k+1, k+1) * (poc - px))^2;
    hasSibling = ordinal < phi - plo + 1;
    if hasSibling
      xsib = heap_zigzag_next(px, pc, plo, phi);
      ws = ppd + (R(k+1, k+1) * (pc - xsib))^2 + bias * k;
      os = o + G(1:k, k+1) * (px - xsib);
    end
    if expand
      % The taken node's values, and its sibling's column built from them
      % as the child's is.
      g = [t; decided];
      if hasSibling
        sib = g + R(:, k+1) * (px - xsib);
        sib(k+1) = xsib;
      end
    elseif hasSibling
      ts = t + R(1:k, k+1) * (px - xsib);
      xs = decided;
      xs(1) = xsib;
    end
  end
  u = decided;
end

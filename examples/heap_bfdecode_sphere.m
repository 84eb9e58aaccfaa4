function [u, nExpanded, nOps] = heap_bfdecode_sphere(hp, R, z, G, center, rho2, bias)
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
%   that the code is empty).

  m = numel(z);
  % Every command that changes the heap hands back its swap count (sw),
  % and must be asked for it.
  heap('Clear', hp);
  nOps = 0; nExpanded = 0;
  t = z(:); decided = zeros(0, 1); k = m; pd = 0;
  o = center(:); left2 = rho2;
  hasSibling = false;
  while true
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
      sw = heap('ReplaceMin', hp, w, t(1:k-1) - R(1:k-1, k) * x, [x; decided], ...
           k - 1, 1, pd, c, x, o(1:k-1) - G(1:k-1, k) * x, left2, clo, chi, oc);
      nOps = nOps + 1;
      if hasSibling
        sw = heap('Insert', hp, ws, ts, xs, k, ordinal + 1, ppd, pc, xsib, ...
             os, pleft2, plo, phi, poc);
        nOps = nOps + 1;
      end
    elseif hasSibling
      % Dead end: its sibling takes its slot.
      sw = heap('ReplaceMin', hp, ws, ts, xs, k, ordinal + 1, ppd, pc, xsib, ...
           os, pleft2, plo, phi, poc);
      nOps = nOps + 1;
    elseif k < m
      sw = heap('DelMin', hp);
      nOps = nOps + 1;
    end
    nExpanded = nExpanded + 1;
    [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
        heap('GetMin', hp);
    nOps = nOps + 1;
    if bw < 0
      u = zeros(0, 1);
      return;
    end
    if k == 0
      break;
    end
    pd = ppd + (R(k+1, k+1) * (pc - px))^2;
    left2 = pleft2 - (G(k+1, k+1) * (poc - px))^2;
    hasSibling = ordinal < phi - plo + 1;
    if hasSibling
      xsib = heap_zigzag_next(px, pc, plo, phi);
      ws = ppd + (R(k+1, k+1) * (pc - xsib))^2 + bias * k;
      ts = t + R(1:k, k+1) * (px - xsib);
      os = o + G(1:k, k+1) * (px - xsib);
      xs = decided;
      xs(1) = xsib;
    end
  end
  u = decided;
end

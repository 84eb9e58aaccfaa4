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
%   that the code is empty).  Each step is one 'Expand', or with a last
%   input 'commands', the 'ReplaceMin', 'Insert', 'DelMin' and 'GetMin'
%   that it stands for.

  m = numel(z);
  expand = nargin < 8 || ~strcmp(steps, 'commands');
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
    % The nodes that take the taken node's place: its best child if its
    % range is not empty, then its next sibling.
    nodes = {};
    if clo <= chi
      c = t(k) / R(k, k);
      x = min(max(round(c), clo), chi);
      w = pd + (t(k) - R(k, k) * x)^2 + bias * (k - 1);
      nodes{end + 1} = {w, [t(1:k-1, 1) - R(1:k-1, k) * x; x; decided], k - 1, 1, pd, c, x, ...
                        o(1:k-1, 1) - G(1:k-1, k) * x, left2, clo, chi, oc};
    end
    if hasSibling
      nodes{end + 1} = {ws, [ts; xs], k, ordinal + 1, ppd, pc, xsib, os, pleft2, plo, phi, poc};
    end
    nExpanded = nExpanded + 1;
    if expand
      args = expand_inputs(nodes, m);
      [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
          heap('Expand', hp, args{:});
      nOps = nOps + 1;
    else
      % The commands that change the heap hand back a swap count (sw) and
      % must be asked for it.  A dead end with no sibling leaves the heap
      % (the root's leaves nothing: it was never in the heap).
      for j = 1:numel(nodes)
        [w, v, r] = nodes{j}{1:3};
        cmd = 'Insert';
        if j == 1
          cmd = 'ReplaceMin';
        end
        sw = heap(cmd, hp, w, v(1:r), v(r+1:end), r, nodes{j}{4:end});
      end
      if isempty(nodes) && k < m
        sw = heap('DelMin', hp);
      end
      nOps = nOps + numel(nodes) + (isempty(nodes) && k < m);
      [bw, t, decided, k, ordinal, ppd, pc, px, o, pleft2, plo, phi, poc] = ...
          heap('GetMin', hp);
      nOps = nOps + 1;
    end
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

% The inputs of 'Expand' for the nodes (each the inputs of an 'Insert' with
% its values in one column): one column or value per node, the offset
% columns padded to one length.
function args = expand_inputs(nodes, m)
  c = numel(nodes);
  if c == 0
    args = {[], zeros(m, 0), 0, 0, 0, 0, 0, [], 0, 0, 0, 0};
    return;
  end
  height = max(cellfun(@(n) n{3}, nodes));
  args = cell(1, 12);
  for i = [1 3:7 9:12]
    args{i} = cellfun(@(n) n{i}, nodes);
  end
  args{2} = cell2mat(cellfun(@(n) n{2}, nodes, 'UniformOutput', false));
  args{8} = zeros(height, c);
  for j = 1:c
    args{8}(1:nodes{j}{3}, j) = nodes{j}{8};
  end
end

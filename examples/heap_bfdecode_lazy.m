function [u, nExpanded, nOps] = heap_bfdecode_lazy(hp, R, z, lo, hi, bias, steps)
%HEAP_BFDECODE_LAZY  Best-first tree search with lazy sibling expansion (a
%   heap of type 1): expanding a node inserts only its best child, and
%   taking a node from the heap also inserts its next sibling.
%
%   [u, nExpanded, nOps] = heap_bfdecode_lazy(hp, R, z, lo, hi, bias) solves
%   the problem of HEAP_BFDECODE_ALL with a heap made by
%   heap('Init', m, maxSize, 1).  Besides its weight, residual target and
%   decisions, a node carries
%     childOrdinal              its rank among its siblings (1 = best),
%     unbiasedParentNodeWeight  its parent's partial squared distance,
%     unconstrainedTarget       the real that its level's decision rounds,
%     previousSiblingDecision   its own decision, from which the next
%                               sibling follows in zig-zag order,
%   which is all that is needed to make the next sibling when the node is
%   taken.  The heap holds at most about two nodes per expansion instead of
%   one per child.  Each step is one 'Expand' (the child, and the taken
%   node's next sibling), or with a last input 'commands', 'ReplaceMin',
%   'Insert' and 'GetMin'.

  m = numel(z);
  expand = nargin < 7 || ~strcmp(steps, 'commands');
  heap('Clear', hp);
  nOps = 0; nExpanded = 0;
  % The root is taken at once: insert its best child.
  t = z(:); decided = zeros(0, 1); k = m; pd = 0;
  g = t;
  hasSibling = false;
  while k > 0             % at dimension 0 the root is a leaf
    % Best child of the taken node (level k).
    c = t(k) / R(k, k);
    x = min(max(round(c), lo(k)), hi(k));
    w = pd + (t(k) - R(k, k) * x)^2 + bias * (k - 1);
    nExpanded = nExpanded + 1;
    nOps = nOps + 1;
    if ~expand
      % The child takes the taken node's place, its next sibling comes in;
      % the commands that change the heap hand back a swap count (sw) and
      % must be asked for it.
      sw = heap('ReplaceMin', hp, w, t(1:k-1) - R(1:k-1, k) * x, [x; decided], ...
           k - 1, 1, pd, c, x);
      if hasSibling
        sw = heap('Insert', hp, ws, ts, xs, k, ordinal + 1, ppd, pc, xsib);
        nOps = nOps + 1;
      end
      [bw, t, decided, k, ordinal, ppd, pc, px] = heap('GetMin', hp);
      nOps = nOps + 1;
    else
      % The same in one call, one column and one value per node.  R is
      % upper triangular, so g - R(:, k) * x is the child's column but for
      % its entry k, which holds its decision.
      child = g - R(:, k) * x;
      child(k) = x;
      if hasSibling
        [bw, t, decided, k, ordinal, ppd, pc, px] = heap('Expand', hp, [w ws], ...
            [child, sib], k - [1 0], [1 ordinal+1], [pd ppd], [c pc], [x xsib]);
      else
        [bw, t, decided, k, ordinal, ppd, pc, px] = heap('Expand', hp, w, ...
            child, k - 1, 1, pd, c, x);
      end
    end
    if bw < 0           % empty heap: every path was dropped
      u = zeros(0, 1);
      return;
    end
    if k == 0           % a leaf: done (what follows makes the next sibling)
      break;
    end
    pd = ppd + (R(k+1, k+1) * (pc - px))^2;
    % The taken node's next sibling is inserted once the node's own slot
    % has been reused by its child (above).
    hasSibling = ordinal < hi(k+1) - lo(k+1) + 1;
    if hasSibling
      xsib = heap_zigzag_next(px, pc, lo(k+1), hi(k+1));
      ws = ppd + (R(k+1, k+1) * (pc - xsib))^2 + bias * k;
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

function [u, nExpanded, nOps] = heap_bfdecode_all(hp, R, z, lo, hi, bias, steps)
%HEAP_BFDECODE_ALL  Best-first tree search where every expanded node
%   inserts all its children (a heap of type 0).
%
%   [u, nExpanded, nOps] = heap_bfdecode_all(hp, R, z, lo, hi, bias)
%   returns the integer vector u, lo <= u <= hi elementwise, that the search
%   reaches first for the metric ||z - R*u||^2, R upper triangular m-by-m.
%   hp is a heap made by heap('Init', m, maxSize, 0); it is cleared first.
%   Levels are decided from m down to 1.  A node with k undecided levels
%   holds the residual target t = z(1:k) - R(1:k,k+1:m)*u(k+1:m) and the
%   decisions u(k+1:m); its weight is its partial squared distance plus
%   bias*k, so a positive bias favours deeper nodes (fewer expansions, no
%   longer ML).
%   With bias 0 and a heap that never overflows, u is the ML point.
%   u is empty when the heap runs dry (possible only when maxSize drops
%   nodes and no leaf remains).  nExpanded counts the nodes expanded,
%   nOps the heap calls made.
%
%   heap_bfdecode_all(..., 'commands') makes each step with 'ReplaceMin',
%   'Insert' and 'GetMin' instead of one 'Expand': the same search, the
%   same u, more calls.

  m = numel(z);
  expand = nargin < 7 || ~strcmp(steps, 'commands');
  heap('Clear', hp);
  t = z(:); decided = zeros(0, 1); k = m; pd = 0;
  nExpanded = 0; nOps = 0;
  while k > 0
    % Children of the node just taken, in zig-zag order around the
    % unconstrained target c: for a contiguous range this is the order of
    % distance from c.
    c = t(k) / R(k, k);
    cand = lo(k):hi(k);
    [~, order] = sort(abs(cand - c));
    cand = cand(order);
    w = pd + (t(k) - R(k, k) * cand).^2 + bias * (k - 1);
    tc = t(1:k-1, 1);
    rc = R(1:k-1, k);
    nExpanded = nExpanded + 1;
    if expand
      % The taken node makes way for its children, one column each, and
      % the lightest open node comes back.
      V = [tc - rc * cand; cand; decided(:, ones(1, numel(cand)))];
      [bw, t, decided, k] = heap('Expand', hp, w, V, k - 1);
      nOps = nOps + 1;
    else
      % The taken node leaves the heap as its best child comes in (on the
      % empty heap of the first round, 'ReplaceMin' inserts); the commands
      % that change the heap hand back a swap count (sw) and must be asked
      % for it.
      sw = heap('ReplaceMin', hp, w(1), tc - rc * cand(1), [cand(1); decided], k - 1);
      for j = 2:numel(cand)
        sw = heap('Insert', hp, w(j), tc - rc * cand(j), [cand(j); decided], k - 1);
      end
      nOps = nOps + numel(cand) + 1;
      [bw, t, decided, k] = heap('GetMin', hp);
    end
    if bw < 0           % empty heap: every path was dropped
      u = zeros(0, 1);
      return;
    end
    pd = bw - bias * k;
  end
  u = decided;
end

function [p, next, start, closed] = heap_many_next(H, p, next, N, done)
%HEAP_MANY_NEXT  Hands the next problems to the searches that are done.
%
%   [p, next, start, closed] = heap_many_next(H, p, next, N, done) is the
%   bookkeeping of a decoder that keeps searches j = 1, 2, ... going on
%   the heaps H(:, j) (as HEAP_MANY_HEAPS gives them), search j on problem
%   p(j) of 1 to N, next being the first problem not yet started.  The
%   searches with done(j) true end; in order, as many of them as there are
%   problems left start on the next ones: for each j of start, p(j)
%   becomes that problem and its heap is cleared (all of them in one
%   'ClearMany'), and the caller puts the problem's root in place.  The
%   searches of closed have no problem left, and the caller drops their
%   columns (HEAP_MANY_KEEP).

  f = find(done);
  n = min(numel(f), N - next + 1);
  start = f(1:n);
  closed = f(n + 1:end);
  p(start) = next:next + n - 1;
  next = next + n;
  % One call for all the restarted heaps; they keep their memory for the
  % nodes of their next problems.
  if n > 0
    heap('ClearMany', H(start));
  end
end

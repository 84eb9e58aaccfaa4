function [p, next, fresh, open] = heap_many_next(H, p, next, N, done)
%HEAP_MANY_NEXT  Hands the next problems to the searches that are done.
%
%   [p, next, fresh, open] = heap_many_next(H, p, next, N, done) is the
%   bookkeeping of a decoder that keeps searches j = 1, 2, ... going on
%   the heaps H{j}, search j on problem p(j) of 1 to N, next being the
%   first problem not yet started.  The searches with done(j) true end;
%   in order, as many of them as there are problems left start on the
%   next ones: p(j) becomes that problem, H{j} is cleared for it and
%   fresh(j) is true, so that the caller puts its root in place.  The rest
%   close: open(j) is false, and the caller drops their columns.

  f = find(done);
  n = min(numel(f), N - next + 1);
  start = f(1:n);
  p(start) = next:next + n - 1;
  next = next + n;
  for j = start
    heap('Clear', H{j});
  end
  fresh = false(size(p));
  fresh(start) = true;
  open = true(size(p));
  open(f(n + 1:end)) = false;
end

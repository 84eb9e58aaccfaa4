function ok = check(cond, name, detail)
% Records one check under the running test; a failure prints its name and,
% when given, what was found.
c = getappdata(0, 'heapTestCounts');
ok = isequal(cond, true);
if ok
  c(1) = c(1) + 1;
else
  c(2) = c(2) + 1;
  if nargin < 3
    detail = '';
  end
  printf('  FAIL %s: %s\n', name, detail);
end
setappdata(0, 'heapTestCounts', c);
end

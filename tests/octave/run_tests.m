function run_tests(moduleDir, moduleFile)
% Runs every test_*.m of this folder against the heap module in moduleDir
% and ends Octave with status 1 when a check failed.  moduleFile is the
% file `heap` must resolve to (heap.oct or heap.mex in moduleDir, or an
% installed package's file).  The last line is "N passed, N failed",
% counting checks.
if nargin < 2
  moduleFile = fullfile(moduleDir, 'heap.oct');
end
addpath(moduleDir);
here = fileparts(mfilename('fullpath'));
setappdata(0, 'heapTestCounts', [0 0]);
setappdata(0, 'heapModuleDir', moduleDir);
setappdata(0, 'heapModuleFile', moduleFile);
files = dir(fullfile(here, 'test_*.m'));
for i = 1:numel(files)
  name = files(i).name(1:end - 2);
  printf('%s\n', name);
  try
    feval(name);
  catch err
    % A test that stops half-way counts once as a failure.
    check(false, [name ' ran to its end'], err.message);
  end
end
c = getappdata(0, 'heapTestCounts');
printf('%d passed, %d failed\n', c(1), c(2));
exit(c(2) > 0);
end

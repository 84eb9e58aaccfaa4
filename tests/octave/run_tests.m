function run_tests(moduleDir, moduleFile)
% Runs every test_*.m of this folder against the heap module in moduleDir
% and ends Octave with status 1 when a check failed.  moduleFile is the
% file `heap` must resolve to (heap.oct or heap.mex in moduleDir, or an
% installed package's file).  The last line is "N passed, N failed",
% counting checks.  Against heap.oct each test must also give back every
% memory block it had the module take.
if nargin < 2
  moduleFile = fullfile(moduleDir, 'heap.oct');
end
addpath(moduleDir);
here = fileparts(mfilename('fullpath'));
setappdata(0, 'heapTestCounts', [0 0]);
setappdata(0, 'heapModuleDir', moduleDir);
setappdata(0, 'heapModuleFile', moduleFile);
[~, ~, ext] = fileparts(moduleFile);
if strcmp(ext, '.oct')
  autoload('__heap_blocks__', moduleFile);
  autoload('__heap_fail__', moduleFile);
  setappdata(0, 'heapCountsBlocks', true);
end
files = dir(fullfile(here, 'test_*.m'));
for i = 1:numel(files)
  name = files(i).name(1:end - 2);
  printf('%s\n', name);
  before = heap_blocks();
  try
    feval(name);
  catch err
    % A test that stops half-way counts once as a failure.
    check(false, [name ' ran to its end'], err.message);
  end
  if ~isempty(before)
    after = heap_blocks();
    check(after == before, [name ' gives back every block'], ...
          sprintf('%d held, %d before', after, before));
  end
end
c = getappdata(0, 'heapTestCounts');
printf('%d passed, %d failed\n', c(1), c(2));
exit(c(2) > 0);
end

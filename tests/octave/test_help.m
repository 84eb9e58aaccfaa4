function test_help()
% `heap` calls the module under test and `help heap` shows the usage (the
% oct-file's own doc string, or heap.m beside a MEX file); build_heap
% builds a working module of the same kind from inside Octave.
moduleFile = getappdata(0, 'heapModuleFile');
check_text(which('heap'), moduleFile, 'heap is the module under test');
txt = evalc('help heap');
check(~isempty(strfind(txt, 'HEAP  Bounded min-heap of search nodes')) ...
      && ~isempty(strfind(txt, 'myHeap = heap(''Init'', problemDimension [, heapSize], type);')) ...
      && ~isempty(strfind(txt, 'heap(''Delete'', myHeap, ''myHeap'');')), ...
      'help heap shows the usage', txt);

% build_heap in a fresh Octave, into a folder of its own, then that module
% in use.  A second Octave keeps this session's module out of the way.
[~, ~, ext] = fileparts(moduleFile);
kind = ext(2:end);
out = tempname();
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
script = sprintf(['cd(''%s''); build_heap(''%s'', ''%s''); addpath(''%s''); ' ...
                  'h = heap(''Init'', 2, 0); n = heap(''Insert'', h, 2, [], [1 2], 0); ' ...
                  'n = heap(''Insert'', h, 1, 5, 6, 1); [w, p, a, r] = heap(''GetMin'', h); ' ...
                  'printf(''min %%g %%g %%g from %%s\\n'', w, p, a, which(''heap''));'], ...
                 root, out, kind, out);
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
[status, txt] = system(sprintf('"%s" --no-gui --norc --no-history --eval "%s" 2>&1', ...
                               octave, strrep(script, '"', '\"')));
built = fullfile(out, ['heap.' kind]);
check(status == 0 && ~isempty(strfind(txt, ['heap module built: ' built])), ...
      ['build_heap says where the ' kind ' module went'], txt);
check(~isempty(strfind(txt, ['min 1 5 6 from ' built])), ['the ' kind ' module build_heap made works'], txt);
check_released(txt, ['the ' kind ' module build_heap made']);
if strcmp(kind, 'mex')
  check(exist(fullfile(out, 'heap.m'), 'file') == 2, 'build_heap puts heap.m beside a MEX module');
  want = {'heap.m', ['heap.' kind]};
else
  check(exist(fullfile(out, 'heap.m'), 'file') == 0, 'heap.oct carries its own help: no heap.m');
  want = {['heap.' kind]};
end
made = dir(out);
made = sort({made(~[made.isdir]).name});
check(isequal(made, sort(want)), 'build_heap leaves only the module in its folder', strjoin(made, ', '));
confirm_recursive_rmdir(false, 'local');
if exist(out, 'dir')
  rmdir(out, 's');
end
end

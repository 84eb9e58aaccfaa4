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
check_command_words(txt);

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

function check_command_words(help)
% The letters of the command words, as help heap gives them ("first N
% letters (words), N (words), ... or N (words)"), against the module: every
% command the help shows is listed; the word cut after its letters selects
% that command, and one letter less selects none, or the listed command of
% fewer letters it then begins with (ExpandMan selects Expand, ClearMan
% Clear).  `heap` alone gives the general usage, which shows every command
% but Expand, ExpandMany and ClearMany, as the docs say.
T = heap_texts();
flat = regexprep(help, '\s+', ' ');
list = regexp(flat, 'first ((\d+) (letters )?\([^)]*\)(, | or ))+', 'match', 'once');
groups = regexp(list, '(\d+) (?:letters )?\(([^)]*)\)', 'tokens');
if ~check(numel(groups) >= 2, 'help heap gives the letters of the command words', help)
  return;
end
words = {};
letters = [];
for g = 1:numel(groups)
  group = strsplit(groups{g}{2}, ', ');
  words = [words, group];
  letters = [letters, repmat(str2double(groups{g}{1}), 1, numel(group))];
end
shown = unique(cellfun(@(c) c{1}, regexp(help, 'heap\(''(\w+)''', 'tokens'), 'UniformOutput', false));
check(isequal(sort(words), shown), 'help heap gives the letters of every command it shows', ...
      strjoin(setxor(words, shown), ', '));
general = @(txt) strncmp(txt, T.usageHead, numel(T.usageHead));
selects = @(txt, w) ~general(txt) && ~isempty(strfind(txt, ['heap(''' w '''']));
wrong = {};
for i = 1:numel(words)
  w = words{i};
  cut = evalc(sprintf('heap(''%s'');', lower(w(1:letters(i)))));
  less = evalc(sprintf('heap(''%s'');', w(1:letters(i) - 1)));
  % a listed word of fewer letters that this one begins with takes over
  shorter = find(letters < letters(i) & cellfun(@(v) strncmpi(w, v, 3) && ...
                 strncmpi(w, v, min(numel(v), letters(i) - 1)), words));
  shorter = shorter(arrayfun(@(k) strncmpi(w, words{k}, letters(k)), shorter));
  if isempty(shorter)
    lessOk = general(less);
  else
    lessOk = selects(less, words{shorter(1)});
  end
  if ~selects(cut, w) || ~lessOk
    wrong{end + 1} = w;
  end
end
check(isempty(wrong), 'help heap gives the letters the module matches', strjoin(wrong, ', '));
usage = evalc('heap');
inUsage = unique(cellfun(@(c) c{1}, regexp(usage, 'heap\(''(\w+)''', 'tokens'), 'UniformOutput', false));
check(isequal(inUsage, sort(setdiff(words, {'Expand', 'ExpandMany', 'ClearMany'}))), ...
      'heap alone shows every command but Expand, ExpandMany and ClearMany', strjoin(inUsage, ', '));
end

function test_octave_errors()
% Errors that Octave raises inside a call reach the caller once the call
% has returned, and leave the heap as the rules say: an error in the clear
% that 'Delete' runs (the heap is gone all the same, the variable stays),
% and an interrupt while 'Print' prints (the whole heap printed first,
% nothing changed).  Neither leaves a block behind.
T = heap_texts();

% A clear.m first on the path stands in for Octave's clear; it calls heap
% itself before it fails, as an object's delete method might.
folder = tempname();
mkdir(folder);
fid = fopen(fullfile(folder, 'clear.m'), 'w');
fprintf(fid, '%s\n', ...
  'function clear(varargin)', ...
  'setappdata(0, ''heapInnerSize'', heap(''GetSize'', getappdata(0, ''heapInner'')));', ...
  'error(''heaptest:clear'', ''clear of %s failed'', varargin{1});', ...
  'end');
fclose(fid);
inner = heap('Init', 2, 0);
nSwaps = heap('Insert', inner, 1, [], [1 2], 0);
setappdata(0, 'heapInner', inner);
setappdata(0, 'heapInnerSize', []);
blocks = heap_blocks();
h = heap('Init', 3, 2);
nSwaps = heap('Insert', h, 1, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10);
nSwaps = heap('Insert', h, 2, [], [1 2 3], 0, 1, 2, 3, 4, [], 7, 8, 9, 10);
id = '';
msg = '';
state = warning('off', 'Octave:shadowed-function');
addpath(folder);
unwind_protect
  try
    heap('Delete', h, 'h');
  catch err
    id = err.identifier;
    msg = err.message;
  end
unwind_protect_cleanup
  rmpath(folder);
  warning(state);
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end_unwind_protect
check(strcmp(id, 'heaptest:clear') && strcmp(msg, 'clear of h failed'), ...
      'an error in the clear of Delete reaches the caller', [id ': ' msg]);
check(isequal(getappdata(0, 'heapInnerSize'), 1), 'the call inside clear ran');
check(exist('h', 'var') == 1, 'the variable clear failed on stays');
check_text(hcall(1, 'GetSize', h), T.invalidHandle, 'the heap is deleted all the same');
check(isequal(heap_blocks(), blocks), 'Delete with a failing clear gives back every block');
check(heap('GetSize', inner) == 1, 'the heap used inside clear is intact');
check_text(evalc('heap(''Delete'', inner, ''inner'');'), '', 'clear is Octave''s own again');
check(~exist('inner', 'var'), 'and Delete clears again');

% An interrupt while Print prints, in an interactive Octave of its own:
% an interrupt ends the command line it comes on.  The signal is pending
% from just before the call to its end; it must neither cut the printout
% nor get lost, and the heap must then be as it was.
if isempty(heap_blocks())
  count = '';
  blocksLeft = '0';
else
  count = sprintf('autoload(''__heap_blocks__'', ''%s''); ', getappdata(0, 'heapModuleFile'));
  blocksLeft = '__heap_blocks__()';
end
build = 'h = heap(''Init'', 3, 0); for k = 1:200, n = heap(''Insert'', h, mod(k * 37, 101) / 4, [1 2], 3, 2); end';
script = {
  ['PS1(''''); PS2(''''); more off; addpath(''' getappdata(0, 'heapModuleDir') '''); ' count]
  [build '; before = evalc(''heap(''''Print'''', h);'');']
  'printf(''<<\n''); kill(getpid(), 2); heap(''Print'', h); t = tic; while toc(t) < 5, end; printf(''not reached\n'')'
  'printf(''>>\n''); same = strcmp(evalc(''heap(''''Print'''', h);''), before); n = heap(''GetSize'', h); heap(''Delete'', h, ''h'');'
  ['printf(''size %d, unchanged %d, blocks left %d\n'', n, same, ' blocksLeft '); exit(0);']
};
file = [tempname() '.m'];
fid = fopen(file, 'w');
fprintf(fid, '%s\n', script{:});
fclose(fid);
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
% Octave may take the signal before the call starts (11.3 one run in
% three on a busy machine, 7.3 now and then under the sanitizers), which
% prints nothing and tests nothing: then the session is run again, five
% times at most.
for attempt = 1:5
  [status, txt] = system(sprintf('"%s" --no-gui --norc --no-history --no-window-system -i -q < "%s" 2>&1', ...
                                 octave, file));
  from = strfind(txt, "<<\n");
  to = strfind(txt, ">>\n");
  printed = '';
  if isscalar(from) && isscalar(to) && to > from
    printed = txt(from + 3:to - 1);
  end
  if any(printed ~= "\n")
    break;
  end
end
delete(file);
shown = txt(1:min(end, 400));
eval(build);
want = evalc('heap(''Print'', h);');
heap('Delete', h, 'h');
check(strncmp(printed, want, numel(want)) && all(printed(numel(want) + 1:end) == "\n"), ...
      'an interrupt while Print prints: the whole heap is printed', shown);
check(status == 0 && isempty(strfind(txt, 'not reached')), ...
      'an interrupt while Print prints reaches the caller after the call', shown);
check(~isempty(strfind(txt, "size 200, unchanged 1, blocks left 0\n")), ...
      'after the interrupt the heap is intact and gives back every block', ...
      txt(max(1, end - 200):end));
end

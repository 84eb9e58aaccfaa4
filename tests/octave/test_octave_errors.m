function test_octave_errors()
% Errors that Octave raises inside a call reach the caller once the call
% has returned, and leave the heap as the rules say: an error in the clear
% that 'Delete' runs (the heap is gone all the same, the variable stays),
% and an interrupt while 'Print' prints (heap.oct stops printing, a MEX
% build prints the whole heap first; nothing changed).  Neither leaves a
% block behind.
T = heap_texts();

% A clear.m first on the path stands in for Octave's clear; it calls heap
% itself before it fails, as an object's delete method might.
folder = tempname();
mkdir(folder);
fid = fopen(fullfile(folder, 'clear.m'), 'w');
fprintf(fid, '%s\n', ...
  'function clear(varargin)', ...
  'setappdata(0, ''heapInnerSize'', heap(''GetSize'', getappdata(0, ''heapInner'')));', ...
  'error(''heaptest:clear'', ''clear %s failed'', strjoin(varargin, '' ''));', ...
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
check(strcmp(id, 'heaptest:clear') && strcmp(msg, 'clear -regexp ^h$ failed'), ...
      'an error in the clear of Delete reaches the caller', [id ': ' msg]);
check(isequal(getappdata(0, 'heapInnerSize'), 1), 'the call inside clear ran');
check(exist('h', 'var') == 1, 'the variable clear failed on stays');
check_text(hcall(1, 'GetSize', h), T.invalidHandle, 'the heap is deleted all the same');
check(isequal(heap_blocks(), blocks), 'Delete with a failing clear gives back every block');
check(heap('GetSize', inner) == 1, 'the heap used inside clear is intact');
check_text(evalc('heap(''Delete'', inner, ''inner'');'), '', 'clear is Octave''s own again');
check(~exist('inner', 'var'), 'and Delete clears again');

% An interrupt (Ctrl-C) while Print prints a long heap, in an interactive
% Octave of its own: an interrupt ends the command line it comes on.  The
% signal is sent once the child's printout has begun.  heap.oct stops
% printing at it, at the end of a line; a MEX build prints the whole heap
% first.  Either way the interrupt reaches the caller once the call has
% returned and the heap is as it was.  Octave takes a signal on a thread
% of its own, so under load it may land after the call: that attempt
% shows it ("[returned]" with the whole heap printed) and is made again.
nodes = 30000;
build = sprintf('h = heap(''Init'', 3, 0); for k = 1:%d, n = heap(''Insert'', h, mod(k * 37, 101) / 4, [1 2], 3, 2); end', nodes);
eval([build ';']);
want = evalc('heap(''Print'', h);');
heap('Delete', h, 'h');
[~, ~, ext] = fileparts(getappdata(0, 'heapModuleFile'));
stops = strcmp(ext, '.oct');
for attempt = 1:3
  [txt, sent] = interrupt_print(build);
  from = strfind(txt, "<<\n");
  to = strfind(txt, ">>\n");
  printed = '';
  if isscalar(from) && isscalar(to) && to > from
    printed = txt(from + 3:to - 1);
  end
  returned = strfind(printed, "[returned]\n");
  if ~(sent && isscalar(returned) && strcmp(printed(1:returned - 1), want))
    break;
  end
end
shown = txt(1:min(end, 400));
% What Print wrote, then only the line ends Octave writes at an interrupt.
k = common_prefix(printed, want);
lineEnds = all(printed(k + 1:end) == "\n");
if stops
  check(lineEnds && k > 0 && k < numel(want) && want(k) == "\n", ...
        'an interrupt while Print prints: heap.oct stops at the end of a line', shown);
else
  check(lineEnds && k == numel(want), 'an interrupt while Print prints: the whole heap is printed', shown);
end
check(sent && isempty(strfind(txt, '[returned]')) && isempty(strfind(txt, 'not reached')), ...
      'an interrupt while Print prints reaches the caller after the call', shown);
check(~isempty(strfind(txt, sprintf("size %d, unchanged 1, blocks left 0\n[exit 0]\n", nodes))), ...
      'after the interrupt the heap is intact and gives back every block', ...
      txt(max(1, end - 300):end));
check_released(txt, 'the interrupted session');

% Where heap.oct stops: an interrupt seen at a poll of the printout
% (__heap_interrupt__ makes poll k see one, and says how much had been
% written by then) ends the printout at the first line end from there, no
% sooner and no later.  Polls 1 to 12, some landing inside a line, some on
% the write that ends one.
if ~stops
  return;
end
polls = 1:12;
txt = interrupt_at_polls(build, polls);
exact = true;
inside = false;
atEnd = false;
detail = '';
for k = polls
  got = regexp(txt, sprintf('<<%d\n(.*?)>>%d (\\d+) (\\d+)\n', k, k), 'tokens', 'once');
  if isempty(got)
    exact = false;
    detail = sprintf('poll %d: no printout', k);
    break;
  end
  [printed, left, at] = deal(got{1}, str2double(got{2}), str2double(got{3}));
  e = at - 1 + find(want(at:end) == "\n", 1);
  inside = inside || want(at) ~= "\n";
  atEnd = atEnd || want(at) == "\n";
  cut = numel(printed) >= e && strcmp(printed(1:e), want(1:e)) && all(printed(e + 1:end) == "\n");
  if ~(left == 0 && cut)
    exact = false;
    detail = sprintf('poll %d (%d written): %d printed, to the line end at %d, %d polls left', ...
                     k, at, numel(printed), e, left);
    break;
  end
end
check(exact, 'an interrupt at a poll: Print stops at the first line end from there', detail);
check(inside && atEnd, 'the polls tried land inside a line and at its end');
check(~isempty(strfind(txt, sprintf("size %d, unchanged 1, blocks left 0\n[exit 0]\n", nodes))), ...
      'after the interrupts at polls the heap is intact and gives back every block', ...
      txt(max(1, end - 300):end));
check_released(txt, 'the session interrupted at polls');
end

function txt = interrupt_at_polls(build, polls)
% Runs build in an interactive child Octave, then Print with poll k made to
% see an interrupt, for each k of polls, each on a command line of its own
% (the interrupt ends it); gives back all it wrote, its exit status last.
file = getappdata(0, 'heapModuleFile');
script = {
  sprintf(['PS1(''''); PS2(''''); more off; addpath(''%s''); autoload(''__heap_blocks__'', ''%s''); ' ...
           'autoload(''__heap_interrupt__'', ''%s'');'], getappdata(0, 'heapModuleDir'), file, file)
  [build '; before = evalc(''heap(''''Print'''', h);'');']
};
for k = polls
  script{end + 1} = sprintf('printf(''<<%d\\n'');', k);
  script{end + 1} = sprintf('__heap_interrupt__(%d); heap(''Print'', h); printf(''[returned]\\n'');', k);
  script{end + 1} = sprintf('[left, at] = __heap_interrupt__(0); printf(''>>%d %%d %%d\\n'', left, at);', k);
end
script{end + 1} = ['same = strcmp(evalc(''heap(''''Print'''', h);''), before); n = heap(''GetSize'', h); ' ...
                   'heap(''Delete'', h, ''h''); clear __heap_interrupt__; ' ...
                   'printf(''size %d, unchanged %d, blocks left %d\n'', n, same, __heap_blocks__()); exit(0);'];
in = [tempname() '.m'];
fid = fopen(in, 'w');
fprintf(fid, '%s\n', script{:});
fclose(fid);
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
[~, txt] = system(sprintf('timeout -s KILL 120 "%s" --no-gui --norc --no-history --no-window-system -i -q < "%s" 2>&1; echo "[exit $?]"', ...
                          octave, in));
delete(in);
end

function [txt, sent] = interrupt_print(build)
% Runs build and then Print in a child Octave and interrupts it once the
% printout has begun; gives back all it wrote, its exit status last.
if isempty(heap_blocks())
  count = '';
  blocksLeft = '0';
else
  count = sprintf('autoload(''__heap_blocks__'', ''%s''); ', getappdata(0, 'heapModuleFile'));
  blocksLeft = '__heap_blocks__()';
end
script = {
  ['PS1(''''); PS2(''''); more off; addpath(''' getappdata(0, 'heapModuleDir') '''); ' count]
  [build '; before = evalc(''heap(''''Print'''', h);''); printf(''[pid %d]\n<<\n'', getpid());']
  'heap(''Print'', h); printf(''[returned]\n''); t = tic; while toc(t) < 60, end; printf(''not reached\n'')'
  'printf(''>>\n''); same = strcmp(evalc(''heap(''''Print'''', h);''), before); n = heap(''GetSize'', h); heap(''Delete'', h, ''h'');'
  ['printf(''size %d, unchanged %d, blocks left %d\n'', n, same, ' blocksLeft '); exit(0);']
};
file = [tempname() '.m'];
out = [tempname() '.txt'];
fid = fopen(file, 'w');
fprintf(fid, '%s\n', script{:});
fclose(fid);
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
shell = system(sprintf('"%s" --no-gui --norc --no-history --no-window-system -i -q < "%s" > "%s" 2>&1; echo "[exit $?]" >> "%s"', ...
                       octave, file, out, out), false, 'async');
% Inside Print once 64 kB of it are out; the child's pid comes just before.
sent = false;
child = [];
[txt, done] = wait_for(out, @(t) numel(t) > 65536 || ~isempty(strfind(t, '[exit ')));
pid = regexp(txt, '\[pid (\d+)\]', 'tokens', 'once');
if ~isempty(pid) && isempty(strfind(txt, '[exit '))
  child = str2double(pid{1});
  sent = kill(child, 2) == 0;
end
[txt, done] = wait_for(out, @(t) ~isempty(strfind(t, '[exit ')));
if ~done
  if ~isempty(child)
    kill(child, 9);
  end
  kill(shell, 9);
end
waitpid(shell);
delete(file);
delete(out);
end

function [txt, done] = wait_for(file, ready)
% The file's text once ready(text) holds, or when two minutes have passed.
t = tic;
txt = '';
done = false;
while ~done && toc(t) < 120
  pause(0.02);
  if exist(file, 'file')
    txt = fileread(file);
  end
  done = ready(txt);
end
end

function k = common_prefix(a, b)
n = min(numel(a), numel(b));
k = find(a(1:n) ~= b(1:n), 1) - 1;
if isempty(k)
  k = n;
end
end

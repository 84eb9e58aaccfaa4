function test_unload()
% Octave unloading the module with live heaps: every heap goes with it, a
% handle kept from before names no heap of the reloaded module, and new
% heaps work.  Repeated unloads with full heaps do not grow the process.
T = heap_texts();
delete_variable_named_heap();
% `clear -x names` clears every function it does not name, the module too.
for how = {'clear heap', 'clear functions', 'clear all', 'clear -x how'}
  unload_with_live_heaps(how{1});
  old = getappdata(0, 'heapOldKeys');
  fresh = fill_heaps(3, 50);           % reloads the module
  refused = true;
  for k = 1:numel(old)
    refused = refused && strcmp(hcall(1, 'GetSize', old{k}), T.invalidHandle);
  end
  check(refused, [how{1} ': handles from before are refused']);
  check(all(cellfun(@(h) heap('GetSize', h), fresh) == 50), [how{1} ': new heaps work']);
  release(fresh);
end

% Octave 7 takes `clear mex` as naming a variable or function "mex" and
% keeps the module loaded; either way nothing may break: the heap is
% intact or its handle is refused.
old = fill_heaps(1, 10);
clear mex
[txt, outs] = hcall(1, 'GetSize', old{1});
check(isequal(outs, {10}) || strcmp(txt, T.invalidHandle), ...
      'clear mex: the heap is intact or refused', txt);
if isequal(outs, {10})
  release(old);
end
fresh = fill_heaps(1, 10);
check(heap('GetSize', fresh{1}) == 10, 'clear mex: new heaps work');
release(fresh);

% `clear heap` and then Octave leaving, each with live heaps of every
% type (one holding a spare node), release them quietly: heap.oct says on
% stderr when a block is still held once it has released every heap.
moduleDir = getappdata(0, 'heapModuleDir');
fill = ['h = heap(''Init'', 3, 2); ' ...
        'n = heap(''Insert'', h, 1, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10); ' ...
        'g = heap(''Init'', 1, 2, 1); ' ...
        'for k = 1:3, n = heap(''Insert'', g, k, [], 1, 0, 1, 2, 3, 4); end; ' ...
        'e = heap(''Init'', 3, 0); '];
script = sprintf(['addpath(''%s''); %s clear heap; %s' ...
                  'printf(''%%d %%d\\n'', heap(''GetSize'', h), heap(''GetSize'', g)); exit(0);'], ...
                 moduleDir, fill, fill);
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
[status, txt] = system(sprintf('"%s" --no-gui --norc --no-history --eval "%s" 2>&1', octave, script));
check(status == 0 && strcmp(txt, "1 2\n"), 'clear heap and Octave leaving with live heaps: quiet', txt);

% Leaks: five unloads of about 30 MB of nodes each must not add up.  Not
% under a sanitizer, whose allocator keeps freed memory in quarantine.
if ~isempty(getenv('HEAP_TEST_SANITIZED'))
  return;
end
cycle = @() fill_heaps(4, 2500, 400);
cycle();
clear heap
base = rss_mb();
for i = 1:4
  cycle();
  clear heap
end
grown = rss_mb() - base;
check(grown < 20, 'unloading releases every heap', sprintf('grew by %.0f MB', grown));
end

function delete_variable_named_heap()
% 'Delete' of a variable named heap clears that variable and unloads
% nothing: Octave's plain `clear heap` would also unload the module and
% release the other heap.  Once heap is a variable here, the module is
% reached through feval only.
other = heap('Init', 2, 1);
nSwaps = heap('Insert', other, 1, [], [1 2], 0, 1, 2, 3, 4);
heap = feval('heap', 'Init', 2, 0);
feval('heap', 'Delete', heap, 'heap');
check(~exist('heap', 'var'), 'Delete of a variable named heap clears it');
[txt, outs] = hcall(1, 'GetSize', other);
check(isequal(outs, {1}), 'Delete of a variable named heap: another heap lives on', txt);
feval('heap', 'Delete', other, 'other');
end

function unload_with_live_heaps(how)
% The heaps are the first ones of a fresh load, so that the heaps made after
% the reload take the same turn: keys that are not salted per load would
% come out the same.  Run in a function of its own: `clear all` also takes
% the local variables of the workspace it runs in.
clear heap
setappdata(0, 'heapOldKeys', fill_heaps(3, 50));
eval([how ';']);
end

function hs = fill_heaps(n, nodes, dim)
% n heaps of the three types in turn, each with nodes nodes.
if nargin < 3
  dim = 3;
end
hs = cell(1, n);
for i = 1:n
  t = mod(i - 1, 3);
  hs{i} = heap('Init', dim, t);
  extra = {{}, {1, 2, 3, 4}, {1, 2, 3, 4, [], 6, 7, 8, 9}};
  for k = 1:nodes
    nSwaps = heap('Insert', hs{i}, mod(k * 7919, 1000), [], 1:dim, 0, extra{t + 1}{:});
  end
end
end

function release(hs)
for i = 1:numel(hs)
  h = hs{i};
  heap('Delete', h, 'h');
end
end

function mb = rss_mb()
s = fileread('/proc/self/status');
kb = sscanf(s(strfind(s, 'VmRSS:') + 6:end), '%d', 1);
mb = kb / 1024;
end

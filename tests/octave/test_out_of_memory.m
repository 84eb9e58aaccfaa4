function test_out_of_memory()
% Memory running out at each allocation of a call in turn (heap_fail):
% allocation n fails, alone and then with every later one, for n = 1, 2,
% ... until the call makes fewer than n and succeeds.  Every refused call answers as its usage promises (its
% out-of-memory block; 'Insert' and 'ReplaceMin' hand back -1 once their
% output is made), leaves every heap as it was and gives back every block
% it took, also where a step in many heaps has reserved room in some of
% them when the next one fails.  heap.mex takes its memory from Octave,
% whose failed allocation ends the call and takes back its blocks itself,
% and has no such injection: this test is heap.oct's.  Under the
% sanitizers, where Octave runs many times slower, every allocation still
% fails in turn but only the texts and the blocks are checked: the heaps'
% states are compared in the plain build.
if isempty(heap_blocks())
  return;
end
close = "Invalid heap operation, please try again.\n\n";
noOutput = ["\nError: out of memory; no output could be made.\n\n" close];
unchanged = ["\nError: out of memory; myHeap is unchanged.\n\n" close];
noHeap = ["\nError: out of memory; the heap could not be made.\n\n" close];
noneChanged = ["\nError: out of memory; every heap of myHeaps is unchanged.\n\n" close];
dim = 3;
nout = [4 8 13];
manyOut = [3 7 12];

% A heap from the start: it keeps the module loaded (see heap_fail), and
% no call on another heap may change it.
bystander = filled(1, 4, 8);
made = fail_each('Init', 1, {'Init', dim, 0}, bystander, 1, {noHeap}, true);
delete_all(made);
made = fail_each('Init with heapSize', 1, {'Init', dim, 10, 2}, bystander, 1, {noHeap}, true);
delete_all(made);

for t = 0:2
  % a few nodes, none at all, and at capacity with a node in the spare slot
  some = filled(t, 5, 8);
  none = filled(t, 0, 8);
  full = filled(t, 3, 2);
  name = @(what) sprintf('%s on type %d', what, t);
  add = node_args(t, 0.5, 2, 2);
  fail_each(name('Insert'), 1, [{'Insert', some{1}}, add], some, t, {noOutput, -1}, true);
  fail_each(name('Insert at capacity'), 1, [{'Insert', full{1}}, add], full, t, {noOutput, -1}, true);
  fail_each(name('ReplaceMin'), 1, [{'ReplaceMin', some{1}}, node_args(t, 9, 3, 3)], some, t, {noOutput, -1}, true);
  fail_each(name('ReplaceMin of an empty heap'), 1, [{'ReplaceMin', none{1}}, add], none, t, {noOutput, -1}, true);
  fail_each(name('GetMin'), nout(t + 1), {'GetMin', some{1}}, some, t, {noOutput}, true);
  fail_each(name('GetMin of an empty heap'), nout(t + 1), {'GetMin', none{1}}, none, t, {noOutput}, true);
  fail_each(name('Expand'), nout(t + 1), [{'Expand', some{1}}, step_args(t, 3, 1)], some, t, {unchanged}, true);
  fail_each(name('Expand into an empty heap'), nout(t + 1), [{'Expand', none{1}}, step_args(t, 2, 1)], none, t, {unchanged}, true);
  fail_each(name('DelMin'), 1, {'DelMin', some{1}}, some, t, {noOutput}, true);
  fail_each(name('Print'), 0, {'Print', some{1}}, some, t, {}, false);
  % Heaps of different sizes, each taking a different number of nodes:
  % the first and the last take room, the one between none.
  many = filled(t, [0 5 2], 4);
  fail_each(name('ExpandMany on 3 heaps'), manyOut(t + 1), [{'ExpandMany', many}, step_args(t, 3, 3, [2 1 3])], ...
            many, t, {noneChanged}, true);
  delete_all([some, none, full, many]);
end
for cmd = {'GetSize', 'GetMaxSize', 'GetDim'}
  fail_each(cmd{1}, 1, {cmd{1}, bystander{1}}, bystander, 1, {noOutput}, true);
end
cleared = filled(0, 3, 8);
fail_each('Clear', 0, {'Clear', cleared{1}}, {}, [], {}, false);
delete_all(cleared);

% More than 16 heaps: ExpandMany takes room for its list of them.
many = filled(2, mod(1:20, 6), 4);
fail_each('ExpandMany on 20 heaps of type 2', 12, [{'ExpandMany', many}, step_args(2, 3, 20, mod(1:20, 4))], ...
          many, 2, {noneChanged}, true);
fail_each('ExpandMany on 20 heaps of type 2, as keys', 12, ...
          [{'ExpandMany', [many{:}]}, step_args(2, 3, 20, mod(2:21, 4))], many, 2, {noneChanged}, true);
delete_all(many);

% Delete: the variable it clears lives here, so it is called here.
blocks = heap_blocks();
victim = filled(2, 3, 8){1};
before = heap_state(victim, 2);
held = heap_blocks();
compare = isempty(getenv('HEAP_TEST_SANITIZED'));
for n = 1:20
  heap_fail(n);
  txt = evalc('heap(''Delete'', victim, ''victim'');');
  if heap_fail(0) > 0
    break;
  end
  check_text(txt, unchanged, sprintf('Delete with allocation %d failing: the refusal', n));
  check(exist('victim', 'var') && (~compare || isequal(heap_state(victim, 2), before)) && heap_blocks() == held, ...
        sprintf('Delete with allocation %d failing: the heap and its variable stay', n));
end
check(n > 1 && isempty(txt) && ~exist('victim', 'var') && heap_blocks() == blocks, ...
      'Delete succeeds once every allocation does', txt);
delete_all(bystander);
end

function outs = fail_each(name, nout, args, H, type, refusals, allocates)
% The call of args with allocation n failing, n = 1, 2, ..., then with none
% failing: first allocation n alone, then n and every later one (memory
% run out); refusals are the texts a refused call may print, -1 standing
% for no text and an output of -1.  A heap whose pool cannot have a block
% tries one of a single node, so where allocation n alone fails the call
% may still succeed; where every later one fails too it never does.  H:
% the heaps (of type) a refused call must leave as they were.  Gives back
% the outputs of the two calls that succeeded with none failing.
if ~isempty(getenv('HEAP_TEST_SANITIZED'))
  H = {};
end
made = {};
for onward = [false true]
  wrong = {};
  changed = {};
  how = {'alone', 'and every later one'}{onward + 1};
  for n = 1:1000
    before = states(H, type);
    blocks = heap_blocks();
    heap_fail(n, onward);
    [txt, outs, ok] = hcall(nout, args{:});
    if heap_fail(0) > 0
      break;
    end
    said = ~ok && any(cellfun(@(r) ischar(r) && strcmp(txt, r), refusals));
    minus1 = any(cellfun(@(r) isequal(r, -1), refusals)) && isempty(txt) && ok && isequal(outs, {-1});
    retried = ~onward && ok && isempty(txt) && ~minus1;
    if retried
      continue;
    end
    if ~(said || minus1)
      wrong{end + 1} = sprintf('%d: "%s"', n, strrep(txt, "\n", '\n'));
    end
    if ~isequal(states(H, type), before) || heap_blocks() ~= blocks
      changed{end + 1} = sprintf('%d', n);
    end
  end
  check(isempty(wrong), sprintf('%s, each of its %d allocations failing %s: the refusal', name, n - 1, how), ...
        strjoin(wrong, ', '));
  check(isempty(changed), sprintf('%s, each allocation failing %s: every heap unchanged, every block back', ...
                                  name, how), ['at ' strjoin(changed, ', ')]);
  check((n > 1) == allocates && (nout == 0 || ok), sprintf('%s: succeeds once every allocation does', name), ...
        sprintf('%d allocations, %s', n - 1, txt));
  made = [made, outs];
end
outs = made;
end

function s = states(H, type)
s = cellfun(@(h) heap_state(h, type), H, 'UniformOutput', false);
end

function hs = filled(type, sizes, maxSize)
% A heap of the type a size, each with that many nodes of every split.
dim = 3;
hs = cell(1, numel(sizes));
for j = 1:numel(sizes)
  hs{j} = heap('Init', dim, maxSize, type);
  for k = 1:sizes(j)
    rd = mod(k + j, dim + 1);
    offsets = (mod(k, 3) > 0) * (rd + mod(k, 2));   % none, or rooms of two sizes
    nSwaps = heap('Insert', hs{j}, node_args(type, mod(k * 7, 5) + j, rd, offsets){:});
  end
end
end

function a = node_args(type, w, rd, offsets)
% A node of the type for problemDimension 3 with residualDimension rd and
% (type 2) offsets values of parentShapingSphereOffset.
a = {w, 1:rd, rd + 1:3, rd};
if type >= 1
  a = [a, {1, 2, 3, 4}];
end
if type == 2
  a = [a, {1:offsets, 5, 6, 7, 8}];
end
end

function a = step_args(type, c, K, counts)
% The inputs of Expand (K = 1) or ExpandMany after the heaps: c nodes a
% heap of every split, per-node offsets with room for all of them.
dim = 3;
W = reshape(mod(1:c * K, 7) + 0.25, c, K);
V = reshape(mod(1:dim * c * K, 5), dim, c * K);
RD = mod(reshape(1:c * K, c, K), dim + 1);
a = {W, V, RD};
if K > 1
  a = [{counts}, a];
end
if type >= 1
  a = [a, {1, 2, 3, 4}];
end
if type == 2
  a = [a, {reshape(1:dim * c * K, dim, c * K), 5, 6, 7, 8}];
end
end

function delete_all(hs)
if ~iscell(hs)
  hs = {hs};
end
for j = 1:numel(hs)
  h = hs{j};
  if isa(h, 'uint64')
    heap('Delete', h, 'h');
  end
end
end

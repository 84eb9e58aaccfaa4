function test_housekeeping()
% Print, Clear and Delete as a program uses them.

% Print: one line per node in pre-order, five blanks per level, an empty
% line after each leaf; field widths are minimums.
h = heap('Init', 2, 0);
check_text(evalc('heap(''Print'', h);'), "[Empty heap]\n", 'Print of an empty heap');
nSwaps = heap('Insert', h, 1.5, 0.25, -1, 1);
nSwaps = heap('Insert', h, 2, [3 4], [], 2);
nSwaps = heap('Insert', h, 2.75, [], [1 0], 0);
want = [" 1.50 (1) [  0.25 ] [ -1.00 ]\n" ...
        "      2.00 (2) [  3.00   4.00 ] []\n" ...
        "\n" ...
        "      2.75 (0) [] [  1.00   0.00 ]\n" ...
        "\n"];
check_text(evalc('heap(''Print'', h);'), want, 'Print of three nodes');
heap('Clear', h);
nSwaps = heap('Insert', h, 123.456, [], [-12.5 0], 0);
for w = 200:202
  nSwaps = heap('Insert', h, w, [], [0 0], 0);
end
want = ["123.46 (0) [] [ -12.50   0.00 ]\n" ...
        "     200.00 (0) [] [  0.00   0.00 ]\n" ...
        "          202.00 (0) [] [  0.00   0.00 ]\n" ...
        "\n" ...
        "     201.00 (0) [] [  0.00   0.00 ]\n" ...
        "\n"];
check_text(evalc('heap(''Print'', h);'), want, 'Print: wide numbers, two levels of indent');

% Clear: the heap is empty and keeps its dimension and capacity; it takes
% insertions again.
check_text(evalc('heap(''Clear'', h);'), '', 'Clear prints nothing');
check(heap('GetSize', h) == 0 && heap('GetDim', h) == 2 && heap('GetMaxSize', h) == 32768, ...
      'after Clear: size 0, dim and maxSize kept');
[w, ~, ~, ~] = heap('GetMin', h);
check_eq(w, -1, 'after Clear: GetMin finds it empty');
check_eq(heap('Insert', h, 3, [], [1 2], 0), 0, 'after Clear: Insert works');
heap('Delete', h, 'h');

% Clear with a node in the spare slot (capacity 3, a fourth insertion),
% then the heap refills from scratch.
h = heap('Init', 1, 3, 0);
for w = [5 7 6 9]
  nSwaps = heap('Insert', h, w, [], w, 0);
end
check(heap('GetSize', h) == 3, 'capacity 3 keeps 3 nodes');
heap('Clear', h);
check(heap('GetSize', h) == 0, 'Clear with a spare node: size 0');
for w = [8 4]
  nSwaps = heap('Insert', h, w, [], w, 0);
end
[w, ~, a, ~] = heap('GetMin', h);
check(w == 4 && a == 4 && heap('GetSize', h) == 2, 'after Clear with a spare node: refills');
heap('Delete', h, 'h');

% Delete clears the caller's variable: in this function, in a function
% that it calls, and in the base workspace.
h = heap('Init', 2, 1);
nSwaps = heap('Insert', h, 1, [1 2], [], 2, 1, 2, 3, 4);
check_text(evalc('heap(''Delete'', h, ''h'');'), '', 'Delete prints nothing');
check(~exist('h', 'var'), 'Delete clears the variable of this function');
check(delete_in_function(), 'Delete clears the variable of a called function');
evalin('base', 'baseHeap = heap(''Init'', 2, 2); heap(''Delete'', baseHeap, ''baseHeap'');');
check(~evalin('base', 'exist(''baseHeap'', ''var'')'), 'Delete clears a variable of the base workspace');

% Only the named variable goes: a copy keeps its variable, which no longer
% names a heap; a name of no variable still deletes the heap.
T = heap_texts();
h = heap('Init', 2, 0);
g = h;
keep = 1;
heap('Delete', g, 'g');
check(~exist('g', 'var') && exist('h', 'var') && exist('keep', 'var'), ...
      'Delete clears only the named variable');
check_text(hcall(1, 'GetSize', h), T.invalidHandle, 'a copy of a deleted handle is refused');
h = heap('Init', 2, 0);
txt = evalc('heap(''Delete'', h, ''noSuchVariable'');');
check_text(txt, not_cleared('noSuchVariable'), 'Delete naming no variable says so');
check_text(hcall(1, 'GetSize', h), T.invalidHandle, 'Delete naming no variable still deletes');

% A name that does not hold exactly this heap's handle clears nothing: the
% module's own name (which would unload it and every other heap), a typo
% naming another variable, another heap's handle, an array of handles.
other = heap('Init', 2, 0);
nSwaps = heap('Insert', other, 1, [], [1 2], 0);
bystander = 7;
pair = [heap('Init', 2, 0), other];
cases = {'heap', 'bystander', 'other', 'pair'};
for i = 1:numel(cases)
  h = heap('Init', 2, 0);
  txt = evalc(sprintf('heap(''Delete'', h, ''%s'');', cases{i}));
  check_text(txt, not_cleared(cases{i}), ['Delete naming ' cases{i} ' says so']);
  check(exist(cases{i}) ~= 0 && exist('h', 'var') == 1, ['Delete naming ' cases{i} ' clears nothing']);
  check_text(hcall(1, 'GetSize', h), T.invalidHandle, ['Delete naming ' cases{i} ' deletes the heap']);
end
check(heap('GetSize', other) == 1 && bystander == 7, 'the other heap and variables live on');
% Octave's names may begin with an underscore.
_h = heap('Init', 2, 0);
heap('Delete', _h, '_h');
check(~exist('_h', 'var'), 'Delete clears _h');
heap('Delete', pair(1), 'pair');
heap('Delete', other, 'other');
end

function txt = not_cleared(name)
txt = sprintf("\nNote: '%s' does not hold this heap's handle, so no variable was cleared.\n\n", name);
end

function gone = delete_in_function()
myHeap = heap('Init', 3, 0);
nSwaps = heap('Insert', myHeap, 1, [], [1 2 3], 0);
heap('Delete', myHeap, 'myHeap');
gone = ~exist('myHeap', 'var');
end

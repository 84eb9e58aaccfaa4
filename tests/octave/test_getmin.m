function test_getmin()
% What GetMin hands back: real full doubles, scalars 1x1, vectors as
% columns (0x1 when empty), integer attributes truncated, empties 0x0 on an
% empty heap; it changes nothing.

% Empty heaps: -1 and 0x0 empties, for every type.
nout = [4 8 13];
for t = 0:2
  h = heap('Init', 3, t);
  [~, got] = hcall(nout(t + 1), 'GetMin', h);
  check_eq(got{1}, -1, sprintf('type %d empty: weight -1', t));
  check(all(cellfun(@(v) isa(v, 'double') && isequal(size(v), [0 0]), got(2:end))), ...
        sprintf('type %d empty: %d empty 0x0 doubles', t, nout(t + 1) - 1));
  heap('Delete', h, 'h');
end

% residualDimension 0: output 2 is 0x1 and output 3 holds every value.
h = heap('Init', 3, 0);
check_eq(heap('Insert', h, 1.5, [], [1 2 3], 0), 0, 'Insert into empty heap gives 0');
[w, p, a, rd] = heap('GetMin', h);
check_eq(w, 1.5, 'rD 0: weight');
check_eq(p, zeros(0, 1), 'rD 0: parentResidualTarget is 0x1');
check_eq(a, [1; 2; 3], 'rD 0: accumulatedSymbolDecisions as a column');
check_eq(rd, 0, 'rD 0: residualDimension');
heap('Delete', h, 'h');

% residualDimension equal to the dimension: output 3 is 0x1; a matrix
% input is read in column order; 2.9 is taken as 2 (a second heap).
h = heap('Init', 6, 0);
nSwaps = heap('Insert', h, -2, [1 3 5; 2 4 6], [], 6);
[~, p, a, rd] = heap('GetMin', h);
check_eq(p, (1:6)', 'rD = dim: matrix read in column order');
check_eq(a, zeros(0, 1), 'rD = dim: accumulatedSymbolDecisions is 0x1');
check_eq(rd, 6, 'rD = dim: residualDimension');
heap('Delete', h, 'h');
h = heap('Init', 3, 0);
nSwaps = heap('Insert', h, 0, [7; 8], 9, 2.9);
[~, p, a, rd] = heap('GetMin', h);
check(isequal(p, [7; 8]) && isequal(a, 9) && rd == 2, 'rD 2.9 taken as 2');
heap('Delete', h, 'h');

% Type 1 and type 2: every attribute, integers truncated toward zero, the
% offset vector as a column; two GetMin in a row agree and change nothing.
h = heap('Init', 3, 1);
nSwaps = heap('Insert', h, 4, [1 2], 3, 2, 3.7, 5.5, -6.25, 7);
nSwaps = heap('Insert', h, 9, [], [1 2 3], 0, -3.7, 0, 0, 0);
[~, got] = hcall(8, 'GetMin', h);
want = {4, [1; 2], 3, 2, 3, 5.5, -6.25, 7};
check(isequal(got, want), 'type 1: attributes, childOrdinal 3.7 gives 3');
[~, again] = hcall(8, 'GetMin', h);
check(isequal(again, got) && heap('GetSize', h) == 2, 'type 1: GetMin twice, same values, size kept');
nSwaps = heap('DelMin', h);
[~, ~, ~, ~, c, ~, ~, ~] = heap('GetMin', h);
check_eq(c, -3, 'type 1: childOrdinal -3.7 gives -3');
heap('Delete', h, 'h');

h = heap('Init', 4, 2);
nSwaps = heap('Insert', h, 1, [1 2 3], 4, 3, 1.2, 2, 3, 4, [0.5 0.25 0.125], 6, -7.9, 8.9, 9);
nSwaps = heap('Insert', h, 2, [1 2], [3 4], 2, 0, 0, 0, 0, [], 0, 0, 0, 0);
[~, got] = hcall(13, 'GetMin', h);
want = {1, [1; 2; 3], 4, 3, 1, 2, 3, 4, [0.5; 0.25; 0.125], 6, -7, 8, 9};
check(isequal(got, want), 'type 2: attributes, offsets as a column, bounds truncated');
check(all(cellfun(@(v) isa(v, 'double') && isreal(v) && ~issparse(v), got)), ...
      'type 2: every output a real full double');
check(all(cellfun(@(v) isequal(size(v), [1 1]), got([1 4:8 10:13]))), 'type 2: scalars are 1x1');
nSwaps = heap('DelMin', h);
[~, ~, ~, ~, ~, ~, ~, ~, off, ~, ~, ~, ~] = heap('GetMin', h);
check_eq(off, [0; 0], 'type 2: an empty offset input gives zeros');
heap('Delete', h, 'h');

% GetMin with the wrong count for the type prints the type's block (see
% test_texts) and leaves the heap as it was.
h = heap('Init', 3, 0);
nSwaps = heap('Insert', h, 1, [1 2], 3, 2);
before = heap_state(h, 0);
[txt, ~, ok] = hcall(5, 'GetMin', h);
check(~ok && ~isempty(txt) && isequal(heap_state(h, 0), before), ...
      'GetMin with 5 outputs on type 0: refused, heap kept');
heap('Delete', h, 'h');
end

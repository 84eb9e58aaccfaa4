function test_clear_many()
% ClearMany leaves each heap of a list as Clear leaves one, whatever their
% types and dimensions, the list given as a cell array of handles, a row
% of keys or a single handle; a cleared heap then takes an ExpandMany step
% as a new heap does.  A list with a bad handle or a heap in it twice is
% refused with ExpandMany's texts and clears nothing.
T = heap_texts();
% Two heaps of each type and of two dimensions, each with a twin, all at
% capacity with a node in the spare slot.
H = {};
twins = {};
types = [];
for t = 0:2
  for dim = [2 3]
    H{end + 1} = heap('Init', dim, 4, t);
    twins{end + 1} = heap('Init', dim, 4, t);
    types(end + 1) = t;
  end
end
for j = 1:numel(H)
  fill_heap(H{j}, types(j));
  fill_heap(twins{j}, types(j));
end
state = @() arrayfun(@(j) heap_state(H{j}, types(j)), 1:numel(H), 'UniformOutput', false);
before = state();
keys = [H{:}];
x = heap('Init', 2, 0);
stale = x;
heap('Delete', x, 'x');

bad = {
  'no heaps',                  {},                         'myHeaps must hold at least one heap handle.'
  'a number',                  7,                          'heap 1 of myHeaps is not a valid heap handle.'
  'a sparse list of 10^12',    sparse(1e12, 1),            'heap 1 of myHeaps is not a valid heap handle.'
  'a heap twice',              H([1 2 1]),                 'heap 3 of myHeaps is heap 1 as well.'
  'a heap three times',        H([1 2 1 1]),               'heap 3 of myHeaps is heap 1 as well.'
  'a key twice',               keys([2 2 3]),              'heap 2 of myHeaps is heap 1 as well.'
  'a stale handle among live', [H(1:2) {stale} H(3)],      'heap 3 of myHeaps is not a valid heap handle.'
  'a stale key among live',    [keys(1) stale keys(2)],    'heap 2 of myHeaps is not a valid heap handle.'
  'a stale key after a repeat', [keys([4 4]) stale],       'heap 3 of myHeaps is not a valid heap handle.'
  'a cell in the list',        {H{1}, H(2)},               'heap 2 of myHeaps is not a valid heap handle.'
};
for i = 1:rows(bad)
  list = bad{i, 2};
  txt = evalc('heap(''ClearMany'', list);');
  check_text(txt, ["\nError: " bad{i, 3} "\n\n" T.close], ['ClearMany refuses ' bad{i, 1}]);
  check(isequal(state(), before), ['ClearMany refuses ' bad{i, 1} ': no heap changes']);
end
[txt, ~, ok] = hcall(1, 'ClearMany', H);
check(check_text(txt, T.clearMany, 'ClearMany with an output: its usage') && ~ok ...
      && isequal(state(), before), 'ClearMany with an output: no output, no heap changes');
check_text(evalc('heap(''ClearMany'', H, H);'), T.clearMany, 'ClearMany with 3 inputs: its usage');
check(isequal(state(), before), 'ClearMany with 3 inputs: no heap changes');

% All at once, as a cell array: each heap as its twin after Clear.
for j = 1:numel(twins)
  heap('Clear', twins{j});
end
check_text(evalc('heap(''ClearMany'', H);'), '', 'ClearMany prints nothing');
check(all(arrayfun(@(j) isequal(heap_state(H{j}, types(j)), heap_state(twins{j}, types(j))), ...
                   1:numel(H))), 'ClearMany leaves each heap as Clear leaves it');
% As a row of keys and as a single handle.
for j = 1:numel(H)
  fill_heap(H{j}, types(j));
end
heap('ClearMany', keys(1:4));
heap('ClearMany', H{5});
heap('ClearMany', keys(6));
check(all(arrayfun(@(j) heap('GetSize', H{j}), 1:numel(H)) == 0), ...
      'ClearMany takes a row of keys and a single handle');

% The cleared type-2 heap of dimension 3, its twin and a new heap, side by
% side: five children each, one past maxSize, the same for all three.
E = {H{6}, twins{6}, heap('Init', 3, 4, 2)};
alike = true;
for step = 1:3
  W = repmat(mod((0:4)' * 7 + step * 3, 5), 1, 3);
  V = repmat([0:4; 2 * step * ones(1, 5); 3 * ones(1, 5)], [1 1 3]);
  out = cell(1, 12);
  [out{:}] = heap('ExpandMany', E, 5, W, V, 1, 1, 2, 3, 4, [7; 8; 9], 5, 6, 7, 8);
  alike = alike && all(cellfun(@(o) isequal(o(:, 1), o(:, 2), o(:, 3)), out)) ...
          && isequal(heap_state(E{1}, 2), heap_state(E{2}, 2), heap_state(E{3}, 2));
end
check(alike, 'after ClearMany a heap steps as a new heap does');

for j = 1:numel(H)
  h = H{j};
  heap('Delete', h, 'h');
  h = twins{j};
  heap('Delete', h, 'h');
end
h = E{3};
heap('Delete', h, 'h');
end

% Five nodes into a heap of maxSize 4: the last leaves one in the spare
% slot.
function fill_heap(h, type)
nin = [6 10 15];
for w = [5 3 4 6 7]
  args = {w, 1, 2 * ones(1, heap('GetDim', h) - 1), 1, 1, 2, 3, 4, 1, 5, 6, 7, 8};
  nSwaps = heap('Insert', h, args{1:nin(type + 1) - 2});
end
end

function test_expand()
% Expand is the best-first step of ReplaceMin with the first node, Insert
% with the others and GetMin, in one call: on random trees it leaves the
% heap exactly as that sequence leaves a twin heap and hands back the same
% outputs; every refused call leaves the heap as it was and sets no output.
nout = [4 8 13];
dim = 3;
rand('state', 7);
for t = 0:2
  for maxSize = [1 4 32768]
    h = heap('Init', dim, maxSize, t);
    twin = heap('Init', dim, maxSize, t);
    agree = true;
    detail = '';
    for step = 1:60
      c = pick([0 1 1 2 2 8]);
      [args, nodes] = batch(t, c, dim);
      [txt, got, ok] = hcall(nout(t + 1), 'Expand', h, args{:});
      if c == 0
        nSwaps = heap('DelMin', twin);
      end
      for j = 1:c
        cmd = 'Insert';
        if j == 1
          cmd = 'ReplaceMin';
        end
        nSwaps = heap(cmd, twin, nodes{j}{:});
      end
      [~, want] = hcall(nout(t + 1), 'GetMin', twin);
      if ~ok || ~isempty(txt) || ~isequal(got, want) ...
         || ~strcmp(evalc('heap(''Print'', h);'), evalc('heap(''Print'', twin);'))
        agree = false;
        detail = sprintf('step %d, %d nodes: %s', step, c, txt);
        break;
      end
    end
    while agree && heap('GetSize', twin) > 0
      [~, a] = hcall(nout(t + 1), 'GetMin', h);
      [~, b] = hcall(nout(t + 1), 'GetMin', twin);
      agree = isequal(a, b);
      nSwaps = heap('DelMin', h);
      nSwaps = heap('DelMin', twin);
    end
    check(agree && heap('GetSize', h) == 0, ...
          sprintf('Expand on type %d, maxSize %d: as the three commands', t, maxSize), detail);
    heap('Delete', h, 'h');
    heap('Delete', twin, 'twin');
  end
end

% Inputs of any real class, ranges, a column of weights, one offset column
% for all nodes.
h = heap('Init', dim, 2);
[txt, got] = hcall(13, 'Expand', h, int16([4; 1]), [1 4; 2 5; 3 6], uint8(2), ...
                   logical([1 0]), single([0.5 1.5]), 3, int64([-7 7]), [9; 8; 7], ...
                   10, 11, 12, 13);
check_text(txt, '', 'Expand takes every real class');
check(isequal(got([1:3 5 6 8 9 13]), {1, [4; 5], 6, 0, 1.5, 7, [9; 8], 13}), ...
      'Expand reads each input by its class');
[~, got] = hcall(13, 'Expand', h, 1:2, reshape(1:6, 3, 2), 0:1, 1, 2, 3, 4, [], 5, 6, 7, 8);
check(isequal(got(1:4), {1, zeros(0, 1), [1; 2; 3], 0}) && isequal(got{9}, zeros(0, 1)), ...
      'Expand takes ranges, and no offsets');
heap('Delete', h, 'h');

% Every per-node input in one class (the residual dimensions with values
% of their own) gives the nodes what the same numbers give in double:
% negative ones in a signed class, ones past the signed range in an
% unsigned class, so that a class read as its twin of the other
% signedness, or of another width, shows.
classes = {
  'int8',    [-3 -5 2]            [2 0 1]
  'uint8',   [254 7 3]            [2 0 1]
  'int16',   [-300 -5 2]          [2 0 1]
  'uint16',  [65534 7 3]          [2 0 1]
  'int32',   [-70000 -5 2]        [2 0 1]
  'uint32',  [4294967294 7 3]     [2 0 1]
  'int64',   [-2^40 -5 2]         [2 0 1]
  'uint64',  [2^63 7 3]           [2 0 1]
  'single',  [-3.5 0.25 2]        [2 0 1]
  'logical', [1 0 1]              [1 0 1]
};
V = [1 2 3; 4 5 6];
O = [0.5; 1.5];
for i = 1:rows(classes)
  [cls, v, rd] = classes{i, :};
  nodes = {};
  for asked = {{cast(v, cls), cast(rd, cls)}, {v, rd}}
    [w, r] = asked{1}{:};
    h = heap('Init', 2, 2);
    [txt, ~, ok] = hcall(13, 'Expand', h, w, V, r, w, w, w, w, O, w, w, w, w);
    nodes{end + 1} = {txt, ok, drain(h)};
    heap('Delete', h, 'h');
  end
  check(isequal(nodes{1}, nodes{2}) && nodes{1}{2}, ...
        ['Expand reads every per-node input of class ' cls], ...
        sprintf('%s / %s', nodes{1}{1}, nodes{2}{1}));
  if strcmp(cls, 'int8')
    ordinals = cellfun(@(n) n{5}, nodes{1}{3});
    check(isequal(sort(ordinals), [-5 -3 2]), 'int8 child ordinals come back negative', ...
          mat2str(ordinals));
  end
end

% Refusals: the text, no output, the heap as it was.
T = heap_texts();
h = heap('Init', dim, 4, 2);
for w = [5 3 4 6 7]   % at capacity, with a node in the spare slot
  nSwaps = heap('Insert', h, w, [1 2], 3, 2, 1, 1, 1, 1, [1 2], 1, 1, 1, 1);
end
before = heap_state(h, 2);
good = {[1 2 3], [1 1 1; 2 2 2; 3 3 3], [0 1 2], 1, 2, 3, 4, ones(3), 5, 6, 7, 8};
real = ' must be a real, full numeric or logical array.';
count = ' must hold one value, or one per node.';
bad = {
  'weights as text',         1,  'abc',            ['biasedNodeWeights' real]
  'complex weights',         1,  [1 2 3i],         ['biasedNodeWeights' real]
  'sparse logical weights',  1,  sparse([true false true]), ['biasedNodeWeights' real]
  'a NaN weight',            1,  [1 NaN 2],        'biasedNodeWeights must hold numbers, not NaN.'
  'values as int32',         2,  int32(ones(3)),   'nodeValues must be a real, full, double array.'
  'values with 2 rows',      2,  ones(2, 3),       'nodeValues must have problemDimension rows and one column per node.'
  'values as one row',       2,  ones(1, 9),       'nodeValues must have problemDimension rows and one column per node.'
  'two residual dimensions', 3,  [1 1],            ['residualDimensions' count]
  'a residual dimension 4',  3,  [0 4 1],          'residualDimensions must hold values from 0 to problemDimension.'
  'a residual dimension NaN', 3, NaN,              'residualDimensions must hold values from 0 to problemDimension.'
  'four child ordinals',     4,  1:4,              ['childOrdinals' count]
  'targets in a cell',       6,  {1},              ['unconstrainedTargets' real]
  'offsets in 2 columns',    8,  ones(3, 2),       'parentShapingSphereOffsets must have one column per node, or one column for all.'
  'offsets of 1 row',        8,  ones(1, 3),       'parentShapingSphereOffsets must have at least residualDimension rows.'
  'two lower bounds',       10,  [1 2],            ['siblingRangeLowerBounds' count]
  'a struct offset',        12,  struct('x', 1),   ['unconstrainedOffsets' real]
};
for i = 1:rows(bad)
  args = good;
  args{bad{i, 2}} = bad{i, 3};
  [txt, ~, ok] = hcall(13, 'Expand', h, args{:});
  check_text(txt, ["\nError: " bad{i, 4} "\n\n" T.close], ['Expand refuses ' bad{i, 1}]);
  check(~ok && isequal(heap_state(h, 2), before), ['Expand refuses ' bad{i, 1} ': nothing changes']);
end
[txt, ~, ok] = hcall(8, 'Expand', h, good{:});
check_text(txt, T.expandType{3}, 'Expand with 8 outputs on type 2');
check(~ok && isequal(heap_state(h, 2), before), 'a wrong output count changes nothing');
heap('Delete', h, 'h');
end

% Every node of a type-2 heap, lightest first: the outputs of GetMin, each
% node taken off after it is read.
function nodes = drain(h)
nodes = {};
while heap('GetSize', h) > 0
  [~, nodes{end + 1}] = hcall(13, 'GetMin', h);
  nSwaps = heap('DelMin', h);
end
end

function v = pick(from)
v = from(randi(numel(from)));
end

% c random nodes as Expand takes them (per-node inputs shared at random
% when all nodes hold the same value), and the same nodes as the inputs of
% Insert.
function [args, nodes] = batch(t, c, dim)
w = arrayfun(@(~) pick([0 1 1.5 2 3]), 1:c);
rd = arrayfun(@(~) pick(0:dim), 1:c);
if c > 0 && rand() < 0.4
  rd(:) = rd(1);
end
V = arrayfun(@(~) pick([-1 -0.5 0 0.5 2]), zeros(dim, c));
O = arrayfun(@(~) pick([-2 0.25 1]), zeros(dim, c));
if rand() < 0.3
  O = [];
elseif c > 0 && rand() < 0.3
  O = O(:, 1);
end
attr = arrayfun(@(~) pick([1 2 3.7 -1 0.5]), zeros(8, c));
shared = c > 0 && rand() < 0.4;
if shared
  attr = repmat(attr(:, 1), 1, c);
end
one = @(v) v;
if shared
  one = @(v) v(1);
end
rdIn = rd;
if c > 0 && all(rd == rd(1)) && rand() < 0.5
  rdIn = rd(1);
end
args = {w', V, rdIn};
if t >= 1
  args = [args, arrayfun(@(k) one(attr(k, :)), 1:4, 'UniformOutput', false)];
end
if t == 2
  args = [args, {O}, arrayfun(@(k) one(attr(k, :)), 5:8, 'UniformOutput', false)];
end
nodes = cell(1, c);
for j = 1:c
  n = {w(j), V(1:rd(j), j), V(rd(j) + 1:end, j), rd(j)};
  if t >= 1
    n = [n, num2cell(attr(1:4, j)')];
  end
  if t == 2
    % without offsets 'Expand' gives zeros, to the node that replaces the
    % root as well; 'ReplaceMin' without them would keep the root's
    o = zeros(rd(j), 1);
    if ~isempty(O)
      o = O(:, min(j, columns(O)));
    end
    n = [n, {o}, num2cell(attr(5:8, j)')];
  end
  nodes{j} = n;
end
end

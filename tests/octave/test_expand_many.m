function test_expand_many()
% ExpandMany on K heaps is Expand on each: on random trees it leaves every
% heap exactly as Expand leaves a twin heap and hands back, column by
% column, that call's outputs; the heaps come as a cell array of handles
% or as a vector of keys, the values as dim x c x K or dim x (c*K), each
% other input per node, per heap or for all.  A refused call sets no
% output and changes no heap.
nout = [3 7 12];
dim = 3;
rand('state', 21);
% Under the sanitizers Octave itself runs many times slower: fewer steps
% there reach the same module code.
steps = 25;
counts = [1 4 17];
if ~isempty(getenv('HEAP_TEST_SANITIZED'))
  steps = 6;
  counts = [1 4];
end
for t = 0:2
  for maxSize = [1 2 3 32768]
    for K = counts
      H = cell(1, K);
      T = cell(1, K);
      for j = 1:K
        H{j} = heap('Init', dim, maxSize, t);
        T{j} = heap('Init', dim, maxSize, t);
      end
      agree = true;
      detail = '';
      for step = 1:min(steps, 200 / K)
        [args, twin] = many_step(t, K, dim);
        heaps = H;
        if rand() < 0.5
          heaps = [H{:}];   % keys
        end
        [txt, got, ok] = hcall(nout(t + 1), 'ExpandMany', heaps, args{:});
        want = cell(1, nout(t + 1));
        for k = 1:nout(t + 1)
          want{k} = zeros(1, K);
        end
        want{2} = zeros(dim, K);
        if t == 2
          want{8} = zeros(dim, K);
        end
        for j = 1:K
          [~, one] = hcall(nout(t + 1) + 1, 'Expand', T{j}, twin{j}{:});
          want{1}(j) = one{1};
          if one{1} ~= -1
            want{2}(:, j) = [one{2}; one{3}];
            for k = 3:nout(t + 1)
              if k == 8
                want{8}(1:numel(one{9}), j) = one{9};
              else
                want{k}(j) = one{k + 1};
              end
            end
          end
        end
        same = ok && isempty(txt) && isequal(got, want);
        for j = 1:K
          same = same && strcmp(evalc('heap(''Print'', H{j});'), evalc('heap(''Print'', T{j});'));
        end
        if ~same
          agree = false;
          detail = sprintf('step %d: %s', step, txt);
          break;
        end
      end
      check(agree, sprintf('ExpandMany on type %d, maxSize %d, %d heaps: as Expand on each', ...
                           t, maxSize, K), detail);
      for j = 1:K
        h = H{j};
        heap('Delete', h, 'h');
        h = T{j};
        heap('Delete', h, 'h');
      end
    end
  end
end

% Refusals: the text, no output, every heap as it was.
closing = "Invalid heap operation, please try again.\n\n";
H = {heap('Init', dim, 4, 2), heap('Init', dim, 4, 2), heap('Init', dim, 4, 2)};
for j = 1:3
  for w = [5 3 4 6 7]   % at capacity, with a node in the spare slot
    nSwaps = heap('Insert', H{j}, w + j, [1 2], 3, 2, 1, 1, 1, 1, [1 2], 1, 1, 1, 1);
  end
end
other = heap('Init', dim, 4, 1);
x = heap('Init', dim, 4, 2);
stale = x;
heap('Delete', x, 'x');
before = cellfun(@(h) heap_state(h, 2), H, 'UniformOutput', false);
keys = [H{:}];
good = {[2 0 3], reshape(1:9, 3, 3), zeros(dim, 3, 3), repmat([0; 1; 2], 1, 3), ...
        1, 2, 3, 4, [], 5, 6, 7, 8};
bad = {
  'a heap twice',               {H{1}, H{2}, H{1}}, {},  'heap 3 of myHeaps is heap 1 as well.'
  'a heap three times',         {H{1}, H{2}, H{1}, H{1}}, {}, 'heap 3 of myHeaps is heap 1 as well.'
  'two heaps twice',            keys([1 2 2 1]), {},     'heap 3 of myHeaps is heap 2 as well.'
  'a stale key after a repeat', [keys([1 1]) stale], {}, 'heap 3 of myHeaps is not a valid heap handle.'
  'a sparse list of 10^12',     sparse(1e12, 1), {},     'heap 1 of myHeaps is not a valid heap handle.'
  'a key twice',                keys([2 2 3]),   {},     'heap 2 of myHeaps is heap 1 as well.'
  'a stale handle',             {H{1}, stale, H{3}}, {}, 'heap 2 of myHeaps is not a valid heap handle.'
  'a stale key',                [keys(1:2) stale], {},   'heap 3 of myHeaps is not a valid heap handle.'
  'a type-1 heap',              {H{1}, H{2}, other}, {}, 'heap 3 of myHeaps differs from heap 1 in type or problemDimension.'
  'no heaps',                   {},      {},             'myHeaps must hold at least one heap handle.'
  'a count of 4',               H,       {1, [1 4 0]},   'counts(2) must be a whole number from 0 to c, the rows of biasedNodeWeights.'
  'a count of 0.5',             H,       {1, 0.5},       'counts(1) must be a whole number from 0 to c, the rows of biasedNodeWeights.'
  'two counts',                 H,       {1, [1 1]},     'counts must hold one count, or one per heap.'
  'a NaN in a used slot',       H,       {2, [1 2 3; 4 5 6; 7 8 NaN]'}, 'biasedNodeWeights(3, 3) is a used slot and must be a number, not NaN.'
  'weights for two heaps',      H,       {2, ones(3, 2)}, 'biasedNodeWeights must have one column per heap.'
  'values of 2 rows',           H,       {3, zeros(2, 3, 3)}, 'nodeValues must have problemDimension rows and c columns per heap.'
  'residual dimensions 2 x 3',  H,       {4, ones(2, 3)}, 'residualDimensions must hold one value per node, one per heap, or one for all.'
  'a residual dimension of 4',  H,       {4, [0 1 2; 0 9 9; 0 1 4]'}, 'residualDimensions(3, 3) is a used slot and must be a number from 0 to problemDimension.'
  'a residual dimension NaN',   H,       {4, [1 2 NaN]}, 'residualDimensions(1, 3) is a used slot and must be a number from 0 to problemDimension.'
  'offsets in 2 columns',       H,       {9, ones(3, 2)}, 'parentShapingSphereOffsets must have one column per node, one per heap, or one for all.'
  'offsets of 1 row',           H,       {9, ones(1, 9)}, 'parentShapingSphereOffsets must have at least residualDimensions(3, 3) rows, as that slot is used.'
};
for i = 1:rows(bad)
  args = good;
  change = bad{i, 3};
  if ~isempty(change)
    args{change{1}} = change{2};
  end
  [txt, ~, ok] = hcall(12, 'ExpandMany', bad{i, 2}, args{:});
  check_text(txt, ["\nError: " bad{i, 4} "\n\n" closing], ['ExpandMany refuses ' bad{i, 1}]);
  check(~ok && isequal(cellfun(@(h) heap_state(h, 2), H, 'UniformOutput', false), before), ...
        ['ExpandMany refuses ' bad{i, 1} ': no heap changes']);
end
% NaN and out-of-range values in slots no heap uses are never read.
args = good;
args{2}(3, 1) = NaN;
args{2}(:, 2) = NaN;
args{4}(3, 1) = 99;
[txt, got, ok] = hcall(12, 'ExpandMany', H, args{:});
check(ok && isempty(txt) && got{1}(1) == 1 && isequal(got{2}(:, 1), zeros(dim, 1)), ...
      'ExpandMany reads no unused slot', txt);
for j = 1:3
  h = H{j};
  heap('Delete', h, 'h');
end
heap('Delete', other, 'other');

% The keys in any array that holds them exactly, double as well as uint64,
% of any shape: each element names its own heap, a repeated or broken key
% is named by its place (keys are random below 2^53, where a double is
% whole from 2^52 on, so the broken one is a small number that is not).  A class a lone handle may not have is refused
% from its first key on.  Heap j holds weights j and 10 + j; the step
% takes each heap's minimum and gives back the next, 10 + j.
K = 3;
forms = {
  'uint64 keys in a row',        @(k) k,                            ''
  'uint64 keys in a column',     @(k) k(:),                         ''
  'double keys in a row',        @(k) double(k),                    ''
  'double keys in a column',     @(k) double(k(:)),                 ''
  'double keys in 1x1x3',        @(k) reshape(double(k), 1, 1, 3),  ''
  'a cell of double keys',       @(k) num2cell(double(k)),          ''
  'double keys, the first again', @(k) double(k([1 2 1])),          'heap 3 of myHeaps is heap 1 as well.'
  'double keys, one not whole',  @(k) [double(k(1)) 1.5 double(k(3))], 'heap 2 of myHeaps is not a valid heap handle.'
  'double keys, the last stale', @(k) [double(k(1:2)) double(stale)], 'heap 3 of myHeaps is not a valid heap handle.'
  'int64 keys',                  @(k) int64(k),                     'heap 1 of myHeaps is not a valid heap handle.'
  'single keys',                 @(k) single(k),                    'heap 1 of myHeaps is not a valid heap handle.'
  'complex double keys',         @(k) complex(double(k), 0),        'heap 1 of myHeaps is not a valid heap handle.'
  'sparse double keys',          @(k) sparse(double(k)),            'heap 1 of myHeaps is not a valid heap handle.'
};
for i = 1:rows(forms)
  [name, given, refusal] = forms{i, :};
  H = cell(1, K);
  for j = 1:K
    H{j} = heap('Init', 1, 0);
    nSwaps = heap('Insert', H{j}, 10 + j, [], 1, 0);
    nSwaps = heap('Insert', H{j}, j, [], 1, 0);
  end
  [txt, got, ok] = hcall(3, 'ExpandMany', given([H{:}]), 0, zeros(0, K), zeros(1, 0), []);
  if isempty(refusal)
    check(ok && isempty(txt) && isequal(got{1}, 10 + (1:K)), ['ExpandMany given ' name], txt);
  else
    check_text(txt, ["\nError: " refusal "\n\n" closing], ['ExpandMany refuses ' name]);
    check(~ok && all(cellfun(@(h) heap('GetSize', h), H) == 2), ['ExpandMany refuses ' name ': no heap changes']);
  end
  for j = 1:K
    h = H{j};
    heap('Delete', h, 'h');
  end
end
end

function v = pick(from)
v = from(randi(numel(from)));
end

% One random step for K heaps: the inputs of ExpandMany after myHeaps, and
% for each heap j the inputs of its own Expand after myHeap.  Per-node
% inputs come per node, per heap or for all at random; slots a heap does
% not use hold NaN and out-of-range values.
function [args, twin] = many_step(t, K, dim)
c = pick([0 1 2 2 3 4]);
counts = arrayfun(@(~) pick([0 c randi(c + 1) - 1]), 1:K);
C = counts;
if rand() < 0.2
  counts(:) = counts(1);
  C = counts(1);
end
if rand() < 0.25
  C = uint8(C);
end
W = arrayfun(@(~) pick([0 1 1.5 2 2 3]), zeros(c, K));
V = arrayfun(@(~) pick([-1 -0.5 0 0.5 2]), zeros(dim, c, K));
O = arrayfun(@(~) pick([-2 0.25 1]), zeros(dim, c, K));
[RD, rdIn] = per_slot(arrayfun(@(~) pick(0:dim), zeros(c, K)));
attr = cell(1, 8);
attrIn = cell(1, 8);
for k = 1:8
  [attr{k}, attrIn{k}] = per_slot(arrayfun(@(~) pick([1 2 3.7 -1 0.5]), zeros(c, K)));
end
% Offsets: none (zeros), one column for all, one per heap or per node.
form = randi(4);
Oin = [];
if c > 0
  switch form
    case 2
      O = repmat(O(:, 1, 1), [1 c K]);
      Oin = O(:, 1, 1);
    case 3
      O = repmat(O(:, 1, :), [1 c 1]);
      Oin = reshape(O(:, 1, :), dim, K);
    case 4
      Oin = O;
  end
end
used = bsxfun(@le, (1:c)', counts);
W(~used) = NaN;
if numel(rdIn) == c * K && ~isempty(rdIn)
  rdIn(~used) = 7;
end
for d = 1:dim
  page = reshape(V(d, :, :), c, K);
  page(~used) = NaN;
  V(d, :, :) = reshape(page, 1, c, K);
end
Vin = V;
if rand() < 0.5
  Vin = reshape(V, dim, c * K);
end
args = {C, W, Vin, rdIn};
if t >= 1
  args = [args, attrIn(1:4)];
end
if t == 2
  args = [args, {Oin}, attrIn(5:8)];
end
twin = cell(1, K);
for j = 1:K
  n = counts(j);
  a = {W(1:n, j), reshape(V(:, 1:n, j), dim, n), RD(1:n, j)};
  if t >= 1
    a = [a, cellfun(@(x) x(1:n, j), attr(1:4), 'UniformOutput', false)];
  end
  if t == 2
    o = [];
    if ~isempty(Oin)
      o = reshape(O(:, 1:n, j), dim, n);
    end
    a = [a, {o}, cellfun(@(x) x(1:n, j), attr(5:8), 'UniformOutput', false)];
  end
  twin{j} = a;
end
end

% A c x K input in one of its forms: per node, per heap (row 1 of each
% column for all its slots) or for all (element 1); full is what every
% slot then reads.
function [full, given] = per_slot(full)
[c, K] = size(full);
given = full;
if c == 0
  return;
end
switch randi(3)
  case 2
    given = full(1, :);
    full = repmat(given, c, 1);
  case 3
    given = full(1);
    full = repmat(given, c, K);
end
end

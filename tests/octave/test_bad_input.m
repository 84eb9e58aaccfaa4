function test_bad_input()
% Arguments of the wrong kind: each call prints an error block ("\nError: "
% first, naming the argument, the closing line last), sets no output and
% leaves the heap exactly as it was.  A sparse value of any class (logical,
% double, complex) is refused with the very text a sparse double gets.
T = heap_texts();
names = {'', '', 'biasedNodeWeight', 'parentResidualTarget', ...
         'accumulatedSymbolDecisions', 'residualDimension', 'childOrdinal', ...
         'unbiasedParentNodeWeight', 'unconstrainedTarget', ...
         'previousSiblingDecision', 'parentShapingSphereOffset', ...
         'shapingSphereSquaredRadius', 'siblingRangeLowerBound', ...
         'siblingRangeUpperBound', 'unconstrainedOffset'};
% Inputs 3 on of a good call on a heap of dimension 3, by type.
good = {1, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10};
nin = [6 10 15];
vectorAt = [4 5 11];
realBad = {'a text', 'x'; 'a sparse', sparse(1); 'a complex', 1 + 2i;
           'a cell', {1}; 'a struct', struct('v', 1); 'an empty', [];
           'a sparse logical', sparse(true); 'a sparse logical zero', sparse(false);
           'a sparse logical row', sparse([false true]); 'a sparse complex', sparse(1 + 2i)};

for t = [0 2]
  h = heap('Init', 3, t);
  for w = [4 2 3]
    args = good;
    args{1} = w;
    nSwaps = heap('Insert', h, args{1:nin(t + 1) - 2});
  end
  before = heap_state(h, t);
  for k = 3:nin(t + 1)
    if any(k == vectorAt)
      n = numel(good{k - 2});
      values = {'a text', char('a' + (1:n)); 'a complex', complex(1:n, 1);
                'a sparse', sparse(1:n); 'a cell', num2cell(1:n);
                'a struct', struct('v', num2cell(1:n)); 'a logical', true(1, n);
                'an int32', int32(1:n); 'a single', single(1:n);
                'a sparse logical', sparse(true(1, n)); 'a sparse complex', sparse(complex(1:n, 1))};
      if k == 11
        values(end + 1, :) = {'too short', 5};
      end
    else
      values = realBad;
    end
    sparseDouble = values{strcmp(values(:, 1), 'a sparse'), 2};
    for cmd = {'Insert', 'ReplaceMin'}
      args = good(1:nin(t + 1) - 2);
      args{k - 2} = sparseDouble;
      like = hcall(1, cmd{1}, h, args{:});
      for v = 1:rows(values)
        args{k - 2} = values{v, 2};
        name = sprintf('type %d %s, input %d (%s) %s', t, cmd{1}, k, names{k}, values{v, 1});
        [txt, ~, ok] = hcall(1, cmd{1}, h, args{:});
        shaped = strncmp(txt, "\nError: ", 8) && numel(txt) > numel(T.close) ...
                 && strcmp(txt(end - numel(T.close) + 1:end), T.close) ...
                 && ~isempty(strfind(txt, names{k})) ...
                 && (~issparse(values{v, 2}) || strcmp(txt, like));
        detail = sprintf('printed "%s"', strrep(txt, "\n", '\n'));
        if ok
          detail = [detail ', set an output'];
        end
        check(shaped && ~ok && isequal(heap_state(h, t), before), name, detail);
      end
    end
  end
  heap('Delete', h, 'h');
end

% Init given a sparse value where it reads an integer: refused by the
% argument's name as a sparse double is, and no heap is made.
initNames = {{'problemDimension', 'type'}, {'problemDimension', 'heapSize', 'type'}};
initGood = {{3, 0}, {3, 10, 0}};
sparseKinds = {'double', sparse(2); 'logical', sparse(true); 'complex', sparse(2 + 1i)};
for form = 1:2
  good = initGood{form};
  for k = 1:numel(good)
    args = good;
    args{k} = sparse(2);
    like = hcall(1, 'Init', args{:});
    for v = 1:rows(sparseKinds)
      args{k} = sparseKinds{v, 2};
      [txt, ~, ok] = hcall(1, 'Init', args{:});
      check(strncmp(txt, "\nError: ", 8) && ~isempty(strfind(txt, initNames{form}{k})) ...
            && strcmp(txt, like) && ~ok, ...
            sprintf('Init with %d inputs: a sparse %s %s is refused', numel(good) + 1, ...
                    sparseKinds{v, 1}, initNames{form}{k}), strrep(txt, "\n", '\n'));
    end
  end
end

% Accepted by value: integer classes, logicals and singles where a real is
% read; an empty offset vector is the absent one (zeros); a longer one
% gives its first residualDimension values.
h = heap('Init', 3, 2);
n = heap('Insert', h, int32(3), [1 2], 3, int8(2), true, single(2.5), ...
         uint16(7), -4, [], 6, int16(-2), uint8(5), true);
[~, got] = hcall(13, 'GetMin', h);
check(isequal(n, 0) && isequal(got, {3, [1; 2], 3, 2, 1, 2.5, 7, -4, [0; 0], 6, -2, 5, 1}), ...
      'integer, logical and single reals are taken by value');
nSwaps = heap('ReplaceMin', h, 1, [1 2], 3, 2, 0, 0, 0, 0, [8 9 10], 0, 0, 0, 0);
[~, ~, ~, ~, ~, ~, ~, ~, off, ~, ~, ~, ~] = heap('GetMin', h);
check_eq(off, [8; 9], 'a longer offset vector gives its first values');
heap('Delete', h, 'h');

% Values that Octave keeps without a data block of their own (ranges,
% diagonal and permutation matrices, the lazy result of find) are read as
% the elements they stand for, as vectors and as reals.
h = heap('Init', 4, 1);
kinds = {
  'a range',              1:4
  'a diagonal matrix',    2 * eye(2)
  'a permutation matrix', eye(2)([2 1], :)
  'a lazy index',         find([1 1 0 1 1])
};
for i = 1:rows(kinds)
  [name, v] = kinds{i, :};
  n = heap('Insert', h, 1:1, v, [], 4:4, 2:2, 1:1, 1:1, 1:1);
  [~, got] = hcall(8, 'GetMin', h);
  check(isequal(n, 0) && isequal(got, {1, full(double(v(:))), zeros(0, 1), 4, 2, 1, 1, 1}), ...
        ['taken by its elements: ' name ' (' typeinfo(v) ')']);
  heap('Clear', h);
end
heap('Delete', h, 'h');

% Delete with a third input that is not a plain variable name, or that
% clear would take as an option: the usage block of Delete, nothing
% released, no variable cleared.
h = heap('Init', 2, 0);
nSwaps = heap('Insert', h, 1, [], [1 2], 0);
before = heap_state(h, 0);
notNames = {'1abc', 'a b', 'a-b', 'h*', '', ' h', 'h ', repmat('a', 1, 64), ['hh'; 'hh'], ...
            5, {'h'}, 'all', 'classes', 'functions', 'global', 'import', 'java', ...
            'mex', 'variables', '-all', '-x'};
for i = 1:numel(notNames)
  name = notNames{i};
  txt = evalc('heap(''Delete'', h, name);');
  if ischar(name)
    label = sprintf('Delete naming ''%s''', name(:).');
  else
    label = sprintf('Delete given a %s', class(name));
  end
  check(strcmp(txt, T.delete) && exist('h', 'var') ...
        && isequal(heap_state(h, 0), before), label, strrep(txt, "\n", '\n'));
end
% The longest plain name, 63 characters, is taken.
long = repmat('a', 1, 63);
eval([long ' = h;']);
check_text(evalc('heap(''Delete'', h, long);'), '', 'Delete naming a 63-character variable');
check(~exist(long, 'var') && exist('h', 'var'), 'the 63-character variable is cleared');
end

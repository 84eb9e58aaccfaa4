function test_value_shapes()
% 'Expand' reads the shape of its node values (and type 2's offsets) from
% whatever form Octave keeps a double array in: a range, a scalar, a
% diagonal matrix, trailing dimensions folded into the columns, no rows at
% all.  Each is taken as the full matrix with those elements, and a shape
% that does not fit is refused with the heap unchanged.
valuesShape = 'nodeValues must have problemDimension rows and one column per node.';
% name, problemDimension, weights, values, the same values as a full matrix
accepted = {
  'a range',                 1, [3 1 2],     1:3,                     [1 2 3]
  'a scalar',                1, 2,           5,                       full(5)
  'a diagonal matrix',       3, [2 3 1],     eye(3),                  full(eye(3))
  'a 3-D array, folded',     3, [4 1 3 2],   reshape(1:12, 3, 2, 2),  reshape(1:12, 3, 4)
  'no rows',                 0, [2 1],       zeros(0, 2),             zeros(0, 2)
};
for i = 1:rows(accepted)
  [name, dim, w, v, twinValues] = accepted{i, :};
  rd = min(dim, 1);
  h = heap('Init', dim, 0);
  twin = heap('Init', dim, 0);
  [txt, got] = hcall(4, 'Expand', h, w, v, rd);
  [~, want] = hcall(4, 'Expand', twin, w, twinValues, rd);
  check(isempty(txt) && isequal(got, want) ...
        && strcmp(evalc('heap(''Print'', h);'), evalc('heap(''Print'', twin);')), ...
        ['Expand takes values as ' name], txt);
  heap('Delete', h, 'h');
  heap('Delete', twin, 'twin');
end

% A diagonal matrix as type 2's offsets, one column per node.
h = heap('Init', 3, 2);
twin = heap('Init', 3, 2);
tail = {1, 2, 3, 4};
[txt, got] = hcall(13, 'Expand', h, [2 1 3], ones(3), 2, tail{:}, eye(3), tail{:});
[~, want] = hcall(13, 'Expand', twin, [2 1 3], ones(3), 2, tail{:}, full(eye(3)), tail{:});
check(isempty(txt) && isequal(got, want) ...
      && strcmp(evalc('heap(''Print'', h);'), evalc('heap(''Print'', twin);')), ...
      'Expand takes offsets as a diagonal matrix', txt);
heap('Delete', h, 'h');
heap('Delete', twin, 'twin');

% name, problemDimension, weights, values
refused = {
  'a range for 3 rows',           3, [1 2 3],  1:3
  'a 3-D array of 4 columns',     3, [1 2],    reshape(1:12, 3, 2, 2)
  'no rows, 3 columns for 2',     0, [1 2],    zeros(0, 3)
  'a diagonal matrix, 2 columns', 2, 1,        eye(2)
};
for i = 1:rows(refused)
  [name, dim, w, v] = refused{i, :};
  h = heap('Init', dim, 0);
  [~, ~] = hcall(4, 'Expand', h, 1, zeros(dim, 1), 0);
  before = evalc('heap(''Print'', h);');
  [txt, got] = hcall(4, 'Expand', h, w, v, 0);
  check(~isempty(strfind(txt, valuesShape)) && isempty(got) ...
        && strcmp(evalc('heap(''Print'', h);'), before), ...
        ['Expand refuses values as ' name], txt);
  heap('Delete', h, 'h');
end
end

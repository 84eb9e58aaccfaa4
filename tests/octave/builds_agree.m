function builds_agree(oct, mex)
% The two Octave builds, loaded in one session as oct and mex, given the
% same odd inputs: arrays of more than two dimensions (their trailing
% dimensions fold into columns, as the MEX interface has it) and Octave's
% own kinds of matrix that keep no data block (ranges, diagonal and
% permutation matrices, lazy indices), which the MEX interface hands over
% as full arrays.  Each call must print the same, give the same outputs
% and leave its heap the same in both.
nout = [4 8 13];
% name; heap type and problemDimension; output count; the call on handle h
calls = {
  'V zeros(0,3,2) for 3 children',    0, 0, 4, @(h) {'Expand', h, [1 2 3], zeros(0, 3, 2), 0}
  'V zeros(0,3,2) for 6 children',    0, 0, 4, @(h) {'Expand', h, 1:6, zeros(0, 3, 2), 0}
  'V zeros(0,2,0) for no child',      0, 0, 4, @(h) {'Expand', h, [], zeros(0, 2, 0), 0}
  'V of 2x2x2 for 4 children',        0, 2, 4, @(h) {'Expand', h, [4 3 2 1], reshape(1:8, 2, 2, 2), [0 1 2 0]}
  'V of 2x2x2 for 2 children',        0, 2, 4, @(h) {'Expand', h, [4 3], reshape(1:8, 2, 2, 2), 0}
  'W of 1x2x2',                       0, 2, 4, @(h) {'Expand', h, reshape([4 3 2 1], 1, 2, 2), ones(2, 4), 1}
  'W single(eye(2))',                 0, 2, 4, @(h) {'Expand', h, single(eye(2)), reshape(1:8, 2, 4), 0}
  'W a lazy index',                   0, 2, 4, @(h) {'Expand', h, find([0 1 1]), ones(2, 2), 0}
  'W a complex diagonal',             0, 2, 4, @(h) {'Expand', h, 1i * eye(2), ones(2, 4), 0}
  'V eye(2)',                         0, 2, 4, @(h) {'Expand', h, [2 1], eye(2), 1}
  'V a permutation matrix',           0, 3, 4, @(h) {'Expand', h, [3 1 2], eye(3)(:, [2 3 1]), 2}
  'RD a range',                       0, 3, 4, @(h) {'Expand', h, [3 1 2], ones(3), 0:2}
  'RD a diagonal',                    0, 2, 4, @(h) {'Expand', h, 1:4, ones(2, 4), 2 * eye(2)}
  'CO a float diagonal',              1, 2, 8, @(h) {'Expand', h, 1:4, ones(2, 4), 0, -3 * single(eye(2)), 1, 2, 3}
  'PSD a range down',                 1, 2, 8, @(h) {'Expand', h, 1:3, ones(2, 3), 0, 1, 2, 3, 3:-1:1}
  'O of 2x1x2',                       2, 2, 13, @(h) {'Expand', h, [1 2], ones(2, 2), 2, 1, 2, 3, 4, reshape(1:4, 2, 1, 2), 5, 6, 7, 8}
  'O eye(2)',                         2, 2, 13, @(h) {'Expand', h, [1 2], ones(2, 2), [1 2], 1, 2, 3, 4, eye(2), 5, 6, 7, 8}
  'O a permutation matrix',           2, 2, 13, @(h) {'Expand', h, [1 2], ones(2, 2), 2, 1, 2, 3, 4, eye(2)(:, [2 1]), 5, 6, 7, 8}
  'O zeros(2,0,2)',                   2, 2, 13, @(h) {'Expand', h, [1 2], ones(2, 2), 0, 1, 2, 3, 4, zeros(2, 0, 2), 5, 6, 7, 8}
  'SRLB an int8 range',               2, 1, 13, @(h) {'Expand', h, 1:3, ones(1, 3), 0, 1, 2, 3, 4, [], 5, int8(-1):int8(1), 7, 8}
  'Insert decisions of 1x1x2',        0, 2, 1, @(h) {'Insert', h, 1, [], reshape([1 2], 1, 1, 2), 0}
  'Insert decisions zeros(1,0,2)',    0, 0, 1, @(h) {'Insert', h, 1, [], zeros(1, 0, 2), 0}
  'Insert decisions a permutation',   0, 4, 1, @(h) {'Insert', h, 1, [], eye(2)(:, [2 1]), 0}
  'Insert target a range',            0, 3, 1, @(h) {'Insert', h, 1, 1:2, 3, 2}
  'Insert weight single(eye(2))',     0, 2, 1, @(h) {'Insert', h, single(eye(2)), [], [1 2], 0}
  'Insert weight a permutation',      0, 2, 1, @(h) {'Insert', h, eye(2)(:, [2 1]), [], [1 2], 0}
  'Insert weight of 1x1x2',           0, 2, 1, @(h) {'Insert', h, reshape([5 6], 1, 1, 2), [], [1 2], 0}
  'Insert offset a diagonal',         2, 2, 1, @(h) {'Insert', h, 1, [1 2], [], 2, 1, 2, 3, 4, 3 * eye(2), 5, 6, 7, 8}
  'ReplaceMin target a lazy index',   0, 2, 1, @(h) {'ReplaceMin', h, 0.5, find([1 1]), [], 2}
  'ReplaceMin decisions eye(2)',      0, 4, 1, @(h) {'ReplaceMin', h, 0.5, [], eye(2), 0}
  'Init sizes odd',                   0, 2, 1, @(h) {'Init', single(eye(2)), 5:6, int8(1)}
  'Init a dimension of 1x1x2',        0, 2, 1, @(h) {'Init', reshape([3 4], 1, 1, 2), 0}
  'two handles in 1x1x2',             0, 2, 1, @(h) {'GetSize', reshape([h h], 1, 1, 2)}
  'the word in 1x1x7',                0, 2, 1, @(h) {reshape('GetSize', 1, 1, 7), h}
  'the word in two rows',             0, 2, 1, @(h) {['GtSz'; 'eie '], h}
  'a Delete name in 1x1x2',           0, 2, 0, @(h) {'Delete', h, reshape('hh', 1, 1, 2)}
};
modules = {oct, mex};
for i = 1:rows(calls)
  [name, type, dim, n, args] = calls{i, :};
  seen = cell(1, 2);
  for m = 1:2
    module = modules{m};
    h = feval(module, 'Init', dim, type);
    % Two nodes first, so that the call has a root to replace and a tree
    % to leave.
    for w = [2 3]
      nSwaps = feval(module, 'Insert', h, w, prefill(type, dim){:});
    end
    [txt, outs, ok, msg] = module_call(module, n, args(h){:});
    if ok && n > 0 && isa(outs{1}, 'uint64')
      % A new heap's handle differs by module; what it names does not.
      made = outs{1};
      outs{1} = heap_state(made, 0, module);
      feval(module, 'Delete', made, 'made');
    end
    seen{m} = {txt, outs, ok, msg, heap_state(h, type, module)};
    feval(module, 'Delete', h, 'h');
  end
  check(isequal(seen{1}, seen{2}), ['both builds alike: ' name], ...
        sprintf('%s: %s / %s: %s', oct, seen{1}{1}, mex, seen{2}{1}));
end
end

% A node of the given heap type beyond its weight, all its values in
% accumulatedSymbolDecisions.
function args = prefill(type, dim)
args = {[], 1:dim, 0};
if type >= 1
  args = [args, {1, 2, 3, 4}];
end
if type == 2
  args = [args, {[], 5, 6, 7, 8}];
end
end

function test_unreadable()
% Inputs Octave itself cannot read: a sparse matrix whose element count
% its index type cannot hold (Octave raises an error when asked for it),
% and a range too long to be made full.  heap.oct raises no error for
% them: each is refused with the line its input gets for any value of the
% wrong kind.  Through heap.mex, Octave's MEX interface raises its own
% error from inside the call instead, or refuses the range by its count;
% where a real scalar is read it takes the range's first element, so
% those calls are heap.oct's alone here.  Either way no heap changes, and
% heap.oct gives back every block, also with more than 16 heaps, where
% ExpandMany takes scratch for its list of heaps before it reads its
% other inputs.
T = heap_texts();
close = T.close;
[~, ~, ext] = fileparts(getappdata(0, 'heapModuleFile'));
oct = strcmp(ext, '.oct');
% name, value, whether heap.mex reads it as a scalar
values = {
  'a sparse matrix of 2^64 elements',  sparse(2^62, 4),          false
  'a sparse logical of 2^64 elements', logical(sparse(2^62, 4)), false
  'a sparse complex of 2^64 elements', sparse(2^62, 4) * 1i,     false
  'a range of 2^50 elements',          1:2^50,                   true
};
% Under AddressSanitizer a request larger than any memory ends the process
% instead of failing, so the range, whose full form is one, stays out.
if ~isempty(getenv('HEAP_TEST_SANITIZED'))
  values(end, :) = [];
end
K = 20;
dim = 3;
H = cell(1, K);
for j = 1:K
  H{j} = heap('Init', dim, 4, 2);
  for w = 1:mod(j, 6)   % 0 to 5 nodes: empty, full, with a spare node
    nSwaps = heap('Insert', H{j}, w + j, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10);
  end
end
before = cellfun(@(h) heap_state(h, 2), H, 'UniformOutput', false);
h = H{2};
notReal = 'must be a real, full numeric or logical array';
notVector = 'must be a real, full, double array';
notScalar = 'must be a non-empty, real, full numeric or logical array';
arg = @(name, problem) ["\nError: " name " " problem ".\n\n" close];
% name; outputs; the inputs, with u where the unreadable value goes; the
% refusal heap.oct prints; whether the input is read as a real scalar.
many = {'ExpandMany', H, 1, ones(1, K), zeros(dim, K), 0, 1, 2, 3, 4, [], 5, 6, 7, 8};
one = {'Expand', h, [1 2], ones(dim, 2), 2, 1, 2, 3, 4, [], 5, 6, 7, 8};
node = {'Insert', h, 1, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10};
calls = {
  'ExpandMany myHeaps',            12, @(u) put(many, 2, u),  ["\nError: heap 1 of myHeaps is not a valid heap handle.\n\n" close], false
  'ExpandMany myHeaps{18}',        12, @(u) put(many, 2, put(H, 18, u)), ["\nError: heap 18 of myHeaps is not a valid heap handle.\n\n" close], false
  'ExpandMany counts',             12, @(u) put(many, 3, u),  arg('counts', notReal), false
  'ExpandMany biasedNodeWeights',  12, @(u) put(many, 4, u),  arg('biasedNodeWeights', notReal), false
  'ExpandMany nodeValues',         12, @(u) put(many, 5, u),  arg('nodeValues', notVector), false
  'ExpandMany residualDimensions', 12, @(u) put(many, 6, u),  arg('residualDimensions', notReal), false
  'ExpandMany childOrdinals',      12, @(u) put(many, 7, u),  arg('childOrdinals', notReal), false
  'ExpandMany parentShapingSphereOffsets', 12, @(u) put(many, 11, u), arg('parentShapingSphereOffsets', notVector), false
  'ExpandMany unconstrainedOffsets', 12, @(u) put(many, 15, u), arg('unconstrainedOffsets', notReal), false
  'Expand myHeap',                 13, @(u) put(one, 2, u),   T.invalidHandle, false
  'Expand biasedNodeWeights',      13, @(u) put(one, 3, u),   arg('biasedNodeWeights', notReal), false
  'Expand nodeValues',             13, @(u) put(one, 4, u),   arg('nodeValues', notVector), false
  'Expand residualDimensions',     13, @(u) put(one, 5, u),   arg('residualDimensions', notReal), false
  'Expand parentShapingSphereOffsets', 13, @(u) put(one, 10, u), arg('parentShapingSphereOffsets', notVector), false
  'Insert myHeap',                  1, @(u) put(node, 2, u),  T.invalidHandle, false
  'Insert biasedNodeWeight',        1, @(u) put(node, 3, u),  arg('biasedNodeWeight', notScalar), true
  'Insert parentResidualTarget',    1, @(u) put(node, 4, u),  arg('parentResidualTarget', notVector), false
  'Insert accumulatedSymbolDecisions', 1, @(u) put(node, 5, u), arg('accumulatedSymbolDecisions', notVector), false
  'Insert residualDimension',       1, @(u) put(node, 6, u),  arg('residualDimension', notScalar), true
  'Insert parentShapingSphereOffset', 1, @(u) put(node, 11, u), arg('parentShapingSphereOffset', notVector), false
  'GetSize myHeap',                 1, @(u) {'GetSize', u},   T.invalidHandle, false
  'Init problemDimension',          1, @(u) {'Init', u, 0},   arg('problemDimension', notScalar), true
};
for v = 1:rows(values)
  [what, u, mexScalar] = values{v, :};
  for i = 1:rows(calls)
    [name, nout, args, want, scalar] = calls{i, :};
    if ~oct && mexScalar && scalar
      continue;
    end
    label = sprintf('%s given %s', name, what);
    blocks = heap_blocks();
    [txt, ~, ok, msg] = hcall(nout, args(u){:});
    % A refusal sets no output, which Octave reports once the call is over.
    unset = ~ok && ~isempty(strfind(msg, 'undefined'));
    if oct
      check_text(txt, want, label);
      check(unset, [label ': no error raised'], msg);
    else
      check((strcmp(txt, want) && unset) || (isempty(txt) && ~ok && ~unset), ...
            [label ': Octave''s error, or the refusal'], sprintf('%s / %s', txt, msg));
    end
    check(isequal(heap_blocks(), blocks), [label ': every block given back']);
  end
  check(isequal(cellfun(@(h) heap_state(h, 2), H, 'UniformOutput', false), before), ...
        ['every heap unchanged by calls given ' what]);
end
for j = 1:K
  h = H{j};
  heap('Delete', h, 'h');
end
end

function c = put(c, k, v)
c{k} = v;
end

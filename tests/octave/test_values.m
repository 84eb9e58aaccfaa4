function test_values()
% Values the interface used to take and then act on wrongly: a NaN weight
% (it broke the order of every other node) and heap sizes no heap can have
% (a heapSize below 1 kept one node, one past 2^31 - 1 wrapped round).
% Each is refused by name with the heap unchanged.
T = heap_texts();
h = heap('Init', 1, 0);
for w = [3 NaN 1 0.5 2 0 4]
  [txt, ~, ok] = hcall(1, 'Insert', h, w, [], 0, 0);
  if isnan(w)
    check_text(txt, ["\nError: biasedNodeWeight must be a number, not NaN.\n\n" T.close], ...
               'Insert refuses a NaN weight');
    check(~ok && heap('GetSize', h) == 1, 'a refused NaN leaves the heap');
  end
end
check_eq(drain(h), [0 0.5 1 2 3 4], 'the numbers drain in order');

% Infinite weights order like any other.
for w = [2 Inf -Inf 1]
  nSwaps = heap('Insert', h, w, [], 0, 0);
end
before = heap_state(h, 0);
[txt, ~, ok] = hcall(1, 'ReplaceMin', h, NaN, [], 0, 0);
check(~ok && ~isempty(strfind(txt, 'biasedNodeWeight must be a number, not NaN')) ...
      && isequal(heap_state(h, 0), before), 'ReplaceMin refuses a NaN weight');
[txt, ~, ok] = hcall(4, 'Expand', h, [1 NaN], [0 0], 0);
check(~ok && ~isempty(strfind(txt, 'biasedNodeWeights must hold numbers, not NaN')) ...
      && isequal(heap_state(h, 0), before), 'Expand refuses a NaN weight');
check_eq(drain(h), [-Inf 1 2 Inf], 'infinite weights drain in order');
heap('Delete', h, 'h');

% Init: sizes by truncation, 2.5 giving 2 as ever.
sizeText = ["\nError: heapSize must be a number from 1 to 2147483647.\n\n" T.close];
dimText = ["\nError: problemDimension must be a number from 0 to 2147483647.\n\n" T.close];
bad = {
  2, 0, sizeText;  2, -5, sizeText;  2, 0.9, sizeText;  2, NaN, sizeText;
  2, Inf, sizeText;  2, 3e9, sizeText;  2, 2^31, sizeText;
  NaN, 4, dimText;  Inf, 4, dimText;  -1, 4, dimText;  -Inf, 4, dimText;
  2^31, 4, dimText
};
for i = 1:rows(bad)
  [dim, sz, want] = bad{i, :};
  [txt, ~, ok] = hcall(1, 'Init', dim, sz, 0);
  check_text(txt, want, sprintf('Init refuses problemDimension %g, heapSize %g', dim, sz));
  check(~ok, sprintf('Init %g, %g: no heap', dim, sz));
end
h = heap('Init', 2.5, 2.5, 0);
check(heap('GetDim', h) == 2 && heap('GetMaxSize', h) == 2, 'fractions are truncated');
heap('Delete', h, 'h');
h = heap('Init', -0.5, 2^31 - 1, 1);
check(heap('GetDim', h) == 0 && heap('GetMaxSize', h) == 2^31 - 1, 'the edges of the ranges');
heap('Delete', h, 'h');
end

% The weights of a type-0 heap's nodes, taken out lightest first.
function order = drain(h)
order = [];
while heap('GetSize', h) > 0
  [w, ~, ~, ~] = heap('GetMin', h);
  order(end + 1) = w;
  nSwaps = heap('DelMin', h);
end
end

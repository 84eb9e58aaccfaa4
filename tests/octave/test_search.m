function test_search()
% A best-first tree search, as a decoder runs it, on each heap type: the
% module must agree with the m-code model after every command (swap
% counts, the minimum node with every attribute, the node count), with the
% default capacity and with a small one that drops nodes; with room for
% every node the first leaf found is the best one.
symbols = [-1 1 3];
m = 5;
y = [0.5 2 -1.5 3 1];   % targets: halves, so costs add exactly and tie often
best = min(leaf_costs(y, symbols));
for t = 0:2
  for maxSize = [0 32768 7]
    [agree, detail, firstLeaf, steps] = search(t, maxSize, y, symbols);
    name = sprintf('search on type %d, maxSize %d', t, maxSize);
    check(agree, [name ': module and model agree'], detail);
    check(steps > 50, [name ': long enough'], sprintf('%d steps', steps));
    if maxSize == 32768
      check(firstLeaf == best, [name ': first leaf is the best'], ...
            sprintf('%g, best %g', firstLeaf, best));
    end
  end
end
end

function [agree, detail, firstLeaf, steps] = search(t, maxSize, y, symbols)
% maxSize 0 stands for a heap made without a heapSize (32768 by default).
m = numel(y);
if maxSize == 0
  h = heap('Init', m, t);
  maxSize = 32768;
else
  h = heap('Init', m, maxSize, t);
end
R = ref_heap('new', maxSize);
agree = true;
detail = '';
firstLeaf = NaN;
steps = 0;
nout = [4 8 13];

root = make_node(t, 0, y, [], 1, 0, 0);
[R, want] = ref_heap('insert', R, root);
agree = agree && step_agrees(heap('Insert', h, root.args{:}), want);
while true
  steps = steps + 1;
  [txt, got, ok] = hcall(nout(t + 1), 'GetMin', h);
  if ~ok || ~isempty(txt)
    agree = false;
    detail = sprintf('step %d: GetMin failed: %s', steps, txt);
    break;
  end
  if isempty(R.nodes)
    want = [{-1}, repmat({[]}, 1, nout(t + 1) - 1)];
  else
    want = R.nodes{1}.out;
  end
  if ~isequal(got, want) || ~isequal(cellfun(@class, got, 'UniformOutput', false), ...
                                     cellfun(@class, want, 'UniformOutput', false))
    agree = false;
    detail = sprintf('step %d: GetMin differs', steps);
    break;
  end
  if heap('GetSize', h) ~= numel(R.nodes)
    agree = false;
    detail = sprintf('step %d: GetSize %d, model %d', steps, heap('GetSize', h), numel(R.nodes));
    break;
  end
  if isempty(R.nodes)
    break;
  end
  w = got{1};
  rd = got{4};
  if rd == 0
    if isnan(firstLeaf)
      firstLeaf = w;
    end
    [R, want] = ref_heap('delmin', R);
    ok = step_agrees(heap('DelMin', h), want);
  else
    % The first child takes the parent's place, the others are inserted.
    prt = got{2}.';
    asd = got{3}.';
    ok = true;
    for c = 1:numel(symbols)
      s = symbols(c);
      child = make_node(t, w + (prt(rd) - s)^2, prt(1:rd - 1), [s asd], c, w, s);
      if c == 1
        [R, want] = ref_heap('replacemin', R, child);
        ok = ok && step_agrees(heap('ReplaceMin', h, child.args{:}), want);
      else
        [R, want] = ref_heap('insert', R, child);
        ok = ok && step_agrees(heap('Insert', h, child.args{:}), want);
      end
    end
  end
  if ~ok
    agree = false;
    detail = sprintf('step %d: swap count differs', steps);
    break;
  end
end
heap('Delete', h, 'h');
end

function ok = step_agrees(got, want)
ok = isequal(got, want) && strcmp(class(got), 'double');
end

function node = make_node(t, w, prt, asd, c, parentW, s)
% A search node of a heap of type t: the inputs of Insert or ReplaceMin
% after the handle, and what GetMin must give back for it.
rd = numel(prt);
attrs = {c + 0.7, parentW, sum(prt), s};                 % childOrdinal truncated
shaping = {0.5 * prt, 10 - w, -c - 0.5, c + 2.9, s / 2}; % bounds truncated
node.w = w;
node.rd = rd;
node.out = {w, prt(:), asd(:), rd};
inputs = {w, prt, asd, rd};
if t >= 1
  node.out = [node.out, {fix(attrs{1}), attrs{2}, attrs{3}, attrs{4}}];
  inputs = [inputs, attrs];
end
if t == 2
  node.out = [node.out, {shaping{1}(:), shaping{2}, fix(shaping{3}), fix(shaping{4}), shaping{5}}];
  inputs = [inputs, shaping];
end
node.args = inputs;
end

function c = leaf_costs(y, symbols)
% Cost of every full decision vector, by brute force.
m = numel(y);
c = 0;
for i = 1:m
  c = c(:) + ((y(i) - symbols) .^ 2);
  c = c(:);
end
end

function test_texts()
% Every usage block, the general usage text and the dimension errors,
% byte-exact, each from the call that provokes it; no refused call sets an
% output or changes a heap.
T = heap_texts();
dim = 3;
for t = 0:2
  H{t + 1} = heap('Init', dim, t);
  % a node, so that a refused call has something it could spoil
  args = {'Insert', H{t + 1}, 2.5, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10};
  nin = [6 10 15];
  nSwaps = heap(args{1:nin(t + 1)});
  before{t + 1} = heap_state(H{t + 1}, t);
end

for i = 1:rows(T.cases)
  [name, nout, args, want] = T.cases{i, :};
  for k = 1:numel(args)
    if isstruct(args{k}) && isfield(args{k}, 'heapOfType')
      args{k} = H{args{k}.heapOfType + 1};
    end
  end
  [txt, outs, ok] = hcall(nout, args{:});
  if strcmp(want, 'usage')
    usage_text(txt, name);
  else
    check_text(txt, want, name);
  end
  if any(cellfun(@(b) strcmp(want, b), T.getMinType))
    % GetMin has made outputs 1 to 4 before it compares the count with the
    % type: a call asking for 4 gets them, one asking for more fails.
    check(ok == (nout == 4), [name ': outputs 1 to 4 only'], sprintf('ok %d', ok));
  elseif nout > 0
    check(~ok, [name ': no output'], 'outputs were set');
  end
end

for t = 0:2
  check(isequal(heap_state(H{t + 1}, t), before{t + 1}), ...
        sprintf('heap of type %d unchanged by refused calls', t));
  h = H{t + 1};
  heap('Delete', h, 'h');
end
end

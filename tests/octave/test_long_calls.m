function test_long_calls()
% Calls with more inputs or outputs than heap.oct keeps room for on the
% stack (16 arrays): 17, 24 and 40 inputs, 20 outputs, and both at once,
% for every command.  Each prints the command's own block, sets no output,
% and leaves the heaps and the caller's variables as they were.  Under the
% sanitizer build an array written past its room is reported.
T = heap_texts();
% What a refused call prints, by heap type: with too many inputs (and the
% command's own count of outputs), with 20 outputs, and with both.
calls = {
  'Init',       1, {3, 0},           @(t) T.init,               @(t) T.init,               @(t) T.init
  'Insert',     1, {1, [1 2], 3, 2}, @(t) T.insertType{t + 1},  @(t) T.insertShort,        @(t) T.insertShort
  'ReplaceMin', 1, {1, [1 2], 3, 2}, @(t) T.replaceType{t + 1}, @(t) T.replaceShort,       @(t) T.replaceShort
  'GetMin',     4, {},               @(t) T.getMinShort,        @(t) T.getMinType{t + 1},  @(t) T.getMinShort
  'DelMin',     1, {},               @(t) T.delMin,             @(t) T.delMin,             @(t) T.delMin
  'GetSize',    1, {},               @(t) T.getSize,            @(t) T.getSize,            @(t) T.getSize
  'GetMaxSize', 1, {},               @(t) T.getMaxSize,         @(t) T.getMaxSize,         @(t) T.getMaxSize
  'GetDim',     1, {},               @(t) T.getDim,             @(t) T.getDim,             @(t) T.getDim
  'Clear',      0, {},               @(t) T.clear,              @(t) T.clear,              @(t) T.clear
  'ClearMany',  0, {},               @(t) T.clearMany,          @(t) T.clearMany,          @(t) T.clearMany
  'Delete',     0, {'bystander'},    @(t) T.delete,             @(t) T.delete,             @(t) T.delete
  'Print',      0, {},               @(t) T.print,              @(t) T.print,              @(t) T.print
};
bystander = 'kept';
for t = [0 2]
  h = heap('Init', 3, t);
  own = [6 0 15];
  nodes = {{2.5, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10}
           {1.5, [], [4 5 6], 0, 1, 2, 3, 4, [], 7, 8, 9, 10}};
  for k = 1:2
    nSwaps = heap('Insert', h, nodes{k}{1:own(t + 1) - 2});
  end
  before = heap_state(h, t);
  % What the inputs past a command's own are: never read, of every kind.
  filler = {h, 'bystander', 1, [1 2], {h}, struct('h', h), int8(3), ...
            sparse(1), true, 'Delete', [], single(2)};
  filler = repmat(filler, 1, 4);
  for i = 1:rows(calls)
    [cmd, nout, lead, manyIn, manyOut, both] = calls{i, :};
    if strcmp(cmd, 'Init')
      args = [{cmd}, lead];
    else
      args = [{cmd, h}, lead];
    end
    variants = {};
    for nin = [17 24 40]
      variants(end + 1, :) = {sprintf('%d inputs', nin), nout, ...
                              [args, filler(1:nin - numel(args))], manyIn(t)};
    end
    variants(end + 1, :) = {'20 outputs', 20, args, manyOut(t)};
    variants(end + 1, :) = {'40 inputs, 20 outputs', 20, ...
                            [args, filler(1:40 - numel(args))], both(t)};
    for v = 1:rows(variants)
      [what, n, in, want] = variants{v, :};
      name = sprintf('type %d %s, %s', t, cmd, what);
      if n == 0
        % Here, not in hcall: a Delete would clear this workspace's variable.
        check_text(evalc('heap(in{:});'), want, name);
      else
        [txt, ~, ok] = hcall(n, in{:});
        if check_text(txt, want, name)
          check(~ok, [name ': no output']);
        end
      end
    end
  end
  check(isequal(heap_state(h, t), before), sprintf('type %d heap unchanged by long calls', t));
  heap('Delete', h, 'h');
end
check(strcmp(bystander, 'kept'), 'the variable a long Delete names is kept');
end

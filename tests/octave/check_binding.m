function check_binding(octFile, mexFile)
% heap.oct and heap.mex in one session, the MEX file under another name,
% loaded in both orders and driven in turn.  Octave's libraries export the
% mx*/mex* names too: each module must call its own host layer (heap.oct
% its adapter, heap.mex Octave's), which a wrong binding would break at
% the first call.  Then the two given the same odd inputs
% (builds_agree.m).  Also the oct-file's dynamic symbols: it exports only
% its installers (Gheap and those of the tests' internal functions,
% G__heap_blocks__, G__heap_fail__ and G__heap_interrupt__) and imports no
% mx*/mex* name.  Ends Octave with status 1 on a
% failure; the last line is "N passed, N failed".
setappdata(0, 'heapTestCounts', [0 0]);
other = tempname();
mkdir(other);
copyfile(mexFile, fullfile(other, 'heapmex.mex'));
addpath(fileparts(octFile));
addpath(other);
check_text(which('heap'), octFile, 'heap is the oct-file');

for order = {{'heap', 'heapmex'}, {'heapmex', 'heap'}}
  first = order{1}{1};
  second = order{1}{2};
  clear heap heapmex
  name = sprintf('%s loaded first', first);
  a = feval(first, 'Init', 3, 1);
  b = feval(second, 'Init', 3, 1);
  ok = true;
  for k = 1:40
    w = mod(k * 37, 23) + 0.5;
    sa = feval(first, 'Insert', a, w, [k 1], 2, 2, k, 2 * w, 3, 4);
    sb = feval(second, 'Insert', b, w, [k 1], 2, 2, k, 2 * w, 3, 4);
    ok = ok && sa == sb;
  end
  check(ok, [name ': both count the same swaps']);
  [wa, pa, ~, ~, ca, ~, ~, ~] = feval(first, 'GetMin', a);
  [wb, pb, ~, ~, cb, ~, ~, ~] = feval(second, 'GetMin', b);
  check(wa == 0.5 && isequal(pa, pb) && ca == cb && wa == wb, [name ': both give the same minimum']);
  pa = evalc(sprintf('%s(''Print'', a);', first));
  pb = evalc(sprintf('%s(''Print'', b);', second));
  check(strcmp(pa, pb) && numel(pa) > 100, [name ': both print the same tree']);
  % Each module keeps its own table: a key of one names nothing in the other.
  check(strcmp(evalc(sprintf('try, n = %s(''GetSize'', b); catch, end', first)), ...
               sprintf("\nError: myHeap is not a valid heap handle.\n\nInvalid heap operation, please try again.\n\n")), ...
        [name ': a handle of one module is refused by the other']);
  feval(first, 'Delete', a, 'a');
  feval(second, 'Delete', b, 'b');
  check(~exist('a', 'var') && ~exist('b', 'var'), [name ': both delete and clear']);
end
clear heap heapmex
builds_agree('heap', 'heapmex');

% The oct-file's dynamic symbols, where binutils are at hand.
[st, defined] = system(sprintf('nm -D --defined-only "%s"', octFile));
if st == 0
  names = regexp(defined, '\s[A-Za-z]\s+(\S+)', 'tokens');
  names = cellfun(@(c) c{1}, names, 'UniformOutput', false);
  check(isequal(sort(names), sort({'G__heap_blocks__', 'G__heap_fail__', 'G__heap_interrupt__', 'Gheap'})), ...
        'heap.oct exports only its installers', defined);
  [~, undefined] = system(sprintf('nm -D --undefined-only "%s"', octFile));
  check(isempty(regexp(undefined, '\s(mx|mex)[A-Z]\w*', 'once')), ...
        'heap.oct imports no mx*/mex* name', undefined);
end

confirm_recursive_rmdir(false, 'local');
rmdir(other, 's');
c = getappdata(0, 'heapTestCounts');
printf('%d passed, %d failed\n', c(1), c(2));
exit(c(2) > 0);
end

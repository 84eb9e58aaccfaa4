function s = heap_state(h, type, module)
% Everything a program can see of a heap without changing it: the three
% numbers, the dump of Print and the outputs of GetMin.  module: heap
% unless given.
if nargin < 3
  module = 'heap';
end
s.size = feval(module, 'GetSize', h);
s.maxSize = feval(module, 'GetMaxSize', h);
s.dim = feval(module, 'GetDim', h);
s.print = evalc('feval(module, ''Print'', h);');
nout = [4 8 13];
[s.minText, s.min, s.minOk] = module_call(module, nout(type + 1), 'GetMin', h);
end

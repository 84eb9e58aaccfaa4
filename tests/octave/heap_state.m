function s = heap_state(h, type)
% Everything a program can see of a heap without changing it: the three
% numbers, the dump of Print and the outputs of GetMin.
s.size = heap('GetSize', h);
s.maxSize = heap('GetMaxSize', h);
s.dim = heap('GetDim', h);
s.print = evalc('heap(''Print'', h);');
nout = [4 8 13];
[s.minText, s.min, s.minOk] = hcall(nout(type + 1), 'GetMin', h);
end

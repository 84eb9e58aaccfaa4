function [n, made] = heap_blocks()
% Memory blocks the loaded heap.oct holds for its heaps, by the module's own
% count (an internal function of the oct-file that run_tests autoloads),
% and how many it has taken from the C library in all; [] for a MEX
% module, which keeps no such count.  The function is cleared
% again at once: while it stays loaded, Octave keeps the oct-file open, and
% `clear heap` would then unload nothing.
n = [];
made = [];
if ~isempty(getappdata(0, 'heapCountsBlocks'))
  [n, made] = __heap_blocks__();
  clear __heap_blocks__
end
end

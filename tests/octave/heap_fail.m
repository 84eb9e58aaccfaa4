function left = heap_fail(n, onward)
% The loaded heap.oct's allocation n from now (blocks and arrays alike)
% fails, as one without memory would, and with onward true every later
% one too, as when memory has run out; 0 disarms.  Gives back how many
% allocations were still to come before the failure armed before (0 once
% it came).  Through an internal function of the oct-file that run_tests
% autoloads, cleared again at once, as heap_blocks clears its own; so arm
% it with heap loaded (after any call of heap): clearing the internal
% function of a file nothing else holds unloads the file, and what was
% armed goes with it.
if nargin < 2
  onward = false;
end
left = __heap_fail__(n, onward);
clear __heap_fail__
end

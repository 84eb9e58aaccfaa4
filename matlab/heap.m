%HEAP  Bounded min-heap of search nodes for best-first tree-search decoding.
%
%   A heap keeps the open nodes of a best-first tree search ordered by
%   biasedNodeWeight (ties: the smaller residualDimension first) and holds
%   at most heapSize nodes (32768 unless given).  Every call names its
%   command first; a wrong call prints the command's usage and returns
%   nothing.
%
%   myHeap = heap('Init', problemDimension [, heapSize], type);
%       type 0: lattice decoding; type 1: Lattice Space-Time (LAST)
%       decoding, four more node attributes; type 2: LAST decoding with
%       shaping-sphere attributes, nine more.
%
%   nSwaps = heap('Insert', myHeap,
%                 biasedNodeWeight,
%                 parentResidualTarget,
%                 accumulatedSymbolDecisions,
%                 residualDimension
%                 [, childOrdinal,
%                 unbiasedParentNodeWeight,
%                 unconstrainedTarget,
%                 previousSiblingDecision
%                 [, parentShapingSphereOffset,
%                 shapingSphereSquaredRadius,
%                 siblingRangeLowerBound,
%                 siblingRangeUpperBound,
%                 unconstrainedOffset]]);
%
%   nSwaps = heap('ReplaceMin', myHeap, bNW, pRT, aSD, rD
%                 [, cO, uPNW, uT, pSD [, pSSO, sSSR, sRLB, sRUB, uO]]);
%
%   [bNW, pRT, aSD, rD [, cO, uPNW, uT, pSD [, pSSO, sSSR, sRLB, sRUB, uO]]]
%          = heap('GetMin', myHeap);
%
%   nSwaps = heap('DelMin', myHeap);
%
%   nNodes = heap('GetSize', myHeap);
%   T      = heap('GetMaxSize', myHeap);
%   m      = heap('GetDim', myHeap);
%
%            heap('Clear', myHeap);
%            heap('Delete', myHeap, 'myHeap');
%            heap('Print', myHeap);
%
%   Insert and ReplaceMin take 6 inputs for a heap of type 0, 10 for type 1
%   and 15 for type 2, and GetMin gives 4, 8 or 13 outputs likewise.
%   numel(parentResidualTarget) must equal residualDimension and
%   numel(pRT) + numel(accumulatedSymbolDecisions) must equal
%   problemDimension.  Input vectors may be columns or rows (any shape,
%   read by element count); output vectors are always columns.  Insert and
%   ReplaceMin return -1 when out of memory; GetMin on an empty heap
%   returns -1 and empty matrices.  Command words are matched on their
%   beginning, ignoring case ('ins' selects Insert).
%
%   Delete empties the heap, releases it and clears the caller's variable
%   named by its third input; no copy of the handle may be used after it.
%
%   In MATLAB the handle myHeap shows as an empty matrix.  In GNU Octave it
%   is a 1x1 uint64 key into the module's table of live heaps; every heap
%   is released when Octave unloads the module (clear heap, clear all).
%
%   Example:
%       h = heap('Init', 2, 0);
%       heap('Insert', h, 1.5, 0.25, -1, 1);
%       [w, pRT, aSD, rD] = heap('GetMin', h);
%       heap('Delete', h, 'h');
%
%   The Octave package builds heap at install time; from the sources,
%   build_heap builds it from inside MATLAB or Octave.

% This file holds only the help text.  Beside a MEX file of the same name
% the host calls the MEX file in its place; heap.oct compiles this text in
% as its own help.

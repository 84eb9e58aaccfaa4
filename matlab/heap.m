%HEAP  Bounded min-heap of search nodes for best-first tree-search decoding.
%
%   A heap keeps the open nodes of a best-first tree search ordered by
%   biasedNodeWeight (ties: the smaller residualDimension first) and holds
%   at most heapSize nodes (32768 unless given).  Every call names its
%   command first; a wrong call prints the command's usage, or a line that
%   names what is wrong, and sets no output (GetMin asked for 4 or more
%   outputs, but not its type's count, still gives the first 4).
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
%   [bNW, pRT, aSD, rD [, cO, uPNW, uT, pSD [, pSSO, sSSR, sRLB, sRUB, uO]]]
%          = heap('Expand', myHeap, W, V, RD
%                 [, CO, UPNW, UT, PSD [, O, SSSR, SRLB, SRUB, UO]]);
%
%   [W, X, RD [, CO, UPNW, UT, PSD [, O, SSSR, SRLB, SRUB, UO]]]
%          = heap('ExpandMany', myHeaps, C, Wc, V, RDc
%                 [, COc, UPNWc, UTc, PSDc [, Oc, SSSRc, SRLBc, SRUBc, UOc]]);
%
%   nNodes = heap('GetSize', myHeap);
%   T      = heap('GetMaxSize', myHeap);
%   m      = heap('GetDim', myHeap);
%
%            heap('Clear', myHeap);
%            heap('ClearMany', myHeaps);
%            heap('Delete', myHeap, 'myHeap');
%            heap('Print', myHeap);
%
%   Insert and ReplaceMin take 6 inputs for a heap of type 0, 10 for type 1
%   and 15 for type 2, and GetMin gives 4, 8 or 13 outputs likewise; Expand
%   takes 5, 9 or 14 inputs and gives 4, 8 or 13 outputs, ExpandMany takes
%   6, 10 or 15 and gives 3, 7 or 12.  Init, Insert, ReplaceMin, DelMin,
%   GetSize, GetMaxSize and GetDim give exactly one output, Clear,
%   ClearMany, Delete and Print none.
%
%   numel(parentResidualTarget) must equal residualDimension and
%   numel(pRT) + numel(accumulatedSymbolDecisions) must equal
%   problemDimension; parentShapingSphereOffset holds at least
%   residualDimension values (the first residualDimension are kept), or
%   none for zeros.  These vectors may be columns or rows (any shape, read
%   by element count); the output vectors of GetMin and Expand are always
%   columns.  Insert and ReplaceMin return -1 when out of memory in
%   heap.oct (in a MEX build the host's own error ends the call; either
%   way the heap is unchanged); GetMin on an empty heap returns -1 and
%   empty matrices.  Command words are matched on their first 3 letters
%   (Init, Insert, ReplaceMin, Clear, Print, Expand), 6 (GetMin, DelMin,
%   GetSize, GetMaxSize, GetDim, Delete), 9 (ClearMany) or 10
%   (ExpandMany), ignoring case; the rest is not read ('ins' and 'Inspect'
%   select Insert).  So words beginning 'ExpandMany' select ExpandMany and
%   every other word beginning 'Exp' selects Expand; words beginning
%   'ClearMany' select ClearMany and every other word beginning 'Cle'
%   selects Clear.  Integer attributes are truncated toward zero; a scalar
%   input takes an array's first element.
%
%   Expand is one step of a best-first search in one call: the minimum
%   makes way for c = numel(W) new nodes, as ReplaceMin with node 1 and
%   Insert with nodes 2 to c would (DelMin when c is 0), and the new
%   minimum comes back as GetMin gives it.  Column j of V (problemDimension
%   rows) is node j's parentResidualTarget, rows 1 to RD(j), then its
%   accumulatedSymbolDecisions; RD and the other inputs hold c values or
%   one value for all nodes, and O holds one offset column per node or one
%   for all, of at least RD(j) rows, or is empty for zeros.  A refused
%   call, or running out of memory, changes nothing: Expand makes its
%   outputs before its step.
%
%   ExpandMany makes that step in K heaps at once, so that one step of
%   m-code can serve K searches.  myHeaps is a cell array of K handles (in
%   Octave also a vector of keys, [H{:}]; a single handle is a list of
%   one), all of one type and dimension, none twice; heap j takes the
%   first C(j) of the c = rows(Wc) children in column j:
%       for j = 1:K
%         n = C(j);
%         [W(j), pRT, aSD, RD(j)] = heap('Expand', H{j}, Wc(1:n, j), ...
%                                       V(:, 1:n, j), RDc(1:n, j));
%         X(:, j) = [pRT; aSD];
%       end
%   V is dim x c x K (or dim x c*K); RDc and the other per-node inputs are
%   c x K, 1 x K (one per heap) or one value for all; Oc is dim x c x K,
%   dim x K or dim x 1 (or as few rows as the largest RDc used), or empty
%   for zeros.  C holds K counts or one for all, whole numbers from 0 to c;
%   slots past C(j) are not read.  Outputs are 1 x K rows, X and O dim x K;
%   an empty heap gives W(j) = -1 and zeros.  A refused call, or running
%   out of memory, changes no heap; a refusal that concerns one heap or
%   slot names it (heap j of myHeaps, counts(j), residualDimensions(i, j),
%   ...).
%
%   ClearMany empties every heap of myHeaps, given as ExpandMany takes them
%   but of any types and dimensions, as Clear empties one, and keeps their
%   memory for their next nodes (Clear gives it back): the restart of many
%   searches in one call.  Nothing is cleared unless every handle is good.
%
%   Weights must not be NaN; Inf is allowed.  heapSize must be from 1 to
%   2^31 - 1 and problemDimension from 0 to 2^31 - 1, after truncation.
%
%   Delete empties the heap and releases it, then clears the caller's
%   variable named by its third input when that variable holds exactly
%   this heap's handle (otherwise it says so and clears nothing); no copy
%   of the handle may be used after it.
%
%   In MATLAB the handle myHeap shows as an empty matrix.  In GNU Octave it
%   is a 1x1 uint64 key (a whole number below 2^53, so a double array keeps
%   it exactly) into the module's table of live heaps; every heap is
%   released when Octave unloads the module (clear heap, clear all).
%
%   Example:
%       h = heap('Init', 2, 0);
%       s = heap('Insert', h, 1.5, 0.25, -1, 1);
%       [w, pRT, aSD, rD] = heap('GetMin', h);
%       [w, pRT, aSD, rD] = heap('Expand', h, [2 0.5], [1 3; 2 4], 1);
%       heap('Delete', h, 'h');
%       H = {heap('Init', 2, 0), heap('Init', 2, 0)};
%       [W, X, RD] = heap('ExpandMany', H, [2 1], [2 1; 0.5 NaN], ...
%                         cat(3, [1 3; 2 4], [5 0; 6 0]), 1);
%       % W = [0.5 1], X = [3 5; 4 6], RD = [1 1]
%       heap('ClearMany', H);   % both empty, for the next two problems
%       for j = 1:2, h = H{j}; heap('Delete', h, 'h'); end
%
%   The Octave package builds heap at install time; from the sources,
%   build_heap builds it from inside MATLAB or Octave.

% This file holds only the help text.  Beside a MEX file of the same name
% the host calls the MEX file in its place; heap.oct compiles this text in
% as its own help.

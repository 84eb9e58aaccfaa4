function T = heap_texts()
% Every console text of the module, exactly as it must appear, and the calls
% that provoke each block.  Double-quoted strings: "\n" is a line feed.
%
% T.cases rows: {name, output count, inputs, expected text}.  An input
% struct('heapOfType', t) stands for a live heap of type t and problem
% dimension 3, which test_texts puts in its place; the expected text 'usage'
% stands for the general usage text.

CLOSE = "Invalid heap operation, please try again.\n\n";
T.close = CLOSE;
T.invalidHandle = ["\nError: myHeap is not a valid heap handle.\n\n" CLOSE];
% General usage text: line 32 carries the maintainer contact, which the
% build sets; T.usageContactLine is its fixed beginning.
b = {
  "\nUsage:\n\n"
  "       myHeap = heap('Init', problemDimension [, heapSize], type);\n\n"
  "       nSwaps = heap('Insert', myHeap,\n"
  "                     biasedNodeWeight,\n"
  "                     parentResidualTarget,\n"
  "                     accumulatedSymbolDecisions,\n"
  "                     residualDimension\n"
  "                     [, childOrdinal,\n"
  "                     unbiasedParentNodeWeight,\n"
  "                     unconstrainedTarget,\n"
  "                     previousSiblingDecision\n"
  "                     [, parentShapingSphereOffset,\n"
  "                     shapingSphereSquaredRadius,\n"
  "                     siblingRangeLowerBound,\n"
  "                     siblingRangeUpperBound,\n"
  "                     unconstrainedOffset]]);\n\n"
  "       nSwaps = heap('ReplaceMin', myHeap,\n"
  "                     bNW, pRT, aSD, rD\n"
  "                     [, cO, uPNW, uT, pSD\n"
  "                     [, pSSO, sSSR, sRLB, sRUB, uO]]);\n\n"
  "       [bNW, pRT, aSD, rD [, cO, uPNW, uT, pSD [, pSSO, sSSR, sRLB, sRUB, uO]]]\n"
  "              = heap('GetMin', myHeap);\n\n"
  "       nSwaps = heap('DelMin', myHeap);\n\n"
  "       nNodes = heap('GetSize', myHeap);\n"
  "       T      = heap('GetMaxSize', myHeap);\n"
  "       m      = heap('GetDim', myHeap);\n\n"
  "                heap('Clear', myHeap);\n"
  "                heap('Delete', myHeap, 'myHeap');\n"
  "                heap('Print', myHeap);\n\n"
  "Notes:\n\n       Input vectors may be columns or rows; output vectors are always columns.\n"
  "       Operations heap('Insert', ...) and heap('ReplaceMin', ...) return -1 when\n"
};
T.usageHead = [b{:}];
T.usageContactLine = "       out of memory.  Please send bug reports to ";

b = {
  "\nUsage: myHeap = heap('Init', problemDimension [, heapSize], type);\n\n"
  "       Initializes a heap object to handle a decoding problem in pD\n"
  "       real dimensions using the OTD algorithm.  Note that myHeap\n"
  "       will appear in Matlab as an empty matrix.  If the heapSize is\n"
  "       not specified, myHeap will have a default maxSize of 32768.\n"
  "       Set type == 0 for a lattice decoding problem or type == 1 for\n"
  "       a Lattice Space-Time (LAST) decoding problem.\n\n"
};
T.init = [b{:} CLOSE];
T.getSize = ["\nUsage: nNodes = heap('GetSize', myHeap);\n\n" ...
             "       Returns the number of nodes in myHeap.\n\n" CLOSE];
T.getMaxSize = ["\nUsage: T = heap('GetMaxSize', myHeap);\n\n" ...
                "       Returns the maximum number of nodes stored in myHeap.\n\n" CLOSE];
T.getDim = ["\nUsage: m = heap('GetDim', myHeap);\n\n" ...
            "       Returns the problem dimension associated with myHeap.\n\n" CLOSE];

% Insert and ReplaceMin: first or short line, argument lines, description.
b = {
  "                     biasedNodeWeight,\n"
  "                     parentResidualTarget,\n"
  "                     accumulatedSymbolDecisions,\n"
  "                     residualDimension);\n\n"
};
args{1} = [b{:}];
b = {
  "                     biasedNodeWeight,\n"
  "                     parentResidualTarget,\n"
  "                     accumulatedSymbolDecisions,\n"
  "                     residualDimension,\n"
  "                     childOrdinal,\n"
  "                     unbiasedParentNodeWeight,\n"
  "                     unconstrainedTarget,\n"
  "                     previousSiblingDecision);\n\n"
};
args{2} = [b{:}];
b = {
  "                     biasedNodeWeight,\n"
  "                     parentResidualTarget,\n"
  "                     accumulatedSymbolDecisions,\n"
  "                     residualDimension,\n"
  "                     childOrdinal,\n"
  "                     unbiasedParentNodeWeight,\n"
  "                     unconstrainedTarget,\n"
  "                     previousSiblingDecision,\n"
  "                     parentShapingSphereOffset,\n"
  "                     shapingSphereSquaredRadius,\n"
  "                     siblingRangeLowerBound,\n"
  "                     siblingRangeUpperBound,\n"
  "                     unconstrainedOffset);\n\n"
};
args{3} = [b{:}];
b = {
  "       Inserts a node into the heap having the specified properties.\n"
  "       Returns the number of swaps/bubbleUp operations performed.\n\n"
};
insDesc = [b{:}];
b = {
  "       Replaces the minimum weight (root) node of myHeap by a node\n"
  "       having the specified properties.  Returns the number of swaps/\n"
  "       bubbleDown operations performed.\n\n"
};
repDesc = [b{:}];
T.insertShort = ["\nUsage: nSwaps = heap('Insert', myHeap, ...);\n\n" insDesc CLOSE];
T.replaceShort = ["\nUsage: nSwaps = heap('ReplaceMin', myHeap, ...);\n\n" repDesc CLOSE];
for t = 0:2
  T.insertType{t + 1} = ["\nUsage: nSwaps = heap('Insert', myHeap,\n" args{t + 1} insDesc CLOSE];
  T.replaceType{t + 1} = ["\nUsage: nSwaps = heap('ReplaceMin', myHeap,\n" args{t + 1} repDesc CLOSE];
end
T.insertDim = ["\nError: Either dim(parentResidualTarget) ~= residualDimension or\n" ...
               "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n" ...
               "       All vectors should be row vectors.\n\n" CLOSE];
T.replaceDim = ["\nError: Either dim(parentResidualTarget) ~= residualDimension or\n" ...
                "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n\n" CLOSE];

b = {
  "\nUsage: [biasedNodeWeight,\n"
  "        parentResidualTarget,\n"
  "        accumulatedSymbolDecisions,\n"
  "        residualDimension] = heap('GetMin', myHeap);\n\n"
  "       Returns the attributes of the node in myHeap having the\n"
  "       smallest biasedWeight.  The number of swaps/bubbleDown\n"
  "       operations is also returned.\n\n"
};
T.getMinType{1} = [b{:} CLOSE];
b = {
  "\nUsage: [biasedNodeWeight,\n"
  "        parentResidualTarget,\n"
  "        accumulatedSymbolDecisions,\n"
  "        residualDimension,\n"
  "        childOrdinal,\n"
  "        unbiasedParentNodeWeight,\n"
  "        unconstrainedTarget,\n"
  "        previousSiblingDecision] = heap('GetMin', myHeap);\n\n"
  "       Returns the attributes of the node in myHeap having the\n"
  "       smallest biasedWeight.  The number of swaps/bubbleDown\n"
  "       operations is also returned.\n\n"
};
T.getMinType{2} = [b{:} CLOSE];
b = {
  "\nUsage: [biasedNodeWeight,\n"
  "        parentResidualTarget,\n"
  "        accumulatedSymbolDecisions,\n"
  "        residualDimension,\n"
  "        childOrdinal,\n"
  "        unbiasedParentNodeWeight,\n"
  "        unconstrainedTarget,\n"
  "        previousSiblingDecision,\n"
  "        parentShapingSphereOffset,\n"
  "        shapingSphereSquaredRadius,\n"
  "        siblingRangeLowerBound,\n"
  "        siblingRangeUpperBound,\n"
  "        unconstrainedOffset] = heap('GetMin', myHeap);\n\n"
  "       Returns the attributes of the node in the myHeap having the\n"
  "       smallest biasedWeight.  The number of swaps/bubbleDown\n"
  "       operations is also returned.\n\n"
};
T.getMinType{3} = [b{:} CLOSE];
b = {
  "\nUsage: [ ... ] = heap('GetMin', myHeap);\n\n"
  "       Returns the attributes of the node in myHeap having the\n"
  "       smallest biasedWeight.\n\n"
};
T.getMinShort = [b{:} CLOSE];
b = {
  "\nUsage: nSwaps = heap('DelMin', myHeap);\n\n"
  "       Deletes the minimum weight (root) node of myHeap.  Returns the\n"
  "       number of swaps/bubbleDown operations performed.\n\n"
};
T.delMin = [b{:} CLOSE];
b = {
  "\nUsage: heap('Clear', myHeap);\n\n"
  "       Clears myHeap, i.e., deletes all nodes and frees any memory\n"
  "       allocated to them.  The heap itself remains in place.\n\n"
};
T.clear = [b{:} CLOSE];
b = {
  "\nUsage: heap('ClearMany', myHeaps);\n\n"
  "       Clears each heap of myHeaps (a cell array of handles, or a vector\n"
  "       of keys where the handles are keys), i.e., deletes all its nodes\n"
  "       but keeps the memory allocated to them for its next nodes.  The\n"
  "       heaps themselves remain in place.\n\n"
};
T.clearMany = [b{:} CLOSE];
b = {
  "\nUsage: heap('Delete', myHeap, 'myHeap');\n\n"
  "       Deletes myHeap, i.e., deletes all nodes and frees any memory\n"
  "       allocated to them, as well as to the heap itself.  The variable\n"
  "       myHeap is cleared.\n\n"
};
T.delete = [b{:} CLOSE];
b = {
  "\nUsage: heap('Print', myHeap);\n\n"
  "       Prints some possibly useful information about myHeap.\n\n"
};
T.print = [b{:} CLOSE];

d = {
  "       Replaces the minimum weight (root) node of myHeap by c nodes, as\n"
  "       heap('ReplaceMin', ...) with node 1 and heap('Insert', ...) with\n"
  "       nodes 2 to c would (with c = 0, as heap('DelMin', ...)), then\n"
  "       returns the attributes of the new minimum as heap('GetMin', ...).\n"
  "       c is the number of weights.  Column j of nodeValues holds node j's\n"
  "       parentResidualTarget, then its accumulatedSymbolDecisions; each\n"
  "       other input holds c values, or one value shared by all nodes.\n\n"
};
T.expandShort = ["\nUsage: [ ... ] = heap('Expand', myHeap, ...);\n\n" d{:} CLOSE];
args = {
  "                     biasedNodeWeights,\n"
  "                     nodeValues,\n"
  "                     residualDimensions"
  "                     childOrdinals,\n"
  "                     unbiasedParentNodeWeights,\n"
  "                     unconstrainedTargets,\n"
  "                     previousSiblingDecisions"
  "                     parentShapingSphereOffsets,\n"
  "                     shapingSphereSquaredRadii,\n"
  "                     siblingRangeLowerBounds,\n"
  "                     siblingRangeUpperBounds,\n"
  "                     unconstrainedOffsets"
};
first = {
  "\nUsage: [bNW, pRT, aSD, rD] = heap('Expand', myHeap,\n"
  "\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD] = heap('Expand', myHeap,\n"
  ["\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD, pSSO, sSSR, sRLB, sRUB, uO]\n" ...
   "              = heap('Expand', myHeap,\n"]
};
last = [3 7 12];
for t = 1:3
  a = args(1:last(t));
  for k = [3 7]
    if k < last(t)
      a{k} = [a{k} ",\n"];
    end
  end
  a{end} = [a{end} ");\n\n"];
  T.expandType{t} = [first{t} a{:} d{:} CLOSE];
end
T.expandNoMemory = ["\nError: out of memory; myHeap is unchanged.\n\n" CLOSE];

% The calls that provoke each text.% The calls that provoke each text.  H0, H1, H2: a live heap of type 0, 1,
% 2 with problem dimension 3; p and a fit it with residualDimension 2.
H0 = struct('heapOfType', 0);
H1 = struct('heapOfType', 1);
H2 = struct('heapOfType', 2);
p = [1 2];
a = 3;
usage = 'usage';  % the general usage text, contact line included
T.cases = {
  % the general usage text: no command selected
  'no input',                    0, {},                                usage
  'empty command word',          0, {''},                              usage
  'In',                          1, {'In', 3, 0},                      usage
  'I',                           1, {'I', 3, 0},                       usage
  'Get',                         1, {'Get', H0},                       usage
  'Del',                         0, {'Del', H0, 'x'},                  usage
  'DelMi',                       1, {'DelMi', H0},                     usage
  'Delet',                       0, {'Delet', H0, 'x'},                usage
  'a number as command word',    1, {5, H0},                           usage
  'a cell as command word',      1, {{'Init'}, 3, 0},                  usage
  % Init
  'Init with no output',         0, {'Init', 3, 0},                    T.init
  'Init with two outputs',       2, {'Init', 3, 0},                    T.init
  'Init with 2 inputs',          1, {'Init', 3},                       T.init
  'Init with 5 inputs',          1, {'Init', 3, 10, 0, 1},             T.init
  'Init type 3',                 1, {'Init', 3, 3},                    T.init
  'Init type -1',                1, {'Init', 3, -1},                   T.init
  'Init type NaN',               1, {'Init', 3, NaN},                  T.init
  'Init heapSize, type 3',       1, {'Init', 3, 10, 3},                T.init
  'long word selects Init',      0, {'InitialiseTheHeapForMeNow', 3, 0}, T.init
  % accessors: the counts are tested before input 2 is looked at
  'GetSize with no output',      0, {'GetSize', H0},                   T.getSize
  'GetSize with 3 inputs',       1, {'GetSize', H0, 1},                T.getSize
  'GetSize, wrong count, text',  0, {'GetSize', 'no heap'},            T.getSize
  'GetSiz with no output',       0, {'GetSiz', H0},                    T.getSize
  'GetMaxSize with no output',   0, {'GetMaxSize', H0},                T.getMaxSize
  'long word selects GetMaxSize', 0, {'GetMaxSizeOfMyHeapNow', H0},    T.getMaxSize
  'GetDim with two outputs',     2, {'GetDim', H0},                    T.getDim
  'getdimension, no output',     0, {'getdimension', H0},              T.getDim
  % Insert
  'Insert with no output',       0, {'Insert', H0, 1, p, a, 2},        T.insertShort
  'Insert with 5 inputs',        1, {'Insert', H0, 1, p, a},           T.insertShort
  'inspect with 2 inputs',       1, {'inspect', H0},                   T.insertShort
  'Insert type 0, 7 inputs',     1, {'Insert', H0, 1, p, a, 2, 0},     T.insertType{1}
  'Insert type 1, 6 inputs',     1, {'Insert', H1, 1, p, a, 2},        T.insertType{2}
  'Insert type 1, 15 inputs',    1, [{'Insert', H1, 1, p, a, 2}, num2cell(1:9)], T.insertType{2}
  'Insert type 2, 10 inputs',    1, [{'Insert', H2, 1, p, a, 2}, num2cell(1:4)], T.insertType{3}
  'Insert pRT too long',         1, {'Insert', H0, 1, [p 1], a, 2},    T.insertDim
  'Insert sum off',              1, {'Insert', H0, 1, p, [a a], 2},    T.insertDim
  'Insert rD -1',                1, {'Insert', H0, 1, [], [1 2 3], -1}, T.insertDim
  'Insert rD NaN',               1, {'Insert', H0, 1, [], [1 2 3], NaN}, T.insertDim
  'Insert dims before count',    1, {'Insert', H0, 1, [p 1], a, 2, 0}, T.insertDim
  % ReplaceMin
  'ReplaceMin with no output',   0, {'ReplaceMin', H0, 1, p, a, 2},    T.replaceShort
  'rep with 5 inputs',           1, {'rep', H0, 1, p, a},              T.replaceShort
  'ReplaceMin type 0, 7 inputs', 1, {'ReplaceMin', H0, 1, p, a, 2, 0}, T.replaceType{1}
  'ReplaceMin type 1, 6 inputs', 1, {'ReplaceMin', H1, 1, p, a, 2},    T.replaceType{2}
  'ReplaceMin type 2, 6 inputs', 1, {'ReplaceMin', H2, 1, p, a, 2},    T.replaceType{3}
  'ReplaceMin dims wrong',       1, {'ReplaceMin', H1, 1, p, [a a], 2}, T.replaceDim
  % GetMin
  'GetMin with 3 outputs',       3, {'GetMin', H0},                    T.getMinShort
  'GetMin with 3 inputs',        4, {'GetMin', H0, 1},                 T.getMinShort
  'GetMin type 0, 5 outputs',    5, {'GetMin', H0},                    T.getMinType{1}
  'GetMin type 1, 4 outputs',    4, {'GetMin', H1},                    T.getMinType{2}
  'GetMin type 2, 8 outputs',    8, {'GetMin', H2},                    T.getMinType{3}
  'GetMin type 1, 13 outputs',  13, {'GetMin', H1},                    T.getMinType{2}
  % DelMin
  'DelMin with no output',       0, {'DelMin', H0},                    T.delMin
  'DelMin with 3 inputs',        1, {'DelMin', H0, 1},                 T.delMin
  % Clear, Delete, Print
  'Clear with one output',       1, {'Clear', H0},                     T.clear
  'cle with 3 inputs',           0, {'cle', H0, 1},                    T.clear
  'ClearMan with one output',    1, {'ClearMan', H0},                  T.clear
  'ClearMany with one output',   1, {'ClearMany', H0},                 T.clearMany
  'clearmany with 3 inputs',     0, {'clearmany', H0, H1},             T.clearMany
  'ClearManyHeaps with 1 input', 0, {'ClearManyHeaps'},                T.clearMany
  'Delete with 2 inputs',        0, {'Delete', H0},                    T.delete
  'Deletes with one output',     1, {'Deletes', H0, 'h0'},             T.delete
  'Print with one output',       1, {'Print', H0},                     T.print
  'pri with 3 inputs',           0, {'pri', H0, 1},                    T.print
  % Expand: counts first, then the heap's type
  'Expand with 4 inputs',        4, {'Expand', H0, 1, [p a]'},         T.expandShort
  'Expand with 3 outputs',       3, {'Expand', H0, 1, [p a]', 2},      T.expandShort
  'Exp with no output',          0, {'Exp', H0, 1, [p a]', 2},         T.expandShort
  'Expand type 0, 8 outputs',    8, {'Expand', H0, 1, [p a]', 2},      T.expandType{1}
  'Expand type 0, 6 inputs',     4, {'Expand', H0, 1, [p a]', 2, 0},   T.expandType{1}
  'Expand type 1, 5 inputs',     8, {'Expand', H1, 1, [p a]', 2},      T.expandType{2}
  'Expand type 2, 9 inputs',    13, [{'Expand', H2, 1, [p a]', 2}, num2cell(1:4)], T.expandType{3}
  'Expand type 2, 4 outputs',    4, [{'Expand', H2, 1, [p a]', 2}, num2cell(1:9)], T.expandType{3}
};

% Command words at the edge of the module's 20-character word buffer: 19,
% 20 and 21 characters, from the whole name and from its shortest beginning
% in lower case, select the command as a short word does.
words = {
  'Init',       3, T.init
  'Insert',     3, T.insertShort
  'ReplaceMin', 3, T.replaceShort
  'GetMin',     6, T.getMinShort
  'DelMin',     6, T.delMin
  'GetSize',    6, T.getSize
  'GetMaxSize', 6, T.getMaxSize
  'GetDim',     6, T.getDim
  'Clear',      3, T.clear
  'ClearMany',  9, T.clearMany
  'Delete',     6, T.delete
  'Print',      3, T.print
  'Expand',     3, T.expandShort
};
tail = 'WithALongTailOfLetters';
for i = 1:rows(words)
  [name, shortest, block] = words{i, :};
  for stem = {name, lower(name(1:shortest))}
    for len = 19:21
      word = [stem{1} tail](1:len);
      T.cases(end + 1, :) = {sprintf('%d-character word %s', len, word), 0, {word}, block};
    end
  end
end
end

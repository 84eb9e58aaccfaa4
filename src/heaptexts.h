/* Every fixed text the gateway prints: usage blocks, messages and the names
 * of the inputs.  Nothing but data, included by the gateway alone.  The
 * lines are printed through a "%s" format, so any of them may hold a '%'.
 */
#ifndef HEAP_HEAPTEXTS_H
#define HEAP_HEAPTEXTS_H

/* Where the general usage text sends bug reports: a build setting, so a
 * site can name its own contact. */
#ifndef HEAP_MAINTAINER_CONTACT
#define HEAP_MAINTAINER_CONTACT "the heap project's issue tracker"
#endif

static const char closingLine[] = "Invalid heap operation, please try again.\n\n";

static const char *const generalUsage[] = {
    "\nUsage:\n\n",
    "       myHeap = heap('Init', problemDimension [, heapSize], type);\n\n",
    "       nSwaps = heap('Insert', myHeap,\n",
    "                     biasedNodeWeight,\n",
    "                     parentResidualTarget,\n",
    "                     accumulatedSymbolDecisions,\n",
    "                     residualDimension\n",
    "                     [, childOrdinal,\n",
    "                     unbiasedParentNodeWeight,\n",
    "                     unconstrainedTarget,\n",
    "                     previousSiblingDecision\n",
    "                     [, parentShapingSphereOffset,\n",
    "                     shapingSphereSquaredRadius,\n",
    "                     siblingRangeLowerBound,\n",
    "                     siblingRangeUpperBound,\n",
    "                     unconstrainedOffset]]);\n\n",
    "       nSwaps = heap('ReplaceMin', myHeap,\n",
    "                     bNW, pRT, aSD, rD\n",
    "                     [, cO, uPNW, uT, pSD\n",
    "                     [, pSSO, sSSR, sRLB, sRUB, uO]]);\n\n",
    "       [bNW, pRT, aSD, rD [, cO, uPNW, uT, pSD [, pSSO, sSSR, sRLB, sRUB, uO]]]\n",
    "              = heap('GetMin', myHeap);\n\n",
    "       nSwaps = heap('DelMin', myHeap);\n\n",
    "       nNodes = heap('GetSize', myHeap);\n",
    "       T      = heap('GetMaxSize', myHeap);\n",
    "       m      = heap('GetDim', myHeap);\n\n",
    "                heap('Clear', myHeap);\n",
    "                heap('Delete', myHeap, 'myHeap');\n",
    "                heap('Print', myHeap);\n\n",
    "Notes:\n\n       Input vectors may be columns or rows; output vectors are always columns.\n",
    "       Operations heap('Insert', ...) and heap('ReplaceMin', ...) return -1 when\n",
    "       out of memory.  Please send bug reports to " HEAP_MAINTAINER_CONTACT ".\n\n",
    closingLine,
};

static const char *const initUsage[] = {
    "\nUsage: myHeap = heap('Init', problemDimension [, heapSize], type);\n\n",
    "       Initializes a heap object to handle a decoding problem in pD\n",
    "       real dimensions using the OTD algorithm.  Note that myHeap\n",
    "       will appear in Matlab as an empty matrix.  If the heapSize is\n",
    "       not specified, myHeap will have a default maxSize of 32768.\n",
    "       Set type == 0 for a lattice decoding problem or type == 1 for\n",
    "       a Lattice Space-Time (LAST) decoding problem.\n\n",
};

static const char *const initNoMemory[] = {
    "\nError: out of memory; the heap could not be made.\n\n",
};

static const char *const getSizeUsage[] = {
    "\nUsage: nNodes = heap('GetSize', myHeap);\n\n",
    "       Returns the number of nodes in myHeap.\n\n",
};

static const char *const getMaxSizeUsage[] = {
    "\nUsage: T = heap('GetMaxSize', myHeap);\n\n",
    "       Returns the maximum number of nodes stored in myHeap.\n\n",
};

static const char *const getDimUsage[] = {
    "\nUsage: m = heap('GetDim', myHeap);\n\n",
    "       Returns the problem dimension associated with myHeap.\n\n",
};

static const char *const invalidHandle[] = {
    "\nError: myHeap is not a valid heap handle.\n\n",
};

static const char *const insertDescription[] = {
    "       Inserts a node into the heap having the specified properties.\n",
    "       Returns the number of swaps/bubbleUp operations performed.\n\n",
};

static const char *const replaceMinDescription[] = {
    "       Replaces the minimum weight (root) node of myHeap by a node\n",
    "       having the specified properties.  Returns the number of swaps/\n",
    "       bubbleDown operations performed.\n\n",
};

static const char *const insertDimensionError[] = {
    "\nError: Either dim(parentResidualTarget) ~= residualDimension or\n",
    "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n",
    "       All vectors should be row vectors.\n\n",
};

static const char *const replaceMinDimensionError[] = {
    "\nError: Either dim(parentResidualTarget) ~= residualDimension or\n",
    "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n\n",
};

static const char *const argumentLines0[] = {
    "                     biasedNodeWeight,\n",
    "                     parentResidualTarget,\n",
    "                     accumulatedSymbolDecisions,\n",
    "                     residualDimension);\n\n",
};

static const char *const argumentLines1[] = {
    "                     biasedNodeWeight,\n",
    "                     parentResidualTarget,\n",
    "                     accumulatedSymbolDecisions,\n",
    "                     residualDimension,\n",
    "                     childOrdinal,\n",
    "                     unbiasedParentNodeWeight,\n",
    "                     unconstrainedTarget,\n",
    "                     previousSiblingDecision);\n\n",
};

static const char *const argumentLines2[] = {
    "                     biasedNodeWeight,\n",
    "                     parentResidualTarget,\n",
    "                     accumulatedSymbolDecisions,\n",
    "                     residualDimension,\n",
    "                     childOrdinal,\n",
    "                     unbiasedParentNodeWeight,\n",
    "                     unconstrainedTarget,\n",
    "                     previousSiblingDecision,\n",
    "                     parentShapingSphereOffset,\n",
    "                     shapingSphereSquaredRadius,\n",
    "                     siblingRangeLowerBound,\n",
    "                     siblingRangeUpperBound,\n",
    "                     unconstrainedOffset);\n\n",
};

static const char *const getMinUsage0[] = {
    "\nUsage: [biasedNodeWeight,\n",
    "        parentResidualTarget,\n",
    "        accumulatedSymbolDecisions,\n",
    "        residualDimension] = heap('GetMin', myHeap);\n\n",
    "       Returns the attributes of the node in myHeap having the\n",
    "       smallest biasedWeight.  The number of swaps/bubbleDown\n",
    "       operations is also returned.\n\n",
};

static const char *const getMinUsage1[] = {
    "\nUsage: [biasedNodeWeight,\n",
    "        parentResidualTarget,\n",
    "        accumulatedSymbolDecisions,\n",
    "        residualDimension,\n",
    "        childOrdinal,\n",
    "        unbiasedParentNodeWeight,\n",
    "        unconstrainedTarget,\n",
    "        previousSiblingDecision] = heap('GetMin', myHeap);\n\n",
    "       Returns the attributes of the node in myHeap having the\n",
    "       smallest biasedWeight.  The number of swaps/bubbleDown\n",
    "       operations is also returned.\n\n",
};

static const char *const getMinUsage2[] = {
    "\nUsage: [biasedNodeWeight,\n",
    "        parentResidualTarget,\n",
    "        accumulatedSymbolDecisions,\n",
    "        residualDimension,\n",
    "        childOrdinal,\n",
    "        unbiasedParentNodeWeight,\n",
    "        unconstrainedTarget,\n",
    "        previousSiblingDecision,\n",
    "        parentShapingSphereOffset,\n",
    "        shapingSphereSquaredRadius,\n",
    "        siblingRangeLowerBound,\n",
    "        siblingRangeUpperBound,\n",
    "        unconstrainedOffset] = heap('GetMin', myHeap);\n\n",
    "       Returns the attributes of the node in the myHeap having the\n",
    "       smallest biasedWeight.  The number of swaps/bubbleDown\n",
    "       operations is also returned.\n\n",
};

static const char *const getMinShortUsage[] = {
    "\nUsage: [ ... ] = heap('GetMin', myHeap);\n\n",
    "       Returns the attributes of the node in myHeap having the\n",
    "       smallest biasedWeight.\n\n",
};

static const char *const delMinUsage[] = {
    "\nUsage: nSwaps = heap('DelMin', myHeap);\n\n",
    "       Deletes the minimum weight (root) node of myHeap.  Returns the\n",
    "       number of swaps/bubbleDown operations performed.\n\n",
};

static const char *const clearUsage[] = {
    "\nUsage: heap('Clear', myHeap);\n\n",
    "       Clears myHeap, i.e., deletes all nodes and frees any memory\n",
    "       allocated to them.  The heap itself remains in place.\n\n",
};

static const char *const deleteUsage[] = {
    "\nUsage: heap('Delete', myHeap, 'myHeap');\n\n",
    "       Deletes myHeap, i.e., deletes all nodes and frees any memory\n",
    "       allocated to them, as well as to the heap itself.  The variable\n",
    "       myHeap is cleared.\n\n",
};

static const char *const printUsage[] = {
    "\nUsage: heap('Print', myHeap);\n\n",
    "       Prints some possibly useful information about myHeap.\n\n",
};

static const char *const expandShortUsage[] = {
    "\nUsage: [ ... ] = heap('Expand', myHeap, ...);\n\n",
};

static const char *const expandDescription[] = {
    "       Replaces the minimum weight (root) node of myHeap by c nodes, as\n",
    "       heap('ReplaceMin', ...) with node 1 and heap('Insert', ...) with\n",
    "       nodes 2 to c would (with c = 0, as heap('DelMin', ...)), then\n",
    "       returns the attributes of the new minimum as heap('GetMin', ...).\n",
    "       c is the number of weights.  Column j of nodeValues holds node j's\n",
    "       parentResidualTarget, then its accumulatedSymbolDecisions; each\n",
    "       other input holds c values, or one value shared by all nodes.\n\n",
};

static const char *const expandFirstLines0[] = {
    "\nUsage: [bNW, pRT, aSD, rD] = heap('Expand', myHeap,\n",
};

static const char *const expandFirstLines1[] = {
    "\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD] = heap('Expand', myHeap,\n",
};

static const char *const expandFirstLines2[] = {
    "\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD, pSSO, sSSR, sRLB, sRUB, uO]\n",
    "              = heap('Expand', myHeap,\n",
};

static const char *const expandArgumentLines0[] = {
    "                     biasedNodeWeights,\n",
    "                     nodeValues,\n",
    "                     residualDimensions);\n\n",
};

static const char *const expandArgumentLines1[] = {
    "                     biasedNodeWeights,\n",
    "                     nodeValues,\n",
    "                     residualDimensions,\n",
    "                     childOrdinals,\n",
    "                     unbiasedParentNodeWeights,\n",
    "                     unconstrainedTargets,\n",
    "                     previousSiblingDecisions);\n\n",
};

static const char *const expandArgumentLines2[] = {
    "                     biasedNodeWeights,\n",
    "                     nodeValues,\n",
    "                     residualDimensions,\n",
    "                     childOrdinals,\n",
    "                     unbiasedParentNodeWeights,\n",
    "                     unconstrainedTargets,\n",
    "                     previousSiblingDecisions,\n",
    "                     parentShapingSphereOffsets,\n",
    "                     shapingSphereSquaredRadii,\n",
    "                     siblingRangeLowerBounds,\n",
    "                     siblingRangeUpperBounds,\n",
    "                     unconstrainedOffsets);\n\n",
};

static const char *const expandNoMemory[] = {
    "\nError: out of memory; myHeap is unchanged.\n\n",
};

static const char *const outputsNoMemory[] = {
    "\nError: out of memory; no output could be made.\n\n",
};

static const char *const expandManyShortUsage[] = {
    "\nUsage: [ ... ] = heap('ExpandMany', myHeaps, ...);\n\n",
};

static const char *const expandManyDescription[] = {
    "       Makes the step of heap('Expand', ...) in each of the K heaps of\n",
    "       myHeaps (a cell array of handles, or a vector of keys where the\n",
    "       handles are keys): heap j takes the first counts(j) of the c nodes\n",
    "       of column j, c being the rows of biasedNodeWeights (c x K).\n",
    "       nodeValues holds node i of heap j in column i of page j (dim x c\n",
    "       x K); each other input holds one value per node (c x K), one per\n",
    "       heap (1 x K), or one for all, and parentShapingSphereOffsets one\n",
    "       column per node, per heap, or for all.  Column j of each output\n",
    "       is heap j's new minimum; biasedNodeWeights is -1 where a heap is\n",
    "       left empty, and the other outputs are zeros there.\n\n",
};

static const char *const expandManyFirstLines0[] = {
    "\nUsage: [bNWs, nodeValues, rDs] = heap('ExpandMany', myHeaps,\n",
};

static const char *const expandManyFirstLines1[] = {
    "\nUsage: [bNWs, nodeValues, rDs, cOs, uPNWs, uTs, pSDs]\n",
    "              = heap('ExpandMany', myHeaps,\n",
};

static const char *const expandManyFirstLines2[] = {
    "\nUsage: [bNWs, nodeValues, rDs, cOs, uPNWs, uTs, pSDs, pSSOs, sSSRs, sRLBs,\n",
    "        sRUBs, uOs] = heap('ExpandMany', myHeaps,\n",
};

static const char expandManyCountsLine[] = "                     counts,\n";

static const char *const expandManyNoMemory[] = {
    "\nError: out of memory; every heap of myHeaps is unchanged.\n\n",
};

/* A heap of 'ExpandMany' by its place in myHeaps (formats). */
static const char manyHeapInvalid[] =
    "\nError: heap %lld of myHeaps is not a valid heap handle.\n\n";
static const char manyHeapTwice[] =
    "\nError: heap %lld of myHeaps is heap %lld as well.\n\n";
static const char manyHeapUnlike[] =
    "\nError: heap %lld of myHeaps differs from heap 1 in type or problemDimension.\n\n";
static const char manyWeightNaN[] =
    "\nError: biasedNodeWeights(%lld, %lld) is a used slot and must be a number, not NaN.\n\n";

/* Names of the inputs, by input number, for the bad-input messages. */
static const char *const initNames3[] = {"", "command", "problemDimension",
                                         "type"};
static const char *const initNames4[] = {"", "command", "problemDimension",
                                         "heapSize", "type"};
static const char *const nodeNames[] = {
    "",
    "command",
    "myHeap",
    "biasedNodeWeight",
    "parentResidualTarget",
    "accumulatedSymbolDecisions",
    "residualDimension",
    "childOrdinal",
    "unbiasedParentNodeWeight",
    "unconstrainedTarget",
    "previousSiblingDecision",
    "parentShapingSphereOffset",
    "shapingSphereSquaredRadius",
    "siblingRangeLowerBound",
    "siblingRangeUpperBound",
    "unconstrainedOffset",
};

static const char *const expandNames[] = {
    "",
    "command",
    "myHeap",
    "biasedNodeWeights",
    "nodeValues",
    "residualDimensions",
    "childOrdinals",
    "unbiasedParentNodeWeights",
    "unconstrainedTargets",
    "previousSiblingDecisions",
    "parentShapingSphereOffsets",
    "shapingSphereSquaredRadii",
    "siblingRangeLowerBounds",
    "siblingRangeUpperBounds",
    "unconstrainedOffsets",
};

static const char *const expandManyNames[] = {
    "",
    "command",
    "myHeaps",
    "counts",
    "biasedNodeWeights",
    "nodeValues",
    "residualDimensions",
    "childOrdinals",
    "unbiasedParentNodeWeights",
    "unconstrainedTargets",
    "previousSiblingDecisions",
    "parentShapingSphereOffsets",
    "shapingSphereSquaredRadii",
    "siblingRangeLowerBounds",
    "siblingRangeUpperBounds",
    "unconstrainedOffsets",
};

static const char notAVector[] = "must be a real, full, double array";
static const char notAReal[] =
    "must be a non-empty, real, full numeric or logical array";
static const char offsetTooShort[] =
    "must hold at least residualDimension values";
static const char notANumber[] = "must be a number, not NaN";
static const char heapSizeRange[] = "must be a number from 1 to 2147483647";
static const char dimensionRange[] = "must be a number from 0 to 2147483647";
static const char notPerNode[] = "must be a real, full numeric or logical array";
static const char notOnePerNode[] = "must hold one value, or one per node";
static const char tooManyNodes[] = "must hold fewer than 2147483648 values";
static const char weightsNotANumber[] = "must hold numbers, not NaN";
static const char valuesShape[] =
    "must have problemDimension rows and one column per node";
static const char residualRange[] = "must hold values from 0 to problemDimension";
static const char offsetsColumns[] =
    "must have one column per node, or one column for all";
static const char offsetsTooShort[] = "must have at least residualDimension rows";

static const char noHeaps[] = "must hold at least one heap handle";
static const char notOnePerHeap[] = "must hold one count, or one per heap";
static const char countRange[] =
    "must hold whole numbers from 0 to c, the rows of biasedNodeWeights";
static const char weightsColumns[] = "must have one column per heap";
static const char manyValuesShape[] =
    "must have problemDimension rows and c columns per heap";
static const char notOnePerSlot[] =
    "must hold one value per node, one per heap, or one for all";
static const char manyOffsetsColumns[] =
    "must have one column per node, one per heap, or one for all";

/* 'Delete' names a variable that does not hold the heap it deleted. */
static const char deleteNotCleared[] =
    "\nNote: '%s' does not hold this heap's handle, so no variable was cleared.\n\n";

/* The command lines of 'Insert' and 'ReplaceMin': their first usage line
 * before the per-type argument lines, and their short usage line. */
static const char insertFirstLine[] = "\nUsage: nSwaps = heap('Insert', myHeap,\n";
static const char insertShortLine[] = "\nUsage: nSwaps = heap('Insert', myHeap, ...);\n\n";
static const char replaceMinFirstLine[] = "\nUsage: nSwaps = heap('ReplaceMin', myHeap,\n";
static const char replaceMinShortLine[] =
    "\nUsage: nSwaps = heap('ReplaceMin', myHeap, ...);\n\n";

/* A refused argument: its name, then what is wrong with it. */
static const char argumentError[] = "\nError: %s %s.\n\n";

#endif /* HEAP_HEAPTEXTS_H */

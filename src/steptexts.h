/* Every fixed text of the best-first step commands, 'Expand' and
 * 'ExpandMany', and of 'ClearMany': usage blocks, messages and the names
 * of the inputs.
 * Nothing but data, included by step.cpp alone.  Lines are printed through
 * a "%s" format, so any of them may hold a '%'; the messages with numbers
 * in them are formats of their own.
 */
#ifndef HEAP_STEPTEXTS_H
#define HEAP_STEPTEXTS_H

/* Supplies step.cpp with its console text in pieces that combine into whole messages. A full usage
   block is a first-lines array, which leaves the heap(...) call open after its heap argument,
   followed by the argument lines ending in the same digit, which close it; the larger the digit,
   the more fields a node has. Input errors pair a name, looked up by input number, with a phrase
   from the end of the file. Complete messages about one heap or slot are formats taking 1-based
   places. Tests compare several of these texts character by character, so a rewording here has to
   be made there too. */
static const char *const expandShortUsage[] = {
    "\nUsage: [ ... ] = heap('Expand', myHeap, ...);\n\n",
};

/* With c = 3 the root is replaced by node 1 and nodes 2 and 3 are inserted, so the heap grows by
   two; with c = 0 it shrinks by one. */
static const char *const expandDescription[] = {
    "       Replaces the minimum weight (root) node of myHeap by c nodes, as\n",
    "       heap('ReplaceMin', ...) with node 1 and heap('Insert', ...) with\n",
    "       nodes 2 to c would (with c = 0, as heap('DelMin', ...)), then\n",
    "       returns the attributes of the new minimum as heap('GetMin', ...).\n",
    "       c is the number of weights.  Column j of nodeValues holds node j's\n",
    "       parentResidualTarget, then its accumulatedSymbolDecisions; each\n",
    "       other input holds c values, or one value shared by all nodes.\n\n",
};

/* The output list must keep the order in which the outputs are returned: 4 here, 8 in the next set
   and 13 in the last, each list beginning with the one before. */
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

/* Ends with the closing bracket and a blank line, so it has to be the last piece printed. A new
   input goes before that bracket and also into the names tables, at the same position. */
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

static const char *const expandManyShortUsage[] = {
    "\nUsage: [ ... ] = heap('ExpandMany', myHeaps, ...);\n\n",
};

/* For example, with c = 4, K = 2 and counts = [4 0], heap 1 takes all four nodes while heap 2
   takes none and just loses its root. If that root was its last node, column 2 of the outputs
   holds -1 for the weight and zeros elsewhere. */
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

/* One output fewer than 'Expand' at each level (3, 7 and 12), because nodeValues carries pRT and
   aSD together. */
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

/* Fits between the first lines and biasedNodeWeights, the place counts has among the inputs. The
   inputs after it are those of 'Expand' in the same order, so the 'Expand' argument lines can
   follow. */
static const char expandManyCountsLine[] = "                     counts,\n";

static const char *const clearManyUsage[] = {
    "\nUsage: heap('ClearMany', myHeaps);\n\n",
    "       Clears each heap of myHeaps (a cell array of handles, or a vector\n",
    "       of keys where the handles are keys), i.e., deletes all its nodes\n",
    "       but keeps the memory allocated to them for its next nodes.  The\n",
    "       heaps themselves remain in place.\n\n",
};

/* Both many-heap commands. */
static const char *const manyNoMemory[] = {
    "\nError: out of memory; every heap of myHeaps is unchanged.\n\n",
};

static const char manyHeapsName[] = "myHeaps";

/* A heap of a many-heap command by its place in myHeaps (formats). */
static const char manyHeapInvalid[] =
    "\nError: heap %lld of myHeaps is not a valid heap handle.\n\n";

/* Takes the later place first, then the earlier: the list {a, b, a} gives "heap 3 of myHeaps is
   heap 1 as well". */
static const char manyHeapTwice[] =
    "\nError: heap %lld of myHeaps is heap %lld as well.\n\n";

/* Heap 1 is the reference for the whole list, since one set of output arrays has a column for each
   heap. 'ClearMany' returns nothing and accepts mixed types and dimensions. */
static const char manyHeapUnlike[] =
    "\nError: heap %lld of myHeaps differs from heap 1 in type or problemDimension.\n\n";

/* A count or a used slot of 'ExpandMany' by its place (formats). */
static const char manyCountRange[] =
    "\nError: counts(%lld) must be a whole number from 0 to c, the rows of biasedNodeWeights.\n\n";

/* The places are node, then heap. Slot (i, j) is used when i is at most counts(j): with counts(2)
   = 3, rows 1 to 3 of column 2 are used and row 4 is not. NaN compares false with every number, so
   it has no place in the heap's order. */
static const char manyWeightNaN[] =
    "\nError: biasedNodeWeights(%lld, %lld) is a used slot and must be a number, not NaN.\n\n";

static const char manyResidualRange[] =
    "\nError: residualDimensions(%lld, %lld) is a used slot and must be a number from 0 to problemDimension.\n\n";

/* Names the residualDimensions slot that asks for too many rows, not a place in the offsets: a 4
   at (2, 3) with offsets of 3 rows reports (2, 3). */
static const char manyOffsetsTooShort[] =
    "\nError: parentShapingSphereOffsets must have at least residualDimensions(%lld, %lld) rows, as that slot is used.\n\n";

/* Names of the inputs, by input number, for the bad-input messages. */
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

/* Counts takes number 3, so every later input stands one higher than in expandNames:
   biasedNodeWeights is 4 here and 3 there. Entry 0 is a filler because inputs are numbered from 1. */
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

/* This and the phrases below follow an input's name and are closed with a full stop, as in
   "myHeaps must hold at least one heap handle.", so they carry neither themselves. */
static const char notPerNode[] = "must be a real, full numeric or logical array";
static const char notOnePerNode[] = "must hold one value, or one per node";
/* The bound is 2^31, so the largest count accepted, 2147483647, still fits a signed 32-bit
   integer. */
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

static const char weightsColumns[] = "must have one column per heap";
/* The pages may also lie side by side in one matrix: 3 heaps of dimension 3 with c = 5 can pass 3
   x 15, where heap 2 starts at column 6. */
static const char manyValuesShape[] =
    "must have problemDimension rows and c columns per heap";

static const char notOnePerSlot[] =
    "must hold one value per node, one per heap, or one for all";

static const char manyOffsetsColumns[] =
    "must have one column per node, one per heap, or one for all";

#endif /* HEAP_STEPTEXTS_H */

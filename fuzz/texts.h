/* The texts the rules promise a caller, written out here rather than taken
 * from the module, so that a changed message is caught.  Data only.
 */
#ifndef HEAP_FUZZ_TEXTS_H
#define HEAP_FUZZ_TEXTS_H

namespace heapfuzz {

/* The line every refusal ends with. */
const char *const kTail = "Invalid heap operation, please try again.\n\n";

const char *const kInvalidHandle = "\nError: myHeap is not a valid heap handle.\n\n";
const char *const kInitUsage =
    "\nUsage: myHeap = heap('Init', problemDimension [, heapSize], type);\n\n";

/* Out of memory, by what could not be done. */
const char *const kInitNoMemory =
    "\nError: out of memory; the heap could not be made.\n\n";
const char *const kExpandNoMemory = "\nError: out of memory; myHeap is unchanged.\n\n";
const char *const kOutputsNoMemory =
    "\nError: out of memory; no output could be made.\n\n";

/* The first line of Expand's usage: without a heap, then by type. */
const char *const kExpandShort = "\nUsage: [ ... ] = heap('Expand', myHeap, ...);\n\n";
const char *const kExpandFirst[3] = {
    "\nUsage: [bNW, pRT, aSD, rD] = heap('Expand', myHeap,\n",
    "\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD] = heap('Expand', myHeap,\n",
    "\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD, pSSO, sSSR, sRLB, sRUB, uO]\n",
};

/* Expand's inputs by input number, as its messages name them. */
const char *const kExpandName[15] = {
    "", "command", "myHeap", "biasedNodeWeights", "nodeValues",
    "residualDimensions", "childOrdinals", "unbiasedParentNodeWeights",
    "unconstrainedTargets", "previousSiblingDecisions",
    "parentShapingSphereOffsets", "shapingSphereSquaredRadii",
    "siblingRangeLowerBounds", "siblingRangeUpperBounds",
    "unconstrainedOffsets",
};

/* What a refused argument is told, after its name. */
const char *const kNotAReal = "must be a non-empty, real, full numeric or logical array";
const char *const kNotAVector = "must be a real, full, double array";
const char *const kNotANumber = "must be a number, not NaN";
const char *const kHeapSizeRange = "must be a number from 1 to 2147483647";
const char *const kDimensionRange = "must be a number from 0 to 2147483647";
const char *const kNotPerNode = "must be a real, full numeric or logical array";
const char *const kNotOnePerNode = "must hold one value, or one per node";
const char *const kWeightsNotANumber = "must hold numbers, not NaN";
const char *const kValuesShape =
    "must have problemDimension rows and one column per node";
const char *const kResidualRange = "must hold values from 0 to problemDimension";
const char *const kOffsetsColumns =
    "must have one column per node, or one column for all";
const char *const kOffsetsTooShort = "must have at least residualDimension rows";

/* 'ExpandMany': its usage without heaps and the first line by type, its
 * inputs by number, its out-of-memory block (also 'ClearMany''s), and its
 * lines about heap j (formats: j, or j and the heap it repeats), count j
 * and slot (i, j). */
const char *const kManyShort = "\nUsage: [ ... ] = heap('ExpandMany', myHeaps, ...);\n\n";
const char *const kManyFirst[3] = {
    "\nUsage: [bNWs, nodeValues, rDs] = heap('ExpandMany', myHeaps,\n",
    "\nUsage: [bNWs, nodeValues, rDs, cOs, uPNWs, uTs, pSDs]\n",
    "\nUsage: [bNWs, nodeValues, rDs, cOs, uPNWs, uTs, pSDs, pSSOs, sSSRs, sRLBs,\n",
};
const char *const kManyName[16] = {
    "", "command", "myHeaps", "counts", "biasedNodeWeights", "nodeValues",
    "residualDimensions", "childOrdinals", "unbiasedParentNodeWeights",
    "unconstrainedTargets", "previousSiblingDecisions",
    "parentShapingSphereOffsets", "shapingSphereSquaredRadii",
    "siblingRangeLowerBounds", "siblingRangeUpperBounds",
    "unconstrainedOffsets",
};
const char *const kManyNoMemory =
    "\nError: out of memory; every heap of myHeaps is unchanged.\n\n";
const char *const kManyHeapInvalid =
    "\nError: heap %lld of myHeaps is not a valid heap handle.\n\n";
const char *const kManyHeapTwice = "\nError: heap %lld of myHeaps is heap %lld as well.\n\n";
const char *const kManyHeapUnlike =
    "\nError: heap %lld of myHeaps differs from heap 1 in type or problemDimension.\n\n";
const char *const kManyWeightNaN =
    "\nError: biasedNodeWeights(%lld, %lld) is a used slot and must be a number, not NaN.\n\n";
const char *const kManyCountRange =
    "\nError: counts(%lld) must be a whole number from 0 to c, the rows of biasedNodeWeights.\n\n";
const char *const kManyResidualRange =
    "\nError: residualDimensions(%lld, %lld) is a used slot and must be a number from 0 to problemDimension.\n\n";
const char *const kManyOffsetsTooShort =
    "\nError: parentShapingSphereOffsets must have at least residualDimensions(%lld, %lld) rows, as that slot is used.\n\n";
const char *const kNoHeaps = "must hold at least one heap handle";
const char *const kNotOnePerHeap = "must hold one count, or one per heap";
const char *const kWeightsColumns = "must have one column per heap";
const char *const kManyValuesShape =
    "must have problemDimension rows and c columns per heap";
const char *const kNotOnePerSlot =
    "must hold one value per node, one per heap, or one for all";
const char *const kManyOffsetsColumns =
    "must have one column per node, one per heap, or one for all";

/* 'ClearMany': its usage, the whole of every refusal but the heaps'. */
const char *const kClearManyUsage =
    "\nUsage: heap('ClearMany', myHeaps);\n\n"
    "       Clears each heap of myHeaps (a cell array of handles, or a vector\n"
    "       of keys where the handles are keys), i.e., deletes all its nodes\n"
    "       but keeps the memory allocated to them for its next nodes.  The\n"
    "       heaps themselves remain in place.\n\n";

} // namespace heapfuzz

#endif /* HEAP_FUZZ_TEXTS_H */

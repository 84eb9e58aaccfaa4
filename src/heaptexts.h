/* Every fixed text of the eleven heap commands and of what the whole
 * gateway prints: usage blocks, messages and the names of the inputs.
 * Nothing but data, included by heap.cpp alone (the step commands' texts
 * are in steptexts.h).  The lines are printed through a "%s" format, so
 * any of them may hold a '%'.
 */
#ifndef HEAP_HEAPTEXTS_H
#define HEAP_HEAPTEXTS_H

/* Where the general usage text sends bug reports: a build setting, so a
 * site can name its own contact. */
#ifndef HEAP_MAINTAINER_CONTACT
#define HEAP_MAINTAINER_CONTACT "the heap project's issue tracker"
#endif

/* Supplies the wording for two kinds of output: tables of usage and error text written out piece
   by piece, and short fragments that are fitted into a format. The 'Insert' and 'ReplaceMin' usage
   is assembled from a first line, one of three argument tables and a description, so the newlines
   at each joint have to match. The tables carry no end marker, so a reader must take the element
   count from the array itself, before it decays to a pointer. Input names are found by position,
   which ties their order to the order of the command's arguments. */
static const char closingLine[] = "Invalid heap operation, please try again.\n\n";
/* The contact is joined to its neighbours by literal concatenation, so a site's
   HEAP_MAINTAINER_CONTACT must be a quoted string. closingLine is an element here and must
   therefore be declared first. The nested brackets show that optional arguments come in whole
   groups: four attributes, then four more, then five more, giving 6, 10 or 15 inputs with the
   command and myHeap counted. The short names under 'ReplaceMin' follow the order of the full
   names under 'Insert'. */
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

/* The type stays last whether or not heapSize is given, so the third input means type in a call
   with three inputs and heapSize in a call with four. The default of 32768 is plain text here and
   does not follow a change of the value the code uses. */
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

/* The message says myHeap whatever the caller's variable is called, because a gateway receives
   values and not the names they were passed under. */
static const char *const invalidHandle[] = {
    "\nError: myHeap is not a valid heap handle.\n\n",
};

/* Kept apart from the usage lines so that an argument table of any length can stand before it. It
   opens without a newline because those tables already end in a blank line. */
static const char *const insertDescription[] = {
    "       Inserts a node into the heap having the specified properties.\n",
    "       Returns the number of swaps/bubbleUp operations performed.\n\n",
};

/* The count is of bubbleDown steps, where 'Insert' counts bubbleUp steps: a replacement enters at
   the root and sinks, while an inserted node enters at the bottom and rises. */
static const char *const replaceMinDescription[] = {
    "       Replaces the minimum weight (root) node of myHeap by a node\n",
    "       having the specified properties.  Returns the number of swaps/\n",
    "       bubbleDown operations performed.\n\n",
};

/* Two length rules share this message. With problemDimension 4 and residualDimension 3,
   parentResidualTarget needs 3 values and accumulatedSymbolDecisions 1, since 3 + 1 = 4; passing 2
   decisions gives 5 and breaks the second rule. */
static const char *const insertDimensionError[] = {
    "\nError: Either dim(parentResidualTarget) ~= residualDimension or\n",
    "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n",
    "       All vectors should be row vectors.\n\n",
};

static const char *const replaceMinDimensionError[] = {
    "\nError: Either dim(parentResidualTarget) ~= residualDimension or\n",
    "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n\n",
};

/* No command is named, so the same table can follow the first line of either 'Insert' or
   'ReplaceMin'. The indentation puts each name under the opening quote of the command. */
static const char *const argumentLines0[] = {
    "                     biasedNodeWeight,\n",
    "                     parentResidualTarget,\n",
    "                     accumulatedSymbolDecisions,\n",
    "                     residualDimension);\n\n",
};

/* A complete list and not an addition to the shorter one, because residualDimension closes the
   call there and needs a comma here. A renamed argument has to be changed in each of these tables,
   in the 'GetMin' usage and in nodeNames. */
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

/* All 13 node attributes, in the order of nodeNames from input 3 to input 15. */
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

/* The outputs come in the order of the 'Insert' inputs without the command and myHeap, so output 1
   matches input 3 and output 4 matches input 6. */
static const char *const getMinUsage0[] = {
    "\nUsage: [biasedNodeWeight,\n",
    "        parentResidualTarget,\n",
    "        accumulatedSymbolDecisions,\n",
    "        residualDimension] = heap('GetMin', myHeap);\n\n",
    "       Returns the attributes of the node in myHeap having the\n",
    "       smallest biasedWeight.  The number of swaps/bubbleDown\n",
    "       operations is also returned.\n\n",
};

/* Eight outputs, the last being previousSiblingDecision, which is input 10 of 'Insert'. */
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

/* Thirteen outputs, the last being unconstrainedOffset, which is input 15 of 'Insert'. */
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

/* Leaves the outputs unnamed, so it suits a heap of either type and can be shown when the type is
   not known. */
static const char *const getMinShortUsage[] = {
    "\nUsage: [ ... ] = heap('GetMin', myHeap);\n\n",
    "       Returns the attributes of the node in myHeap having the\n",
    "       smallest biasedWeight.\n\n",
};

/* The swap count is the only output described, so a caller who wants the root's attributes has to
   read them with 'GetMin' before deleting it. */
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

/* The third argument is the variable's name as quoted text, because the value in myHeap does not
   tell which variable holds it. After 'Clear' the handle can still be used; after this command it
   cannot. */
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

/* This makes a promise to the caller, so it belongs only on paths where the allocation failed
   before anything in the heap was altered. */
static const char *const unchangedNoMemory[] = {
    "\nError: out of memory; myHeap is unchanged.\n\n",
};

/* Says nothing about the state of the heap, unlike the message above; it speaks only of the output
   arrays. */
static const char *const outputsNoMemory[] = {
    "\nError: out of memory; no output could be made.\n\n",
};

/* Names of the inputs, by input number, for the bad-input messages. */
static const char *const initNames3[] = {"", "command", "problemDimension",
                                         "type"};

/* With heapSize in place 3, type moves to place 4. The table must be chosen by the number of
   inputs: the three-input table would call a bad heapSize "type", and its last index is 3. */
static const char *const initNames4[] = {"", "command", "problemDimension",
                                         "heapSize", "type"};

/* The empty entry at 0 lets inputs be counted from 1, so nodeNames[3] is biasedNodeWeight, the
   third input. A new argument must be added at its own input position, or each later name is
   reported for the wrong input. */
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

/* Does not ask for a non-empty array, because a vector may rightly have no values: when
   residualDimension equals problemDimension, accumulatedSymbolDecisions has length 0. Only double
   is accepted, as elements reached through mxGetPr are read as doubles. */
static const char notAVector[] = "must be a real, full, double array";
/* Wider in class than the vector rule, since mxGetScalar converts the first element to double
   whatever its numeric class, but an empty array has no first element to convert. */
static const char notAReal[] =
    "must be a non-empty, real, full numeric or logical array";

/* A minimum and not an exact length: for residualDimension 3, both 3 and 5 values satisfy it and 2
   do not. */
static const char offsetTooShort[] =
    "must hold at least residualDimension values";

/* A NaN is a real double and meets the class rule, so it needs a message of its own. It compares
   false with every number, which would leave a node weighted with it without a place in the heap
   order. */
static const char notANumber[] = "must be a number, not NaN";
/* Fills the second %s of argumentError, which adds the full stop, giving "Error: heapSize must be
   a number from 1 to 2147483647." The upper bound is the largest signed 32-bit integer. */
static const char heapSizeRange[] = "must be a number from 1 to 2147483647";
/* Zero is allowed here, though not for the heap size. */
static const char dimensionRange[] = "must be a number from 0 to 2147483647";

/* 'Delete' names a variable that does not hold the heap it deleted. */
static const char deleteNotCleared[] =
    "\nNote: '%s' does not hold this heap's handle, so no variable was cleared.\n\n";

/* The command lines of 'Insert' and 'ReplaceMin': their first usage line
 * before the per-type argument lines, and their short usage line. */
static const char insertFirstLine[] = "\nUsage: nSwaps = heap('Insert', myHeap,\n";
/* Ends in a blank line, as the argument tables do, so the description can follow it directly; the
   first line above ends in a single newline because its arguments come next. */
static const char insertShortLine[] = "\nUsage: nSwaps = heap('Insert', myHeap, ...);\n\n";
static const char replaceMinFirstLine[] = "\nUsage: nSwaps = heap('ReplaceMin', myHeap,\n";
static const char replaceMinShortLine[] =
    "\nUsage: nSwaps = heap('ReplaceMin', myHeap, ...);\n\n";

/* A refused argument: its name, then what is wrong with it. */
static const char argumentError[] = "\nError: %s %s.\n\n";

#endif /* HEAP_HEAPTEXTS_H */

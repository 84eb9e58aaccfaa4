/* The command gateway: the one entry the host calls, the command chain, the
 * conversion between host arrays and heap-store operations, the heap handle
 * and every text the commands print.
 *
 * Every input is checked before it is trusted: a call that does not fit
 * prints a block of text and sets no output, and the heap is changed only by
 * the one store operation a call makes after all its checks have passed.
 * Arrays are reached only through the host's functions; nothing here assumes
 * their memory layout.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#ifdef _WIN32
/* The Windows C runtime names these two differently. */
#define strcasecmp _stricmp
#define strncasecmp _strnicmp
#else
#include <strings.h>
#endif

#include "heapstore.h"
#include "host.h"

/* Where line 32 of the general usage text sends bug reports: a build setting,
 * so a site can name its own contact.  It is printed as part of a format, so
 * it must hold no '%'. */
#ifndef HEAP_MAINTAINER_CONTACT
#define HEAP_MAINTAINER_CONTACT "the heap project's issue tracker"
#endif

static constexpr bool holdsNoPercent(const char *s)
{
    return *s == '\0' || (*s != '%' && holdsNoPercent(s + 1));
}
static_assert(holdsNoPercent(HEAP_MAINTAINER_CONTACT),
              "HEAP_MAINTAINER_CONTACT is printed within a format: no '%'");

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* ---- Texts ----------------------------------------------------------- */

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

/* 'Expand' has made its step by the time it makes the outputs. */
static const char *const expandOutputsNoMemory[] = {
    "\nError: out of memory; no output could be made, but the step is done:\n",
    "       heap('GetMin', myHeap) gives the new minimum.\n\n",
};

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

/* 'Delete' names a variable that does not hold the heap it deleted. */
static const char deleteNotCleared[] =
    "\nNote: '%s' does not hold this heap's handle, so no variable was cleared.\n\n";

/* ---- Printing -------------------------------------------------------- */

/* Every fixed line is its own format: none holds a '%'. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static void printLine(const char *line)
{
    mexPrintf(line);
}
#pragma GCC diagnostic pop

static void printLines(const char *const *lines, size_t n)
{
    for (size_t i = 0; i < n; i++) printLine(lines[i]);
}

/* The end of every refused call: the block's last line, then the closing
 * line. */
static void commonTail(const char *lastLine)
{
    printLine(lastLine);
    printLine(closingLine);
}

static void printBlock(const char *const *lines, size_t n)
{
    printLines(lines, n - 1);
    commonTail(lines[n - 1]);
}

template <size_t N> static void refuse(const char *const (&lines)[N])
{
    printBlock(lines, N);
}

static void heapPrintUsage(void)
{
    printLines(generalUsage, COUNT(generalUsage));
}

/* "\nError: <argument> <what is wrong>.\n\n", then the closing line. */
static void refuseArgument(const char *name, const char *problem)
{
    mexPrintf("\nError: %s %s.\n\n", name, problem);
    printLine(closingLine);
}

/* ---- Reading inputs -------------------------------------------------- */

/* Truncation toward zero; NaN and whatever does not fit give INT32_MIN.
 * The range test comes first because converting an out-of-range double is
 * undefined. */
static int32_t toInt32(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return (int32_t)v;
}

/* Rows times columns, all trailing dimensions folded into the columns; one
 * host call instead of two, which some hosts make costly. */
static int64_t elementCount(const mxArray *a)
{
    return (int64_t)mxGetNumberOfElements(a);
}

/* The inputs of a call with the names its messages use for them. */
struct inputs {
    const mxArray *const *prhs;
    const char *const *names; /* by input number */
};

/* A real argument: any non-empty, full, real numeric or logical array; its
 * first element is taken. */
static bool readReal(const inputs &in, int input, double *out)
{
    const mxArray *a = in.prhs[input - 1];
    if (!(mxIsNumeric(a) || mxIsLogical(a)) || mxIsComplex(a) ||
        mxIsSparse(a) || mxIsEmpty(a)) {
        refuseArgument(in.names[input], notAReal);
        return false;
    }
    *out = mxGetScalar(a);
    return true;
}

static bool readInteger(const inputs &in, int input, int32_t *out)
{
    double v;
    if (!readReal(in, input, &v)) return false;
    *out = toInt32(v);
    return true;
}

/* A vector argument: a real, full double array of any shape.  An empty one
 * is absent; that is decided by the count, since some hosts give an empty
 * array a data block. */
static bool readVector(const inputs &in, int input, const double **data,
                       int64_t *count)
{
    const mxArray *a = in.prhs[input - 1];
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) {
        refuseArgument(in.names[input], notAVector);
        return false;
    }
    *count = elementCount(a);
    *data = *count > 0 ? mxGetPr(a) : nullptr;
    return true;
}

/* A size of 'Init', truncated like every integer, whose truncation must
 * lie in [least, 2^31 - 1] (least is 0 or 1); NaN and the infinities fail
 * the range test. */
static bool readSize(const inputs &in, int input, int32_t least, int32_t *out)
{
    double v;
    if (!readReal(in, input, &v)) return false;
    bool fits = (least > 0 ? v >= least : v > -1) && v < 2147483648.0;
    if (!fits) {
        refuseArgument(in.names[input],
                       least > 0 ? heapSizeRange : dimensionRange);
        return false;
    }
    *out = (int32_t)v;
    return true;
}

/* A node attribute of 'Expand': one value shared by every node, or one per
 * node, of any real numeric or logical class, read where it lies. */
struct perNode {
    const void *data;
    mxClassID cls;
    int64_t step; /* 0: shared, 1: one per node */
};

static double perNodeAt(const perNode &p, int64_t j)
{
    int64_t i = j * p.step;
    switch (p.cls) {
    case mxDOUBLE_CLASS: return static_cast<const double *>(p.data)[i];
    case mxSINGLE_CLASS: return static_cast<const float *>(p.data)[i];
    case mxLOGICAL_CLASS: return static_cast<const bool *>(p.data)[i] ? 1 : 0;
    case mxINT8_CLASS: return static_cast<const int8_t *>(p.data)[i];
    case mxUINT8_CLASS: return static_cast<const uint8_t *>(p.data)[i];
    case mxINT16_CLASS: return static_cast<const int16_t *>(p.data)[i];
    case mxUINT16_CLASS: return static_cast<const uint16_t *>(p.data)[i];
    case mxINT32_CLASS: return static_cast<const int32_t *>(p.data)[i];
    case mxUINT32_CLASS: return static_cast<const uint32_t *>(p.data)[i];
    case mxINT64_CLASS: return (double)static_cast<const int64_t *>(p.data)[i];
    case mxUINT64_CLASS: return (double)static_cast<const uint64_t *>(p.data)[i];
    default: return 0;
    }
}

/* The array's own elements, in the class perNodeAt reads; the count is
 * the caller's to check. */
static bool readPerNodeData(const inputs &in, int input, int64_t n, perNode *out)
{
    const mxArray *a = in.prhs[input - 1];
    bool real = (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) &&
                !mxIsSparse(a);
    out->cls = real ? mxGetClassID(a) : mxUNKNOWN_CLASS;
    out->data = real && n > 0 ? mxGetData(a) : nullptr;
    if (!real || (n > 0 && !out->data)) {
        refuseArgument(in.names[input], notPerNode);
        return false;
    }
    return true;
}

/* c values, or one for all c nodes. */
static bool readPerNode(const inputs &in, int input, int64_t c, perNode *out)
{
    int64_t n = elementCount(in.prhs[input - 1]);
    if (!readPerNodeData(in, input, n, out)) return false;
    if (n != c && n != 1) {
        refuseArgument(in.names[input], notOnePerNode);
        return false;
    }
    out->step = n == 1 ? 0 : 1;
    return true;
}

/* The command word, at most 19 characters of it.  The buffer is zeroed
 * first, so a host that copies nothing leaves an empty word, which selects
 * no command.  Some hosts copy nothing at all when the word does not fit the
 * buffer; such a word is then read whole, so that its beginning still
 * selects the command. */
enum { WORD_BUFFER = 20 };

static void readCommandWord(const mxArray *a, char word[WORD_BUFFER])
{
    memset(word, 0, WORD_BUFFER);
    if (!mxIsChar(a)) return;
    mxGetString(a, word, WORD_BUFFER);
    word[WORD_BUFFER - 1] = '\0';
    if (word[0] != '\0') return; /* the usual case: no further host call */
    int64_t n = (int64_t)mxGetNumberOfElements(a);
    if (n < WORD_BUFFER || n >= INT32_MAX) return;
    char *whole = (char *)mxMalloc((size_t)n + 1);
    if (!whole) return;
    memset(whole, 0, (size_t)n + 1);
    mxGetString(a, whole, (mwSize)(n + 1));
    memcpy(word, whole, WORD_BUFFER - 1);
    mxFree(whole);
}

/* ---- Making outputs -------------------------------------------------- */

static mxArray *realScalar(double v)
{
    return mxCreateDoubleScalar(v);
}

static mxArray *emptyMatrix(void)
{
    return mxCreateDoubleMatrix(0, 0, mxREAL);
}

/* An n x 1 column holding n values from src (0 x 1 when n is 0); entries
 * beyond `have` are left zero. */
static mxArray *columnOf(const double *src, int32_t n, int32_t have)
{
    if (n < 0) n = 0;
    mxArray *a = mxCreateDoubleMatrix(n, 1, mxREAL);
    if (a && src && n > 0 && have > 0) {
        double *pr = mxGetPr(a);
        if (pr) memcpy(pr, src, (size_t)(have < n ? have : n) * sizeof(double));
    }
    return a;
}

/* Output k (from 0) of 'GetMin' for node, or for an empty heap. */
static mxArray *minOutput(const heap *h, const hNode *node, int k)
{
    if (!node) return k == 0 ? realScalar(-1) : emptyMatrix();
    int32_t n = node->residualDimension;
    if (n < 0) n = 0;
    if (n > h->dim) n = h->dim;
    const hNodeI *ni = static_cast<const hNodeI *>(node);
    const hNodeL *nl = static_cast<const hNodeL *>(node);
    switch (k) {
    case 0: return realScalar(node->biasedWeight);
    case 1: return columnOf(node->values, n, n);
    case 2: return columnOf(node->values + n, h->dim - n, h->dim - n);
    case 3: return realScalar(node->residualDimension);
    case 4: return realScalar(ni->childOrdinal);
    case 5: return realScalar(ni->unbiasedParentNodeWeight);
    case 6: return realScalar(ni->unconstrainedTarget);
    case 7: return realScalar(ni->previousSiblingDecision);
    case 8: return columnOf(nl->parentShapingSphereOffset, n, nl->offsetCapacity);
    case 9: return realScalar(nl->shapingSphereSquaredRadius);
    case 10: return realScalar(nl->siblingRangeLowerBound);
    case 11: return realScalar(nl->siblingRangeUpperBound);
    default: return realScalar(nl->unconstrainedOffset);
    }
}

enum { MAX_OUTPUTS = 13 };

/* Outputs 1 to count of 'GetMin' (count at most 4 unless the heap's type
 * has that many), all or none: when one cannot be made, those made are
 * given back and the call says so with `noMemory`. */
template <size_t N>
static bool minOutputs(const heap *h, const hNode *node, int count,
                       mxArray *plhs[], const char *const (&noMemory)[N])
{
    mxArray *made[MAX_OUTPUTS];
    for (int k = 0; k < count; k++) {
        made[k] = minOutput(h, node, k);
        if (!made[k]) {
            while (k > 0) mxDestroyArray(made[--k]);
            refuse(noMemory);
            return false;
        }
    }
    for (int k = 0; k < count; k++) plhs[k] = made[k];
    return true;
}

/* The one output of a command that changes the heap, made before the
 * change, so that running out of memory here leaves the heap as it was. */
static mxArray *resultScalar(void)
{
    mxArray *a = realScalar(0);
    if (!a) refuse(outputsNoMemory);
    return a;
}

static void setResult(mxArray *plhs[], mxArray *a, int32_t result)
{
    *mxGetPr(a) = result;
    plhs[0] = a;
}

/* Releases every node, the spare one included; the record stays. */
static void clearNodes(heap *h)
{
    if (h->spareNode) {
        if (h->type == 2) hNodeLFree(h->spareNode);
        else hNodeFree(h->spareNode);
        h->spareNode = nullptr;
    }
    heapClear(h);
}

/* ---- The heap handle ------------------------------------------------- */

/* handleRecord gives the live heap that an array names, or none.
 * handleMake wraps a new record in a handle, or gives none (the caller then
 * still owns the record).  handleRelease is 'Delete's last word on the
 * record. */
#ifdef HEAP_KEYED_HANDLE
/* Octave does not keep a foreign data block on an array across calls, so
 * here the handle is a 1x1 uint64 key into a table of live heaps.  Keys are
 * not addresses and carry a per-load salt, so a stale or forged handle names
 * nothing; the table lets unloading the module release every live heap.
 * Keys stay below 2^53, so a handle stored in a double array keeps its
 * value exactly and still names its heap. */
#include <stdlib.h>

#include <chrono>

struct liveHeap {
    uint64_t key; /* 0: a free slot */
    heap *h;
};

/* Open addressing on the key's low bits (keys are well mixed), at most half
 * full, deletion by backward shift: a lookup costs the same for one live
 * heap or a million. */
static liveHeap *liveTable;
static size_t liveCap, liveCount; /* liveCap: 0 or a power of two */
static uint64_t keySalt, keyCounter;

static const uint64_t KEY_LIMIT = (uint64_t)1 << 53;

static uint64_t mix64(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

/* The slot of key, or of the free slot that ends its probe run. */
static size_t liveSlot(uint64_t key)
{
    size_t mask = liveCap - 1;
    size_t i = (size_t)key & mask;
    while (liveTable[i].key && liveTable[i].key != key) i = (i + 1) & mask;
    return i;
}

static heap *liveFind(uint64_t key)
{
    if (!liveCount || !key) return nullptr;
    return liveTable[liveSlot(key)].h;
}

/* Room for one more entry; false (the table unchanged) without memory. */
static bool liveReserve(void)
{
    if ((liveCount + 1) * 2 <= liveCap) return true;
    size_t cap = liveCap ? 2 * liveCap : 16;
    liveHeap *grown = (liveHeap *)calloc(cap, sizeof(liveHeap));
    if (!grown) return false;
    liveHeap *old = liveTable;
    size_t oldCap = liveCap;
    liveTable = grown;
    liveCap = cap;
    for (size_t i = 0; i < oldCap; i++)
        if (old[i].key) liveTable[liveSlot(old[i].key)] = old[i];
    free(old);
    return true;
}

static void liveRemove(uint64_t key)
{
    if (!liveCount) return;
    size_t mask = liveCap - 1, i = liveSlot(key);
    if (!liveTable[i].key) return;
    for (size_t j = (i + 1) & mask; liveTable[j].key; j = (j + 1) & mask) {
        size_t home = (size_t)liveTable[j].key & mask;
        /* movable when the hole lies on its run, cyclically in [home, j) */
        if (((j - home) & mask) >= ((j - i) & mask)) {
            liveTable[i] = liveTable[j];
            i = j;
        }
    }
    liveTable[i].key = 0;
    liveTable[i].h = nullptr;
    liveCount--;
}

static uint64_t newKey(void)
{
    if (!keySalt) {
        /* Two clocks and where the loader and the stack put things: no two
         * loads are alike, and nothing here needs more than standard C++. */
        using namespace std::chrono;
        int onStack;
        uint64_t wall = (uint64_t)duration_cast<nanoseconds>(
                            system_clock::now().time_since_epoch()).count();
        uint64_t mono = (uint64_t)duration_cast<nanoseconds>(
                            steady_clock::now().time_since_epoch()).count();
        keySalt = mix64(wall * 1000000007ull ^ mix64(mono) ^
                        (uint64_t)(uintptr_t)&keySalt ^
                        (uint64_t)(uintptr_t)&onStack << 16) | 1;
    }
    uint64_t key;
    do key = mix64(keySalt + ++keyCounter * 0x9e3779b97f4a7c15ull) & (KEY_LIMIT - 1);
    while (key == 0 || liveFind(key));
    return key;
}

static void releaseAllHeaps(void)
{
    for (size_t i = 0; i < liveCap; i++) {
        if (!liveTable[i].key) continue;
        clearNodes(liveTable[i].h);
        mxFree(liveTable[i].h);
    }
    free(liveTable);
    liveTable = nullptr;
    liveCap = liveCount = 0;
}

/* The key an array holds if it has a handle's form: a real 1x1 uint64, or
 * a real 1x1 double holding a whole number in [1, 2^53); 0 otherwise. */
static uint64_t handleKey(const mxArray *a)
{
    if (mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfElements(a) != 1)
        return 0;
    if (mxIsUint64(a)) {
        const uint64_t *data = (const uint64_t *)mxGetData(a);
        return data ? *data : 0;
    }
    if (!mxIsDouble(a)) return 0;
    const double *pr = mxGetPr(a);
    if (!pr) return 0;
    double v = *pr;
    if (!(v >= 1 && v < (double)KEY_LIMIT) || v != (double)(uint64_t)v) return 0;
    return (uint64_t)v;
}

static heap *handleRecord(const mxArray *a)
{
    return liveFind(handleKey(a));
}

static mxArray *handleMake(heap *h)
{
    if (!liveReserve()) return nullptr;
    mxArray *a = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    if (!a) return nullptr;
    static bool atExitSet;
    if (!atExitSet) atExitSet = mexAtExit(releaseAllHeaps) == 0;
    uint64_t key = newKey();
    *(uint64_t *)mxGetData(a) = key;
    liveHeap *slot = &liveTable[liveSlot(key)];
    slot->key = key;
    slot->h = h;
    liveCount++;
    return a;
}

/* No array owns the record here, so 'Delete' releases it. */
static void handleRelease(const mxArray *handle, heap *h)
{
    liveRemove(handleKey(handle));
    mxFree(h);
}
#else
/* A real, full 0x0 double array whose data block is the heap record; the
 * array owns the record and the host releases it with the array.  The tag
 * tells a record from any other data block a 0x0 array could carry. */
static heap *handleRecord(const mxArray *a)
{
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) ||
        mxGetNumberOfDimensions(a) != 2 || mxGetM(a) != 0 || mxGetN(a) != 0)
        return nullptr;
    heap *h = (heap *)mxGetPr(a);
    return h && heapTagValid(h) ? h : nullptr;
}

static mxArray *handleMake(heap *h)
{
    mxArray *a = mxCreateDoubleMatrix(0, 0, mxREAL);
    if (!a) return nullptr;
    mxFree(mxGetPr(a));
    mxSetPr(a, (double *)h);
    return a;
}

static void handleRelease(const mxArray *, heap *) {}
#endif

/* The heap that input 2 names, or none after printing why not. */
static heap *takeHeap(const mxArray *const prhs[])
{
    heap *h = handleRecord(prhs[1]);
    if (!h) refuse(invalidHandle);
    return h;
}

/* ---- Commands -------------------------------------------------------- */

static void cmdInit(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nlhs != 1 || (nrhs != 3 && nrhs != 4)) {
        refuse(initUsage);
        return;
    }
    inputs in = {prhs, nrhs == 3 ? initNames3 : initNames4};
    int32_t heapSize = HEAP_DEFAULT_MAX_SIZE, type, problemDimension;
    if (nrhs == 4 && !readSize(in, 3, 1, &heapSize)) return;
    if (!readInteger(in, nrhs, &type)) return;
    if ((uint32_t)type > 2u) {
        refuse(initUsage);
        return;
    }
    if (!readSize(in, 2, 0, &problemDimension)) return;

    heap *h = nrhs == 3 ? heapInit(problemDimension, type)
                        : heapInitT(problemDimension, heapSize, type);
    mxArray *handle = h ? handleMake(h) : nullptr;
    if (!handle) {
        mxFree(h);
        refuse(initNoMemory);
        return;
    }
    plhs[0] = handle;
}

/* 'GetSize', 'GetMaxSize' and 'GetDim' differ only in the field and text. */
static void accessor(int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[], const char *const *usage,
                     int32_t (*field)(const heap *))
{
    if (nrhs != 2 || nlhs != 1) {
        printBlock(usage, 2);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    mxArray *a = resultScalar();
    if (a) setResult(plhs, a, field(h));
}

static void cmdGetSize(int nlhs, mxArray *plhs[], int nrhs,
                       const mxArray *prhs[])
{
    accessor(nlhs, plhs, nrhs, prhs, getSizeUsage, heapGetSize);
}

static void cmdGetMaxSize(int nlhs, mxArray *plhs[], int nrhs,
                          const mxArray *prhs[])
{
    accessor(nlhs, plhs, nrhs, prhs, getMaxSizeUsage, heapGetMaxSize);
}

static void cmdGetDim(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    accessor(nlhs, plhs, nrhs, prhs, getDimUsage, heapGetDim);
}

/* What 'Insert' and 'ReplaceMin' differ in: texts and store operations. */
struct nodeCommand {
    const char *firstLine;
    const char *shortLine;
    const char *const *description;
    size_t descriptionLines;
    const char *const *dimensionError;
    size_t dimensionErrorLines;
    decltype(&heapInsertB) op0;
    decltype(&heapInsertI) op1;
    decltype(&heapInsertL) op2;
};

static const nodeCommand insertCommand = {
    "\nUsage: nSwaps = heap('Insert', myHeap,\n",
    "\nUsage: nSwaps = heap('Insert', myHeap, ...);\n\n",
    insertDescription, COUNT(insertDescription),
    insertDimensionError, COUNT(insertDimensionError),
    heapInsertB, heapInsertI, heapInsertL,
};

static const nodeCommand replaceMinCommand = {
    "\nUsage: nSwaps = heap('ReplaceMin', myHeap,\n",
    "\nUsage: nSwaps = heap('ReplaceMin', myHeap, ...);\n\n",
    replaceMinDescription, COUNT(replaceMinDescription),
    replaceMinDimensionError, COUNT(replaceMinDimensionError),
    heapReplaceMinb, heapReplaceMini, heapReplaceMinl,
};

struct lineList {
    const char *const *lines;
    size_t n;
};
static const lineList argumentLines[3] = {
    {argumentLines0, COUNT(argumentLines0)},
    {argumentLines1, COUNT(argumentLines1)},
    {argumentLines2, COUNT(argumentLines2)},
};
static const int nodeInputs[3] = {6, 10, 15};

static void refuseShort(const nodeCommand &c)
{
    printLine(c.shortLine);
    printBlock(c.description, c.descriptionLines);
}

static void refuseType(const nodeCommand &c, int32_t type)
{
    printLine(c.firstLine);
    printLines(argumentLines[type].lines, argumentLines[type].n);
    printBlock(c.description, c.descriptionLines);
}

/* A weight the store can order: a NaN would precede nothing and break the
 * order of every other node. */
static bool readWeight(const inputs &in, int input, double *out)
{
    if (!readReal(in, input, out)) return false;
    if (isnan(*out)) {
        refuseArgument(in.names[input], notANumber);
        return false;
    }
    return true;
}

static void nodeCall(const nodeCommand &c, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[])
{
    if (nrhs <= 5 || nlhs != 1) {
        refuseShort(c);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    int32_t type = h->type;
    inputs in = {prhs, nodeNames};

    double weight;
    const double *target, *decisions;
    int64_t targetCount, decisionsCount;
    int32_t rD;
    if (!readWeight(in, 3, &weight) ||
        !readVector(in, 4, &target, &targetCount) ||
        !readVector(in, 5, &decisions, &decisionsCount) ||
        !readInteger(in, 6, &rD))
        return;
    if (targetCount != rD || rD + decisionsCount != h->dim) {
        printBlock(c.dimensionError, c.dimensionErrorLines);
        return;
    }
    if (type < 0 || type > 2) {
        refuseShort(c);
        return;
    }
    if (nrhs != nodeInputs[type]) {
        refuseType(c, type);
        return;
    }

    int32_t childOrdinal = 0, sRLB = 0, sRUB = 0;
    double uPNW = 0, uT = 0, pSD = 0, sSSR = 0, uO = 0;
    const double *offset = nullptr;
    if (type >= 1 &&
        (!readInteger(in, 7, &childOrdinal) || !readReal(in, 8, &uPNW) ||
         !readReal(in, 9, &uT) || !readReal(in, 10, &pSD)))
        return;
    if (type == 2) {
        int64_t offsetCount;
        if (!readVector(in, 11, &offset, &offsetCount)) return;
        /* Empty means absent (zeros); anything shorter would be read past
         * its end. */
        if (rD > 0 && offsetCount > 0 && offsetCount < rD) {
            refuseArgument(nodeNames[11], offsetTooShort);
            return;
        }
        if (!readReal(in, 12, &sSSR) || !readInteger(in, 13, &sRLB) ||
            !readInteger(in, 14, &sRUB) || !readReal(in, 15, &uO))
            return;
    }

    mxArray *out = resultScalar();
    if (!out) return;
    int32_t result;
    if (type == 0)
        result = c.op0(weight, target, decisions, rD, h);
    else if (type == 1)
        result = c.op1(weight, target, decisions, rD, childOrdinal, uPNW, uT,
                       pSD, h);
    else
        result = c.op2(weight, target, decisions, rD, childOrdinal, uPNW, uT,
                       pSD, offset, sSSR, sRLB, sRUB, uO, h);
    setResult(plhs, out, result);
}

static void cmdInsert(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    nodeCall(insertCommand, nlhs, plhs, nrhs, prhs);
}

static void cmdReplaceMin(int nlhs, mxArray *plhs[], int nrhs,
                          const mxArray *prhs[])
{
    nodeCall(replaceMinCommand, nlhs, plhs, nrhs, prhs);
}

static const lineList getMinUsage[3] = {
    {getMinUsage0, COUNT(getMinUsage0)},
    {getMinUsage1, COUNT(getMinUsage1)},
    {getMinUsage2, COUNT(getMinUsage2)},
};
static const int getMinOutputs[3] = {4, 8, 13};

static void cmdGetMin(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs <= 3) {
        refuse(getMinShortUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    int32_t type = h->type;
    bool known = type >= 0 && type <= 2;
    bool fits = known && nlhs == getMinOutputs[type];
    /* Outputs 1 to 4 come even when the count does not fit the type. */
    if (!minOutputs(h, heapGetMin(h), fits ? nlhs : 4, plhs, outputsNoMemory))
        return;
    if (!known)
        refuse(getMinShortUsage);
    else if (!fits)
        printBlock(getMinUsage[type].lines, getMinUsage[type].n);
}

static void cmdDelMin(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 1) {
        refuse(delMinUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    if (h->type < 0 || h->type > 2) {
        refuse(delMinUsage);
        return;
    }
    mxArray *out = resultScalar();
    if (out) setResult(plhs, out, h->type == 2 ? heapDelMinl(h) : heapDelMini(h));
}

/* ---- 'Expand' -------------------------------------------------------- */

static const lineList expandFirstLines[3] = {
    {expandFirstLines0, COUNT(expandFirstLines0)},
    {expandFirstLines1, COUNT(expandFirstLines1)},
    {expandFirstLines2, COUNT(expandFirstLines2)},
};
static const lineList expandArgumentLines[3] = {
    {expandArgumentLines0, COUNT(expandArgumentLines0)},
    {expandArgumentLines1, COUNT(expandArgumentLines1)},
    {expandArgumentLines2, COUNT(expandArgumentLines2)},
};
static const int expandInputs[3] = {5, 9, 14};

static void refuseExpand(int32_t type)
{
    if (type < 0) {
        printLines(expandShortUsage, COUNT(expandShortUsage));
    } else {
        printLines(expandFirstLines[type].lines, expandFirstLines[type].n);
        printLines(expandArgumentLines[type].lines, expandArgumentLines[type].n);
    }
    printBlock(expandDescription, COUNT(expandDescription));
}

/* The inputs of one 'Expand', checked, as the store reads them node by
 * node: column j of the values and of the offsets, element j (or the one
 * shared element) of every other input. */
struct expandArgs {
    int32_t type, dim;
    perNode weights, rd;
    const double *values;
    perNode childOrdinal, uPNW, uT, pSD;
    int32_t maxRd;         /* the largest residualDimension */
    const double *offsets; /* none: zeros */
    int64_t offsetStep;    /* 0: one column for all */
    perNode sSSR, sRLB, sRUB, uO;
};

static void expandFieldsOf(void *ctx, int32_t j, hNodeFields *f)
{
    const expandArgs &a = *static_cast<const expandArgs *>(ctx);
    const double *column = a.values ? a.values + (int64_t)j * a.dim : nullptr;
    f->biasedWeight = perNodeAt(a.weights, j);
    f->residualDimension = toInt32(perNodeAt(a.rd, j));
    f->parentResidualTarget = column;
    f->accumulatedSymbolDecisions = column ? column + f->residualDimension : nullptr;
    if (a.type >= 1) {
        f->childOrdinal = toInt32(perNodeAt(a.childOrdinal, j));
        f->unbiasedParentNodeWeight = perNodeAt(a.uPNW, j);
        f->unconstrainedTarget = perNodeAt(a.uT, j);
        f->previousSiblingDecision = perNodeAt(a.pSD, j);
    }
    if (a.type == 2) {
        f->parentShapingSphereOffset =
            a.offsets ? a.offsets + (int64_t)j * a.offsetStep : nullptr;
        f->shapingSphereSquaredRadius = perNodeAt(a.sSSR, j);
        f->siblingRangeLowerBound = toInt32(perNodeAt(a.sRLB, j));
        f->siblingRangeUpperBound = toInt32(perNodeAt(a.sRUB, j));
        f->unconstrainedOffset = perNodeAt(a.uO, j);
    }
}

/* Inputs 3 to 5: the weights (their count is the node count c), the
 * values, one column per node, and the residual dimensions. */
static bool readExpandNodes(const inputs &in, const heap *h, expandArgs *a,
                            int64_t *c)
{
    *c = elementCount(in.prhs[2]);
    if (!readPerNodeData(in, 3, *c, &a->weights)) return false;
    a->weights.step = 1;
    if (*c > INT32_MAX) {
        refuseArgument(in.names[3], tooManyNodes);
        return false;
    }
    for (int64_t j = 0; j < *c; j++) {
        if (isnan(perNodeAt(a->weights, j))) {
            refuseArgument(in.names[3], weightsNotANumber);
            return false;
        }
    }
    const double *values;
    int64_t count;
    if (!readVector(in, 4, &values, &count)) return false;
    const mxArray *v = in.prhs[3];
    if (*c > 0 ? (int64_t)mxGetM(v) != h->dim || (int64_t)mxGetN(v) != *c
               : count != 0) {
        refuseArgument(in.names[4], valuesShape);
        return false;
    }
    a->dim = h->dim;
    a->values = values;
    if (!readPerNode(in, 5, *c, &a->rd)) return false;
    a->maxRd = 0;
    for (int64_t j = 0; j < *c; j++) {
        int32_t rd = toInt32(perNodeAt(a->rd, j));
        if (rd < 0 || rd > h->dim) {
            refuseArgument(in.names[5], residualRange);
            return false;
        }
        if (rd > a->maxRd) a->maxRd = rd;
    }
    return true;
}

/* Input 10 of type 2: empty (zeros), one column for all, or one per node,
 * each with room for its node's residualDimension values. */
static bool readExpandOffsets(const inputs &in, int64_t c, expandArgs *a)
{
    const double *offsets;
    int64_t count;
    if (!readVector(in, 10, &offsets, &count)) return false;
    a->offsets = offsets;
    a->offsetStep = 0;
    if (count == 0) return true;
    const mxArray *o = in.prhs[9];
    int64_t rows = (int64_t)mxGetM(o), columns = (int64_t)mxGetN(o);
    if (columns != c && columns != 1) {
        refuseArgument(in.names[10], offsetsColumns);
        return false;
    }
    a->offsetStep = columns == 1 ? 0 : rows;
    if (a->maxRd > rows) {
        refuseArgument(in.names[10], offsetsTooShort);
        return false;
    }
    return true;
}

static void cmdExpand(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    if (nrhs < 5 || nlhs <= 3) {
        refuseExpand(-1);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    int32_t type = h->type;
    if (type < 0 || type > 2) {
        refuseExpand(-1);
        return;
    }
    if (nrhs != expandInputs[type] || nlhs != getMinOutputs[type]) {
        refuseExpand(type);
        return;
    }

    inputs in = {prhs, expandNames};
    expandArgs a = {};
    a.type = type;
    int64_t c;
    if (!readExpandNodes(in, h, &a, &c)) return;
    if (type >= 1 &&
        (!readPerNode(in, 6, c, &a.childOrdinal) ||
         !readPerNode(in, 7, c, &a.uPNW) || !readPerNode(in, 8, c, &a.uT) ||
         !readPerNode(in, 9, c, &a.pSD)))
        return;
    if (type == 2 &&
        (!readExpandOffsets(in, c, &a) || !readPerNode(in, 11, c, &a.sSSR) ||
         !readPerNode(in, 12, c, &a.sRLB) || !readPerNode(in, 13, c, &a.sRUB) ||
         !readPerNode(in, 14, c, &a.uO)))
        return;
    if (heapExpand(h, (int32_t)c, expandFieldsOf, &a) < 0) {
        refuse(expandNoMemory);
        return;
    }
    minOutputs(h, heapGetMin(h), nlhs, plhs, expandOutputsNoMemory);
}

/* ---- Housekeeping ---------------------------------------------------- */

static void cmdClear(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 0) {
        refuse(clearUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (h) clearNodes(h);
}

enum { NAME_BUFFER = 64 };

/* Input 3 of 'Delete' is handed to the host's clear, so it must be a plain
 * variable name (a leading underscore is one in Octave) and not a word that
 * clear takes as an option: 'all' or 'mex' there would wipe the caller's
 * session.  The name is copied into name. */
static bool plainVariableName(const mxArray *a, char name[NAME_BUFFER])
{
    static const char *const clearOptions[] = {
        "all", "classes", "functions", "global",
        "import", "java", "mex", "variables",
    };
    if (!mxIsChar(a) || mxGetNumberOfDimensions(a) != 2 || mxGetM(a) != 1)
        return false;
    int64_t n = (int64_t)mxGetN(a);
    if (n < 1 || n > NAME_BUFFER - 1) return false;
    memset(name, 0, NAME_BUFFER);
    mxGetString(a, name, NAME_BUFFER);
    if ((int64_t)strlen(name) != n) return false;
    for (int64_t i = 0; i < n; i++) {
        char ch = name[i];
        bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        bool digit = ch >= '0' && ch <= '9';
        if (!(letter || ch == '_' || (i > 0 && digit))) return false;
    }
    for (size_t i = 0; i < COUNT(clearOptions); i++)
        if (strcasecmp(name, clearOptions[i]) == 0) return false;
    return true;
}

/* The heap goes; the caller's variable is cleared only when it holds
 * exactly this heap's handle, so a wrong name clears nothing else (not
 * another variable, not the module, not an array of handles). */
static void cmdDelete(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3 || nlhs != 0) {
        refuse(deleteUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    char name[NAME_BUFFER];
    if (!plainVariableName(prhs[2], name)) {
        refuse(deleteUsage);
        return;
    }
    const mxArray *variable = mexGetVariablePtr("caller", name);
    bool holds = variable && handleRecord(variable) == h;
    /* `clear -regexp ^name$` clears variables only, in MATLAB and Octave
     * alike: in Octave a plain `clear heap` also unloads this module, and
     * every other heap with it.  Its arguments are made before the heap
     * goes, so that a host out of memory here loses nothing. */
    mxArray *clearArgs[2] = {nullptr, nullptr};
    if (holds) {
        char pattern[NAME_BUFFER + 2] = "^";
        strcat(strcat(pattern, name), "$");
        clearArgs[0] = mxCreateString("-regexp");
        clearArgs[1] = clearArgs[0] ? mxCreateString(pattern) : nullptr;
        if (!clearArgs[1]) {
            if (clearArgs[0]) mxDestroyArray(clearArgs[0]);
            refuse(expandNoMemory);
            return;
        }
    }
    clearNodes(h);
    handleRelease(prhs[1], h);
    if (!holds) {
        mexPrintf(deleteNotCleared, name);
        return;
    }
    mexCallMATLAB(0, nullptr, 2, clearArgs, "clear");
    mxDestroyArray(clearArgs[0]);
    mxDestroyArray(clearArgs[1]);
}

static void cmdPrint(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 0) {
        refuse(printUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (h) heapPrintContents(h);
}

/* ---- Entry ----------------------------------------------------------- */

typedef void (*commandHandler)(int nlhs, mxArray *plhs[], int nrhs,
                               const mxArray *prhs[]);

struct command {
    const char *entry;
    size_t n; /* characters that must match, ignoring case */
    commandHandler run;
};

/* Tried in this order; no beginning here is a beginning of another. */
static const command commandChain[] = {
    {"Init", 3, cmdInit},
    {"Insert", 3, cmdInsert},
    {"ReplaceMin", 3, cmdReplaceMin},
    {"GetMin", 6, cmdGetMin},
    {"DelMin", 6, cmdDelMin},
    {"GetSize", 6, cmdGetSize},
    {"GetMaxSize", 6, cmdGetMaxSize},
    {"GetDim", 6, cmdGetDim},
    {"Clear", 3, cmdClear},
    {"Delete", 6, cmdDelete},
    {"Print", 3, cmdPrint},
    {"Expand", 3, cmdExpand},
};

HEAP_ENTRY void
mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs <= 0) {
        heapPrintUsage();
        return;
    }
    char word[WORD_BUFFER];
    readCommandWord(prhs[0], word);
    /* The first letter decides most entries without the full test. */
    int first = word[0] | 0x20;
    for (size_t i = 0; i < COUNT(commandChain); i++) {
        if ((commandChain[i].entry[0] | 0x20) != first) continue;
        if (strncasecmp(word, commandChain[i].entry, commandChain[i].n) == 0) {
            commandChain[i].run(nlhs, plhs, nrhs, prhs);
            return;
        }
    }
    heapPrintUsage();
}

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

static const char notAVector[] = "must be a real, full, double array";
static const char notAReal[] =
    "must be a non-empty, real, full numeric or logical array";
static const char offsetTooShort[] =
    "must hold at least residualDimension values";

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

/* handleRecord gives the live heap that input 2 names, or none.  handleMake
 * wraps a new record in a handle, or gives none (the caller then still owns
 * the record).  handleRelease is 'Delete's last word on the record. */
#ifdef HEAP_KEYED_HANDLE
/* Octave does not keep a foreign data block on an array across calls, so
 * here the handle is a 1x1 uint64 key into a table of live heaps.  Keys are
 * not addresses and carry a per-load salt, so a stale or forged handle names
 * nothing; the table lets unloading the module release every live heap. */
#include <stdlib.h>

#include <chrono>

struct liveHeap {
    uint64_t key;
    heap *h;
};
static liveHeap *liveHeaps;
static size_t liveCount, liveRoom;
static uint64_t keySalt, keyCounter;

static uint64_t mix64(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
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
    do key = mix64(keySalt + ++keyCounter * 0x9e3779b97f4a7c15ull);
    while (key == 0);
    return key;
}

static void releaseAllHeaps(void)
{
    for (size_t i = 0; i < liveCount; i++) {
        clearNodes(liveHeaps[i].h);
        mxFree(liveHeaps[i].h);
    }
    free(liveHeaps);
    liveHeaps = nullptr;
    liveCount = liveRoom = 0;
}

static heap *handleRecord(const mxArray *a)
{
    if (!mxIsUint64(a) || mxIsComplex(a) || mxIsSparse(a) ||
        mxGetNumberOfElements(a) != 1)
        return nullptr;
    const uint64_t *data = (const uint64_t *)mxGetData(a);
    if (!data) return nullptr;
    uint64_t key = *data;
    for (size_t i = 0; i < liveCount; i++)
        if (liveHeaps[i].key == key) return liveHeaps[i].h;
    return nullptr;
}

static mxArray *handleMake(heap *h)
{
    if (liveCount == liveRoom) {
        size_t room = liveRoom ? 2 * liveRoom : 8;
        liveHeap *grown =
            (liveHeap *)realloc(liveHeaps, room * sizeof(liveHeap));
        if (!grown) return nullptr;
        liveHeaps = grown;
        liveRoom = room;
    }
    mxArray *a = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    if (!a) return nullptr;
    static bool atExitSet;
    if (!atExitSet) atExitSet = mexAtExit(releaseAllHeaps) == 0;
    uint64_t key = newKey();
    *(uint64_t *)mxGetData(a) = key;
    liveHeaps[liveCount].key = key;
    liveHeaps[liveCount].h = h;
    liveCount++;
    return a;
}

/* No array owns the record here, so 'Delete' releases it. */
static void handleRelease(heap *h)
{
    for (size_t i = 0; i < liveCount; i++) {
        if (liveHeaps[i].h == h) {
            liveHeaps[i] = liveHeaps[--liveCount];
            mxFree(h);
            return;
        }
    }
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

static void handleRelease(heap *) {}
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
    if (nrhs == 4 && !readInteger(in, 3, &heapSize)) return;
    if (!readInteger(in, nrhs, &type)) return;
    if ((uint32_t)type > 2u) {
        refuse(initUsage);
        return;
    }
    if (!readInteger(in, 2, &problemDimension)) return;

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
    if (h) plhs[0] = realScalar(field(h));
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
    if (!readReal(in, 3, &weight) ||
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

    int32_t result;
    if (type == 0) {
        result = c.op0(weight, target, decisions, rD, h);
    } else {
        int32_t childOrdinal;
        double uPNW, uT, pSD;
        if (!readInteger(in, 7, &childOrdinal) || !readReal(in, 8, &uPNW) ||
            !readReal(in, 9, &uT) || !readReal(in, 10, &pSD))
            return;
        if (type == 1) {
            result = c.op1(weight, target, decisions, rD, childOrdinal, uPNW,
                           uT, pSD, h);
        } else {
            const double *offset;
            int64_t offsetCount;
            double sSSR, uO;
            int32_t sRLB, sRUB;
            if (!readVector(in, 11, &offset, &offsetCount)) return;
            /* Empty means absent (zeros); anything shorter would be read
             * past its end. */
            if (rD > 0 && offsetCount > 0 && offsetCount < rD) {
                refuseArgument(nodeNames[11], offsetTooShort);
                return;
            }
            if (!readReal(in, 12, &sSSR) || !readInteger(in, 13, &sRLB) ||
                !readInteger(in, 14, &sRUB) || !readReal(in, 15, &uO))
                return;
            result = c.op2(weight, target, decisions, rD, childOrdinal, uPNW,
                           uT, pSD, offset, sSSR, sRLB, sRUB, uO, h);
        }
    }
    plhs[0] = realScalar(result);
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
    const hNode *node = heapGetMin(h);

    /* Outputs 1 to 4 come before the type is looked at. */
    int32_t n = 0;
    if (node) {
        n = node->residualDimension;
        if (n < 0) n = 0;
        if (n > h->dim) n = h->dim;
        plhs[0] = realScalar(node->biasedWeight);
        plhs[1] = columnOf(node->values, n, n);
        plhs[2] = columnOf(node->values + n, h->dim - n, h->dim - n);
        plhs[3] = realScalar(node->residualDimension);
    } else {
        plhs[0] = realScalar(-1);
        for (int k = 1; k < 4; k++) plhs[k] = emptyMatrix();
    }
    if (type < 0 || type > 2) {
        refuse(getMinShortUsage);
        return;
    }
    if (nlhs != getMinOutputs[type]) {
        printBlock(getMinUsage[type].lines, getMinUsage[type].n);
        return;
    }
    if (type == 0) return;

    if (!node) {
        for (int k = 4; k < nlhs; k++) plhs[k] = emptyMatrix();
        return;
    }
    const hNodeI *ni = static_cast<const hNodeI *>(node);
    plhs[4] = realScalar(ni->childOrdinal);
    plhs[5] = realScalar(ni->unbiasedParentNodeWeight);
    plhs[6] = realScalar(ni->unconstrainedTarget);
    plhs[7] = realScalar(ni->previousSiblingDecision);
    if (type == 1) return;

    const hNodeL *nl = static_cast<const hNodeL *>(node);
    plhs[8] = columnOf(nl->parentShapingSphereOffset, n, nl->offsetCapacity);
    plhs[9] = realScalar(nl->shapingSphereSquaredRadius);
    plhs[10] = realScalar(nl->siblingRangeLowerBound);
    plhs[11] = realScalar(nl->siblingRangeUpperBound);
    plhs[12] = realScalar(nl->unconstrainedOffset);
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
    int32_t result;
    if (h->type == 0 || h->type == 1) {
        result = heapDelMini(h);
    } else if (h->type == 2) {
        result = heapDelMinl(h);
    } else {
        refuse(delMinUsage);
        return;
    }
    plhs[0] = realScalar(result);
}

static void cmdClear(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 0) {
        refuse(clearUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (h) clearNodes(h);
}

/* Input 3 of 'Delete' is handed to the host's clear, so it must be a plain
 * variable name and not a word that clear takes as an option: 'all' or
 * 'mex' there would wipe the caller's session. */
static bool plainVariableName(const mxArray *a)
{
    static const char *const clearOptions[] = {
        "all", "classes", "functions", "global",
        "import", "java", "mex", "variables",
    };
    char name[64];
    if (!mxIsChar(a) || mxGetNumberOfDimensions(a) != 2 || mxGetM(a) != 1)
        return false;
    int64_t n = (int64_t)mxGetN(a);
    if (n < 1 || n > 63) return false;
    memset(name, 0, sizeof name);
    mxGetString(a, name, sizeof name);
    if ((int64_t)strlen(name) != n) return false;
    for (int64_t i = 0; i < n; i++) {
        char ch = name[i];
        bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        bool digit = ch >= '0' && ch <= '9';
        if (!(letter || (i > 0 && (digit || ch == '_')))) return false;
    }
    for (size_t i = 0; i < COUNT(clearOptions); i++)
        if (strcasecmp(name, clearOptions[i]) == 0) return false;
    return true;
}

static void cmdDelete(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3 || nlhs != 0) {
        refuse(deleteUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    if (!plainVariableName(prhs[2])) {
        refuse(deleteUsage);
        return;
    }
    clearNodes(h);
    handleRelease(h);
    mxArray *name = const_cast<mxArray *>(prhs[2]);
    mexCallMATLAB(0, nullptr, 1, &name, "clear");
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

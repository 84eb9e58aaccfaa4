/* The command gateway: the one entry the host calls, the command chain, the
 * conversion between host arrays and heap-store operations.  Its texts are
 * in heaptexts.h, the heap handle behind handle.h.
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

#include <algorithm>

#include "handle.h"
#include "heapstore.h"
#include "heaptexts.h"
#include "host.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* ---- Printing -------------------------------------------------------- */

static void printLine(const char *line)
{
    mexPrintf("%s", line);
}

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
    mexPrintf(argumentError, name, problem);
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

/* A node attribute of a step, of any real numeric or logical class, read
 * where it lies: node i of heap j is element j * heapStep + i * nodeStep,
 * so one descriptor serves one value per node, per heap, or for all. */
struct perSlot {
    const void *data;
    mxClassID cls;
    int64_t heapStep, nodeStep;
};

/* Element i of a real array of class cls, as a double. */
static double valueAt(const void *data, mxClassID cls, int64_t i)
{
    switch (cls) {
    case mxDOUBLE_CLASS: return static_cast<const double *>(data)[i];
    case mxSINGLE_CLASS: return static_cast<const float *>(data)[i];
    case mxLOGICAL_CLASS: return static_cast<const bool *>(data)[i] ? 1 : 0;
    case mxINT8_CLASS: return static_cast<const int8_t *>(data)[i];
    case mxUINT8_CLASS: return static_cast<const uint8_t *>(data)[i];
    case mxINT16_CLASS: return static_cast<const int16_t *>(data)[i];
    case mxUINT16_CLASS: return static_cast<const uint16_t *>(data)[i];
    case mxINT32_CLASS: return static_cast<const int32_t *>(data)[i];
    case mxUINT32_CLASS: return static_cast<const uint32_t *>(data)[i];
    case mxINT64_CLASS: return (double)static_cast<const int64_t *>(data)[i];
    case mxUINT64_CLASS: return (double)static_cast<const uint64_t *>(data)[i];
    default: return 0;
    }
}

static double perSlotAt(const perSlot &p, int64_t j, int64_t i)
{
    return valueAt(p.data, p.cls, j * p.heapStep + i * p.nodeStep);
}

/* The array's own elements, in the class perSlotAt reads; the count and
 * the steps are the caller's. */
static bool readPerNodeData(const inputs &in, int input, int64_t n, perSlot *out)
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

/* c values, or one for all c nodes, of one heap. */
static bool readPerNode(const inputs &in, int input, int64_t c, perSlot *out)
{
    int64_t n = elementCount(in.prhs[input - 1]);
    if (!readPerNodeData(in, input, n, out)) return false;
    if (n != c && n != 1) {
        refuseArgument(in.names[input], notOnePerNode);
        return false;
    }
    out->heapStep = 0;
    out->nodeStep = n == 1 ? 0 : 1;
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

/* Where a minimum's values are split, as its outputs show it. */
static int32_t splitOf(const heap *h, int32_t rd)
{
    if (rd < 0) return 0;
    return rd > h->dim ? h->dim : rd;
}

/* Output k (from 0) of 'GetMin' shaped for a minimum whose
 * residualDimension is rd, or for an empty heap (rd < 0); minFill gives it
 * its values.  Shaping first lets 'Expand' make its outputs before its
 * step. */
static mxArray *minShape(const heap *h, int32_t rd, int k)
{
    if (rd < 0) return k == 0 ? realScalar(-1) : emptyMatrix();
    int32_t n = splitOf(h, rd);
    switch (k) {
    case 1:
    case 8: return mxCreateDoubleMatrix(n, 1, mxREAL);
    case 2: return mxCreateDoubleMatrix(h->dim - n, 1, mxREAL);
    default: return realScalar(0);
    }
}

/* The first `count` entries of a column from src (the rest stay zero),
 * never more than the column holds. */
static void fillColumn(mxArray *a, const double *src, int32_t count)
{
    double *pr = mxGetPr(a);
    int64_t rows = (int64_t)mxGetM(a);
    if (count > rows) count = (int32_t)rows;
    if (pr && src && count > 0) memcpy(pr, src, (size_t)count * sizeof(double));
}

static void fillScalar(mxArray *a, double v)
{
    *mxGetPr(a) = v;
}

/* Scalar output k (from 0) of 'GetMin' for node: k is 0, 3 to 7 or 9 to
 * 12; the others are columns. */
static double minScalar(const hNode *node, int k)
{
    const hNodeI *ni = static_cast<const hNodeI *>(node);
    const hNodeL *nl = static_cast<const hNodeL *>(node);
    switch (k) {
    case 0: return node->biasedWeight;
    case 3: return node->residualDimension;
    case 4: return ni->childOrdinal;
    case 5: return ni->unbiasedParentNodeWeight;
    case 6: return ni->unconstrainedTarget;
    case 7: return ni->previousSiblingDecision;
    case 9: return nl->shapingSphereSquaredRadius;
    case 10: return nl->siblingRangeLowerBound;
    case 11: return nl->siblingRangeUpperBound;
    default: return nl->unconstrainedOffset;
    }
}

/* The offsets a node hands back: as many as it holds of its split. */
static int32_t offsetsOf(const heap *h, const hNode *node)
{
    const hNodeL *nl = static_cast<const hNodeL *>(node);
    int32_t n = splitOf(h, node->residualDimension);
    return nl->offsetCapacity < n ? nl->offsetCapacity : n;
}

/* Output k as minShape made it for node's residualDimension; allocates
 * nothing, so it cannot fail. */
static void minFill(mxArray *a, const heap *h, const hNode *node, int k)
{
    if (!node) return;
    int32_t n = splitOf(h, node->residualDimension);
    switch (k) {
    case 1: fillColumn(a, node->values, n); break;
    case 2: fillColumn(a, node->values + n, h->dim - n); break;
    case 8:
        fillColumn(a, static_cast<const hNodeL *>(node)->parentShapingSphereOffset,
                   offsetsOf(h, node));
        break;
    default: fillScalar(a, minScalar(node, k)); break;
    }
}

enum { MAX_OUTPUTS = 13 };

/* Outputs 1 to count (count at most 4 unless the heap's type has that
 * many) shaped for a minimum with residualDimension rd, all or none. */
static bool makeMinShapes(const heap *h, int32_t rd, int count,
                          mxArray *made[MAX_OUTPUTS])
{
    for (int k = 0; k < count; k++) {
        made[k] = minShape(h, rd, k);
        if (!made[k]) {
            while (k > 0) mxDestroyArray(made[--k]);
            return false;
        }
    }
    return true;
}

static void giveMinOutputs(const heap *h, const hNode *node, int count,
                           mxArray *made[MAX_OUTPUTS], mxArray *plhs[])
{
    for (int k = 0; k < count; k++) {
        minFill(made[k], h, node, k);
        plhs[k] = made[k];
    }
}

/* Outputs 1 to count of 'GetMin' for node, all or none: when one cannot be
 * made, those made are given back and the call says so. */
static bool minOutputs(const heap *h, const hNode *node, int count,
                       mxArray *plhs[])
{
    mxArray *made[MAX_OUTPUTS];
    if (!makeMinShapes(h, node ? node->residualDimension : -1, count, made)) {
        refuse(outputsNoMemory);
        return false;
    }
    giveMinOutputs(h, node, count, made, plhs);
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



/* ---- The heap of a call ---------------------------------------------- */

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

    /* The handle first: the record is the call's last allocation. */
    mxArray *handle = handleNew();
    heap *h = !handle ? nullptr
              : nrhs == 3 ? heapInit(problemDimension, type)
                          : heapInitT(problemDimension, heapSize, type);
    if (!h) {
        if (handle) mxDestroyArray(handle);
        refuse(initNoMemory);
        return;
    }
    handleBind(handle, h);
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

/* What 'Insert' and 'ReplaceMin' differ in: texts and store operation. */
struct nodeCommand {
    const char *firstLine;
    const char *shortLine;
    const char *const *description;
    size_t descriptionLines;
    const char *const *dimensionError;
    size_t dimensionErrorLines;
    int32_t (*op)(heap *h, const hNodeFields *f);
};

static const nodeCommand insertCommand = {
    insertFirstLine, insertShortLine,
    insertDescription, COUNT(insertDescription),
    insertDimensionError, COUNT(insertDimensionError),
    heapInsertFields,
};

static const nodeCommand replaceMinCommand = {
    replaceMinFirstLine, replaceMinShortLine,
    replaceMinDescription, COUNT(replaceMinDescription),
    replaceMinDimensionError, COUNT(replaceMinDimensionError),
    heapReplaceMinFields,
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

    hNodeFields f = {};
    const double *target, *decisions;
    int64_t targetCount, decisionsCount;
    int32_t rD;
    if (!readWeight(in, 3, &f.biasedWeight) ||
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
    f.parentResidualTarget = target;
    f.accumulatedSymbolDecisions = decisions;
    f.residualDimension = rD;

    if (type >= 1 &&
        (!readInteger(in, 7, &f.childOrdinal) ||
         !readReal(in, 8, &f.unbiasedParentNodeWeight) ||
         !readReal(in, 9, &f.unconstrainedTarget) ||
         !readReal(in, 10, &f.previousSiblingDecision)))
        return;
    if (type == 2) {
        const double *offset;
        int64_t offsetCount;
        if (!readVector(in, 11, &offset, &offsetCount)) return;
        /* Empty means absent (zeros); anything shorter would be read past
         * its end. */
        if (rD > 0 && offsetCount > 0 && offsetCount < rD) {
            refuseArgument(nodeNames[11], offsetTooShort);
            return;
        }
        f.parentShapingSphereOffset = offset;
        if (!readReal(in, 12, &f.shapingSphereSquaredRadius) ||
            !readInteger(in, 13, &f.siblingRangeLowerBound) ||
            !readInteger(in, 14, &f.siblingRangeUpperBound) ||
            !readReal(in, 15, &f.unconstrainedOffset))
            return;
    }

    mxArray *out = resultScalar();
    if (out) setResult(plhs, out, c.op(h, &f));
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
    if (!minOutputs(h, heapGetMin(h), fits ? nlhs : 4, plhs)) return;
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
    if (out) setResult(plhs, out, heapRemoveMin(h));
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

/* The inputs of one step, checked, as the store reads them node by node:
 * K heaps ('Expand': one) of c node slots each. */
struct stepArgs {
    int32_t type, dim;
    int64_t K, c;
    heap **heaps;
    perSlot counts, weights, rd;
    const double *values; /* column j * c + i: node i of heap j */
    perSlot childOrdinal, uPNW, uT, pSD;
    int32_t maxRd;         /* the largest residualDimension of a used slot */
    const double *offsets; /* none: zeros */
    int64_t offsetRows;
    perSlot offsetColumn;  /* the column of node i of heap j, as an index */
    perSlot sSSR, sRLB, sRUB, uO;
};

static int32_t countOf(const stepArgs &a, int64_t j)
{
    return (int32_t)perSlotAt(a.counts, j, 0);
}

/* What the store reads of heap j of a step: its node i. */
struct stepHeap {
    const stepArgs *a;
    int64_t j;
};

static void stepFieldsOf(void *ctx, int32_t i, hNodeFields *f)
{
    const stepHeap &m = *static_cast<const stepHeap *>(ctx);
    const stepArgs &a = *m.a;
    int64_t j = m.j;
    const double *column = a.values ? a.values + (j * a.c + i) * a.dim : nullptr;
    f->biasedWeight = perSlotAt(a.weights, j, i);
    f->residualDimension = toInt32(perSlotAt(a.rd, j, i));
    f->parentResidualTarget = column;
    f->accumulatedSymbolDecisions = column ? column + f->residualDimension : nullptr;
    if (a.type >= 1) {
        f->childOrdinal = toInt32(perSlotAt(a.childOrdinal, j, i));
        f->unbiasedParentNodeWeight = perSlotAt(a.uPNW, j, i);
        f->unconstrainedTarget = perSlotAt(a.uT, j, i);
        f->previousSiblingDecision = perSlotAt(a.pSD, j, i);
    }
    if (a.type == 2) {
        int64_t col = a.offsetColumn.heapStep * j + a.offsetColumn.nodeStep * i;
        f->parentShapingSphereOffset = a.offsets ? a.offsets + col * a.offsetRows : nullptr;
        f->shapingSphereSquaredRadius = perSlotAt(a.sSSR, j, i);
        f->siblingRangeLowerBound = toInt32(perSlotAt(a.sRLB, j, i));
        f->siblingRangeUpperBound = toInt32(perSlotAt(a.sRUB, j, i));
        f->unconstrainedOffset = perSlotAt(a.uO, j, i);
    }
}

/* Inputs 3 to 5: the weights (their count is the node count c), the
 * values, one column per node, and the residual dimensions. */
static bool readExpandNodes(const inputs &in, const heap *h, stepArgs *a)
{
    int64_t *c = &a->c;
    *c = elementCount(in.prhs[2]);
    if (!readPerNodeData(in, 3, *c, &a->weights)) return false;
    a->weights.heapStep = 0;
    a->weights.nodeStep = 1;
    if (*c > INT32_MAX) {
        refuseArgument(in.names[3], tooManyNodes);
        return false;
    }
    for (int64_t j = 0; j < *c; j++) {
        if (isnan(perSlotAt(a->weights, 0, j))) {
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
        int32_t rd = toInt32(perSlotAt(a->rd, 0, j));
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
static bool readExpandOffsets(const inputs &in, stepArgs *a)
{
    const double *offsets;
    int64_t count;
    if (!readVector(in, 10, &offsets, &count)) return false;
    a->offsets = offsets;
    a->offsetColumn = {nullptr, mxDOUBLE_CLASS, 0, 0};
    if (count == 0) return true;
    const mxArray *o = in.prhs[9];
    int64_t rows = (int64_t)mxGetM(o), columns = (int64_t)mxGetN(o);
    if (columns != a->c && columns != 1) {
        refuseArgument(in.names[10], offsetsColumns);
        return false;
    }
    a->offsetColumn.nodeStep = columns == 1 ? 0 : 1;
    a->offsetRows = rows;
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
    stepArgs a = {};
    a.type = type;
    a.K = 1;
    if (!readExpandNodes(in, h, &a)) return;
    int64_t c = a.c;
    if (type >= 1 &&
        (!readPerNode(in, 6, c, &a.childOrdinal) ||
         !readPerNode(in, 7, c, &a.uPNW) || !readPerNode(in, 8, c, &a.uT) ||
         !readPerNode(in, 9, c, &a.pSD)))
        return;
    if (type == 2 &&
        (!readExpandOffsets(in, &a) || !readPerNode(in, 11, c, &a.sSSR) ||
         !readPerNode(in, 12, c, &a.sRLB) || !readPerNode(in, 13, c, &a.sRUB) ||
         !readPerNode(in, 14, c, &a.uO)))
        return;
    /* Everything the call allocates, outputs included, comes before the
     * step, so a call that runs out of memory leaves the heap as it was. */
    mxArray *made[MAX_OUTPUTS];
    stepHeap m = {&a, 0};
    int32_t rd = heapStepMinRd(h, (int32_t)c, stepFieldsOf, &m);
    if (!makeMinShapes(h, rd, nlhs, made)) {
        refuse(expandNoMemory);
        return;
    }
    hReserve r;
    if (!heapReserveStep(h, (int32_t)c, stepFieldsOf, &m, &r)) {
        for (int k = 0; k < nlhs; k++) mxDestroyArray(made[k]);
        refuse(expandNoMemory);
        return;
    }
    heapApplyStep(h, (int32_t)c, stepFieldsOf, &m, &r);
    giveMinOutputs(h, heapGetMin(h), nlhs, made, plhs);
}

/* ---- 'ExpandMany' ---------------------------------------------------- */

static const lineList expandManyFirstLines[3] = {
    {expandManyFirstLines0, COUNT(expandManyFirstLines0)},
    {expandManyFirstLines1, COUNT(expandManyFirstLines1)},
    {expandManyFirstLines2, COUNT(expandManyFirstLines2)},
};
static const int expandManyInputs[3] = {6, 10, 15};
static const int expandManyOutputs[3] = {3, 7, 12};

static void refuseExpandMany(int32_t type)
{
    if (type < 0) {
        printLines(expandManyShortUsage, COUNT(expandManyShortUsage));
    } else {
        printLines(expandManyFirstLines[type].lines, expandManyFirstLines[type].n);
        printLine(expandManyCountsLine);
        printLines(expandArgumentLines[type].lines, expandArgumentLines[type].n);
    }
    printBlock(expandManyDescription, COUNT(expandManyDescription));
}

/* Heap j of input 2: a cell array of handles in every build, or a vector
 * of keys where handles are keys. */
static heap *heapOfMany(const mxArray *H, int64_t j)
{
    if (!mxIsCell(H)) return handleRecordAt(H, j);
    const mxArray *e = mxGetCell(H, (mwIndex)j);
    return e ? handleRecord(e) : nullptr;
}

/* Input 2: K live heaps, all of one type and problemDimension, none twice.
 * heaps has room for 2K: the second half is scratch for the check. */
static bool readManyHeaps(const mxArray *H, int64_t K, heap **heaps)
{
    for (int64_t j = 0; j < K; j++) {
        heaps[j] = heapOfMany(H, j);
        if (!heaps[j]) {
            mexPrintf(manyHeapInvalid, (long long)j + 1);
            printLine(closingLine);
            return false;
        }
        if (heaps[j]->type != heaps[0]->type || heaps[j]->dim != heaps[0]->dim) {
            mexPrintf(manyHeapUnlike, (long long)j + 1);
            printLine(closingLine);
            return false;
        }
    }
    heap **sorted = heaps + K;
    memcpy(sorted, heaps, (size_t)K * sizeof *heaps);
    std::sort(sorted, sorted + K);
    for (int64_t k = 1; k < K; k++) {
        if (sorted[k] != sorted[k - 1]) continue;
        int64_t first = -1, second = -1;
        for (int64_t j = 0; j < K && second < 0; j++)
            if (heaps[j] == sorted[k]) (first < 0 ? first : second) = j;
        mexPrintf(manyHeapTwice, (long long)second + 1, (long long)first + 1);
        printLine(closingLine);
        return false;
    }
    return true;
}

/* A per-node input: c x K values, K (one per heap) or one. */
static bool readPerSlot(const inputs &in, int input, const stepArgs &a,
                        perSlot *out)
{
    int64_t n = elementCount(in.prhs[input - 1]);
    if (!readPerNodeData(in, input, n, out)) return false;
    if (n == a.c * a.K) {
        out->heapStep = a.c;
        out->nodeStep = 1;
    } else if (n == a.K) {
        out->heapStep = 1;
        out->nodeStep = 0;
    } else if (n == 1) {
        out->heapStep = out->nodeStep = 0;
    } else {
        refuseArgument(in.names[input], notOnePerSlot);
        return false;
    }
    return true;
}

/* Inputs 3 to 6: the counts, the weights (c x K: c is their rows), the
 * values and the residual dimensions, each read only in the used slots. */
static bool readManyNodes(const inputs &in, stepArgs *a)
{
    const mxArray *w = in.prhs[3];
    if (!readPerNodeData(in, 4, elementCount(w), &a->weights)) return false;
    a->c = (int64_t)mxGetM(w);
    if ((int64_t)mxGetN(w) != a->K) {
        refuseArgument(in.names[4], weightsColumns);
        return false;
    }
    if (a->c > INT32_MAX) {
        refuseArgument(in.names[4], tooManyNodes);
        return false;
    }
    a->weights.heapStep = a->c;
    a->weights.nodeStep = 1;

    int64_t n = elementCount(in.prhs[2]);
    if (!readPerNodeData(in, 3, n, &a->counts)) return false;
    if (n != a->K && n != 1) {
        refuseArgument(in.names[3], notOnePerHeap);
        return false;
    }
    a->counts.heapStep = n == 1 ? 0 : 1;
    a->counts.nodeStep = 0;
    for (int64_t j = 0; j < n; j++) {
        double v = perSlotAt(a->counts, j, 0);
        if (!(v >= 0 && v <= (double)a->c && v == floor(v))) {
            refuseArgument(in.names[3], countRange);
            return false;
        }
    }
    for (int64_t j = 0; j < a->K; j++) {
        for (int32_t i = 0; i < countOf(*a, j); i++) {
            if (isnan(perSlotAt(a->weights, j, i))) {
                mexPrintf(manyWeightNaN, (long long)i + 1, (long long)j + 1);
                printLine(closingLine);
                return false;
            }
        }
    }

    const double *values;
    int64_t count;
    if (!readVector(in, 5, &values, &count)) return false;
    const mxArray *v = in.prhs[4];
    if (a->c * a->K > 0 ? (int64_t)mxGetM(v) != a->dim ||
                              (int64_t)mxGetN(v) != a->c * a->K
                        : count != 0) {
        refuseArgument(in.names[5], manyValuesShape);
        return false;
    }
    a->values = values;

    if (!readPerSlot(in, 6, *a, &a->rd)) return false;
    a->maxRd = 0;
    for (int64_t j = 0; j < a->K; j++) {
        for (int32_t i = 0; i < countOf(*a, j); i++) {
            int32_t rd = toInt32(perSlotAt(a->rd, j, i));
            if (rd < 0 || rd > a->dim) {
                refuseArgument(in.names[6], residualRange);
                return false;
            }
            if (rd > a->maxRd) a->maxRd = rd;
        }
    }
    return true;
}

/* Input 11 of type 2: empty (zeros), or one column per node, per heap or
 * for all, each with room for the largest used residualDimension. */
static bool readManyOffsets(const inputs &in, stepArgs *a)
{
    const double *offsets;
    int64_t count;
    if (!readVector(in, 11, &offsets, &count)) return false;
    a->offsets = count > 0 ? offsets : nullptr;
    a->offsetColumn = {nullptr, mxDOUBLE_CLASS, 0, 0};
    if (count == 0) return true;
    const mxArray *o = in.prhs[10];
    int64_t rows = (int64_t)mxGetM(o), columns = (int64_t)mxGetN(o);
    if (columns == a->c * a->K)
        a->offsetColumn.heapStep = a->c, a->offsetColumn.nodeStep = 1;
    else if (columns == a->K)
        a->offsetColumn.heapStep = 1;
    else if (columns != 1) {
        refuseArgument(in.names[11], manyOffsetsColumns);
        return false;
    }
    a->offsetRows = rows;
    if (a->maxRd > rows) {
        refuseArgument(in.names[11], offsetsTooShort);
        return false;
    }
    return true;
}

/* The outputs: row vectors of K, and the values (and offsets) as dim x K
 * matrices, made before any heap changes. */
static bool makeManyOutputs(const stepArgs &a, int count, mxArray *made[])
{
    for (int k = 0; k < count; k++) {
        bool matrix = k == 1 || (a.type == 2 && k == 7);
        made[k] = mxCreateDoubleMatrix(matrix ? a.dim : 1, a.K, mxREAL);
        if (!made[k]) {
            while (k > 0) mxDestroyArray(made[--k]);
            return false;
        }
    }
    return true;
}

/* Column j of every output from heap j's minimum; an empty heap leaves
 * zeros but for its weight, -1. */
static void fillManyOutputs(const stepArgs &a, int count, mxArray *made[])
{
    double *out[MAX_OUTPUTS];
    for (int k = 0; k < count; k++) out[k] = mxGetPr(made[k]);
    int64_t dim = a.dim;
    for (int64_t j = 0; j < a.K; j++) {
        const hNode *node = heapGetMin(a.heaps[j]);
        if (!node) {
            out[0][j] = -1;
            continue;
        }
        /* Output k is 'GetMin''s k + 1 but for the weight, and the values
         * stand for its two columns. */
        out[0][j] = minScalar(node, 0);
        if (dim > 0) memcpy(out[1] + j * dim, node->values, (size_t)dim * sizeof(double));
        for (int k = 2; k < count; k++)
            if (!(a.type == 2 && k == 7)) out[k][j] = minScalar(node, k + 1);
        if (a.type == 2) {
            const double *offsets = static_cast<const hNodeL *>(node)->parentShapingSphereOffset;
            int32_t n = offsetsOf(a.heaps[j], node);
            if (offsets && n > 0)
                memcpy(out[7] + j * dim, offsets, (size_t)n * sizeof(double));
        }
    }
}

/* The call's scratch: room for 2K heap pointers and K reserves, on the
 * stack for a few heaps. */
enum { FEW_HEAPS = 16 };

struct manyScratch {
    heap *fewHeaps[2 * FEW_HEAPS];
    hReserve fewReserves[FEW_HEAPS];
    heap **heaps;
    hReserve *reserves;
};

static bool scratchFor(int64_t K, manyScratch *s)
{
    if (K <= FEW_HEAPS) {
        s->heaps = s->fewHeaps;
        s->reserves = s->fewReserves;
        return true;
    }
    s->heaps = (heap **)mxMalloc((size_t)(2 * K) * sizeof(heap *));
    s->reserves = s->heaps ? (hReserve *)mxMalloc((size_t)K * sizeof(hReserve)) : nullptr;
    if (s->reserves) return true;
    if (s->heaps) mxFree(s->heaps);
    return false;
}

static void scratchFree(manyScratch *s)
{
    if (s->heaps == s->fewHeaps) return;
    mxFree(s->heaps);
    mxFree(s->reserves);
}

/* Inputs 2 to 15, checked in order. */
static bool readMany(int nlhs, int nrhs, const mxArray *prhs[], stepArgs *a)
{
    inputs in = {prhs, expandManyNames};
    if (!readManyHeaps(prhs[1], a->K, a->heaps)) return false;
    a->type = a->heaps[0]->type;
    a->dim = a->heaps[0]->dim;
    if (a->type < 0 || a->type > 2) {
        refuseExpandMany(-1);
        return false;
    }
    if (nrhs != expandManyInputs[a->type] || nlhs != expandManyOutputs[a->type]) {
        refuseExpandMany(a->type);
        return false;
    }
    if (!readManyNodes(in, a)) return false;
    if (a->type >= 1 &&
        (!readPerSlot(in, 7, *a, &a->childOrdinal) || !readPerSlot(in, 8, *a, &a->uPNW) ||
         !readPerSlot(in, 9, *a, &a->uT) || !readPerSlot(in, 10, *a, &a->pSD)))
        return false;
    if (a->type == 2 &&
        (!readManyOffsets(in, a) || !readPerSlot(in, 12, *a, &a->sSSR) ||
         !readPerSlot(in, 13, *a, &a->sRLB) || !readPerSlot(in, 14, *a, &a->sRUB) ||
         !readPerSlot(in, 15, *a, &a->uO)))
        return false;
    return true;
}

/* Every output is made and every heap's step reserved before the first
 * heap changes: a call that runs out of memory changes none. */
static void stepMany(const stepArgs &a, hReserve *reserves, int nlhs,
                     mxArray *plhs[])
{
    mxArray *made[MAX_OUTPUTS];
    if (!makeManyOutputs(a, nlhs, made)) {
        refuse(expandManyNoMemory);
        return;
    }
    stepHeap m = {&a, 0};
    for (m.j = 0; m.j < a.K; m.j++) {
        if (!heapReserveStep(a.heaps[m.j], countOf(a, m.j), stepFieldsOf, &m,
                             &reserves[m.j])) {
            while (m.j > 0) heapReleaseReserve(&reserves[--m.j]);
            for (int k = 0; k < nlhs; k++) mxDestroyArray(made[k]);
            refuse(expandManyNoMemory);
            return;
        }
    }
    for (m.j = 0; m.j < a.K; m.j++)
        heapApplyStep(a.heaps[m.j], countOf(a, m.j), stepFieldsOf, &m, &reserves[m.j]);
    fillManyOutputs(a, nlhs, made);
    for (int k = 0; k < nlhs; k++) plhs[k] = made[k];
}

static void cmdExpandMany(int nlhs, mxArray *plhs[], int nrhs,
                          const mxArray *prhs[])
{
    if (nrhs < 6 || nlhs < 3) {
        refuseExpandMany(-1);
        return;
    }
    stepArgs a = {};
    a.K = elementCount(prhs[1]);
    if (a.K < 1) {
        refuseArgument(expandManyNames[2], noHeaps);
        return;
    }
    manyScratch s;
    if (!scratchFor(a.K, &s)) {
        refuse(expandManyNoMemory);
        return;
    }
    a.heaps = s.heaps;
    if (readMany(nlhs, nrhs, prhs, &a)) stepMany(a, s.reserves, nlhs, plhs);
    scratchFree(&s);
}

/* ---- Housekeeping ---------------------------------------------------- */

static void cmdClear(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 0) {
        refuse(clearUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (h) heapClearAll(h);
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

/* Tried in this order; no beginning here is a beginning of another, but
 * for 'ExpandMany', whose whole word comes first. */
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
    {"ExpandMany", 10, cmdExpandMany}, /* before 'Expand', which takes "Exp" */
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

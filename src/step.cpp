/* The best-first step commands: 'Expand', one step in one heap, and
 * 'ExpandMany', the same step in many heaps in one call, with 'ClearMany',
 * which empties many heaps for their next searches.  The step's inputs are
 * read into one descriptor (stepArgs) that the store reads node by node,
 * so both steps share its readers; every block a step needs, outputs
 * included, is obtained before any heap changes, and the many-heap
 * commands take room in proportion to their heaps only after every input
 * has passed.  Their texts are in steptexts.h.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "gateway.h"
#include "handle.h"
#include "heapstore.h"
#include "host.h"
#include "steptexts.h"

/* ---- Node attributes ------------------------------------------------- */

/* A node attribute of a step, of any real numeric or logical class, read
 * where it lies: node i of heap j is element j * heapStep + i * nodeStep,
 * so one descriptor serves one value per node, per heap, or for all.
 * Doubles, nearly every caller's class, are read through their own pointer
 * without going through the class. */
struct perSlot {
    const double *doubles; /* the data when its class is double, else none */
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

static inline double perSlotAt(const perSlot &p, int64_t j, int64_t i)
{
    int64_t at = j * p.heapStep + i * p.nodeStep;
    return p.doubles ? p.doubles[at] : valueAt(p.data, p.cls, at);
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
    bool doubles = out->cls == mxDOUBLE_CLASS;
    out->doubles = doubles ? static_cast<const double *>(out->data) : nullptr;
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
    heap *const *heaps; /* in order; the call's scratch */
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
    a->offsetColumn = {nullptr, nullptr, mxDOUBLE_CLASS, 0, 0};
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

void cmdExpand(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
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
    if (nrhs != expandInputs[type] || nlhs != getMinOutputCount(type)) {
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
        refuseNoMemory();
        return;
    }
    hReserve r;
    if (!heapReserveStep(h, (int32_t)c, &r)) {
        for (int k = 0; k < nlhs; k++) mxDestroyArray(made[k]);
        refuseNoMemory();
        return;
    }
    heapApplyStep(h, (int32_t)c, stepFieldsOf, &m, &r);
    giveMinOutputs(h, heapGetMin(h), nlhs, made, plhs);
}

/* ---- The heaps of a many-heap command -------------------------------- */

/* Heap j of a list that is not a single handle: of a cell array of
 * handles in every build, or of a vector of keys where handles are keys. */
static heap *heapOfMany(const mxArray *H, int64_t j)
{
    if (!mxIsCell(H)) return handleRecordAt(H, j);
    const mxArray *e = mxGetCell(H, (mwIndex)j);
    return e ? handleRecord(e) : nullptr;
}

/* The first heaps of a list are kept as they are read, so that a call on
 * that many needs no room for them and no second look-up. */
enum { FEW_LISTED = 256 };

/* Input 2 of 'ExpandMany' and 'ClearMany', read and checked. */
struct heapList {
    const mxArray *H;
    int64_t K;
    heap *first[FEW_LISTED]; /* heap j for j < min(K, FEW_LISTED) */
};

static heap *listedHeap(const heapList &l, int64_t j)
{
    return j < FEW_LISTED ? l.first[j] : heapOfMany(l.H, j);
}

/* Numbers the calls that read a list, so that a heap's listedBy tells
 * whether this call has met it already (64 bits do not wrap). */
static uint64_t listCalls;

/* Heap j comes again: the message names the first place it came. */
static void refuseRepeat(const heapList &l, int64_t j)
{
    heap *h = listedHeap(l, j);
    int64_t i = 0;
    while (listedHeap(l, i) != h) i++;
    refuseAt(manyHeapTwice, (long long)j + 1, (long long)i + 1);
}

/* K >= 1 live heaps, none twice, and with `alike` all of heap 1's type and
 * problemDimension; a single handle is a list of one.  One pass that takes
 * no memory, so a list of any length is refused at its first bad handle.
 * A heap that comes again is refused only once every handle has passed,
 * so that a bad or unlike handle is named first wherever it is. */
static bool readHeapList(const mxArray *H, bool alike, heapList *l)
{
    heap *single = mxIsCell(H) ? nullptr : handleRecord(H);
    l->H = H;
    l->K = single ? 1 : elementCount(H);
    if (l->K < 1) {
        refuseArgument(manyHeapsName, noHeaps);
        return false;
    }
    uint64_t call = ++listCalls;
    int64_t again = -1;
    for (int64_t j = 0; j < l->K; j++) {
        heap *h = single ? single : heapOfMany(H, j);
        if (!h) {
            refuseAt(manyHeapInvalid, (long long)j + 1, 0);
            return false;
        }
        if (j < FEW_LISTED) l->first[j] = h;
        if (alike && (h->type != l->first[0]->type || h->dim != l->first[0]->dim)) {
            refuseAt(manyHeapUnlike, (long long)j + 1, 0);
            return false;
        }
        if (h->listedBy != call)
            h->listedBy = call;
        else if (again < 0)
            again = j;
    }
    if (again >= 0) {
        refuseRepeat(*l, again);
        return false;
    }
    return true;
}

/* A call's room for its K heaps in order and, for a step, a reserve each,
 * taken once every input is checked; none for a few heaps. */
enum { FEW_HEAPS = 16 };

struct manyScratch {
    hReserve fewReserves[FEW_HEAPS];
    heap *const *heaps;
    hReserve *reserves;
    void *block; /* none: nothing taken */
};

/* The heaps past those kept are looked up again, which in some hosts
 * allocates: a look-up that fails there is a want of memory too. */
static bool takeScratch(const heapList &l, bool reserves, manyScratch *s)
{
    size_t K = (size_t)l.K;
    size_t nReserves = reserves && K > FEW_HEAPS ? K : 0;
    size_t nHeaps = K > FEW_LISTED ? K : 0;
    s->heaps = l.first;
    s->reserves = s->fewReserves;
    s->block = nullptr;
    if (!nReserves && !nHeaps) return true;
    if (K > SIZE_MAX / (sizeof(hReserve) + sizeof(heap *))) return false;
    s->block = mxMalloc(nReserves * sizeof(hReserve) + nHeaps * sizeof(heap *));
    if (!s->block) return false;
    if (nReserves) s->reserves = static_cast<hReserve *>(s->block);
    if (nHeaps) {
        hReserve *past = static_cast<hReserve *>(s->block) + nReserves;
        heap **heaps = reinterpret_cast<heap **>(past);
        memcpy(heaps, l.first, sizeof l.first);
        for (size_t j = FEW_LISTED; j < K; j++) {
            heaps[j] = heapOfMany(l.H, (int64_t)j);
            if (!heaps[j]) {
                mxFree(s->block);
                s->block = nullptr;
                return false;
            }
        }
        s->heaps = heaps;
    }
    return true;
}

static void scratchFree(manyScratch *s)
{
    if (s->block) mxFree(s->block);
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
 * values and the residual dimensions, each read only in the used slots;
 * a bad count or used slot is named. */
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
            refuseAt(manyCountRange, (long long)j + 1, 0);
            return false;
        }
    }
    for (int64_t j = 0; j < a->K; j++) {
        for (int32_t i = 0; i < countOf(*a, j); i++) {
            if (isnan(perSlotAt(a->weights, j, i))) {
                refuseAt(manyWeightNaN, (long long)i + 1, (long long)j + 1);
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
                refuseAt(manyResidualRange, (long long)i + 1, (long long)j + 1);
                return false;
            }
            if (rd > a->maxRd) a->maxRd = rd;
        }
    }
    return true;
}

/* The first used slot whose residualDimension exceeds the offsets' rows. */
static void refuseShortOffsets(const stepArgs &a, int64_t rows)
{
    for (int64_t j = 0; j < a.K; j++) {
        for (int32_t i = 0; i < countOf(a, j); i++) {
            if (toInt32(perSlotAt(a.rd, j, i)) > rows) {
                refuseAt(manyOffsetsTooShort, (long long)i + 1, (long long)j + 1);
                return;
            }
        }
    }
}

/* Input 11 of type 2: empty (zeros), or one column per node, per heap or
 * for all, each with room for the residualDimension of every used slot. */
static bool readManyOffsets(const inputs &in, stepArgs *a)
{
    const double *offsets;
    int64_t count;
    if (!readVector(in, 11, &offsets, &count)) return false;
    a->offsets = count > 0 ? offsets : nullptr;
    a->offsetColumn = {nullptr, nullptr, mxDOUBLE_CLASS, 0, 0};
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
        refuseShortOffsets(*a, rows);
        return false;
    }
    return true;
}

/* Inputs 3 to 15, checked in order, for heaps like `first`. */
static bool readMany(int nlhs, int nrhs, const mxArray *prhs[], const heap *first,
                     stepArgs *a)
{
    inputs in = {prhs, expandManyNames};
    a->type = first->type;
    a->dim = first->dim;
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
static void fillManyOutputs(const stepArgs &a, int64_t first, int64_t end,
                            int count, mxArray *made[])
{
    double *out[MAX_OUTPUTS];
    for (int k = 0; k < count; k++) out[k] = mxGetPr(made[k]);
    int64_t dim = a.dim;
    for (int64_t j = first; j < end; j++) {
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

static void manyFieldsOf(void *ctx, int64_t j, int32_t i, hNodeFields *f)
{
    stepHeap m = {static_cast<const stepArgs *>(ctx), j};
    stepFieldsOf(&m, i, f);
}

/* The steps a group of heaps at a time, and each group's outputs while
 * its minima are in cache.  Heaps mostly out of cache take their steps
 * side by side in the store; others one after another, which is faster
 * while they stay in cache. */
enum { STEP_GROUP = 16 };

static void applyMany(const stepArgs &a, hReserve *reserves, int nlhs,
                      mxArray *made[], bool sideBySide)
{
    for (int64_t first = 0; first < a.K; first += STEP_GROUP) {
        int64_t end = a.K - first < STEP_GROUP ? a.K : first + STEP_GROUP;
        if (sideBySide) {
            hStep group[STEP_GROUP];
            for (int64_t j = first; j < end; j++)
                group[j - first] = {a.heaps[j], j, countOf(a, j), &reserves[j]};
            heapApplySteps(group, (int32_t)(end - first), manyFieldsOf,
                           const_cast<stepArgs *>(&a));
        } else {
            stepHeap m = {&a, 0};
            for (m.j = first; m.j < end; m.j++)
                heapApplyStep(a.heaps[m.j], countOf(a, m.j), stepFieldsOf, &m,
                              &reserves[m.j]);
        }
        fillManyOutputs(a, first, end, nlhs, made);
    }
}

/* Every output is made and every heap's step reserved before the first
 * heap changes: a call that runs out of memory changes none. */
static void stepMany(const stepArgs &a, hReserve *reserves, int nlhs,
                     mxArray *plhs[])
{
    mxArray *made[MAX_OUTPUTS];
    if (!makeManyOutputs(a, nlhs, made)) {
        refuse(manyNoMemory);
        return;
    }
    int64_t bytes = 0;
    for (int64_t j = 0; j < a.K; j++) {
        if (!heapReserveStep(a.heaps[j], countOf(a, j), &reserves[j])) {
            while (j > 0) heapReleaseReserve(&reserves[--j]);
            for (int k = 0; k < nlhs; k++) mxDestroyArray(made[k]);
            refuse(manyNoMemory);
            return;
        }
        bytes += heapNodeBytes(a.heaps[j]);
    }
    applyMany(a, reserves, nlhs, made, bytes >= HEAP_SIDE_BY_SIDE_BYTES);
    for (int k = 0; k < nlhs; k++) plhs[k] = made[k];
}

/* The heaps first, then every other input; room in proportion to K only
 * once all of them have passed. */
void cmdExpandMany(int nlhs, mxArray *plhs[], int nrhs,
                   const mxArray *prhs[])
{
    if (nrhs < 6 || nlhs < 3) {
        refuseExpandMany(-1);
        return;
    }
    heapList l;
    if (!readHeapList(prhs[1], true, &l)) return;
    stepArgs a = {};
    a.K = l.K;
    if (!readMany(nlhs, nrhs, prhs, l.first[0], &a)) return;
    manyScratch s;
    if (!takeScratch(l, true, &s)) {
        refuse(manyNoMemory);
        return;
    }
    a.heaps = s.heaps;
    stepMany(a, s.reserves, nlhs, plhs);
    scratchFree(&s);
}

/* ---- 'ClearMany' ----------------------------------------------------- */

/* Every heap of the list is emptied as 'Clear' empties one, but keeps its
 * memory for its next insertions: a decoder's restart of many searches.
 * All or none: nothing is emptied before every handle has passed. */
void cmdClearMany(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 0) {
        refuse(clearManyUsage);
        return;
    }
    heapList l;
    if (!readHeapList(prhs[1], false, &l)) return;
    manyScratch s;
    if (!takeScratch(l, false, &s)) {
        refuse(manyNoMemory);
        return;
    }
    for (int64_t j = 0; j < l.K; j++) heapEmpty(s.heaps[j]);
    scratchFree(&s);
}

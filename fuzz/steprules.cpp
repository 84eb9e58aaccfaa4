/* The rules of the step commands, 'Expand' and 'ExpandMany': a step of
 * one heap, and a step of each heap of a list, judged and modelled as the
 * commands they stand for ('ReplaceMin' with the first node, 'Insert' with
 * each other, 'DelMin' for none); and of 'ClearMany', which reads its list
 * as 'ExpandMany' does.  Their rows are in kRule (rules.cpp).
 */
#include "rulesint.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "texts.h"

namespace heapfuzz {

/* A per-node input of 'Expand': any real, full numeric or logical array. */
static bool perNodeOk(const mxArray *a)
{
    return a && (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) &&
           !mxIsSparse(a);
}

/* ---- 'Expand' ------------------------------------------------------------ */

/* Refused at the first input that does not fit, in this order: the counts,
 * the handle, the weights (their count is c), the values, the split points,
 * then per type the attributes and the offsets. */
Prediction predictExpand(const Before &b, const Workspace &)
{
    int nrhs = b.nrhs();
    const heap *h = b.h;
    if (nrhs < 5 || b.nlhs <= 3)
        return refused(kExpandShort);
    if (!h)
        return refused(kInvalidHandle);
    int type = h->type;
    if (nrhs != kExpandInputs[type] || b.nlhs != kGetMinOutputs[type])
        return refused(kExpandFirst[type]);
    auto error = [&](int k, const char *problem) {
        return refused(argError(kExpandName[k], problem));
    };
    long long c = numel(b.arg(3));
    auto perNode = [&](int k) -> const char * {
        if (!perNodeOk(b.arg(k)))
            return kNotPerNode;
        return numel(b.arg(k)) != c && numel(b.arg(k)) != 1 ? kNotOnePerNode
                                                            : nullptr;
    };
    if (!perNodeOk(b.arg(3)))
        return error(3, kNotPerNode);
    for (long long j = 0; j < c; j++)
        if (isnan(element(b.arg(3), j)))
            return error(3, kWeightsNotANumber);
    const mxArray *v = b.arg(4);
    if (!vectorOk(v))
        return error(4, kNotAVector);
    if (c > 0 ? (long long)mxGetM(v) != h->dim || (long long)mxGetN(v) != c
              : numel(v) != 0)
        return error(4, kValuesShape);
    if (const char *why = perNode(5))
        return error(5, why);
    for (long long j = 0; j < c; j++) {
        int rd = heapcheck::toInt32(nodeValue(b.arg(5), j));
        if (rd < 0 || rd > h->dim)
            return error(5, kResidualRange);
    }
    for (int k = 6; type >= 1 && k <= 9; k++)
        if (const char *why = perNode(k))
            return error(k, why);
    if (type == 2) {
        const mxArray *o = b.arg(10);
        if (!vectorOk(o))
            return error(10, kNotAVector);
        long long rows = (long long)mxGetM(o), cols = (long long)mxGetN(o);
        if (numel(o) > 0 && cols != c && cols != 1)
            return error(10, kOffsetsColumns);
        for (long long j = 0; numel(o) > 0 && j < c; j++)
            if (heapcheck::toInt32(nodeValue(b.arg(5), j)) > rows)
                return error(10, kOffsetsTooShort);
        for (int k = 11; k <= 14; k++)
            if (const char *why = perNode(k))
                return error(k, why);
    }
    return accepted();
}

/* The nodes an accepted 'Expand' is given, as the commands it stands for
 * would be given them: column j of the values and of the offsets, element
 * j (or the one for all) of every other input. */
static std::vector<NewNode> expandNodes(const Before &b, const heap *h)
{
    int type = h->type;
    long long dim = h->dim;
    long long c = numel(b.arg(3));
    std::vector<double> v = mexhost::values(b.arg(4));
    std::vector<NewNode> nodes((size_t)c);
    for (long long j = 0; j < c; j++) {
        NewNode &n = nodes[(size_t)j];
        heapcheck::NodeFields &f = n.f;
        int rd = heapcheck::toInt32(nodeValue(b.arg(5), j));
        auto column = v.begin() + j * dim;
        f.biasedWeight = element(b.arg(3), j);
        f.residualDimension = rd;
        f.prt.assign(column, column + rd);
        f.asd.assign(column + rd, column + dim);
        if (type >= 1) {
            f.childOrdinal = heapcheck::toInt32(nodeValue(b.arg(6), j));
            f.unbiasedParentNodeWeight = nodeValue(b.arg(7), j);
            f.unconstrainedTarget = nodeValue(b.arg(8), j);
            f.previousSiblingDecision = nodeValue(b.arg(9), j);
        }
        if (type == 2) {
            const mxArray *o = b.arg(10);
            /* Without offsets every node gets zeros, the one that replaces
             * the root included. */
            n.offsetsGiven = true;
            f.offset.assign((size_t)rd, 0.0);
            if (numel(o) > 0) {
                std::vector<double> ov = mexhost::values(o);
                long long rows = (long long)mxGetM(o);
                auto from = ov.begin() + (mxGetN(o) == 1 ? 0 : j * rows);
                f.offset.assign(from, from + rd);
            }
            f.shapingSphereSquaredRadius = nodeValue(b.arg(11), j);
            f.siblingRangeLowerBound = heapcheck::toInt32(nodeValue(b.arg(12), j));
            f.siblingRangeUpperBound = heapcheck::toInt32(nodeValue(b.arg(13), j));
            f.unconstrainedOffset = nodeValue(b.arg(14), j);
        }
    }
    return nodes;
}

/* 'ReplaceMin' with node 1 and 'Insert' with each other node, or 'DelMin'
 * for no node; the swap count is not handed back. */
int applyExpand(const Before &b, const heap *h, Model *m)
{
    std::vector<NewNode> nodes = expandNodes(b, h);
    if (nodes.empty())
        modelDelMin(*m);
    for (size_t j = 0; j < nodes.size(); j++) {
        if (j == 0)
            modelReplace(*m, nodes[0], was(b).rootOffset, h->type);
        else
            modelInsert(*m, nodes[j]);
    }
    return 0;
}

/* The step as the model takes it, then the new minimum as 'GetMin' hands
 * it back. */
void checkExpand(const Before &b, const heap *h, const mexhost::Result &res)
{
    if (b.modelled)
        checkModel(was(b), h, b.model, res.console);
    checkGetMinOutputs(h, res, b.nlhs, res.console);
}

/* ---- 'ExpandMany' -------------------------------------------------------- */

static std::string formatted(const char *format, long long a, long long b = 0)
{
    char buf[256];
    snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

/* The layout of an accepted call's inputs: K heaps, c node slots each. */
struct ManyShape {
    long long K = 0, c = 0;
};

static ManyShape manyShape(const Before &b)
{
    ManyShape m;
    m.K = (long long)b.many.size();
    m.c = (long long)mxGetM(b.arg(4));
    return m;
}

/* Node slot i of heap j of a per-slot input: one value per slot (c x K),
 * one per heap, or one for all, in that order of precedence. */
static double slotAt(const mxArray *a, const ManyShape &m, long long j, long long i)
{
    long long n = numel(a);
    return element(a, n == m.c * m.K ? j * m.c + i : n == m.K ? j : 0);
}

static long long countAt(const Before &b, long long j)
{
    return (long long)element(b.arg(3), numel(b.arg(3)) == 1 ? 0 : j);
}

long long listLength(const Workspace &w, const mxArray *H)
{
    return !mxIsCell(H) && slotOf(w, H) >= 0 ? 1 : numel(H);
}

const mxArray *listedHandle(const Workspace &w, const mxArray *H, long long j)
{
    if (mxIsCell(H))
        return mxGetCell(H, (mwIndex)j);
    return j == 0 && slotOf(w, H) >= 0 ? H : nullptr;
}

const heap *listedHeap(const Before &b, long long j)
{
    return b.heapWas(b.many[(size_t)j]).at;
}

/* Room for a list's heaps comes only past the first 16 (their reserves)
 * and the first 256 (the heaps themselves), once every input has passed:
 * a refused call takes nothing. */
static unsigned takesList(const Before &b, long long few)
{
    return b.p.verdict == ACCEPT && (long long)b.many.size() > few ? TAKES_BLOCK : 0;
}

/* Refused at the first element that does not fit, in order: a list of
 * none, then each element that is no live heap or (alike) is unlike heap
 * 1, then the first place where a heap comes again, named with the place
 * it came first. */
bool heapsOfList(const Before &b, const Workspace &w, bool alike,
                 std::vector<const heap *> *hs, Prediction *p)
{
    const mxArray *H = b.arg(2);
    long long K = listLength(w, H);
    if (K < 1) {
        *p = refused(argError("myHeaps", kNoHeaps));
        return false;
    }
    for (long long j = 0; j < K; j++) {
        const mxArray *e = listedHandle(w, H, j);
        if (slotOf(w, e) < 0) {
            *p = refused(formatted(kManyHeapInvalid, j + 1));
            return false;
        }
        hs->push_back(heapcheck::record(e));
        const heap *h = (*hs)[(size_t)j], *h0 = (*hs)[0];
        if (alike && (h->type != h0->type || h->dim != h0->dim)) {
            *p = refused(formatted(kManyHeapUnlike, j + 1));
            return false;
        }
    }
    for (long long j = 1; j < K; j++)
        for (long long k = 0; k < j; k++)
            if ((*hs)[(size_t)k] == (*hs)[(size_t)j]) {
                *p = refused(formatted(kManyHeapTwice, j + 1, k + 1));
                return false;
            }
    return true;
}

/* Offsets of too few rows: the first used slot, in heap order, whose
 * residualDimension they cannot hold is named. */
static Prediction shortOffsets(const Before &b, const ManyShape &m, long long rows)
{
    for (long long j = 0; j < m.K; j++)
        for (long long i = 0; i < countAt(b, j); i++)
            if (heapcheck::toInt32(slotAt(b.arg(6), m, j, i)) > rows)
                return refused(formatted(kManyOffsetsTooShort, i + 1, j + 1));
    return refused();
}

/* Refused at the first input that does not fit, in order: the counts of
 * inputs and outputs, the heaps (each live and like heap 1, then none
 * twice), the count of outputs for their type, the weights (their columns),
 * the counts, NaN in a used weight, the values, then the per-slot inputs
 * (class, then count) with the split points' range and the offsets'
 * columns and rows.  Only used slots are read. */
Prediction predictMany(const Before &b, const Workspace &w)
{
    int nrhs = b.nrhs();
    if (nrhs < 6 || b.nlhs < 3)
        return refused(kManyShort);
    std::vector<const heap *> hs;
    Prediction p;
    if (!heapsOfList(b, w, true, &hs, &p))
        return p;
    long long K = (long long)hs.size();
    int type = hs[0]->type;
    long long dim = hs[0]->dim;
    if (nrhs != kManyInputs[type] || b.nlhs != kManyOutputs[type])
        return refused(kManyFirst[type]);
    auto error = [&](int k, const char *problem) {
        return refused(argError(kManyName[k], problem));
    };
    if (!perNodeOk(b.arg(4)))
        return error(4, kNotPerNode);
    if ((long long)mxGetN(b.arg(4)) != K)
        return error(4, kWeightsColumns);
    ManyShape m = manyShape(b);
    const mxArray *C = b.arg(3);
    if (!perNodeOk(C))
        return error(3, kNotPerNode);
    if (numel(C) != K && numel(C) != 1)
        return error(3, kNotOnePerHeap);
    for (long long j = 0; j < numel(C); j++) {
        double v = element(C, j);
        if (!(v >= 0 && v <= (double)m.c && v == floor(v)))
            return refused(formatted(kManyCountRange, j + 1));
    }
    for (long long j = 0; j < K; j++)
        for (long long i = 0; i < countAt(b, j); i++)
            if (isnan(element(b.arg(4), j * m.c + i)))
                return refused(formatted(kManyWeightNaN, i + 1, j + 1));
    const mxArray *v = b.arg(5);
    if (!vectorOk(v))
        return error(5, kNotAVector);
    if (m.c * K > 0 ? (long long)mxGetM(v) != dim || (long long)mxGetN(v) != m.c * K
                    : numel(v) != 0)
        return error(5, kManyValuesShape);
    auto perSlot = [&](int k) -> const char * {
        if (!perNodeOk(b.arg(k)))
            return kNotPerNode;
        long long n = numel(b.arg(k));
        return n != m.c * K && n != K && n != 1 ? kNotOnePerSlot : nullptr;
    };
    if (const char *why = perSlot(6))
        return error(6, why);
    long long maxRd = 0;
    for (long long j = 0; j < K; j++)
        for (long long i = 0; i < countAt(b, j); i++) {
            long long rd = heapcheck::toInt32(slotAt(b.arg(6), m, j, i));
            if (rd < 0 || rd > dim)
                return refused(formatted(kManyResidualRange, i + 1, j + 1));
            maxRd = rd > maxRd ? rd : maxRd;
        }
    for (int k = 7; type >= 1 && k <= 10; k++)
        if (const char *why = perSlot(k))
            return error(k, why);
    if (type == 2) {
        const mxArray *o = b.arg(11);
        if (!vectorOk(o))
            return error(11, kNotAVector);
        long long cols = (long long)mxGetN(o);
        if (numel(o) > 0 && cols != m.c * K && cols != K && cols != 1)
            return error(11, kManyOffsetsColumns);
        if (numel(o) > 0 && maxRd > (long long)mxGetM(o))
            return shortOffsets(b, m, (long long)mxGetM(o));
        for (int k = 12; k <= 15; k++)
            if (const char *why = perSlot(k))
                return error(k, why);
    }
    return accepted();
}

/* The nodes heap j of an accepted call is given, as its own 'Expand'
 * would be given them: the first counts(j) slots of column j. */
static std::vector<NewNode> manyNodes(const Before &b, long long j, const heap *h)
{
    ManyShape m = manyShape(b);
    int type = h->type;
    long long dim = h->dim;
    std::vector<double> v = mexhost::values(b.arg(5));
    std::vector<NewNode> nodes((size_t)countAt(b, j));
    for (long long i = 0; i < (long long)nodes.size(); i++) {
        NewNode &n = nodes[(size_t)i];
        heapcheck::NodeFields &f = n.f;
        auto at = [&](int k) { return slotAt(b.arg(k), m, j, i); };
        int rd = heapcheck::toInt32(at(6));
        auto column = v.begin() + (j * m.c + i) * dim;
        f.biasedWeight = element(b.arg(4), j * m.c + i);
        f.residualDimension = rd;
        f.prt.assign(column, column + rd);
        f.asd.assign(column + rd, column + dim);
        if (type >= 1) {
            f.childOrdinal = heapcheck::toInt32(at(7));
            f.unbiasedParentNodeWeight = at(8);
            f.unconstrainedTarget = at(9);
            f.previousSiblingDecision = at(10);
        }
        if (type == 2) {
            const mxArray *o = b.arg(11);
            n.offsetsGiven = true; /* none given: zeros */
            f.offset.assign((size_t)rd, 0.0);
            if (numel(o) > 0) {
                std::vector<double> ov = mexhost::values(o);
                long long rows = (long long)mxGetM(o), cols = (long long)mxGetN(o);
                long long col = cols == m.c * m.K ? j * m.c + i : cols == m.K ? j : 0;
                auto from = ov.begin() + col * rows;
                f.offset.assign(from, from + rd);
            }
            f.shapingSphereSquaredRadius = at(12);
            f.siblingRangeLowerBound = heapcheck::toInt32(at(13));
            f.siblingRangeUpperBound = heapcheck::toInt32(at(14));
            f.unconstrainedOffset = at(15);
        }
    }
    return nodes;
}

/* Each heap of an accepted call as its own 'Expand' leaves it. */
void modelMany(Before &b)
{
    for (long long j = 0; j < (long long)b.many.size(); j++) {
        const heap *h = listedHeap(b, j);
        Model m = modelOf(h);
        std::vector<NewNode> nodes = manyNodes(b, j, h);
        if (nodes.empty())
            modelDelMin(m);
        for (size_t i = 0; i < nodes.size(); i++) {
            if (i == 0)
                modelReplace(m, nodes[0], b.heapWas(b.many[(size_t)j]).rootOffset,
                             h->type);
            else
                modelInsert(m, nodes[i]);
        }
        b.manyModels.push_back(std::move(m));
    }
}

/* Every heap as its model says, its figures kept; column j of the outputs
 * its new minimum, W -1 and zeros for an empty heap. */
void checkMany(const Before &b, const heap *, const mexhost::Result &res)
{
    const std::string &con = res.console;
    long long K = (long long)b.many.size();
    const heap *h0 = listedHeap(b, 0);
    int type = h0->type;
    long long dim = h0->dim;
    std::vector<std::vector<double>> out;
    for (int k = 0; k < b.nlhs; k++) {
        const mxArray *a = res.outputs[(size_t)k].get();
        bool matrix = k == 1 || (type == 2 && k == 7);
        if (!a || !mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) ||
            mxGetNumberOfDimensions(a) != 2 ||
            (long long)mxGetM(a) != (matrix ? dim : 1) || (long long)mxGetN(a) != K)
            fail("ExpandMany: output " + std::to_string(k + 1) +
                     " is not a real double " + (matrix ? "dim" : "1") + " x K",
                 con);
        out.push_back(mexhost::values(a));
    }
    for (long long j = 0; j < K; j++) {
        int s = b.many[(size_t)j];
        const heap *h = listedHeap(b, j);
        const heap &old = b.heapWas(s).record;
        if (h->dim != old.dim || h->maxSize != old.maxSize || h->type != old.type)
            fail("dim, maxSize or type changed", con);
        const Model &m = b.manyModels[(size_t)j];
        checkModel(b.heapWas(s), h, m, con);
        std::string which = "ExpandMany: column " + std::to_string(j + 1);
        if (m.pos.empty()) {
            bool zeros = out[0][(size_t)j] == -1;
            for (int k = 1; k < b.nlhs; k++) {
                long long rows = k == 1 || (type == 2 && k == 7) ? dim : 1;
                for (long long x = 0; x < rows; x++)
                    zeros = zeros && out[(size_t)k][(size_t)(j * rows + x)] == 0;
            }
            if (!zeros)
                fail(which + " of an empty heap is not -1 and zeros", con);
            continue;
        }
        const heapcheck::NodeFields &want = m.pos[0].f;
        heapcheck::NodeFields got;
        int rd = want.residualDimension;
        auto col = [&](int k) { return out[(size_t)k].begin() + j * dim; };
        got.biasedWeight = out[0][(size_t)j];
        got.prt.assign(col(1), col(1) + rd);
        got.asd.assign(col(1) + rd, col(1) + dim);
        if (out[2][(size_t)j] != rd)
            fail(which + ": rD is not the minimum's residualDimension", con);
        got.residualDimension = rd;
        auto whole = [&](int k) {
            double x = out[(size_t)k][(size_t)j];
            if (!(x == trunc(x) && x >= INT32_MIN && x <= INT32_MAX))
                fail(which + ": output " + std::to_string(k + 1) +
                         " is not a 32-bit whole number",
                     con);
            return (int)x;
        };
        if (type >= 1) {
            got.childOrdinal = whole(3);
            got.unbiasedParentNodeWeight = out[4][(size_t)j];
            got.unconstrainedTarget = out[5][(size_t)j];
            got.previousSiblingDecision = out[6][(size_t)j];
        }
        if (type == 2) {
            got.offset.assign(col(7), col(7) + rd);
            for (long long x = rd; x < dim; x++)
                if (col(7)[x] != 0)
                    fail(which + ": offsets past residualDimension are not zeros",
                         con);
            got.shapingSphereSquaredRadius = out[8][(size_t)j];
            got.siblingRangeLowerBound = whole(9);
            got.siblingRangeUpperBound = whole(10);
            got.unconstrainedOffset = out[11][(size_t)j];
        }
        std::string diff = heapcheck::compare(want, got, type);
        if (!diff.empty())
            fail(which + " hands back a different " + diff +
                     " than the heap's new minimum holds",
                 con);
    }
}

/* The outputs and each heap's nodes beyond its pool's ready ones, only
 * for an accepted call. */
unsigned takesMany(const Before &b)
{
    if (b.p.verdict != ACCEPT)
        return 0;
    unsigned t = TAKES_ARRAYS | takesList(b, 16);
    for (size_t j = 0; j < b.manyModels.size(); j++)
        if (b.manyModels[j].freshCount > listedHeap(b, (long long)j)->pool.ready)
            t |= TAKES_NODES;
    return t;
}

/* ---- 'ClearMany' --------------------------------------------------------- */

/* The counts of inputs and outputs, then the heaps, which may be of any
 * types and dimensions. */
Prediction predictClearMany(const Before &b, const Workspace &w)
{
    if (b.nrhs() != 2 || b.nlhs != 0)
        return refused(kClearManyUsage);
    std::vector<const heap *> hs;
    Prediction p;
    return heapsOfList(b, w, false, &hs, &p) ? accepted() : p;
}

/* Every heap left without a node, in its tree or spare. */
void modelClearMany(Before &b)
{
    for (long long j = 0; j < (long long)b.many.size(); j++) {
        Model m;
        m.maxSize = listedHeap(b, j)->maxSize;
        b.manyModels.push_back(std::move(m));
    }
}

/* Each heap as 'Clear' leaves it, its figures kept, but with the blocks of
 * its nodes, every node of them ready for its next insertions. */
void checkClearMany(const Before &b, const heap *, const mexhost::Result &res)
{
    const std::string &con = res.console;
    for (size_t j = 0; j < b.many.size(); j++) {
        const HeapBefore &old = b.heapWas(b.many[j]);
        const heap *h = listedHeap(b, (long long)j);
        std::string which = "ClearMany: heap " + std::to_string(j + 1);
        if (h->dim != old.record.dim || h->maxSize != old.record.maxSize ||
            h->type != old.record.type)
            fail(which + ": dim, maxSize or type changed", con);
        checkModel(old, h, b.manyModels[j], con);
        if (heapcheck::ownedBlocks(h) != old.blocks)
            fail(which + " holds other blocks than before", con);
        if (h->pool.ready != h->pool.room)
            fail(which + " keeps nodes of its pool taken", con);
    }
}

/* Nothing but room for a list of more than 256 heaps. */
unsigned takesClearMany(const Before &b)
{
    return takesList(b, 256);
}

} // namespace heapfuzz

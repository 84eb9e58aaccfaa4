/* The comparisons after a call, shared by the rules of every command. */
#include "checks.h"

#include <math.h>
#include <stdint.h>

#include <set>

namespace heapfuzz {

HeapBefore heapBefore(const heap *h)
{
    HeapBefore b;
    if (!h)
        return b;
    b.snapshot = heapcheck::snapshot(h);
    b.tree = heapcheck::treeNodes(h);
    b.record = *h;
    for (const hNode *n : b.tree)
        b.contents[n] = heapcheck::content(h, n);
    if (h->spareNode)
        b.contents[h->spareNode] = heapcheck::content(h, h->spareNode);
    if (h->type == 2 && h->root) {
        const hNodeL *l = static_cast<const hNodeL *>(h->root);
        if (l->parentShapingSphereOffset)
            b.rootOffset.assign(l->parentShapingSphereOffset,
                                l->parentShapingSphereOffset + l->offsetCapacity);
    }
    return b;
}

void checkModel(const HeapBefore &was, const heap *h, const Model &m,
                const std::string &con)
{
    std::vector<const hNode *> t = heapcheck::treeNodes(h);
    if (t.size() != m.pos.size() || h->size != (int)m.pos.size())
        fail("the heap holds " + std::to_string(h->size) +
                 " nodes, the commands' rules leave " +
                 std::to_string(m.pos.size()),
             con);
    std::map<int, const hNode *> seen;
    std::set<const hNode *> obtained;
    auto same = [&](const ModelNode &want, const hNode *got,
                    const std::string &where) {
        if (want.fresh) {
            if (was.contents.count(got))
                fail(where + " holds a record the heap had, not a new one", con);
            auto it = seen.find(want.fresh);
            if (it == seen.end() && !obtained.insert(got).second)
                fail(where + " holds a new record already placed elsewhere", con);
            if (it == seen.end())
                seen[want.fresh] = got;
            else if (it->second != got)
                fail(where + " holds another new record than the one dropped there",
                     con);
        } else if (want.at != got) {
            fail(where + " holds another record than the commands' rules put "
                         "there\n--- expected ---\n" + describeModel(m),
                 con);
        }
        std::string diff = heapcheck::compare(want.f, heapcheck::fields(h, got),
                                              h->type);
        if (!diff.empty())
            fail(where + " holds a different " + diff, con);
        if (!want.fresh && !want.rewritten &&
            was.contents.at(got) != heapcheck::content(h, got))
            fail(where + ": a node that only moved changed its contents", con);
    };
    for (size_t k = 0; k < t.size(); k++)
        same(m.pos[k], t[k], "position " + std::to_string(k + 1));
    if (m.hasSpare != (h->spareNode != nullptr))
        fail(m.hasSpare ? "the spare slot is empty, the rules fill it"
                        : "the spare slot holds a node, the rules leave it empty",
             con);
    if (m.hasSpare)
        same(m.spare, h->spareNode, "the spare slot");
}

void checkMovedOnly(const HeapBefore &was, const heap *h, const hNode *except,
                    const std::string &con)
{
    std::vector<const hNode *> all = heapcheck::treeNodes(h);
    if (h->spareNode)
        all.push_back(h->spareNode);
    for (const hNode *x : all) {
        auto it = was.contents.find(x);
        if (x != except && it != was.contents.end() &&
            it->second != heapcheck::content(h, x))
            fail("a node that only moved changed its contents", con);
    }
}

void checkSwaps(double got, int want, const std::string &con)
{
    if (got != want)
        fail("the call hands back " + std::to_string(got) +
                 " swaps, the commands' rules make " + std::to_string(want),
             con);
}

/* In 64 bits: a wrong count from the module must be reported, not
 * overflow here. */
static bool isReal(const mxArray *a, long long rows, long long cols)
{
    return a && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) &&
           mexhost::rows(a) == rows && mexhost::cols(a) == cols;
}

double scalarOut(const mexhost::Result &res, int k, const std::string &con)
{
    const mxArray *a = (size_t)k <= res.outputs.size()
                           ? res.outputs[(size_t)k - 1].get()
                           : nullptr;
    if (!isReal(a, 1, 1))
        fail("output " + std::to_string(k) + " is not a real scalar", con);
    return mexhost::values(a)[0];
}

/* Output k, which must hold a 32-bit whole number; checked before the
 * conversion, which is undefined for anything else. */
static int intOut(const mexhost::Result &res, int k, const std::string &con)
{
    double v = scalarOut(res, k, con);
    if (!(v == trunc(v) && v >= INT32_MIN && v <= INT32_MAX))
        fail("output " + std::to_string(k) + " is not a 32-bit whole number",
             con);
    return (int)v;
}

void checkGetMinOutputs(const heap *h, const mexhost::Result &res, int upto,
                        const std::string &con)
{
    auto out = [&](int k) -> const mxArray * {
        return (size_t)k <= res.outputs.size() ? res.outputs[(size_t)k - 1].get()
                                               : nullptr;
    };
    if (!h->root) {
        if (scalarOut(res, 1, con) != -1)
            fail("GetMin on an empty heap: output 1 is not -1", con);
        for (int k = 2; k <= upto; k++)
            if (!isReal(out(k), 0, 0))
                fail("GetMin on an empty heap: output " + std::to_string(k) +
                         " is not a 0x0 empty",
                     con);
        return;
    }
    heapcheck::NodeFields want = heapcheck::fields(h, h->root), got;
    int rd = want.residualDimension;
    got.biasedWeight = scalarOut(res, 1, con);
    if (!isReal(out(2), rd, 1) || !isReal(out(3), (long long)h->dim - rd, 1))
        fail("GetMin: vector outputs have the wrong shape", con);
    got.prt = mexhost::values(out(2));
    got.asd = mexhost::values(out(3));
    if (scalarOut(res, 4, con) != rd)
        fail("GetMin: output 4 is not residualDimension", con);
    got.residualDimension = rd;
    int type = upto >= 8 ? h->type : 0;
    if (type >= 1) {
        got.childOrdinal = intOut(res, 5, con);
        got.unbiasedParentNodeWeight = scalarOut(res, 6, con);
        got.unconstrainedTarget = scalarOut(res, 7, con);
        got.previousSiblingDecision = scalarOut(res, 8, con);
    }
    if (type == 2) {
        if (!isReal(out(9), rd, 1))
            fail("GetMin: output 9 has the wrong shape", con);
        got.offset = mexhost::values(out(9));
        got.shapingSphereSquaredRadius = scalarOut(res, 10, con);
        got.siblingRangeLowerBound = intOut(res, 11, con);
        got.siblingRangeUpperBound = intOut(res, 12, con);
        got.unconstrainedOffset = scalarOut(res, 13, con);
    }
    std::string diff = heapcheck::compare(want, got, type);
    if (!diff.empty())
        fail("GetMin hands back a different " + diff + " than the root holds",
             con);
}

void checkHost(const Workspace &w, const std::string &con)
{
    if (mxhostInCall())
        fail("host still in a call after it returned", con);
    bool junk = w.session.has(kJunk);
    size_t want = w.baseBlocks + (junk ? w.junkBlocks : 0);
    size_t arrays = w.baseArrays + (junk ? 1 : 0) + w.copies.size();
    for (const KeptCopy &k : w.copies)
        want += k.blocks;
    for (int s = 0; s < kSlots; s++) {
        if (!w.session.has(kSlotName[s]))
            continue;
        const heap *h = heapAt(w, s);
        if (!h)
            fail(std::string("variable ") + kSlotName[s] +
                     " no longer holds a heap",
                 con);
        std::string why = heapcheck::invariants(h);
        if (!why.empty())
            fail(std::string("heap ") + kSlotName[s] + ": " + why, con);
        want += heapcheck::ownedBlocks(h);
        arrays++;
    }
    if (mxhostLiveBlocks() != want)
        fail("host holds " + std::to_string(mxhostLiveBlocks()) +
                 " blocks, the heaps and the workspace account for " +
                 std::to_string(want),
             con);
    if (mxhostLiveArrays() != arrays)
        fail("host holds " + std::to_string(mxhostLiveArrays()) +
                 " arrays, the workspace accounts for " + std::to_string(arrays),
             con);
}

} // namespace heapfuzz

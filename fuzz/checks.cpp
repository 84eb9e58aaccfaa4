/* The comparisons after a call, shared by the rules of every command. */
#include "checks.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <set>

namespace heapfuzz {

// Replaces the ledger's picture of a heap with its present state. Old entries are cleared first,
// so passing null leaves a picture that is not live and has no nodes, which checkHost relies on
// when a slot empties.
void learnHeap(HeapBefore &b, const heap *h)
{
    b.tree.clear();
    b.contents.clear();
    b.rootOffset.clear();
    b.live = h != nullptr;
    b.at = h;
    b.record = h ? *h : heap{};
    b.snapshot = heapcheck::snapshotHash(h);
    b.blocks = heapcheck::ownedBlocks(h);
    if (!h)
        return;
    b.at = h;
    b.tree = heapcheck::treeNodes(h);
    b.contents.reserve(b.tree.size() + 1);
    for (const hNode *n : b.tree)
        b.contents.push_back({n, heapcheck::contentHash(h, n)});
    // The spare node is hashed along with the tree nodes but left out of b.tree. contentOf
    // therefore finds it, and inTree has to exclude it by address.
    if (h->spareNode)
        b.contents.push_back({h->spareNode, heapcheck::contentHash(h, h->spareNode)});
    // contentOf does a binary search, so the pairs must be in address order before anyone looks a
    // node up.
    std::sort(b.contents.begin(), b.contents.end());
    // Only type 2 nodes are hNodeL, so the cast is valid only behind this test. The offsets are
    // copied by value, all offsetCapacity of them, because a later call may change the root or its
    // array.
    if (h->type == 2 && h->root) {
        const hNodeL *l = static_cast<const hNodeL *>(h->root);
        if (l->parentShapingSphereOffset)
            b.rootOffset.assign(l->parentShapingSphereOffset,
                                l->parentShapingSphereOffset + l->offsetCapacity);
    }
}

// Returns the content hash n had when the picture was taken, or null when n was then neither in
// the tree nor the spare. The pointer aims into contents and dies at the next learnHeap on this
// picture.
const uint64_t *HeapBefore::contentOf(const hNode *n) const
{
    auto it = std::lower_bound(
        contents.begin(), contents.end(), n,
        [](const std::pair<const hNode *, uint64_t> &e, const hNode *x) {
            return std::less<const hNode *>()(e.first, x);
        });
    return it != contents.end() && it->first == n ? &it->second : nullptr;
}

bool HeapBefore::inTree(const hNode *n) const
{
    return n != record.spareNode && contentOf(n);
}

// Compares the heap record's own fields, not the nodes behind them. That makes it cheap enough to
// run on each heap a call was not given, but a change inside a node passes unnoticed here.
bool sameRecord(const heap &a, const heap &b)
{
    return a.root == b.root && a.size == b.size && a.dim == b.dim &&
           a.maxSize == b.maxSize && a.type == b.type && a.spareNode == b.spareNode &&
           a.tag == b.tag;
}

// Compares the heap after a call with the model, position by position and then the spare slot.
// Nodes are matched by address as well as by value, so equal contents in the wrong record still
// fail.
void checkModel(const HeapBefore &was, const heap *h, const Model &m,
                const std::string &con)
{
    std::vector<const hNode *> t = heapcheck::treeNodes(h);
    if (t.size() != m.pos.size() || h->size != (int)m.pos.size())
        fail("the heap holds " + std::to_string(h->size) +
                 " nodes, the commands' rules leave " +
                 std::to_string(m.pos.size()),
             con);
    // Maps each fresh label of the model to the record first found under it, while obtained holds
    // the records already taken by a label. If label 1 stands at position 3 and in the spare slot,
    // both must hold one record; labels 1 and 2 on one record fail.
    std::map<int, const hNode *> seen;
    std::set<const hNode *> obtained;
    auto same = [&](const ModelNode &want, const hNode *got,
                    const std::string &where) {
        if (want.fresh) {
            if (was.contentOf(got))
                fail(where + " holds a record the heap had, not a new one", con);
            auto it = seen.find(want.fresh);
            // The insert runs only for a label not met before. Were it to run on the second sight
            // of a label, a record rightly found in two places would be reported as a clash.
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
        // Equal fields are not enough for a node that merely moved: its whole content hash must
        // match the one taken before the call. Fresh nodes have no earlier hash and rewritten ones
        // are expected to differ, so both are exempt.
        const uint64_t *held = was.contentOf(got);
        if (!want.fresh && !want.rewritten &&
            (!held || *held != heapcheck::contentHash(h, got)))
            fail(where + ": a node that only moved changed its contents", con);
    };
    for (size_t k = 0; k < t.size(); k++)
        same(m.pos[k], t[k], "position " + std::to_string(k + 1));
    // Presence is settled first, since fail does not return and the comparison below needs a node
    // to read.
    if (m.hasSpare != (h->spareNode != nullptr))
        fail(m.hasSpare ? "the spare slot is empty, the rules fill it"
                        : "the spare slot holds a node, the rules leave it empty",
             con);
    if (m.hasSpare)
        same(m.spare, h->spareNode, "the spare slot");
}

// A weaker check than checkModel, needing no model: each node known before the call must keep its
// hash, wherever it now sits. Nodes without an earlier hash are skipped, as is except, the one
// node allowed to change.
void checkMovedOnly(const HeapBefore &was, const heap *h, const hNode *except,
                    const std::string &con)
{
    std::vector<const hNode *> all = heapcheck::treeNodes(h);
    if (h->spareNode)
        all.push_back(h->spareNode);
    for (const hNode *x : all) {
        const uint64_t *held = was.contentOf(x);
        if (x != except && held && *held != heapcheck::contentHash(h, x))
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

// Outputs are numbered from 1, so k must be at least 1; output k is element k - 1. A missing
// output becomes null, which isReal rejects, so it is reported in the same way as a wrong shape.
double scalarOut(const mexhost::Result &res, int k, const std::string &con)
{
    const mxArray *a = (size_t)k <= res.outputs.size()
                           ? res.outputs[(size_t)k - 1].get()
                           : nullptr;
    if (!isReal(a, 1, 1))
        fail("output " + std::to_string(k) + " is not a real scalar", con);
    return mxhostElementAsDouble(a, 0);
}

/* Output k, which must hold a 32-bit whole number; checked before the
 * conversion, which is undefined for anything else. */
static int intOut(const mexhost::Result &res, int k, const std::string &con)
{
    double v = scalarOut(res, k, con);
    // NaN fails the trunc comparison because it equals nothing, and infinity passes it but fails
    // the range. So 1.5 and 2147483648 are both refused, while -2147483648 is accepted.
    if (!(v == trunc(v) && v >= INT32_MIN && v <= INT32_MAX))
        fail("output " + std::to_string(k) + " is not a 32-bit whole number",
             con);
    return (int)v;
}

// Rebuilds a NodeFields from the outputs and compares it with the root's. On an empty heap upto
// bounds the outputs looked at; otherwise outputs 1 to 4 are read whatever upto is.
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
    // The two vectors split the heap's dimension between them: with dim 5 and rd 2, output 2 must
    // be 2x1 and output 3 must be 3x1. Shapes are checked before the values are taken.
    if (!isReal(out(2), rd, 1) || !isReal(out(3), (long long)h->dim - rd, 1))
        fail("GetMin: vector outputs have the wrong shape", con);
    got.prt = mexhost::values(out(2));
    got.asd = mexhost::values(out(3));
    if (scalarOut(res, 4, con) != rd)
        fail("GetMin: output 4 is not residualDimension", con);
    got.residualDimension = rd;
    // Below 8 outputs the comparison drops to type 0, because the later fields of got stay
    // unfilled. From 8 on the heap's own type decides, so a type 2 heap needs all 13 outputs.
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

/* ---- between calls -------------------------------------------------------- */

static std::string slotHeap(int s)
{
    return std::string("heap ") + kSlotName[s];
}

/* HEAP_FUZZ_CHECK_ALL: every heap in full after every call. */
static bool everyCall()
{
    // The environment is read once, at the first call; any value turns the check on, even an empty
    // one.
    static const bool on = getenv("HEAP_FUZZ_CHECK_ALL") != nullptr;
    return on;
}

/* Heap s is not as the ledger knows it: changed by the call just checked
 * when every heap is looked at after every call, else by some call since
 * the last full look. */
[[noreturn]] static void changedUnseen(int s, const std::string &con)
{
    fail(slotHeap(s) + (everyCall() ? " changed, by a call it was not given"
                                    : " changed since it was last looked at in "
                                      "full, by a call it was not given "
                                      "(HEAP_FUZZ_CHECK_ALL=1 finds which)"),
         con);
}

// Gives the ledger's picture of slot s after confirming the heap still matches it. The reference
// points into the ledger, so it shows the new state once checkHost has relearned the slot.
const HeapBefore &knownHeap(const Ledger &l, const Workspace &w, int s,
                            const std::string &con)
{
    const HeapBefore &k = l.known[s];
    const heap *h = heapAt(w, s);
    if (h && heapcheck::snapshotHash(h) != k.snapshot)
        changedUnseen(s, con);
    return k;
}

/* The blocks and arrays of the workspace and of the heaps the ledger knows. */
static HostShare accounted(const Workspace &w, const Ledger &l)
{
    HostShare a;
    bool junk = w.junkVar != nullptr;
    a.blocks = w.baseBlocks + (junk ? w.junkBlocks : 0);
    a.arrays = w.baseArrays + (junk ? 1 : 0) + w.copies.size();
    for (const KeptCopy &k : w.copies)
        a.blocks += k.blocks;
    // Each occupied slot counts one array plus the blocks recorded at its last learnHeap, so the
    // sum is right only while the ledger is up to date.
    for (int s = 0; s < kSlots; s++)
        if (w.var[s]) {
            a.blocks += l.known[s].blocks;
            a.arrays++;
        }
    return a;
}

HostShare hostShare(const Workspace &w, const Ledger &l)
{
    HostShare a = accounted(w, l), share;
    // Tested before the subtraction, which would otherwise give a meaningless share. With 40 live
    // blocks and 36 accounted for, the share is 4.
    if (mxhostLiveBlocks() < a.blocks || mxhostLiveArrays() < a.arrays)
        fail("between calls the host holds fewer blocks or arrays than the "
             "workspace accounts for",
             "");
    share.blocks = mxhostLiveBlocks() - a.blocks;
    share.arrays = mxhostLiveArrays() - a.arrays;
    return share;
}

/* Slot s's heap h, which the call was not given, against the ledger. */
static void checkInFull(const heap *h, const HeapBefore &k, int s,
                        const std::string &con)
{
    // Invariants come first so that a damaged heap is reported by its specific fault rather than
    // merely as changed.
    std::string why = heapcheck::invariants(h);
    if (!why.empty())
        fail(slotHeap(s) + ": " + why, con);
    if (heapcheck::snapshotHash(h) != k.snapshot)
        changedUnseen(s, con);
    if (heapcheck::ownedBlocks(h) != k.blocks)
        fail(slotHeap(s) + " owns other blocks than when it was last looked at",
             con);
}

void checkHost(const Workspace &w, Ledger &l, const bool given[kSlots],
               HostShare inputs, const std::string &con)
{
    if (mxhostInCall())
        fail("host still in a call after it returned", con);
    // The counter advances once per call and restarts at a full look. With HEAP_FUZZ_CHECK_ALL set
    // the left side decides and the counter is not touched.
    bool full = everyCall() || ++l.sinceFull >= kFullEvery;
    if (full)
        l.sinceFull = 0;
    for (int s = 0; s < kSlots; s++) {
        if (!w.var[s]) {
            learnHeap(l.known[s], nullptr);
            continue;
        }
        const heap *h = heapAt(w, s);
        HeapBefore &k = l.known[s];
        if (!h)
            fail(std::string("variable ") + kSlotName[s] + " no longer holds a heap",
                 con);
        // A live entry ties the slot to one heap record. The entry must be cleared, as happens
        // above for an empty slot, before another heap may appear there.
        if (k.live && h != k.at)
            fail(std::string("variable ") + kSlotName[s] +
                     " names another heap record than before",
                 con);
        if (given[s] || !k.live) {
            /* the same picture: what the ledger knows of it still holds */
            if (k.live && heapcheck::snapshotHash(h) == k.snapshot)
                continue;
            std::string why = heapcheck::invariants(h);
            if (!why.empty())
                fail(slotHeap(s) + ": " + why, con);
            // Relearned only after the invariants hold, so the ledger never takes over a broken
            // heap here.
            learnHeap(k, h);
        } else if (!sameRecord(*h, k.record)) {
            fail(slotHeap(s) + "'s record changed, though the call was not given it",
                 con);
        } else if (full) {
            checkInFull(h, k, s, con);
        }
    }
    // Taken after the loop, because accounted reads the block counts that learnHeap has just
    // refreshed. The match must be exact, so both a leaked and a wrongly freed block or array are
    // caught.
    HostShare want = accounted(w, l);
    want.blocks += inputs.blocks;
    want.arrays += inputs.arrays;
    if (mxhostLiveBlocks() != want.blocks)
        fail("host holds " + std::to_string(mxhostLiveBlocks()) +
                 " blocks, the heaps, the workspace and the call's inputs account for " +
                 std::to_string(want.blocks),
             con);
    if (mxhostLiveArrays() != want.arrays)
        fail("host holds " + std::to_string(mxhostLiveArrays()) +
                 " arrays, the workspace and the call's inputs account for " +
                 std::to_string(want.arrays),
             con);
}

// Looks at each heap in full at once, whatever the counter says. The ledger is read and not
// updated, so changes made by earlier calls must already have been learned through checkHost.
void checkAllKnown(const Workspace &w, const Ledger &l, const std::string &con)
{
    for (int s = 0; s < kSlots; s++)
        if (const heap *h = heapAt(w, s))
            checkInFull(h, l.known[s], s, con);
}

} // namespace heapfuzz

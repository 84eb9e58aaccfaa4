/* The linked heap against a small reference model of the same rules written
 * over an array of positions.  Long random runs over the three layouts;
 * after every step the swap count, the size, the minimum, every node by
 * position (weight, residualDimension, values and the layout's fields) and
 * the spare slot must agree, and the linked tree must keep its invariants. */
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "store_support.h"

namespace {

/* ---- reference model ---------------------------------------------------- */

struct Item {
    double w = 0;
    int32_t rd = 0;
    // Holds dim doubles: the first rd come from prt and the rest from asd, so rd is the split
    // point.
    std::vector<double> values;
    int32_t childOrdinal = 0;
    double upw = 0, ut = 0, psd = 0;
    std::vector<double> offsets; /* the whole buffer: its size is its room */
    double ssr = 0;
    int32_t lo = 0, hi = 0;
    double uo = 0;
};

// Positions move as whole Items here, while the store moves linked nodes. Equal swap counts after
// a step therefore mean that both walked equally far.
struct Model {
    int32_t dim, maxSize, type;
    // Starting at index 1 puts the parent of j at j / 2 and its children at 2j and 2j + 1.
    std::vector<Item> a{Item()}; /* a[1..n]; a[0] unused */

    Model(int32_t d, int32_t ms, int32_t t) : dim(d), maxSize(ms), type(t) {}
    bool hasSpare = false;
    Item spare;

    // The unused a[0] must stay in place, or this count would be one too low; that is why clearing
    // resizes to 1 and not to 0.
    int32_t size() const { return (int32_t)a.size() - 1; }

    // A strict order: lower weight first, and at equal weights the smaller rd, so weight 1 with rd
    // 1 goes before weight 1 with rd 2. NaN makes both comparisons false, so a NaN neither passes
    // another item nor is passed by one. 0.0 and -0.0 count as equal weights.
    static bool before(const Item &x, const Item &y)
    {
        return x.w < y.w || (x.w == y.w && x.rd < y.rd);
    }

    // An absent source leaves its stretch as it was, under the new split. With dim 4, an item
    // holding 1 5 6 7 that is written with rd 2, no prt and asd 5 6 ends as 1 5 5 6. Offsets are
    // left to the callers, because insert and replace treat them differently.
    void write(Item &it, const NodeArgs &g)
    {
        it.w = g.weight;
        if (g.prt)
            for (int32_t i = 0; i < g.rd; i++) it.values[i] = g.prt[i];
        // asd is read from its own start, so it must hold dim - rd values.
        if (g.asd)
            for (int32_t i = g.rd; i < dim; i++) it.values[i] = g.asd[i - g.rd];
        it.rd = g.rd;
        if (type >= 1) {
            it.childOrdinal = g.childOrdinal;
            it.upw = g.upw;
            it.ut = g.ut;
            it.psd = g.psd;
        }
        if (type == 2) {
            it.ssr = g.ssr;
            it.lo = g.lo;
            it.hi = g.hi;
            it.uo = g.uo;
        }
    }

    // Returns the number of swaps. Ties do not swap, because before is strict. An item at position
    // 12 that goes before everything above it passes 6, 3 and 1, which makes 3 swaps.
    int32_t siftUp(size_t j)
    {
        int32_t n = 0;
        for (; j > 1 && before(a[j], a[j / 2]); j /= 2, n++) std::swap(a[j], a[j / 2]);
        return n;
    }

    // Returns the number of swaps made from the root down. With 2 to 12 left and the 12 moved to
    // the root, it sinks past 2, 4 and 8 to position 8, which makes 3 swaps.
    int32_t siftDown()
    {
        int32_t n = 0;
        size_t j = 1, last = a.size() - 1;
        for (;;) {
            size_t l = 2 * j, r = l + 1, c = 0;
            // Each child is first held against the sinking item, and the two are compared with
            // each other only when both may rise. A NaN child thus never blocks its sibling: under
            // a root of 5, a left NaN and a right 1 let the right one rise. The bounds test must
            // come before the index, since a node may have one child or none.
            bool lq = l <= last && before(a[l], a[j]);
            bool rq = r <= last && before(a[r], a[j]);
            if (lq && rq)
                c = before(a[r], a[l]) ? r : l;
            else if (lq)
                c = l;
            else if (rq)
                c = r;
            else
                return n;
            // When both children may rise and tie, c is the left one, since before(a[r], a[l]) is
            // then false.
            std::swap(a[j], a[c]);
            j = c;
            n++;
        }
    }

    int32_t insert(const NodeArgs &g)
    {
        Item it;
        // The spare is taken even when the heap is below its capacity, and it comes with its old
        // values and offsets, which show through wherever g gives no source. Emptying the slot
        // here leaves it free for the item that the capacity rule may drop below.
        if (hasSpare) {
            it = spare;
            hasSpare = false;
        } else {
            it.values.assign(dim, 0.0);
        }
        write(it, g);
        if (type == 2) {
            // The buffer is dropped at rd 0, replaced when too small, and otherwise kept at its
            // full size. With room 3 and rd 2 the room stays 3 and the third offset keeps its old
            // value.
            if (g.rd <= 0) {
                it.offsets.clear();
            } else if ((int32_t)it.offsets.size() < g.rd) {
                // assign discards the old offsets, unlike the resize in replace, which keeps them.
                it.offsets.assign(g.rd, 0.0);
            } else if (!g.offsets) {
                std::fill(it.offsets.begin(), it.offsets.begin() + g.rd, 0.0);
            }
            if (g.offsets)
                for (int32_t i = 0; i < g.rd; i++) it.offsets[i] = g.offsets[i];
        }
        a.push_back(it);
        // Leaving before the capacity check lets a heap with maxSize 0 or below keep one node.
        if (size() == 1) return 0;
        int32_t n = siftUp(a.size() - 1);
        // The rule is applied after the rise and drops whatever then stands last, which need not
        // be the new item or the largest. With maxSize 3 and 5 7 6 held, inserting 1 rises past 7
        // and 5, the 7 goes to the spare slot, and the result is 2.
        if (size() > maxSize) {
            spare = a.back();
            hasSpare = true;
            a.pop_back();
        }
        return n;
    }

    // The removed minimum does not enter the spare slot. With one item left, the copy is onto
    // itself, the pop empties the heap, and siftDown finds no child and returns 0.
    int32_t delMin()
    {
        if (size() == 0) return 0;
        a[1] = a.back();
        a.pop_back();
        return siftDown();
    }

    int32_t replace(const NodeArgs &g)
    {
        if (size() == 0) return insert(g);
        Item &r = a[1];
        // Growth keeps the old offsets and fills the new room with zeros, and the buffer never
        // shrinks. Room 1 holding 1, replaced with rd 3 and no offsets, becomes 1 0 0. This has to
        // precede the copy below, which writes up to rd.
        if (type == 2 && g.rd > (int32_t)r.offsets.size()) r.offsets.resize(g.rd, 0.0);
        write(r, g);
        if (type == 2 && g.offsets)
            for (int32_t i = 0; i < g.rd; i++) r.offsets[i] = g.offsets[i];
        return siftDown();
    }
};

/* ---- comparison --------------------------------------------------------- */

bool same(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Names each differing group of fields, so one failure message shows them together; an empty
// string means a match.
std::string differs(const heap *h, const hNode *n, const Item &it)
{
    std::string d;
    if (!same(n->biasedWeight, it.w)) d += "weight ";
    if (n->residualDimension != it.rd) d += "residualDimension ";
    for (int32_t i = 0; i < h->dim; i++)
        if (!same(n->values[i], it.values[i])) {
            d += "values ";
            break;
        }
    if (h->type >= 1) {
        const hNodeI *m = static_cast<const hNodeI *>(n);
        if (m->childOrdinal != it.childOrdinal || !same(m->unbiasedParentNodeWeight, it.upw) ||
            !same(m->unconstrainedTarget, it.ut) || !same(m->previousSiblingDecision, it.psd))
            d += "type-1 fields ";
    }
    if (h->type == 2) {
        const hNodeL *m = static_cast<const hNodeL *>(n);
        // The room is compared first, because the loop below indexes the model's buffer by the
        // node's capacity. It runs over the whole room, so leftovers beyond rd must match too.
        if (m->offsetCapacity != (int32_t)it.offsets.size()) {
            d += "offset room ";
        } else {
            for (int32_t i = 0; i < m->offsetCapacity; i++)
                if (!same(m->parentShapingSphereOffset[i], it.offsets[i])) {
                    d += "offsets ";
                    break;
                }
        }
        if (!same(m->shapingSphereSquaredRadius, it.ssr) || m->siblingRangeLowerBound != it.lo ||
            m->siblingRangeUpperBound != it.hi || !same(m->unconstrainedOffset, it.uo))
            d += "type-2 fields ";
    }
    return d;
}

testing::AssertionResult agree(const heap *h, const Model &m)
{
    // The sizes must agree before positions are walked, since the loop runs to the model's count.
    if (h->size != m.size())
        return testing::AssertionFailure() << "size " << h->size << " vs " << m.size();
    std::vector<const hNode *> pos = nodesByPosition(h);
    for (int32_t k = 1; k <= m.size(); k++) {
        if (!pos[k]) return testing::AssertionFailure() << "no node at " << k;
        std::string d = differs(h, pos[k], m.a[k]);
        if (!d.empty()) return testing::AssertionFailure() << "position " << k << ": " << d;
    }
    // Occupancy is settled before contents, because differs reads through spareNode.
    if ((h->spareNode != nullptr) != m.hasSpare)
        return testing::AssertionFailure() << "spare slot occupancy";
    if (m.hasSpare) {
        std::string d = differs(h, h->spareNode, m.spare);
        if (!d.empty()) return testing::AssertionFailure() << "spare node: " << d;
    }
    return testing::AssertionSuccess();
}

/* ---- random runs -------------------------------------------------------- */

struct Config {
    int32_t type, dim, maxSize, steps;
    double insertBias; /* chance that a step grows the heap */
};

void PrintTo(const Config &c, std::ostream *os)
{
    *os << "type " << c.type << ", dim " << c.dim << ", maxSize " << c.maxSize;
}

std::string configName(const testing::TestParamInfo<Config> &i)
{
    const Config &c = i.param;
    // Test names may hold only letters, digits and underscores, so a minus sign is spelled out:
    // maxSize -4 gives type0_dim0_maxneg4.
    std::string ms = c.maxSize < 0 ? "neg" + std::to_string(-c.maxSize) : std::to_string(c.maxSize);
    return "type" + std::to_string(c.type) + "_dim" + std::to_string(c.dim) + "_max" + ms;
}

class Differential : public testing::TestWithParam<Config> {};

TEST_P(Differential, AgreesWithArrayModel)
{
    const Config c = GetParam();
    // The seed depends only on the configuration, so a failing step number can be reached again by
    // running the same case.
    std::mt19937_64 rng(0x5eed0000u + 131u * (uint32_t)c.type + 7u * (uint32_t)c.dim +
                        (uint32_t)c.maxSize);
    auto uniform = [&](int n) { return (int)(rng() % (uint64_t)n); };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    /* Few distinct weights, so ties are common; NaN, signed zeros, infinities. */
    const double weights[] = {0.0, -0.0, 1, 1, 2, 2, 3, 4, 5, 1.5, -1, nan, inf, -inf};
    auto weight = [&]() {
        // One draw in four is a whole number from 0 to 999; the others come from the 14 entries
        // above.
        return uniform(4) == 0 ? (double)uniform(1000) : weights[uniform(14)];
    };

    size_t live = mxhostLiveBlocks();
    heap *h;
    {
        HostCall call;
        h = heapInitT(c.dim, c.maxSize, c.type);
    }
    ASSERT_NE(h, nullptr);
    Model m(c.dim, c.maxSize, c.type);

    // The extra element keeps data() non-null at dim 0, so a source can count as given even there.
    std::vector<double> prt(c.dim + 1), asd(c.dim + 1), off(c.dim + 1);
    // Each number taken from stamp is new, so a value that is stale, or copied from the wrong
    // source or position, cannot match by chance.
    double stamp = 0;
    double bias = c.insertBias;
    for (int32_t step = 0; step < c.steps; step++) {
        // The mix is redrawn every 2000 steps. At 0.35, about 350 of 1000 steps insert, 323 remove
        // and 323 replace, so the size roughly holds; at 0.6 the figures are 600, 198 and 198.
        if (step % 2000 == 0) bias = (uniform(3) == 0) ? 0.35 : c.insertBias;

        NodeArgs g;
        g.weight = weight();
        // rd must not exceed dim. uniform(2) can give 1, which is too much for dim 0, hence the
        // separate case. Drawing often from 0 and 1 makes ties in rd common as well.
        g.rd = c.dim == 0 ? 0 : (uniform(3) == 0 ? uniform(2) : uniform(c.dim + 1));
        for (auto *v : {&prt, &asd, &off})
            for (double &x : *v) x = ++stamp;
        g.prt = uniform(5) ? prt.data() : nullptr;
        g.asd = uniform(5) ? asd.data() : nullptr;
        g.offsets = uniform(5) ? off.data() : nullptr;
        g.childOrdinal = (int32_t)(rng() & 0xffff) - 0x8000;
        g.upw = ++stamp;
        g.ut = ++stamp;
        g.psd = ++stamp;
        g.ssr = ++stamp;
        g.lo = uniform(100);
        g.hi = uniform(100);
        g.uo = ++stamp;

        int op = uniform(1000);
        int32_t got, want;
        const char *what;
        // With bias 0.6, op 0 to 599 inserts, 600 to 995 removes or replaces, 996 and 997 clear,
        // and 998 and 999 clear the spare node too.
        if (op < (int)(bias * 1000)) {
            what = "insert";
            got = insertNode(h, g);
            want = m.insert(g);
        } else if (op < 996) {
            if (uniform(2)) {
                what = "delmin";
                got = delMin(h);
                want = m.delMin();
            } else {
                what = "replace";
                got = replaceMin(h, g);
                want = m.replace(g);
            }
        } else if (op < 998) {
            what = "clear";
            HostCall call;
            heapClear(h);
            // The model's spare stays, as heapClear keeps the spare node, and a later insertion
            // must find its old contents in both.
            m.a.resize(1);
            got = want = 0;
        } else {
            /* What 'Clear' does: the tree and the spare node go. */
            what = "clear all";
            HostCall call;
            heapClearAll(h);
            m.a.resize(1);
            m.hasSpare = false;
            got = want = 0;
        }
        ASSERT_EQ(got, want) << what << " at step " << step;
        // The links are checked before agree reads nodes by position. The first mismatch ends the
        // run, since steps after it would only repeat the difference.
        ASSERT_TRUE(heapInvariants(h)) << what << " at step " << step;
        ASSERT_TRUE(agree(h, m)) << what << " at step " << step;
        // An empty heap has no minimum node to read.
        if (m.size() > 0) {
            ASSERT_TRUE(same(heapGetMin(h)->biasedWeight, m.a[1].w));
        }
    }
    destroyHeap(h);
    EXPECT_EQ(mxhostLiveBlocks(), live);
}

/* Small bounds exercise the capacity rule on nearly every insertion; the
 * large ones grow deep trees (the 1000-node heap reaches ten levels). */
INSTANTIATE_TEST_SUITE_P(
    Store, Differential,
    testing::Values(Config{0, 3, 0, 20000, 0.6}, Config{1, 2, 1, 20000, 0.6},
                    Config{2, 3, 3, 30000, 0.6}, Config{0, 0, -4, 10000, 0.6},
                    Config{0, 4, 40, 50000, 0.55}, Config{1, 1, 17, 40000, 0.55},
                    Config{2, 4, 40, 60000, 0.55}, Config{2, 0, 9, 20000, 0.55},
                    Config{0, 2, 1000, 15000, 0.75}, Config{1, 3, 1000, 15000, 0.75},
                    Config{2, 2, 1000, 15000, 0.75}, Config{0, 1, 32768, 30000, 0.6}),
    configName);

} // namespace

namespace {

/* ---- many steps side by side -------------------------------------------- */

/* Every node of a heap by position, then its spare node: what two heaps
 * that took the same steps must both show. */
std::string fieldsByPosition(const heap *h)
{
    // The leading size tells a trailing spare node from a tree node. Doubles are appended as raw
    // bytes, so the comparison is bitwise.
    std::string s = std::to_string(h->size) + ":";
    std::vector<const hNode *> nodes = heapcheck::treeNodes(h);
    if (h->spareNode) nodes.push_back(h->spareNode);
    for (const hNode *n : nodes) {
        heapcheck::NodeFields f = heapcheck::fields(h, n);
        s.append(reinterpret_cast<const char *>(&f.biasedWeight), sizeof f.biasedWeight);
        s += std::to_string(f.residualDimension) + "," + std::to_string(f.childOrdinal);
        for (double v : f.prt) s.append(reinterpret_cast<const char *>(&v), sizeof v);
        for (double v : f.asd) s.append(reinterpret_cast<const char *>(&v), sizeof v);
        for (double v : f.offset) s.append(reinterpret_cast<const char *>(&v), sizeof v);
        s += ";";
    }
    return s;
}

struct ManyNodes {
    std::vector<std::vector<NodeArgs>> nodes; /* by heap, by node */
};

// ctx is the whole ManyNodes, j picks the heap and i the node within its step. Array pointers are
// passed on as they are, so the arrays must outlive the call that applies the steps.
void manyFields(void *ctx, int64_t j, int32_t i, hNodeFields *out)
{
    const NodeArgs &a = static_cast<const ManyNodes *>(ctx)->nodes[(size_t)j][(size_t)i];
    *out = hNodeFields{a.weight, a.prt, a.asd, a.rd, a.childOrdinal, a.upw, a.ut,
                       a.psd, a.offsets, a.ssr, a.lo, a.hi, a.uo};
}

// The same mapping as manyFields, but ctx is the node list of a single heap.
void oneFields(void *ctx, int32_t i, hNodeFields *out)
{
    const NodeArgs &a = (*static_cast<const std::vector<NodeArgs> *>(ctx))[(size_t)i];
    *out = hNodeFields{a.weight, a.prt, a.asd, a.rd, a.childOrdinal, a.upw, a.ut,
                       a.psd, a.offsets, a.ssr, a.lo, a.hi, a.uo};
}

/* The walks of many heaps taken side by side make each heap's step exactly
 * as a step of that heap alone: for group sizes around the store's group
 * of 16, heaps of very different sizes (empty, one node, deep trees, at
 * capacity) in one call, and steps of 0 to 5 nodes. */
TEST(ManySteps, SideBySideAsOneAtATime)
{
    std::mt19937 rng(20261226);
    // Eight values cover each read below: with dim 4, prt starts at index 2 at most, so prt and
    // asd together end at index 5.
    const double values[8] = {0.5, -1, 2, 3.25, -4, 5, 6, 7};
    for (int32_t type : {0, 1, 2}) {
        for (int K : {1, 15, 16, 17, 33}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", K " << K);
            size_t live = mxhostLiveBlocks();
            std::vector<heap *> alone, side;
            for (int j = 0; j < K; j++) {
                const int32_t sizes[] = {0, 1, 3, 35, 1000};
                const int32_t bounds[] = {4, 64, 32768};
                int32_t maxSize = bounds[rng() % 3];
                HostCall call;
                alone.push_back(heapInitT(4, maxSize, type));
                side.push_back(heapInitT(4, maxSize, type));
                int32_t n = sizes[rng() % 5];
                // n can exceed maxSize: 1000 insertions into a bound of 4 leave a full heap with
                // an occupied spare slot. Both heaps get the same nodes, so they start equal.
                for (int32_t i = 0; i < n; i++) {
                    NodeArgs a;
                    a.weight = (double)(rng() % 200);
                    a.rd = (int32_t)(rng() % 5);
                    a.prt = values;
                    a.asd = values + a.rd;
                    a.offsets = values + 1;
                    storeInsert(alone[j], a);
                    storeInsert(side[j], a);
                }
            }
            for (int round = 0; round < 40; round++) {
                ManyNodes m;
                m.nodes.resize((size_t)K);
                // Sized once, because steps keeps pointers to the elements and growing the vector
                // would leave them dangling.
                std::vector<hReserve> reserves((size_t)K);
                std::vector<hStep> steps;
                HostCall call;
                for (int j = 0; j < K; j++) {
                    int count = (int)(rng() % 6);
                    // Read before the heap takes its step. New weights start at the current
                    // minimum, or at 0 for an empty heap, and lie up to 49 above it.
                    double base = alone[j]->root ? alone[j]->root->biasedWeight : 0;
                    for (int i = 0; i < count; i++) {
                        NodeArgs a;
                        a.weight = base + (double)(rng() % 50);
                        a.rd = (int32_t)(rng() % 5);
                        a.prt = values + (rng() % 3);
                        // asd continues where prt ends, so a node's four values are neighbours in
                        // the table whatever rd is.
                        a.asd = a.prt + a.rd;
                        a.offsets = rng() % 4 ? values : nullptr;
                        a.childOrdinal = i;
                        m.nodes[(size_t)j].push_back(a);
                    }
                    std::vector<NodeArgs> &one = m.nodes[(size_t)j];
                    hReserve r;
                    // Each heap reserves before it applies. The lone heap takes its step at once,
                    // while its twin only reserves here and waits for the joint call after the
                    // loop.
                    ASSERT_TRUE(heapReserveStep(alone[j], count, &r));
                    heapApplyStep(alone[j], count, oneFields, &one, &r);
                    ASSERT_TRUE(heapReserveStep(side[j], count, &reserves[(size_t)j]));
                    steps.push_back({side[j], j, count, &reserves[(size_t)j]});
                }
                heapApplySteps(steps.data(), K, manyFields, &m);
                for (int j = 0; j < K; j++) {
                    ASSERT_TRUE(heapInvariants(side[j])) << "heap " << j << ", round " << round;
                    ASSERT_EQ(fieldsByPosition(side[j]), fieldsByPosition(alone[j]))
                        << "heap " << j << ", round " << round;
                }
            }
            for (int j = 0; j < K; j++) {
                destroyHeap(alone[j]);
                destroyHeap(side[j]);
            }
            // Checked for each group size, so a leak is reported with the type and K that caused
            // it.
            EXPECT_EQ(mxhostLiveBlocks(), live);
        }
    }
}

} // namespace

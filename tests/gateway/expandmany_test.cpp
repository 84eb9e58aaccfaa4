/* 'ExpandMany' through the module file: on K heaps, exactly what 'Expand'
 * does on K twin heaps, whatever form each input takes; a refused call, or
 * one that runs out of memory, sets no output and changes no heap.
 */
#include <algorithm>
#include <random>

#include "gateway_support.h"

namespace {

const int kOutputs[3] = {3, 7, 12};
const int kExpandOutputs[3] = {4, 8, 13};
const int kDim = 3;

const Lines kManyShortUsage = {"\nUsage: [ ... ] = heap('ExpandMany', myHeaps, ...);\n\n"};
const Lines kManyDescription = {
    "       Makes the step of heap('Expand', ...) in each of the K heaps of\n",
    "       myHeaps (a cell array of handles, or a vector of keys where the\n",
    "       handles are keys): heap j takes the first counts(j) of the c nodes\n",
    "       of column j, c being the rows of biasedNodeWeights (c x K).\n",
    "       nodeValues holds node i of heap j in column i of page j (dim x c\n",
    "       x K); each other input holds one value per node (c x K), one per\n",
    "       heap (1 x K), or one for all, and parentShapingSphereOffsets one\n",
    "       column per node, per heap, or for all.  Column j of each output\n",
    "       is heap j's new minimum; biasedNodeWeights is -1 where a heap is\n",
    "       left empty, and the other outputs are zeros there.\n\n",
};
const Lines kManyFirst[3] = {
    {"\nUsage: [bNWs, nodeValues, rDs] = heap('ExpandMany', myHeaps,\n"},
    {"\nUsage: [bNWs, nodeValues, rDs, cOs, uPNWs, uTs, pSDs]\n",
     "              = heap('ExpandMany', myHeaps,\n"},
    {"\nUsage: [bNWs, nodeValues, rDs, cOs, uPNWs, uTs, pSDs, pSSOs, sSSRs, sRLBs,\n",
     "        sRUBs, uOs] = heap('ExpandMany', myHeaps,\n"},
};
const Lines kManyUsage = concat({kManyShortUsage, kManyDescription});
const Lines kManyNoMemory = {"\nError: out of memory; every heap of myHeaps is unchanged.\n\n"};

Lines manyTypeUsage(int type)
{
    return concat({kManyFirst[type], {"                     counts,\n"}, kExpandArguments[type],
                   kManyDescription});
}

/* One node slot: its values in full (split at rd) and every attribute. */
struct Slot {
    double w = 0;
    std::vector<double> v = std::vector<double>(kDim);
    double rd = 0;
    double attr[8] = {}; /* cO, uPNW, uT, pSD, sSSR, sRLB, sRUB, uO */
    std::vector<double> o = std::vector<double>(kDim);
};

enum Form { PER_NODE, PER_HEAP, FOR_ALL };
enum OffsetForm { NO_OFFSETS, ONE_COLUMN, COLUMN_PER_HEAP, COLUMN_PER_NODE };

/* One 'ExpandMany' step: c slots for each of K heaps, the forms its inputs
 * take, and the classes some of them come in. */
struct Step {
    int c = 0;
    std::vector<int> counts;
    bool oneCount = false, countsAsUint8 = false, rdAsInt32 = false;
    std::vector<std::vector<Slot>> slots; /* [heap][slot] */
    Form rdForm = PER_NODE;
    Form attrForm[8] = {};
    OffsetForm offsets = COLUMN_PER_NODE;
};

/* Makes every slot hold what the module reads there under the step's
 * forms: a per-heap value is slot 1's of that heap, a shared one slot 1's
 * of heap 1. */
void applyForms(Step &s)
{
    auto source = [&](Form f, size_t j) -> const Slot & { return s.slots[f == FOR_ALL ? 0 : j][0]; };
    for (size_t j = 0; j < s.slots.size(); j++) {
        for (size_t i = 0; i < s.slots[j].size(); i++) {
            Slot &n = s.slots[j][i];
            if (s.rdForm != PER_NODE) n.rd = source(s.rdForm, j).rd;
            for (int k = 0; k < 8; k++)
                if (s.attrForm[k] != PER_NODE) n.attr[k] = source(s.attrForm[k], j).attr[k];
            if (s.offsets == ONE_COLUMN) n.o = s.slots[0][0].o;
            if (s.offsets == COLUMN_PER_HEAP) n.o = s.slots[j][0].o;
        }
    }
}

Array perSlot(const Step &s, Form f, const std::function<double(const Slot &)> &field,
              mxClassID cls = mxDOUBLE_CLASS)
{
    int K = (int)s.slots.size();
    std::vector<double> v;
    if (f == FOR_ALL) {
        v.push_back(field(s.slots[0].empty() ? Slot() : s.slots[0][0]));
        return numeric(cls, 1, 1, v);
    }
    for (const auto &heap : s.slots) {
        if (f == PER_HEAP) {
            v.push_back(field(heap.empty() ? Slot() : heap[0]));
            continue;
        }
        for (const Slot &n : heap) v.push_back(field(n));
    }
    return f == PER_HEAP ? numeric(cls, 1, K, v) : numeric(cls, s.c, K, v);
}

Args manyArgs(const mxArray *heaps, int type, const Step &s)
{
    int K = (int)s.slots.size(), c = s.c;
    std::vector<double> w, vals, offsets, counts(s.counts.begin(), s.counts.end());
    for (const auto &heap : s.slots) {
        for (const Slot &n : heap) {
            w.push_back(n.w);
            vals.insert(vals.end(), n.v.begin(), n.v.end());
        }
    }
    Args a;
    a.emplace_back("ExpandMany");
    a.emplace_back(heaps);
    if (s.oneCount) counts.resize(1);
    a.emplace_back(numeric(s.countsAsUint8 ? mxUINT8_CLASS : mxDOUBLE_CLASS, 1, (int)counts.size(), counts));
    a.emplace_back(matrix(c, K, w));
    a.emplace_back(matrix(kDim, c * K, vals));
    a.emplace_back(perSlot(s, s.rdForm, [](const Slot &n) { return n.rd; },
                           s.rdAsInt32 ? mxINT32_CLASS : mxDOUBLE_CLASS));
    for (int k = 0; k < (type == 0 ? 0 : 4); k++)
        a.emplace_back(perSlot(s, s.attrForm[k], [k](const Slot &n) { return n.attr[k]; }));
    if (type == 2) {
        if (s.offsets == NO_OFFSETS) {
            a.emplace_back(empty());
        } else {
            /* Slot 1's column stands for its heap, or for all. */
            for (int j = 0; j < (s.offsets == ONE_COLUMN ? 1 : K); j++)
                for (int i = 0; i < (s.offsets == COLUMN_PER_NODE ? c : 1); i++) {
                    const Slot &n = c ? s.slots[j][i] : Slot();
                    offsets.insert(offsets.end(), n.o.begin(), n.o.end());
                }
            int columns = (int)offsets.size() / kDim;
            a.emplace_back(matrix(kDim, columns, offsets));
        }
        for (int k = 4; k < 8; k++)
            a.emplace_back(perSlot(s, s.attrForm[k], [k](const Slot &n) { return n.attr[k]; }));
    }
    return a;
}

/* Heap j's step as one 'Expand': its first counts[j] slots, every input
 * one value per node. */
Args expandArgs(const mxArray *heap, int type, const Step &s, size_t j)
{
    int n = s.counts[s.oneCount ? 0 : j];
    std::vector<double> w, vals, rd, offsets, attr[8];
    for (int i = 0; i < n; i++) {
        const Slot &x = s.slots[j][i];
        w.push_back(x.w);
        vals.insert(vals.end(), x.v.begin(), x.v.end());
        rd.push_back(x.rd);
        for (int k = 0; k < 8; k++) attr[k].push_back(x.attr[k]);
        offsets.insert(offsets.end(), x.o.begin(), x.o.end());
    }
    Args a;
    a.emplace_back("Expand");
    a.emplace_back(heap);
    a.emplace_back(row(w));
    a.emplace_back(matrix(n ? kDim : 0, n, vals));
    a.emplace_back(row(rd));
    for (int k = 0; k < (type == 0 ? 0 : 4); k++) a.emplace_back(row(attr[k]));
    if (type == 2) {
        if (s.offsets == NO_OFFSETS)
            a.emplace_back(empty());
        else
            a.emplace_back(matrix(kDim, n, offsets));
        for (int k = 4; k < 8; k++) a.emplace_back(row(attr[k]));
    }
    return a;
}

/* Column j of every 'ExpandMany' output against one 'Expand''s outputs:
 * the values' two parts stacked, the offsets padded with zeros, zeros
 * for an empty heap but for its weight. */
void expectColumnOf(const Result &many, int type, size_t j, const Result &one)
{
    ASSERT_EQ(one.set, kExpandOutputs[type]);
    bool emptied = values(one.outputs[0].get()) == std::vector<double>{-1};
    auto at = [&](int k) { return values(many.outputs[k].get()); };
    auto scalarOf = [&](int k) { return emptied ? 0.0 : values(one.outputs[k].get()).at(0); };
    EXPECT_EQ(at(0).at(j), values(one.outputs[0].get()).at(0));
    std::vector<double> x(kDim, 0.0);
    if (!emptied) {
        x = values(one.outputs[1].get());
        std::vector<double> asd = values(one.outputs[2].get());
        x.insert(x.end(), asd.begin(), asd.end());
    }
    std::vector<double> all = at(1);
    std::vector<double> got(all.begin() + j * kDim, all.begin() + (j + 1) * kDim);
    EXPECT_EQ(got, x);
    EXPECT_EQ(at(2).at(j), scalarOf(3));
    for (int k = 3; k < kOutputs[type]; k++) {
        SCOPED_TRACE(testing::Message() << "output " << k + 1);
        if (k == 7) {
            std::vector<double> o(kDim, 0.0);
            if (!emptied) {
                std::vector<double> given = values(one.outputs[8].get());
                std::copy(given.begin(), given.end(), o.begin());
            }
            std::vector<double> allO = at(7);
            std::vector<double> gotO(allO.begin() + j * kDim, allO.begin() + (j + 1) * kDim);
            EXPECT_EQ(gotO, o);
        } else {
            EXPECT_EQ(at(k).at(j), scalarOf(k + 1));
        }
    }
}

class ExpandMany : public Gateway {
  protected:
    /* K heaps h0.. and K twins t0.. of one kind. */
    void makeHeaps(int K, int type, int maxSize, int dim = kDim)
    {
        for (int j = 0; j < K; j++) {
            makeHeap(dim, type, maxSize, "h" + std::to_string(j));
            makeHeap(dim, type, maxSize, "t" + std::to_string(j));
        }
    }
    const mxArray *heapOf(int j) { return session->get("h" + std::to_string(j)); }
    const mxArray *twinOf(int j) { return session->get("t" + std::to_string(j)); }
    std::string dumpOf(const mxArray *heap) { return call(0, {"Print", heap}).console; }
    std::vector<std::string> dumps(int K)
    {
        std::vector<std::string> d;
        for (int j = 0; j < K; j++) d.push_back(dumpOf(heapOf(j)));
        return d;
    }
};

/* A random step: few distinct weights and residual dimensions, so ties
 * are common; counts of 0 and of c mixed; NaN and out-of-range values in
 * slots no heap uses, where the module must not look. */
Step randomStep(std::mt19937 &rng, int K, int type)
{
    auto pick = [&](std::initializer_list<double> from) {
        return *(from.begin() + std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng));
    };
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    Step s;
    s.c = (int)pick({0, 1, 2, 2, 3, 4});
    s.oneCount = below(5) == 0;
    for (int j = 0; j < K; j++) {
        int r = below(4);
        s.counts.push_back(r == 0 ? 0 : r == 1 ? s.c : below(s.c + 1));
    }
    if (s.oneCount) s.counts.assign((size_t)K, s.counts[0]);
    s.countsAsUint8 = below(4) == 0;
    s.rdAsInt32 = below(4) == 0;
    s.rdForm = (Form)below(3);
    for (Form &f : s.attrForm) f = (Form)below(3);
    s.offsets = type == 2 ? (OffsetForm)below(4) : NO_OFFSETS;
    s.slots.assign((size_t)K, std::vector<Slot>((size_t)s.c));
    for (auto &heap : s.slots) {
        for (Slot &n : heap) {
            n.w = pick({0, 1, 1.5, 2, 2, 3});
            for (double &x : n.v) x = pick({-1, -0.5, 0, 0.5, 2});
            n.rd = pick({0, 1, 2, 3});
            const double attrs[8] = {pick({1, 2, 3.7}), pick({0.5, 1}),  pick({-1, 1}),   pick({0, 2}),
                                     pick({4, 9}),      pick({-3, 1}),   pick({2, 5}),    pick({0.125, 1})};
            std::copy(attrs, attrs + 8, n.attr);
            for (double &x : n.o) x = pick({-2, 0.25, 1});
        }
    }
    applyForms(s);
    /* Slots past a heap's count, where a per-node input is read nowhere. */
    for (int j = 0; j < K; j++) {
        for (int i = s.counts[j]; i < s.c; i++) {
            Slot &n = s.slots[j][i];
            if (below(2)) n.w = NAN;
            if (s.rdForm == PER_NODE && below(2) && !s.rdAsInt32) n.rd = below(2) ? NAN : 7;
            for (double &x : n.v) x = NAN;
        }
    }
    return s;
}

TEST_F(ExpandMany, IsExpandOnEachHeap)
{
    for (int type = 0; type < 3; type++) {
        for (int maxSize : {1, 2, 3, 32768}) {
            for (int K : {1, 3, 17}) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", maxSize " << maxSize << ", K " << K);
                session.reset(new Session(*gModule));
                makeHeaps(K, type, maxSize);
                std::mt19937 rng(1000 * type + 10 * maxSize + K);
                std::vector<int> order(K);
                for (int step = 0; step < 50; step++) {
                    SCOPED_TRACE(testing::Message() << "step " << step);
                    Step s = randomStep(rng, K, type);
                    /* The heaps in a new order each step: slot j of the
                     * cell is heap order[j]. */
                    for (int j = 0; j < K; j++) order[j] = j;
                    std::shuffle(order.begin(), order.end(), rng);
                    std::vector<const mxArray *> hs;
                    for (int j : order) hs.push_back(heapOf(j));
                    CellView cellOfHeaps(hs);
                    Result many = call(kOutputs[type], manyArgs(cellOfHeaps.get(), type, s));
                    ASSERT_EQ(many.console, "");
                    ASSERT_EQ(many.set, kOutputs[type]);
                    for (int k = 0; k < many.set; k++) {
                        bool matrix = k == 1 || k == 7;
                        EXPECT_EQ(rows(many.outputs[k].get()), matrix ? kDim : 1) << "output " << k + 1;
                        EXPECT_EQ(cols(many.outputs[k].get()), K) << "output " << k + 1;
                    }
                    for (int j = 0; j < K; j++) {
                        SCOPED_TRACE(testing::Message() << "heap " << j + 1);
                        Result one = call(kExpandOutputs[type], expandArgs(twinOf(order[j]), type, s, j));
                        ASSERT_EQ(one.console, "");
                        expectColumnOf(many, type, j, one);
                        ASSERT_EQ(dumpOf(heapOf(order[j])), dumpOf(twinOf(order[j])));
                    }
                }
            }
        }
    }
}

/* Heaps of very different sizes in one call (empty, one node, deep), for
 * K around the store's group of 16 walks side by side (the sanitizer tree
 * takes that road from small heaps on): still 'Expand' on each. */
TEST_F(ExpandMany, IsExpandOnHeapsOfVeryDifferentSizes)
{
    for (int type = 0; type < 3; type++) {
        for (int K : {1, 15, 16, 17, 33}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", K " << K);
            session.reset(new Session(*gModule));
            makeHeaps(K, type, 32768);
            std::mt19937 rng(100 * type + K);
            const int sizes[] = {0, 1, 3, 35, 300};
            for (int j = 0; j < K; j++) {
                int n = sizes[(j + type) % 5];
                for (int i = 0; i < n; i++) {
                    Node x((double)(rng() % 100), {1}, {2, 3}, 1, 1, 1, 1, 1, {1}, 1, 1, 1, 1);
                    ASSERT_EQ(call(1, nodeArgs("Insert", heapOf(j), type, x)).console, "");
                    ASSERT_EQ(call(1, nodeArgs("Insert", twinOf(j), type, x)).console, "");
                }
            }
            std::vector<const mxArray *> hs;
            for (int j = 0; j < K; j++) hs.push_back(heapOf(j));
            CellView cellOfHeaps(hs);
            for (int step = 0; step < 20; step++) {
                SCOPED_TRACE(testing::Message() << "step " << step);
                Step s = randomStep(rng, K, type);
                Result many = call(kOutputs[type], manyArgs(cellOfHeaps.get(), type, s));
                ASSERT_EQ(many.console, "");
                ASSERT_EQ(many.set, kOutputs[type]);
                for (int j = 0; j < K; j++) {
                    SCOPED_TRACE(testing::Message() << "heap " << j + 1);
                    Result one = call(kExpandOutputs[type], expandArgs(twinOf(j), type, s, j));
                    ASSERT_EQ(one.console, "");
                    expectColumnOf(many, type, j, one);
                    ASSERT_EQ(dumpOf(heapOf(j)), dumpOf(twinOf(j)));
                }
            }
        }
    }
}

/* A decoder's steady state: once the heaps have held their most, restarted
 * by 'ClearMany' and stepped again the same way, no call allocates from the
 * host at all (16 heaps or fewer take no scratch, and outputs are arrays). */
TEST_F(ExpandMany, SteadyStateAllocatesNothing)
{
    for (int type = 0; type < 3; type++) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const int K = 16;
        session.reset(new Session(*gModule));
        makeHeaps(K, type, 32768);
        std::vector<const mxArray *> hs;
        for (int j = 0; j < K; j++) hs.push_back(heapOf(j));
        CellView cellOfHeaps(hs);
        uint64_t allocs = 0;
        for (int search = 0; search < 3; search++) {
            std::mt19937 rng(7 + type); /* the same steps each time */
            if (search == 2) allocs = mxhostAllocCount();
            for (int step = 0; step < 40; step++) {
                Step s = randomStep(rng, K, type);
                ASSERT_EQ(call(kOutputs[type], manyArgs(cellOfHeaps.get(), type, s)).console, "");
            }
            ASSERT_EQ(call(0, {"ClearMany", cellOfHeaps.get()}).console, "");
        }
        EXPECT_EQ(mxhostAllocCount(), allocs);
    }
}

/* Each refused call: its text, no output, every heap (its nodes, its
 * spare node, the host's blocks) exactly as it was. */
TEST_F(ExpandMany, RefusesBadCallsAndLeavesEveryHeap)
{
    const std::string real = " must be a real, full numeric or logical array.\n\n";
    const std::string vec = " must be a real, full, double array.\n\n";
    const std::string slot = " must hold one value per node, one per heap, or one for all.\n\n";
    auto named = [](const std::string &name, const std::string &what) {
        return refusal({"\nError: " + name + what});
    };
    auto line = [](const std::string &text) { return refusal({"\nError: " + text + "\n\n"}); };
    /* Three type-2 heaps at capacity (a node in the spare slot), a
     * type-1 heap and a type-2 heap of another dimension. */
    makeHeaps(3, 2, 4);
    for (int j = 0; j < 3; j++)
        for (double w : {5, 3, 4, 6, 7})
            call(1, nodeArgs("Insert", heapOf(j), 2, Node(w + j, {1, 2}, {3}, 2, 1, 1, 1, 1, {1, 2}, 1, 1, 1, 1)));
    makeHeap(kDim, 1, 4, "type1");
    makeHeap(kDim + 1, 2, 4, "dim4");
    const mxArray *h0 = heapOf(0), *h1 = heapOf(1), *h2 = heapOf(2);
    const mxArray *type1 = session->get("type1"), *dim4 = session->get("dim4");

    const struct Case {
        const char *what;
        int nlhs;
        std::function<void(Args &)> change;
        std::string console;
    } cases[] = {
        {"5 inputs", 12, [](Args &a) { a.erase(a.begin() + 5, a.end()); }, refusal(kManyUsage)},
        {"2 outputs", 2, [](Args &) {}, refusal(kManyUsage)},
        {"7 outputs on type 2", 7, [](Args &) {}, refusal(manyTypeUsage(2))},
        {"16 inputs", 12, [](Args &a) { a.emplace_back(0); }, refusal(manyTypeUsage(2))},
        {"10 inputs", 12, [](Args &a) { a.erase(a.begin() + 10, a.end()); }, refusal(manyTypeUsage(2))},
        {"no heaps", 12, [](Args &a) { a[1] = V(cell(1, 0)); },
         named("myHeaps", " must hold at least one heap handle.\n\n")},
        {"a number for the heaps", 12, [](Args &a) { a[1] = V(scalar(1)); },
         line("heap 1 of myHeaps is not a valid heap handle.")},
        {"a sparse list of 2^31 - 1 heaps", 12, [](Args &a) { a[1] = V(sparse(2147483647, 1)); },
         line("heap 1 of myHeaps is not a valid heap handle.")},
        {"counts as text", 12, [](Args &a) { a[2] = V(text("abc")); }, named("counts", real)},
        {"counts in a cell", 12, [](Args &a) { a[2] = V(cell(1, 3)); }, named("counts", real)},
        {"two counts for three heaps", 12, [](Args &a) { a[2] = V(row({1, 2})); },
         named("counts", " must hold one count, or one per heap.\n\n")},
        {"a count of 4 for 3 slots", 12, [](Args &a) { a[2] = V(row({1, 4, 0})); },
         line("counts(2) must be a whole number from 0 to c, the rows of biasedNodeWeights.")},
        {"a count of -1", 12, [](Args &a) { a[2] = V(scalar(-1)); },
         line("counts(1) must be a whole number from 0 to c, the rows of biasedNodeWeights.")},
        {"a count of 1.5", 12, [](Args &a) { a[2] = V(row({1, 1.5, 0})); },
         line("counts(2) must be a whole number from 0 to c, the rows of biasedNodeWeights.")},
        {"a count NaN", 12, [](Args &a) { a[2] = V(row({1, 1, NAN})); },
         line("counts(3) must be a whole number from 0 to c, the rows of biasedNodeWeights.")},
        {"weights for two heaps", 12, [](Args &a) { a[3] = V(matrix(3, 2, {})); },
         named("biasedNodeWeights", " must have one column per heap.\n\n")},
        {"weights as one row", 12, [](Args &a) { a[3] = V(row({1, 2, 3, 4, 5, 6, 7, 8, 9})); },
         named("biasedNodeWeights", " must have one column per heap.\n\n")},
        {"weights as text", 12, [](Args &a) { a[3] = V(text("abc")); }, named("biasedNodeWeights", real)},
        {"complex weights", 12, [](Args &a) { a[3] = V(complexMatrix(3, 3, std::vector<double>(9), std::vector<double>(9, 1))); },
         named("biasedNodeWeights", real)},
        {"a NaN weight in slot 3 of heap 3", 12,
         [](Args &a) { a[3] = V(matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, NAN})); },
         line("biasedNodeWeights(3, 3) is a used slot and must be a number, not NaN.")},
        {"a NaN weight in slot 1 of heap 2, which uses one", 12,
         [](Args &a) { a[2] = V(row({2, 1, 3})); a[3] = V(matrix(3, 3, {1, 2, 3, NAN, 5, 6, 7, 8, 9})); },
         line("biasedNodeWeights(1, 2) is a used slot and must be a number, not NaN.")},
        {"values with 2 rows", 12, [](Args &a) { a[4] = V(matrix(2, 9, {})); },
         named("nodeValues", " must have problemDimension rows and c columns per heap.\n\n")},
        {"values with 8 columns", 12, [](Args &a) { a[4] = V(matrix(3, 8, {})); },
         named("nodeValues", " must have problemDimension rows and c columns per heap.\n\n")},
        {"values as int32", 12, [](Args &a) { a[4] = V(numeric(mxINT32_CLASS, 3, 9, {})); },
         named("nodeValues", vec)},
        {"residual dimensions 2 x 3", 12, [](Args &a) { a[5] = V(matrix(2, 3, {1, 1, 1, 1, 1, 1})); },
         named("residualDimensions", slot)},
        {"a used residual dimension of 4, one per heap", 12, [](Args &a) { a[5] = V(row({1, 2, 4})); },
         line("residualDimensions(1, 3) is a used slot and must be a number from 0 to problemDimension.")},
        {"a residual dimension NaN for all", 12, [](Args &a) { a[5] = V(scalar(NAN)); },
         line("residualDimensions(1, 1) is a used slot and must be a number from 0 to problemDimension.")},
        {"a used residual dimension of 5 in slot 3 of heap 3, 9 in unused slots", 12,
         [](Args &a) { a[5] = V(matrix(3, 3, {0, 1, 2, 9, 9, 9, 0, 1, 5})); },
         line("residualDimensions(3, 3) is a used slot and must be a number from 0 to problemDimension.")},
        {"a residual dimension of -1 in slot 2 of heap 1", 12,
         [](Args &a) { a[5] = V(matrix(3, 3, {0, -1, 2, 0, 0, 0, 0, 1, 2})); },
         line("residualDimensions(2, 1) is a used slot and must be a number from 0 to problemDimension.")},
        {"four child ordinals", 12, [](Args &a) { a[6] = V(row({1, 2, 3, 4})); }, named("childOrdinals", slot)},
        {"no parent weights", 12, [](Args &a) { a[7] = V(empty()); }, named("unbiasedParentNodeWeights", slot)},
        {"targets as text", 12, [](Args &a) { a[8] = V(text("t")); }, named("unconstrainedTargets", real)},
        {"a struct for decisions", 12, [](Args &a) { a[9] = V(structure()); },
         named("previousSiblingDecisions", real)},
        {"offsets in 2 columns", 12, [](Args &a) { a[10] = V(matrix(3, 2, {})); },
         named("parentShapingSphereOffsets", " must have one column per node, one per heap, or one for all.\n\n")},
        {"offsets of 1 row", 12, [](Args &a) { a[10] = V(matrix(1, 9, {})); },
         line("parentShapingSphereOffsets must have at least residualDimensions(3, 3) rows, as that slot is used.")},
        {"one offset column of 1 row, a residual dimension of 2 in slot 1 of heap 3", 12,
         [](Args &a) { a[5] = V(matrix(3, 3, {0, 1, 1, 3, 3, 3, 2, 1, 0})); a[10] = V(matrix(1, 1, {0})); },
         line("parentShapingSphereOffsets must have at least residualDimensions(1, 3) rows, as that slot is used.")},
        {"offsets as int8", 12, [](Args &a) { a[10] = V(numeric(mxINT8_CLASS, 3, 9, {})); },
         named("parentShapingSphereOffsets", vec)},
        {"a complex radius", 12, [](Args &a) { a[11] = V(complexMatrix(1, 1, {1}, {1})); },
         named("shapingSphereSquaredRadii", real)},
        {"two lower bounds", 12, [](Args &a) { a[12] = V(row({1, 2})); }, named("siblingRangeLowerBounds", slot)},
        {"upper bounds in a cell", 12, [](Args &a) { a[13] = V(cell(1, 1)); }, named("siblingRangeUpperBounds", real)},
        {"sparse offsets", 12, [](Args &a) { a[14] = V(sparse(1, 1)); }, named("unconstrainedOffsets", real)},
    };
    /* Heaps given wrongly among live ones. */
    CellView twice({h0, h1, h0}), unlike({h0, type1, h2}), otherDim({h0, h1, dim4}), copied({h0, h1, h2}),
        forged({h0, h1, h2}), thrice({h0, h1, h0, h0}), twoTwice({h0, h1, h1, h0}),
        forgedAfterTwice({h0, h0, h2}), unlikeAfterTwice({h0, h0, type1});
    copied.own(1, copy(h1)); /* a copy holds no heap in this host */
    forged.own(2, empty());
    forgedAfterTwice.own(2, empty());
    const struct {
        const char *what;
        const CellView &heaps;
        std::string console;
    } heapCases[] = {
        {"a heap twice", twice, line("heap 3 of myHeaps is heap 1 as well.")},
        {"a heap three times", thrice, line("heap 3 of myHeaps is heap 1 as well.")},
        {"two heaps twice: the first repeat read", twoTwice, line("heap 3 of myHeaps is heap 2 as well.")},
        {"a bad handle after a repeat", forgedAfterTwice, line("heap 3 of myHeaps is not a valid heap handle.")},
        {"an unlike heap after a repeat", unlikeAfterTwice,
         line("heap 3 of myHeaps differs from heap 1 in type or problemDimension.")},
        {"a type-1 heap", unlike, line("heap 2 of myHeaps differs from heap 1 in type or problemDimension.")},
        {"a heap of another dimension", otherDim,
         line("heap 3 of myHeaps differs from heap 1 in type or problemDimension.")},
        {"a copy of a handle", copied, line("heap 2 of myHeaps is not a valid heap handle.")},
        {"an empty matrix", forged, line("heap 3 of myHeaps is not a valid heap handle.")},
    };

    CellView all({h0, h1, h2});
    Step s;
    s.c = 3;
    s.counts = {2, 0, 3};
    s.slots.assign(3, std::vector<Slot>(3));
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) s.slots[j][i].w = 3 * j + i, s.slots[j][i].rd = i;
    std::vector<std::string> before = dumps(3);
    std::string others = dumpOf(type1) + dumpOf(dim4);
    size_t blocks = mxhostLiveBlocks();
    auto unchanged = [&] {
        EXPECT_EQ(dumps(3), before);
        EXPECT_EQ(dumpOf(type1) + dumpOf(dim4), others);
        EXPECT_EQ(mxhostLiveBlocks(), blocks);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            Args a = manyArgs(all.get(), 2, s);
            c.change(a);
            Result r = call(c.nlhs, a);
            EXPECT_EQ(r.console, c.console);
            EXPECT_EQ(r.set, 0);
        }
        unchanged();
    }
    for (const auto &c : heapCases) {
        SCOPED_TRACE(c.what);
        {
            Result r = call(12, manyArgs(c.heaps.get(), 2, s));
            EXPECT_EQ(r.console, c.console);
            EXPECT_EQ(r.set, 0);
        }
        unchanged();
    }
    /* Type-0 and type-1 heaps count their own inputs and outputs. */
    for (int type = 0; type < 2; type++) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        session.reset(new Session(*gModule));
        makeHeaps(2, type, 4);
        CellView two({heapOf(0), heapOf(1)});
        Step t = s;
        t.slots.resize(2);
        t.counts.resize(2);
        Args a = manyArgs(two.get(), type, t);
        EXPECT_EQ(call(kOutputs[type] + 1, a).console, refusal(manyTypeUsage(type)));
        a.emplace_back(0);
        EXPECT_EQ(call(kOutputs[type], a).console, refusal(manyTypeUsage(type)));
    }
}

/* Past the heaps a call keeps as it reads them (it looks the rest up
 * again), and a single handle, a list of one: still 'Expand' on each. */
TEST_F(ExpandMany, IsExpandOnManyHeapsAndOnASingleHandle)
{
    for (int K : {1, 300}) {
        SCOPED_TRACE(testing::Message() << "K " << K);
        session.reset(new Session(*gModule));
        makeHeaps(K, 2, 5);
        std::mt19937 rng(K);
        std::vector<int> order(K);
        for (int step = 0; step < 6; step++) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            Step s = randomStep(rng, K, 2);
            for (int j = 0; j < K; j++) order[j] = j;
            std::shuffle(order.begin(), order.end(), rng);
            std::vector<const mxArray *> hs;
            for (int j : order) hs.push_back(heapOf(j));
            CellView cellOfHeaps(hs);
            const mxArray *heaps = K == 1 ? heapOf(0) : cellOfHeaps.get();
            Result many = call(kOutputs[2], manyArgs(heaps, 2, s));
            ASSERT_EQ(many.console, "");
            ASSERT_EQ(many.set, kOutputs[2]);
            for (int j = 0; j < K; j++) {
                SCOPED_TRACE(testing::Message() << "heap " << j + 1);
                Result one = call(kExpandOutputs[2], expandArgs(twinOf(order[j]), 2, s, j));
                ASSERT_EQ(one.console, "");
                expectColumnOf(many, 2, j, one);
                ASSERT_EQ(dumpOf(heapOf(order[j])), dumpOf(twinOf(order[j])));
            }
        }
    }
}

/* Slots past a heap's count are read nowhere: NaN weights, residual
 * dimensions out of range and values of any kind there are taken. */
TEST_F(ExpandMany, ReadsNoUnusedSlot)
{
    makeHeaps(3, 1, 8);
    CellView hs({heapOf(0), heapOf(1), heapOf(2)});
    Args a;
    a.emplace_back("ExpandMany");
    a.emplace_back(hs.get());
    a.emplace_back(row({1, 0, 2}));
    a.emplace_back(matrix(2, 3, {4, NAN, NAN, NAN, 6, 5}));
    a.emplace_back(matrix(kDim, 6, {1, 2, 3, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, 7, 8, 9, 4, 5, 6}));
    a.emplace_back(matrix(2, 3, {1, 99, -5, NAN, 3, 0}));
    for (int k = 0; k < 4; k++) a.emplace_back(matrix(2, 3, {1, NAN, NAN, NAN, 2, 3}));
    Result r = call(7, a);
    ASSERT_EQ(r.console, "");
    ASSERT_EQ(r.set, 7);
    EXPECT_EQ(values(r.outputs[0].get()), (std::vector<double>{4, -1, 5}));
    EXPECT_EQ(values(r.outputs[1].get()), (std::vector<double>{1, 2, 3, 0, 0, 0, 4, 5, 6}));
    EXPECT_EQ(values(r.outputs[2].get()), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(values(r.outputs[3].get()), (std::vector<double>{1, 0, 3}));
}

/* The failure table, in both kinds of host. */
class ExpandManyFailure : public ExpandMany, public testing::WithParamInterface<OnFailure> {
  protected:
    FailureMode mode{GetParam()};
    const bool endsCall = GetParam() == OnFailure::EndsCall;

    /* Refused for want of memory, in this host's way. */
    void expectNoMemory(const Result &r)
    {
        if (endsCall) {
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(r.error.rfind("Out of memory: ", 0), 0u) << r.error;
            EXPECT_EQ(r.console, "");
        } else {
            EXPECT_EQ(r.console, refusal(kManyNoMemory));
        }
        EXPECT_EQ(r.set, 0);
    }
};

/* A K-heap step with every allocation it makes failing in turn, with room
 * in the heaps and at capacity: every heap stays exactly as it was, the
 * host holds no block more, and the call says so (or the host ends it). */
TEST_P(ExpandManyFailure, RunningOutOfMemoryChangesNoHeap)
{
    for (int type = 0; type < 3; type++) {
        for (int maxSize : {32768, 5}) {
            for (int K : {3, 17})
            for (bool onward : {false, true}) {
                auto setUp = [&](Step *s) {
                    session.reset(new Session(*gModule));
                    makeHeaps(K, type, maxSize);
                    for (int j = 0; j < K; j++)
                        for (double w : {5, 3, 4, 6, 7, 8})
                            call(1, nodeArgs("Insert", heapOf(j), type,
                                             Node(w, {1}, {2, 3}, 1, 1, 1, 1, 1, {1}, 1, 1, 1, 1)));
                    s->c = 4;
                    s->counts.clear();
                    for (int j = 0; j < K; j++) s->counts.push_back(j % 3 == 1 ? 0 : 4 - j % 2);
                    s->slots.assign((size_t)K, std::vector<Slot>(4));
                    for (int j = 0; j < K; j++)
                        for (int i = 0; i < 4; i++) {
                            Slot &n = s->slots[j][i];
                            n.w = 0.5 * i + j % 2, n.rd = 3 - i, n.v = {1, 2, 3}, n.o = {1, 2, 3};
                        }
                };
                int failures = 0;
                for (uint64_t k = 1;; k++) {
                    SCOPED_TRACE(testing::Message() << "type " << type << ", maxSize " << maxSize << ", K "
                                                    << K << ", allocation " << k << (onward ? " on" : ""));
                    Step s;
                    setUp(&s);
                    std::vector<const mxArray *> borrowed;
                    for (int j = 0; j < K; j++) borrowed.push_back(heapOf(j));
                    CellView hs(borrowed);
                    std::vector<std::string> before = dumps(K);
                    size_t blocks = mxhostLiveBlocks();
                    Result r;
                    {
                        Args a = manyArgs(hs.get(), type, s);
                        (onward ? mxhostFailFrom : mxhostFailNth)(k);
                        r = call(kOutputs[type], a);
                        mxhostFailReset();
                    }
                    if (!r.ended && r.console.empty()) {
                        EXPECT_EQ(r.set, kOutputs[type]);
                        break;
                    }
                    failures++;
                    expectNoMemory(r);
                    r.outputs.clear();
                    EXPECT_EQ(dumps(K), before);
                    EXPECT_EQ(mxhostLiveBlocks(), blocks);
                    ASSERT_LT(k, 400u);
                }
                /* Past 16 heaps the call's reserves are taken first (one
                 * block); with room left, each heap whose step takes nodes
                 * needs a block (one that fails alone is tried again as one
                 * node). */
                bool retried = !endsCall && !onward;
                int growing = 0; /* six nodes leave two: a step of four grows */
                for (int j = 0; j < K && maxSize == 32768; j++) growing += j % 3 != 1 && j % 2 == 0;
                EXPECT_EQ(failures, (K > 16 ? 1 : 0) + (retried ? 0 : growing));

                for (int k = 1; k <= kOutputs[type]; k++) {
                    SCOPED_TRACE(testing::Message() << "type " << type << ", maxSize " << maxSize << ", K "
                                                    << K << ", output " << k);
                    Step s;
                    setUp(&s);
                    std::vector<const mxArray *> borrowed;
                    for (int j = 0; j < K; j++) borrowed.push_back(heapOf(j));
                    CellView hs(borrowed);
                    std::vector<std::string> before = dumps(K);
                    size_t blocks = mxhostLiveBlocks();
                    Result r;
                    {
                        Args a = manyArgs(hs.get(), type, s);
                        mxhostFailArrayNth(k);
                        r = call(kOutputs[type], a);
                        mxhostFailReset();
                    }
                    expectNoMemory(r);
                    EXPECT_EQ(dumps(K), before);
                    EXPECT_EQ(mxhostLiveBlocks(), blocks);
                }
            }
        }
    }
}

/* Every input is read and checked before the call takes room in
 * proportion to its heaps: 300 heaps, more than a call keeps on its stack,
 * each call with a fault at its last heap and the first allocation
 * failing; each still names its fault, holds nothing after and changes no
 * heap.  Then a good call with the first allocation failing changes none. */
TEST_P(ExpandManyFailure, ChecksEveryInputBeforeTakingRoom)
{
    const int K = 300, last = K - 1;
    std::vector<const mxArray *> hs;
    for (int j = 0; j < K; j++) {
        makeHeap(kDim, 2, 4, "h" + std::to_string(j));
        hs.push_back(heapOf(j));
    }
    std::vector<const mxArray *> again = hs;
    again[last] = hs[0];
    CellView all(hs), repeated(again), forged(hs);
    forged.own(last, empty());
    Step s;
    s.c = 2;
    s.counts.assign(K, 2);
    s.slots.assign(K, std::vector<Slot>(2));
    for (int j = 0; j < K; j++)
        for (int i = 0; i < 2; i++) s.slots[j][i].w = j + i, s.slots[j][i].rd = 1;
    auto line = [](const std::string &text) { return refusal({"\nError: " + text + "\n\n"}); };
    auto lastAt = [&](int input, int row, double v) {
        return [=](Args &a) {
            std::vector<double> x = values(a[input].get());
            x[(size_t)last * 2 + row] = v;
            a[input] = V(matrix(2, K, x));
        };
    };
    const struct {
        const char *what;
        const mxArray *heaps;
        int nlhs;
        std::function<void(Args &)> change;
        std::string console;
    } cases[] = {
        {"the last handle forged", forged.get(), 12, [](Args &) {},
         line("heap 300 of myHeaps is not a valid heap handle.")},
        {"the last heap the first again", repeated.get(), 12, [](Args &) {},
         line("heap 300 of myHeaps is heap 1 as well.")},
        {"13 outputs", all.get(), 13, [](Args &) {}, refusal(manyTypeUsage(2))},
        {"a count of 3 for the last heap", all.get(), 12,
         [&](Args &a) {
             std::vector<double> c(K, 2);
             c[last] = 3;
             a[2] = V(row(c));
         },
         line("counts(300) must be a whole number from 0 to c, the rows of biasedNodeWeights.")},
        {"a NaN weight in the last heap", all.get(), 12, lastAt(3, 1, NAN),
         line("biasedNodeWeights(2, 300) is a used slot and must be a number, not NaN.")},
        {"values of 2 rows", all.get(), 12, [&](Args &a) { a[4] = V(matrix(2, 2 * K, {})); },
         line("nodeValues must have problemDimension rows and c columns per heap.")},
        {"a residual dimension of 4 in the last heap", all.get(), 12, lastAt(5, 0, 4),
         line("residualDimensions(1, 300) is a used slot and must be a number from 0 to problemDimension.")},
        {"offsets of 1 row, the last heap's residual dimension 2", all.get(), 12,
         [&](Args &a) {
             lastAt(5, 1, 2)(a);
             a[10] = V(matrix(1, 1, {0}));
         },
         line("parentShapingSphereOffsets must have at least residualDimensions(2, 300) rows, as that slot is "
              "used.")},
        {"two radii", all.get(), 12, [](Args &a) { a[11] = V(row({1, 2})); },
         line("shapingSphereSquaredRadii must hold one value per node, one per heap, or one for all.")},
    };
    std::vector<std::string> before = dumps(K);
    size_t blocks = mxhostLiveBlocks();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            Args a = manyArgs(c.heaps, 2, s);
            c.change(a);
            mxhostFailNth(1);
            Result r = call(c.nlhs, a);
            mxhostFailReset();
            EXPECT_FALSE(r.ended) << r.error;
            EXPECT_EQ(r.console, c.console);
            EXPECT_EQ(r.set, 0);
        }
        EXPECT_EQ(mxhostLiveBlocks(), blocks);
    }
    EXPECT_EQ(dumps(K), before);
    {
        Args a = manyArgs(all.get(), 2, s);
        mxhostFailNth(1);
        Result r = call(12, a);
        mxhostFailReset();
        expectNoMemory(r);
    }
    EXPECT_EQ(mxhostLiveBlocks(), blocks);
    EXPECT_EQ(dumps(K), before);
}

INSTANTIATE_TEST_SUITE_P(Host, ExpandManyFailure, testing::ValuesIn(kFailureModes),
                         failureModeName);

/* "ExpandMany" in any case, and any longer word that begins with it,
 * selects 'ExpandMany'; every other word from "Exp" on still selects
 * 'Expand'.  A call with too few inputs shows which command took it. */
TEST_F(ExpandMany, CommandWords)
{
    const struct {
        const char *word;
        bool many;
    } words[] = {
        {"ExpandMany", true}, {"expandmany", true},  {"EXPANDMANY", true}, {"eXpAnDmAnY", true},
        {"ExpandManyHeaps", true}, {"expandmanyx", true}, {"Exp", false},  {"Expand", false},
        {"expand", false},   {"expandmanx", false}, {"ExpandMan", false}, {"Expanded", false},
        {"ExpMany", false},  {"Expand Many", false},
    };
    for (const auto &w : words) {
        SCOPED_TRACE(w.word);
        Result r = call(0, {w.word, 1});
        EXPECT_EQ(r.console, refusal(w.many ? kManyUsage : kExpandUsage));
    }
}

} // namespace

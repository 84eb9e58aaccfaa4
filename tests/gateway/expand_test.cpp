/* 'Expand' through the module file: the same heap as 'ReplaceMin' with the
 * first node and 'Insert' with the others, then 'GetMin'; every refusal
 * leaves the heap exactly as it was; so does running out of memory.  And
 * every command's outputs, made all or none.
 */
#include <random>

#include "gateway_support.h"

namespace {

const int kOutputs[3] = {4, 8, 13};
const int kDim = 3;

/* c nodes as 'Expand' takes them: one column of V per node, every other
 * attribute one value per node, or one for all when `shared` says so. */
struct Batch {
    std::vector<Node> nodes;
    bool sharedRd = false, sharedAttributes = false;
    enum { NO_OFFSETS, ONE_COLUMN, PER_NODE } offsets = PER_NODE;
    bool weightsAsColumn = false;
};

Array perNode(const std::vector<Node> &nodes, bool shared, double Node::*field)
{
    if (shared) return scalar(nodes.empty() ? 0 : nodes[0].*field);
    std::vector<double> v;
    for (const Node &n : nodes) v.push_back(n.*field);
    return row(v);
}

Args expandArgs(const mxArray *heap, int type, const Batch &b)
{
    const std::vector<Node> &ns = b.nodes;
    int c = (int)ns.size();
    std::vector<double> w, vals, offsets;
    for (const Node &n : ns) {
        w.push_back(n.w);
        vals.insert(vals.end(), n.prt.begin(), n.prt.end());
        vals.insert(vals.end(), n.asd.begin(), n.asd.end());
        if (b.offsets == Batch::PER_NODE || (b.offsets == Batch::ONE_COLUMN && offsets.empty()))
            offsets.insert(offsets.end(), n.pSSO.begin(), n.pSSO.end());
    }
    Args a;
    a.emplace_back("Expand");
    a.emplace_back(heap);
    a.emplace_back(b.weightsAsColumn ? column(w) : row(w));
    a.emplace_back(matrix(c ? kDim : 0, c, vals));
    a.emplace_back(perNode(ns, b.sharedRd, &Node::rD));
    if (type >= 1)
        for (double Node::*f : {&Node::cO, &Node::uPNW, &Node::uT, &Node::pSD})
            a.emplace_back(perNode(ns, b.sharedAttributes, f));
    if (type == 2) {
        if (b.offsets == Batch::NO_OFFSETS)
            a.emplace_back(empty());
        else
            a.emplace_back(matrix(kDim, b.offsets == Batch::ONE_COLUMN ? 1 : c, offsets));
        for (double Node::*f : {&Node::sSSR, &Node::sRLB, &Node::sRUB, &Node::uO})
            a.emplace_back(perNode(ns, b.sharedAttributes, f));
    }
    return a;
}

/* A random node of dimension kDim: few distinct weights, so ties between
 * weights and between residual dimensions are common. */
Node randomNode(std::mt19937 &rng)
{
    auto pick = [&](std::initializer_list<double> from) {
        return *(from.begin() + std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng));
    };
    int rd = (int)pick({0, 1, 2, 3});
    std::vector<double> v(kDim), o(kDim);
    for (double &x : v) x = pick({-1, -0.5, 0, 0.5, 2});
    for (double &x : o) x = pick({-2, 0.25, 1});
    return Node(pick({0, 1, 1.5, 2, 2, 3}), std::vector<double>(v.begin(), v.begin() + rd),
                std::vector<double>(v.begin() + rd, v.end()), rd, pick({1, 2, 3.7}),
                pick({0.5, 1}), pick({-1, 1}), pick({0, 2}), o, pick({4, 9}), pick({-3, 1}),
                pick({2, 5}), pick({0.125, 1}));
}

class Expand : public Gateway {
  protected:
    /* The same step on heap `twin` the long way: its outputs are those of
     * the final 'GetMin'. */
    Result threeCommands(int type, const std::vector<Node> &nodes)
    {
        const mxArray *t = session->get("twin");
        if (nodes.empty()) {
            Result d = call(1, {"DelMin", t});
            EXPECT_EQ(d.console, "");
        }
        for (size_t j = 0; j < nodes.size(); j++) {
            /* 'Expand' without offsets gives every node zeros, the node
             * that replaces the root included; 'ReplaceMin' without them
             * would keep the root's. */
            Node n = nodes[j];
            if (type == 2 && n.pSSO.empty()) n.pSSO.assign((size_t)n.rD, 0.0);
            Result r = call(1, nodeArgs(j ? "Insert" : "ReplaceMin", t, type, n));
            EXPECT_EQ(r.console, "");
        }
        return call(kOutputs[type], {"GetMin", t});
    }

    void expectSameOutputs(const Result &a, const Result &b)
    {
        ASSERT_EQ(a.set, b.set);
        for (int k = 0; k < a.set; k++) {
            SCOPED_TRACE(testing::Message() << "output " << k + 1);
            EXPECT_EQ(rows(a.outputs[k].get()), rows(b.outputs[k].get()));
            EXPECT_EQ(cols(a.outputs[k].get()), cols(b.outputs[k].get()));
            EXPECT_EQ(values(a.outputs[k].get()), values(b.outputs[k].get()));
        }
    }
};

TEST_F(Expand, IsReplaceMinThenInsertThenGetMin)
{
    const int counts[] = {0, 1, 1, 2, 2, 8};
    for (int type = 0; type < 3; type++) {
        for (int maxSize : {1, 3, 8, 32768}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", maxSize " << maxSize);
            session.reset(new Session(*gModule));
            makeHeap(kDim, type, maxSize);
            makeHeap(kDim, type, maxSize, "twin");
            std::mt19937 rng(100 * type + maxSize);
            auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(rng) == 1; };
            for (int step = 0; step < 120; step++) {
                SCOPED_TRACE(testing::Message() << "step " << step);
                Batch b;
                int c = step == 0 ? 0 : counts[std::uniform_int_distribution<int>(0, 5)(rng)];
                for (int j = 0; j < c; j++) b.nodes.push_back(randomNode(rng));
                /* Shared forms: every node then has the first one's value. */
                b.sharedRd = c > 0 && coin();
                b.sharedAttributes = c > 0 && coin();
                for (Node &n : b.nodes) {
                    const Node &f = b.nodes[0];
                    if (b.sharedRd && n.rD != f.rD) {
                        std::vector<double> v = n.prt;
                        v.insert(v.end(), n.asd.begin(), n.asd.end());
                        n.rD = f.rD;
                        n.prt.assign(v.begin(), v.begin() + (int)n.rD);
                        n.asd.assign(v.begin() + (int)n.rD, v.end());
                    }
                    if (b.sharedAttributes) {
                        n.cO = f.cO, n.uPNW = f.uPNW, n.uT = f.uT, n.pSD = f.pSD;
                        n.sSSR = f.sSSR, n.sRLB = f.sRLB, n.sRUB = f.sRUB, n.uO = f.uO;
                    }
                }
                b.offsets = static_cast<decltype(b.offsets)>(std::uniform_int_distribution<int>(0, 2)(rng));
                for (Node &n : b.nodes) {
                    if (b.offsets == Batch::NO_OFFSETS) n.pSSO.clear();
                    if (b.offsets == Batch::ONE_COLUMN) n.pSSO = b.nodes[0].pSSO;
                }
                b.weightsAsColumn = coin();

                Result e = call(kOutputs[type], expandArgs(h(), type, b));
                ASSERT_EQ(e.console, "");
                Result want = threeCommands(type, b.nodes);
                expectSameOutputs(e, want);
                ASSERT_EQ(dump(), dump("twin"));
                ASSERT_EQ(heapSize(), number("GetSize", session->get("twin")));
            }
            /* The same drain order, ties included. */
            while (heapSize() > 0) {
                Result a = call(kOutputs[type], {"GetMin", h()});
                Result b = call(kOutputs[type], {"GetMin", session->get("twin")});
                expectSameOutputs(a, b);
                call(1, {"DelMin", h()});
                call(1, {"DelMin", session->get("twin")});
            }
            EXPECT_EQ(number("GetSize", session->get("twin")), 0);
        }
    }
}

/* A step from an empty heap, and on a heap of one node with maxSize 1:
 * only the best of the nodes stays. */
TEST_F(Expand, FromAnEmptyHeapAndIntoARoomForOne)
{
    makeHeap(kDim, 0);
    Result none = call(4, expandArgs(h(), 0, Batch{}));
    ASSERT_EQ(none.set, 4) << none.console;
    expectScalar(none.outputs[0].get(), -1);
    Batch b;
    b.nodes = {Node(5, {1}, {2, 3}, 1), Node(2, {}, {4, 5, 6}, 0)};
    Result r = call(4, expandArgs(h(), 0, b));
    ASSERT_EQ(r.set, 4) << r.console;
    expectScalar(r.outputs[0].get(), 2);
    expectColumn(r.outputs[2].get(), {4, 5, 6});
    EXPECT_EQ(heapSize(), 2);

    session.reset(new Session(*gModule));
    makeHeap(kDim, 0, 1);
    b.nodes = {Node(7, {1}, {2, 3}, 1), Node(3, {}, {4, 5, 6}, 0), Node(4, {}, {0, 0, 0}, 0)};
    r = call(4, expandArgs(h(), 0, b));
    ASSERT_EQ(r.set, 4) << r.console;
    expectScalar(r.outputs[0].get(), 3);
    EXPECT_EQ(heapSize(), 1);
}

/* Per-node inputs of any real class, weights as a column, offsets in one
 * column for all. */
TEST_F(Expand, TakesEveryRealClassAndTheSharedForms)
{
    makeHeap(kDim, 2);
    Args a = expandArgs(h(), 2, Batch{});
    a[2] = V(numeric(mxINT16_CLASS, 2, 1, {4, 1}));
    a[3] = V(matrix(kDim, 2, {1, 2, 3, 4, 5, 6}));
    a[4] = V(numeric(mxUINT8_CLASS, 1, 1, {2}));
    a[5] = V(numeric(mxLOGICAL_CLASS, 1, 2, {1, 0}));
    a[6] = V(numeric(mxSINGLE_CLASS, 1, 2, {0.5, 1.5}));
    a[7] = V(scalar(3));
    a[8] = V(numeric(mxINT64_CLASS, 1, 2, {-7, 7}));
    a[9] = V(column({9, 8, 7}));
    for (int k = 10; k < 14; k++) a[k] = V(scalar(k));
    Result r = call(13, a);
    ASSERT_EQ(r.set, 13) << r.console;
    expectScalar(r.outputs[0].get(), 1);
    expectColumn(r.outputs[1].get(), {4, 5});
    expectColumn(r.outputs[2].get(), {6});
    expectScalar(r.outputs[4].get(), 0);
    expectScalar(r.outputs[5].get(), 1.5);
    expectScalar(r.outputs[7].get(), 7);
    expectColumn(r.outputs[8].get(), {9, 8});
    expectScalar(r.outputs[13 - 1].get(), 13);
}

/* Each refused call: its text, no output, the heap (its nodes, its spare
 * node, the host's blocks) exactly as it was. */
TEST_F(Expand, RefusesBadCallsAndLeavesTheHeap)
{
    const std::string real = " must be a real, full numeric or logical array.\n\n";
    const std::string vec = " must be a real, full, double array.\n\n";
    const std::string count = " must hold one value, or one per node.\n\n";
    auto named = [](const std::string &name, const std::string &what) {
        return refusal({"\nError: " + name + what});
    };
    const struct Case {
        const char *what;
        int nlhs;
        std::function<void(Args &)> change;
        std::string console;
    } cases[] = {
        {"4 inputs", 13, [](Args &a) { a.erase(a.begin() + 4, a.end()); }, refusal(kExpandUsage)},
        {"3 outputs", 3, [](Args &) {}, refusal(kExpandUsage)},
        {"8 outputs on type 2", 8, [](Args &) {}, refusal(expandTypeUsage(2))},
        {"15 inputs", 13, [](Args &a) { a.emplace_back(0); }, refusal(expandTypeUsage(2))},
        {"9 inputs", 13, [](Args &a) { a.erase(a.begin() + 9, a.end()); }, refusal(expandTypeUsage(2))},
        {"a bad handle", 13, [](Args &a) { a[1] = V(scalar(1)); }, refusal(kInvalidHandle)},
        {"weights as text", 13, [](Args &a) { a[2] = V(text("abc")); }, named("biasedNodeWeights", real)},
        {"complex weights", 13, [](Args &a) { a[2] = V(complexMatrix(1, 3, {1, 2, 3}, {0, 0, 1})); },
         named("biasedNodeWeights", real)},
        {"sparse weights", 13, [](Args &a) { a[2] = V(sparse(1, 3)); }, named("biasedNodeWeights", real)},
        {"a weight NaN", 13, [](Args &a) { a[2] = V(row({1, NAN, 2})); },
         named("biasedNodeWeights", " must hold numbers, not NaN.\n\n")},
        {"values as int32", 13, [](Args &a) { a[3] = V(numeric(mxINT32_CLASS, 3, 3, {})); },
         named("nodeValues", vec)},
        {"values with 2 rows", 13, [](Args &a) { a[3] = V(matrix(2, 3, {})); },
         named("nodeValues", " must have problemDimension rows and one column per node.\n\n")},
        {"values with 2 columns", 13, [](Args &a) { a[3] = V(matrix(3, 2, {})); },
         named("nodeValues", " must have problemDimension rows and one column per node.\n\n")},
        {"values as one row", 13, [](Args &a) { a[3] = V(matrix(1, 9, {})); },
         named("nodeValues", " must have problemDimension rows and one column per node.\n\n")},
        {"two residual dimensions for three nodes", 13, [](Args &a) { a[4] = V(row({1, 1})); },
         named("residualDimensions", count)},
        {"a residual dimension of 4", 13, [](Args &a) { a[4] = V(row({1, 4, 0})); },
         named("residualDimensions", " must hold values from 0 to problemDimension.\n\n")},
        {"a residual dimension of -1", 13, [](Args &a) { a[4] = V(scalar(-1)); },
         named("residualDimensions", " must hold values from 0 to problemDimension.\n\n")},
        {"a residual dimension NaN", 13, [](Args &a) { a[4] = V(scalar(NAN)); },
         named("residualDimensions", " must hold values from 0 to problemDimension.\n\n")},
        {"residual dimensions in a cell", 13, [](Args &a) { a[4] = V(cell(1, 3)); },
         named("residualDimensions", real)},
        {"four child ordinals", 13, [](Args &a) { a[5] = V(row({1, 2, 3, 4})); },
         named("childOrdinals", count)},
        {"no parent weights", 13, [](Args &a) { a[6] = V(empty()); },
         named("unbiasedParentNodeWeights", count)},
        {"targets as text", 13, [](Args &a) { a[7] = V(text("t")); }, named("unconstrainedTargets", real)},
        {"a struct for decisions", 13, [](Args &a) { a[8] = V(structure()); },
         named("previousSiblingDecisions", real)},
        {"offsets in 2 columns", 13, [](Args &a) { a[9] = V(matrix(3, 2, {})); },
         named("parentShapingSphereOffsets", " must have one column per node, or one column for all.\n\n")},
        {"offsets of 1 row", 13, [](Args &a) { a[9] = V(matrix(1, 3, {})); },
         named("parentShapingSphereOffsets", " must have at least residualDimension rows.\n\n")},
        {"offsets as int8", 13, [](Args &a) { a[9] = V(numeric(mxINT8_CLASS, 3, 3, {})); },
         named("parentShapingSphereOffsets", vec)},
        {"a complex radius", 13, [](Args &a) { a[10] = V(complexMatrix(1, 1, {1}, {1})); },
         named("shapingSphereSquaredRadii", real)},
        {"two lower bounds", 13, [](Args &a) { a[11] = V(row({1, 2})); },
         named("siblingRangeLowerBounds", count)},
        {"upper bounds in a cell", 13, [](Args &a) { a[12] = V(cell(1, 1)); },
         named("siblingRangeUpperBounds", real)},
        {"sparse offsets", 13, [](Args &a) { a[13] = V(sparse(1, 1)); }, named("unconstrainedOffsets", real)},
    };
    /* A heap at capacity with a node in its spare slot. */
    makeHeap(kDim, 2, 4);
    for (double w : {5, 3, 4, 6, 7})
        insert(2, Node(w, {1, 2}, {3}, 2, 1, 1, 1, 1, {1, 2}, 1, 1, 1, 1));
    std::string before = dump();
    size_t blocks = mxhostLiveBlocks();
    Batch b;
    b.nodes = {Node(1, {}, {1, 2, 3}, 0), Node(2, {1}, {2, 3}, 1), Node(3, {1, 2}, {3}, 2)};
    for (Node &n : b.nodes) n.pSSO = {1, 2, 3};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            Args a = expandArgs(h(), 2, b);
            c.change(a);
            Result r = call(c.nlhs, a);
            EXPECT_EQ(r.console, c.console);
            EXPECT_EQ(r.set, 0);
        }
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(mxhostLiveBlocks(), blocks);
    }
    /* Type-0 and type-1 heaps count their own inputs and outputs. */
    for (int type = 0; type < 2; type++) {
        session.reset(new Session(*gModule));
        makeHeap(kDim, type);
        Args a = expandArgs(h(), type, b);
        EXPECT_EQ(call(kOutputs[type] + 1, a).console, refusal(expandTypeUsage(type)));
        a.emplace_back(0);
        EXPECT_EQ(call(kOutputs[type], a).console, refusal(expandTypeUsage(type)));
    }
}

/* The failure tables, in both kinds of host. */
class ExpandFailure : public GatewayOnFailure {};

/* A step of four nodes with every allocation it makes failing in turn,
 * alone or with every later one, with room in the heap and at capacity: the
 * heap stays exactly as it was, the host holds no block more, and the call
 * says so (or the host ends it with its error). */
TEST_P(ExpandFailure, RunningOutOfMemoryLeavesTheHeapExactlyAsItWas)
{
    Batch b;
    b.nodes = {Node(1, {1, 2}, {3}, 2), Node(0.5, {1}, {2, 3}, 1), Node(2, {}, {1, 2, 3}, 0),
               Node(3, {1, 2, 3}, {}, 3)};
    for (Node &n : b.nodes) n.pSSO = {1, 2, 3};
    for (int type = 0; type < 3; type++) {
        for (int maxSize : {32768, 5})
        for (bool onward : {false, true}) {
            int failures = 0;
            for (uint64_t k = 1;; k++) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", maxSize " << maxSize
                                                << ", allocation " << k << (onward ? " on" : ""));
                session.reset(new Session(*gModule));
                makeHeap(kDim, type, maxSize);
                for (double w : {5, 3, 4, 6, 7, 8})
                    insert(type, Node(w, {1}, {2, 3}, 1, 1, 1, 1, 1, {1}, 1, 1, 1, 1));
                std::string before = dump();
                size_t blocks = mxhostLiveBlocks();
                (onward ? mxhostFailFrom : mxhostFailNth)(k);
                Result r = call(kOutputs[type], expandArgs(h(), type, b));
                mxhostFailReset();
                if (!r.ended && r.console.empty()) {
                    EXPECT_EQ(r.set, kOutputs[type]);
                    break;
                }
                failures++;
                if (endsCall) {
                    expectEndedByHost(r);
                } else {
                    EXPECT_EQ(r.console, refusal(kExpandNoMemory));
                    EXPECT_EQ(r.set, 0);
                }
                r.outputs.clear();
                EXPECT_EQ(dump(), before);
                EXPECT_EQ(mxhostLiveBlocks(), blocks);
                ASSERT_LT(k, 40u);
            }
            /* Six nodes leave two of the first block: the step needs three,
             * and a block, which alone failing is tried again as one node.
             * At capacity (5) the spare slot serves and nothing is taken. */
            bool grows = maxSize == 32768, retried = !endsCall && !onward;
            EXPECT_EQ(failures, grows && !retried ? 1 : 0);
        }
    }
}

/* Every command that hands back arrays: when one cannot be made, the call
 * says so and sets none, and the heap is as it was ('Expand' makes its
 * outputs before its step); where the host ends the call instead, no block
 * is kept either. */
TEST_P(ExpandFailure, OutputsAreMadeAllOrNone)
{
    const struct {
        const char *what;
        int type, nlhs;
        std::function<Args(const mxArray *)> in;
        bool expand; /* says so in its own words */
    } calls[] = {
        {"GetSize", 0, 1, [](const mxArray *h) { Args a; a.emplace_back("GetSize"); a.emplace_back(h); return a; }, false},
        {"GetMaxSize", 0, 1, [](const mxArray *h) { Args a; a.emplace_back("GetMaxSize"); a.emplace_back(h); return a; }, false},
        {"GetDim", 0, 1, [](const mxArray *h) { Args a; a.emplace_back("GetDim"); a.emplace_back(h); return a; }, false},
        {"Insert", 1, 1, [](const mxArray *h) { return nodeArgs("Insert", h, 1, Node(1, {1}, {2, 3}, 1)); }, false},
        {"ReplaceMin", 2, 1, [](const mxArray *h) { return nodeArgs("ReplaceMin", h, 2, Node(1, {1}, {2, 3}, 1)); }, false},
        {"DelMin", 0, 1, [](const mxArray *h) { Args a; a.emplace_back("DelMin"); a.emplace_back(h); return a; }, false},
        {"GetMin", 2, 13, [](const mxArray *h) { Args a; a.emplace_back("GetMin"); a.emplace_back(h); return a; }, false},
        {"GetMin, 5 outputs on type 0", 0, 5, [](const mxArray *h) { Args a; a.emplace_back("GetMin"); a.emplace_back(h); return a; }, false},
        {"Expand", 1, 8, [](const mxArray *h) { Batch b; b.nodes = {Node(9, {}, {1, 2, 3}, 0)}; return expandArgs(h, 1, b); }, true},
    };
    for (const auto &c : calls) {
        int outputs = c.nlhs == 5 ? 4 : c.nlhs;
        for (int k = 1; k <= outputs; k++) {
            SCOPED_TRACE(testing::Message() << c.what << ", output " << k);
            session.reset(new Session(*gModule));
            makeHeap(kDim, c.type);
            for (double w : {5, 3, 4})
                insert(c.type, Node(w, {1}, {2, 3}, 1, 1, 1, 1, 1, {1}, 1, 1, 1, 1));
            std::string before = dump();
            size_t arrays = mxhostLiveArrays(), blocks = mxhostLiveBlocks();
            Args in = c.in(h());
            mxhostFailArrayNth(k);
            Result r = call(c.nlhs, in);
            mxhostFailReset();
            if (endsCall) {
                expectEndedByHost(r);
            } else {
                EXPECT_EQ(r.console, refusal(c.expand ? kExpandNoMemory : kOutputsNoMemory));
                EXPECT_EQ(r.set, 0);
            }
            in.clear();
            EXPECT_EQ(mxhostLiveArrays(), arrays);
            EXPECT_EQ(dump(), before);
            EXPECT_EQ(mxhostLiveBlocks(), blocks);
        }
    }
    /* 'Init' makes the handle last: no heap is kept without one. */
    Args init;
    init.emplace_back("Init");
    init.emplace_back(2);
    init.emplace_back(0);
    size_t blocks = mxhostLiveBlocks();
    mxhostFailArrayNth(1);
    Result r = call(1, init);
    mxhostFailReset();
    if (endsCall) {
        expectEndedByHost(r);
    } else {
        EXPECT_EQ(r.console, refusal(kInitNoMemory));
        EXPECT_EQ(r.set, 0);
    }
    EXPECT_EQ(mxhostLiveBlocks(), blocks);
}

INSTANTIATE_TEST_SUITE_P(Host, ExpandFailure, testing::ValuesIn(kFailureModes), failureModeName);

} // namespace

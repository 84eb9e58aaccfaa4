/* Allocation failure at every allocation site of every operation that
 * allocates, in both kinds of host: where a failure gives none, the
 * operation reports -1 (or no record) and the heap is as the rules say;
 * where the host ends the call, the heap is exactly as it was.  Either way
 * the host holds no block more than before. */
#include <csetjmp>
#include <cstring>
#include <functional>
#include <vector>

#include "onfailure.h"
#include "store_support.h"

namespace {

/* Everything a failed operation must leave untouched. */
struct NodeState {
    const hNode *node;
    double weight;
    int32_t rd;
    const double *values;
    std::vector<double> contents;
    const double *offsets;
    int32_t offsetCapacity;
    bool operator==(const NodeState &o) const
    {
        return node == o.node &&
               std::memcmp(&weight, &o.weight, sizeof weight) == 0 &&
               rd == o.rd && values == o.values && contents == o.contents &&
               offsets == o.offsets && offsetCapacity == o.offsetCapacity;
    }
};

NodeState stateOf(const heap *h, const hNode *n)
{
    NodeState s{n, n->biasedWeight, n->residualDimension, n->values,
                std::vector<double>(n->values, n->values + h->dim), nullptr, 0};
    if (h->type == 2) {
        const hNodeL *l = static_cast<const hNodeL *>(n);
        s.offsets = l->parentShapingSphereOffset;
        s.offsetCapacity = l->offsetCapacity;
    }
    return s;
}

std::vector<NodeState> treeState(const heap *h)
{
    std::vector<NodeState> out;
    std::vector<const hNode *> pos = nodesByPosition(h);
    for (size_t k = 1; k < pos.size(); k++) out.push_back(stateOf(h, pos[k]));
    return out;
}

size_t blocksOf(const heap *h, const hNode *n)
{
    if (!n) return 0;
    size_t b = 2;
    if (h->type == 2 && static_cast<const hNodeL *>(n)->parentShapingSphereOffset)
        b++;
    return b;
}

struct Scenario {
    const char *name;
    int32_t type;
    int32_t maxSize;
    std::function<void(heap *)> setup;
    std::function<int32_t(heap *)> op;
    int sites; /* allocations the operation makes when nothing fails */
    bool exact = false; /* a failure keeps the spare node too */
};

const double V[4] = {1, 2, 3, 4};

NodeArgs args(double w, int32_t rd)
{
    NodeArgs a;
    a.weight = w;
    a.rd = rd;
    a.prt = V;
    a.asd = V + rd;
    a.offsets = V;
    return a;
}

/* heapExpand with the nodes of `nodes`, in the caller's host call. */
int32_t expand(heap *h, const std::vector<NodeArgs> &nodes)
{
    auto fieldsOf = [](void *ctx, int32_t j, hNodeFields *out) {
        const NodeArgs &a = (*static_cast<const std::vector<NodeArgs> *>(ctx))[j];
        *out = hNodeFields{a.weight, a.prt, a.asd, a.rd, a.childOrdinal,
                           a.upw, a.ut, a.psd, a.offsets, a.ssr, a.lo, a.hi, a.uo};
    };
    return heapExpand(h, (int32_t)nodes.size(), fieldsOf,
                      const_cast<std::vector<NodeArgs> *>(&nodes));
}

/* `op` in a host call of its own; *ended when the host ended it.  The
 * host's jump lands here, so from this frame down to the store nothing
 * holds an object with a destructor (a scenario's nodes are built before). */
int32_t inCall(const std::function<int32_t(heap *)> &op, heap *h, bool *ended)
{
    jmp_buf target;
    *ended = false;
    mxhostCallBegin();
    if (setjmp(target) != 0) {
        *ended = true;
        return -1;
    }
    mxhostCallSetJump(&target);
    int32_t r = op(h);
    mxhostCallEnd();
    return r;
}

void fill(heap *h, int n, int32_t rd)
{
    for (int i = 0; i < n; i++) insertNode(h, args(10 + (i * 7) % 5, rd));
}

std::vector<Scenario> scenarios()
{
    /* Each operation runs in inCall's host call. */
    auto insert = [](double w, int32_t rd) {
        NodeArgs a = args(w, rd);
        return [=](heap *h) { return storeInsert(h, a); };
    };
    auto replace = [](double w, int32_t rd) {
        NodeArgs a = args(w, rd);
        return [=](heap *h) { return storeReplaceMin(h, a); };
    };
    auto expandBy = [](std::vector<int32_t> rds) {
        std::vector<NodeArgs> nodes;
        for (size_t j = 0; j < rds.size(); j++)
            nodes.push_back(args(1 + (double)j, rds[j]));
        return [=](heap *h) { return expand(h, nodes); };
    };
    auto none = [](heap *) {};
    auto five = [](heap *h) { fill(h, 5, 1); };
    /* At capacity 5: the spare node holds an offset buffer of 1 or none. */
    auto spareOf1 = [](heap *h) { fill(h, 6, 1); };
    auto spareOfNone = [](heap *h) { fill(h, 6, 0); };
    return {
        {"insert into empty, type 0", 0, 5, none, insert(1, 2), 2},
        {"insert, type 1", 1, 9, five, insert(1, 2), 2},
        {"insert, type 2, offsets", 2, 9, five, insert(1, 2), 3},
        {"insert, type 2, no offsets", 2, 9, five, insert(1, 0), 2},
        {"insert from spare, type 0", 0, 5, spareOf1, insert(1, 2), 0},
        {"insert from spare, type 2, room", 2, 5, spareOf1, insert(1, 1), 0},
        {"insert from spare, type 2, too small", 2, 5, spareOf1, insert(1, 3), 1},
        {"insert from spare, type 2, none", 2, 5, spareOfNone, insert(1, 2), 1},
        {"replace on empty, type 1", 1, 5, none, replace(1, 2), 2},
        {"replace on empty, type 2", 2, 5, none, replace(1, 2), 3},
        {"replace, type 2, grows", 2, 9, five, replace(20, 3), 1},
        {"replace, type 2, room", 2, 9, five, replace(20, 1), 0},
        {"replace, type 0", 0, 9, five, replace(20, 3), 0},
        /* A step of four: every failure leaves the heap exactly as it was. */
        {"expand empty, type 0", 0, 9, none, expandBy({2, 2, 2, 2}), 8, true},
        {"expand, type 1", 1, 9, five, expandBy({2, 2, 2, 2}), 6, true},
        {"expand, type 2", 2, 9, five, expandBy({3, 1, 0, 2}), 9, true},
        {"expand at capacity, type 0", 0, 5, spareOf1, expandBy({2, 2, 2, 2}), 0, true},
        /* The root's buffer is too small for 3; the spare node's fits 1;
         * nodes the step itself drops get a buffer in reserve for rd > 0. */
        {"expand at capacity, type 2", 2, 5, spareOf1, expandBy({3, 1, 0, 2}), 2, true},
        {"expand at capacity, no spare, type 2", 2, 5, five, expandBy({0, 2, 2, 2}), 5, true},
        {"expand by none", 2, 5, five, expandBy({}), 0, true},
    };
}

class StoreFailure : public testing::TestWithParam<OnFailure> {
  protected:
    FailureMode mode{GetParam()};
    bool endsCall = GetParam() == OnFailure::EndsCall;
};

TEST_P(StoreFailure, EveryAllocationSite)
{
    for (const Scenario &sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        int failed = 0;
        for (uint64_t k = 1; k <= 16; k++) {
            heap *h;
            {
                HostCall call;
                h = heapInitT(4, sc.maxSize, sc.type);
            }
            sc.setup(h);
            std::vector<NodeState> before = treeState(h);
            const hNode *spare = h->spareNode;
            size_t spareBlocks = blocksOf(h, spare);
            int32_t size = h->size;
            size_t live = mxhostLiveBlocks();
            uint64_t allocs = mxhostAllocCount();

            bool ended;
            mxhostFailNth(k);
            int32_t r = inCall(sc.op, h, &ended);
            mxhostFailReset();
            if (r != -1) {
                EXPECT_FALSE(ended);
                EXPECT_GE(r, 0);
                EXPECT_EQ(mxhostAllocCount() - allocs, (uint64_t)sc.sites);
                EXPECT_TRUE(heapInvariants(h));
                destroyHeap(h);
                break;
            }
            failed++;
            SCOPED_TRACE(testing::Message() << "failing allocation " << k);
            EXPECT_EQ(ended, endsCall);
            EXPECT_EQ(h->size, size);
            EXPECT_TRUE(treeState(h) == before) << "tree changed";
            /* Only a spare node taken for the insertion may be gone, and
             * then with every block it held; never when the host took back
             * the call's blocks. */
            size_t dropped = 0;
            if (h->spareNode != spare) {
                EXPECT_FALSE(sc.exact || endsCall) << "the spare node is gone";
                EXPECT_EQ(h->spareNode, nullptr);
                EXPECT_EQ(sc.type, 2) << "only type 2 can lose its spare node";
                dropped = spareBlocks;
            }
            EXPECT_EQ(mxhostLiveBlocks(), live - dropped);
            EXPECT_TRUE(heapInvariants(h));
            destroyHeap(h);
        }
        EXPECT_EQ(failed, sc.sites);
    }
}

TEST_P(StoreFailure, HeapRecord)
{
    size_t live = mxhostLiveBlocks(), inside = 0;
    heap *made = nullptr;
    bool ended;
    mxhostFailNth(1);
    inCall([&](heap *) {
        made = heapInitT(3, 10, 0);
        inside = mxhostLiveBlocks(); /* before the host takes anything back */
        return 0;
    }, nullptr, &ended);
    mxhostFailReset();
    EXPECT_EQ(ended, endsCall);
    EXPECT_EQ(made, nullptr);
    if (!endsCall) {
        EXPECT_EQ(inside, live);
    }
    EXPECT_EQ(mxhostLiveBlocks(), live);
}

INSTANTIATE_TEST_SUITE_P(Host, StoreFailure, testing::ValuesIn(kFailureModes), failureModeName);

/* Blocks the store makes are persistent: they survive the host call. */
TEST(StoreBlocks, NothingLeaksAcrossCalls)
{
    size_t live = mxhostLiveBlocks();
    heap *h;
    {
        HostCall call;
        h = heapInitT(3, 4, 2);
    }
    for (int i = 0; i < 6; i++) insertNode(h, args(i, i % 4));
    /* The record, five nodes of two blocks, four offset buffers. */
    EXPECT_EQ(mxhostLiveBlocks(), live + 1 + 5 * 2 + 4);
    EXPECT_TRUE(heapInvariants(h));
    destroyHeap(h);
    EXPECT_EQ(mxhostLiveBlocks(), live);
}

} // namespace

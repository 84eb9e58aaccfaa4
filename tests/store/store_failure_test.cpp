/* Allocation failure at every allocation site of every operation that
 * allocates, in both kinds of host: where a failure gives none, the
 * operation reports -1 (or no record), or succeeds on the one-node block
 * that a pool tries when a larger one fails; where the host ends the call,
 * it ends there.  Either way a failed operation leaves the heap exactly as
 * it was, and the host holds no block more than before. */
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

struct Scenario {
    const char *name;
    int32_t type;
    int32_t maxSize;
    std::function<void(heap *)> setup;
    std::function<int32_t(heap *)> op;
    int sites; /* pool blocks the operation takes when nothing fails */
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
    /* The first block of 8 nodes all taken: the next node needs a block. */
    auto eight = [](heap *h) { fill(h, 8, 1); };
    /* At capacity 5: the spare node holds offsets of 1 or none. */
    auto spareOf1 = [](heap *h) { fill(h, 6, 1); };
    auto spareOfNone = [](heap *h) { fill(h, 6, 0); };
    return {
        {"insert into empty, type 0", 0, 5, none, insert(1, 2), 1},
        {"insert, type 1, pool used up", 1, 20, eight, insert(1, 2), 1},
        {"insert, type 2, pool used up", 2, 20, eight, insert(1, 2), 1},
        {"insert, type 2, pool has room", 2, 20, five, insert(1, 2), 0},
        {"insert from spare, type 0", 0, 5, spareOf1, insert(1, 2), 0},
        /* Offsets live in a node's own piece: more of them take nothing. */
        {"insert from spare, type 2, more offsets", 2, 5, spareOf1, insert(1, 3), 0},
        {"insert from spare, type 2, none before", 2, 5, spareOfNone, insert(1, 2), 0},
        {"replace on empty, type 1", 1, 5, none, replace(1, 2), 1},
        {"replace on empty, type 2", 2, 5, none, replace(1, 2), 1},
        {"replace, type 2, grows", 2, 9, five, replace(20, 3), 0},
        {"replace, type 0", 0, 9, five, replace(20, 3), 0},
        {"expand empty, type 0", 0, 9, none, expandBy({2, 2, 2, 2}), 1},
        {"expand, type 1, pool used up", 1, 20, eight, expandBy({2, 2, 2, 2}), 1},
        {"expand, type 2, pool used up", 2, 20, eight, expandBy({3, 1, 0, 2}), 1},
        {"expand, type 2, pool has room", 2, 20, five, expandBy({3, 1, 0, 2}), 0},
        {"expand at capacity, type 0", 0, 5, spareOf1, expandBy({2, 2, 2, 2}), 0},
        {"expand at capacity, type 2", 2, 5, spareOf1, expandBy({3, 1, 0, 2}), 0},
        {"expand by none", 2, 5, five, expandBy({}), 0},
    };
}

/* How an allocation is made to fail: the k-th alone, or the k-th and all
 * after it (memory that has run out, so the one-node retry fails too). */
struct FailPlan {
    const char *name;
    void (*arm)(uint64_t k);
    bool onward;
};
const FailPlan kPlans[] = {{"k-th", mxhostFailNth, false}, {"k-th on", mxhostFailFrom, true}};

class StoreFailure : public testing::TestWithParam<OnFailure> {
  protected:
    FailureMode mode{GetParam()};
    bool endsCall = GetParam() == OnFailure::EndsCall;
};

TEST_P(StoreFailure, EveryAllocationSite)
{
    for (const Scenario &sc : scenarios()) {
        for (const FailPlan &plan : kPlans) {
            SCOPED_TRACE(testing::Message() << sc.name << ", failing the " << plan.name);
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
                int32_t size = h->size;
                int32_t blocks = h->pool.blocks;
                size_t live = mxhostLiveBlocks();
                uint64_t allocs = mxhostAllocCount();

                bool ended;
                plan.arm(k);
                int32_t r = inCall(sc.op, h, &ended);
                mxhostFailReset();
                if (r != -1) {
                    EXPECT_FALSE(ended);
                    EXPECT_GE(r, 0);
                    /* a block that failed alone was retried as one node */
                    if (k > (uint64_t)sc.sites) {
                        EXPECT_EQ(mxhostAllocCount() - allocs, (uint64_t)sc.sites);
                    }
                    EXPECT_TRUE(heapInvariants(h));
                    destroyHeap(h);
                    break;
                }
                failed++;
                SCOPED_TRACE(testing::Message() << "failing allocation " << k);
                EXPECT_EQ(ended, endsCall);
                EXPECT_EQ(h->size, size);
                EXPECT_TRUE(treeState(h) == before) << "tree changed";
                EXPECT_EQ(h->spareNode, spare);
                EXPECT_EQ(h->pool.blocks, blocks);
                EXPECT_EQ(mxhostLiveBlocks(), live);
                EXPECT_TRUE(heapInvariants(h));
                destroyHeap(h);
            }
            /* A failed block is tried again as one node, where the host
             * lets a failure return. */
            bool retried = !endsCall && !plan.onward;
            EXPECT_EQ(failed, retried ? 0 : sc.sites);
        }
    }
}

/* A pool that can't have a block of many nodes takes them one by one, so a
 * heap holds as many nodes as memory does: under a budget that admits only
 * single nodes, a step of four still goes through. */
TEST(StorePool, OneNodeAtATimeWhenBlocksFail)
{
    heap *h;
    {
        HostCall call;
        h = heapInitT(4, 100, 0);
    }
    std::vector<NodeArgs> nodes;
    for (int j = 0; j < 4; j++) nodes.push_back(args(1 + j, 2));
    /* Four blocks of one node fit, a block of eight (what the pool asks
     * for first) does not. */
    size_t single = sizeof(hPoolBlock) + 64 + h->pool.stride;
    mxhostByteBudget(mxhostLiveBytes() + 4 * single);
    {
        HostCall call;
        EXPECT_EQ(expand(h, nodes), 0);
    }
    mxhostFailReset();
    EXPECT_EQ(h->size, 4);
    EXPECT_EQ(h->pool.blocks, 4);
    EXPECT_TRUE(heapInvariants(h));
    destroyHeap(h);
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
    /* The record and the pool's one block (maxSize 4: five nodes at most). */
    EXPECT_EQ(h->pool.blocks, 1);
    EXPECT_EQ(mxhostLiveBlocks(), live + 1 + 1);
    EXPECT_TRUE(heapInvariants(h));
    destroyHeap(h);
    EXPECT_EQ(mxhostLiveBlocks(), live);
}

} // namespace

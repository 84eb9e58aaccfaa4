/* The store's worked examples and the rules that a random model could share
 * a misreading of: positions, the ordering rule, the capacity rule and the
 * spare slot, type-2 offset buffers, the node pool and printing. */
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "store_support.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

/* Heaps made here are destroyed at the end of each test, and then the host
 * must hold no block that the test's heaps made. */
class Store : public testing::Test {
  protected:
    void SetUp() override { baseline_ = mxhostLiveBlocks(); }
    void TearDown() override
    {
        for (heap *h : heaps_) destroyHeap(h);
        mxhostSetFreeHook(nullptr, nullptr);
        mxhostFailReset();
        EXPECT_EQ(mxhostLiveBlocks(), baseline_) << "blocks leaked";
    }
    heap *make(int32_t dim, int32_t maxSize, int32_t type)
    {
        HostCall call;
        heap *h = heapInitT(dim, maxSize, type);
        if (h) heaps_.push_back(h);
        return h;
    }
    std::vector<heap *> heaps_;
    size_t baseline_ = 0;
};

TEST_F(Store, NewHeapRecords)
{
    heap *h;
    {
        HostCall call;
        h = heapInit(4, 2);
        heaps_.push_back(h);
    }
    EXPECT_EQ(heapGetMaxSize(h), 32768);
    EXPECT_EQ(heapGetDim(h), 4);
    EXPECT_EQ(h->type, 2);
    EXPECT_EQ(heapGetSize(h), 0);
    EXPECT_EQ(heapGetMin(h), nullptr);
    EXPECT_EQ(h->spareNode, nullptr);
    EXPECT_TRUE(heapTagValid(h));

    heap *odd = make(-3, -7, 0);
    EXPECT_EQ(heapGetDim(odd), -3);
    EXPECT_EQ(heapGetMaxSize(odd), -7);
    /* No node of a negative dimension can be had: insertion fails, and
     * nothing is kept. */
    EXPECT_EQ(insertWeight(odd, 1), -1);
    EXPECT_EQ(heapGetSize(odd), 0);
    EXPECT_EQ(odd->pool.blocks, 0);

    /* The tag belongs to the record's own address: a copy is not a heap. */
    heap copy = *h;
    EXPECT_FALSE(heapTagValid(&copy));
    EXPECT_FALSE(heapTagValid(nullptr));
}

TEST_F(Store, PositionsFollowTheBitsOfTheCount)
{
    heap *h = make(1, 100, 0);
    for (int w = 1; w <= 12; w++) ASSERT_EQ(insertWeight(h, w), 0);
    const hNode *r = h->root;
    EXPECT_EQ(r->left->biasedWeight, 2);
    EXPECT_EQ(r->right->biasedWeight, 3);
    EXPECT_EQ(r->left->right->biasedWeight, 5);
    EXPECT_EQ(r->right->left->biasedWeight, 6);
    EXPECT_EQ(r->left->left->left->biasedWeight, 8);
    EXPECT_EQ(r->right->left->left->biasedWeight, 12);
    EXPECT_TRUE(heapInvariants(h));

    /* Removal walks to position 12 the same way, and the 12 sinks. */
    const hNode *last = r->right->left->left;
    ASSERT_EQ(delMin(h), 3); /* 12 sinks by 2, 4 and 8 to position 8 */
    EXPECT_EQ(h->root->biasedWeight, 2);
    EXPECT_EQ(h->root->left->left->left, last);
    EXPECT_EQ(heapGetSize(h), 11);
    EXPECT_TRUE(heapInvariants(h));
}

TEST_F(Store, CapacityRuleAndSpareSlot)
{
    heap *h = make(2, 3, 0);
    for (double w : {5.0, 7.0, 6.0}) ASSERT_EQ(insertWeight(h, w), 0);

    EXPECT_EQ(insertWeight(h, 9), 0);
    EXPECT_EQ(heapGetSize(h), 3);
    ASSERT_NE(h->spareNode, nullptr);
    EXPECT_EQ(h->spareNode->biasedWeight, 9);
    hNode *spare = h->spareNode;

    uint64_t allocs = mxhostAllocCount();
    EXPECT_EQ(insertWeight(h, 1), 2);
    EXPECT_EQ(mxhostAllocCount(), allocs) << "the spare node must be reused";
    EXPECT_EQ(h->root, spare);
    EXPECT_EQ(h->root->biasedWeight, 1);
    EXPECT_EQ(h->root->left->biasedWeight, 5);
    EXPECT_EQ(h->root->right->biasedWeight, 6);
    ASSERT_NE(h->spareNode, nullptr);
    EXPECT_EQ(h->spareNode->biasedWeight, 7);
    EXPECT_EQ(heapGetSize(h), 3);
    EXPECT_TRUE(heapInvariants(h));

    /* Clearing keeps the spare node; the next insertion takes it back. */
    hNode *kept = h->spareNode;
    {
        HostCall call;
        heapClear(h);
    }
    EXPECT_EQ(heapGetSize(h), 0);
    EXPECT_EQ(h->spareNode, kept);
    EXPECT_EQ(insertWeight(h, 4), 0);
    EXPECT_EQ(h->root, kept);
    EXPECT_EQ(h->spareNode, nullptr);
}

TEST_F(Store, MaxSizeZeroOrBelowKeepsOneNode)
{
    for (int32_t maxSize : {0, -1}) {
        heap *h = make(1, maxSize, 1);
        EXPECT_EQ(insertWeight(h, 5), 0);
        EXPECT_EQ(heapGetSize(h), 1);
        EXPECT_EQ(insertWeight(h, 3), 1); /* rises, then 5 is dropped */
        EXPECT_EQ(heapGetSize(h), 1);
        EXPECT_EQ(h->root->biasedWeight, 3);
        EXPECT_EQ(h->spareNode->biasedWeight, 5);
        EXPECT_EQ(insertWeight(h, 8), 0);
        EXPECT_EQ(h->root->biasedWeight, 3);
        EXPECT_EQ(h->spareNode->biasedWeight, 8);
        EXPECT_TRUE(heapInvariants(h));
    }
}

TEST_F(Store, AtCapacityInsertionAllocatesNothing)
{
    for (int32_t type : {0, 1, 2}) {
        heap *h = make(8, 64, type);
        double v[16] = {1, 2, 3, 4, 5, 6, 7, 8};
        NodeArgs a;
        a.prt = v;
        a.asd = v + 8;
        a.offsets = v;
        a.rd = 3;
        for (int i = 0; i < 65; i++) {
            a.weight = (i * 37) % 101;
            ASSERT_GE(insertNode(h, a), 0);
        }
        uint64_t allocs = mxhostAllocCount();
        for (int i = 0; i < 500; i++) {
            a.weight = (i * 53) % 97;
            a.rd = 1 + i % 3; /* never more offsets than the buffers hold */
            ASSERT_GE(insertNode(h, a), 0);
        }
        EXPECT_EQ(mxhostAllocCount(), allocs) << "type " << type;
        EXPECT_TRUE(heapInvariants(h));
    }
}

/* The ordering rule, seen through one rise and one sink. */
TEST_F(Store, OrderingRule)
{
    struct Case {
        double parentW;
        int32_t parentRd;
        double childW;
        int32_t childRd;
        bool rises;
    } cases[] = {
        {2, 1, 1, 1, true},   {1, 1, 2, 0, false}, {1, 2, 1, 1, true},
        {1, 1, 1, 1, false},  {1, 1, 1, 2, false}, {0.0, 2, -0.0, 1, true},
        {-0.0, 1, 0.0, 1, false}, {2, 1, NaN, 0, false}, {NaN, 1, -5, 0, false},
        {NaN, 1, NaN, 0, false},
    };
    for (const Case &c : cases) {
        heap *h = make(2, 10, 0);
        insertWeight(h, c.parentW, c.parentRd);
        EXPECT_EQ(insertWeight(h, c.childW, c.childRd), c.rises ? 1 : 0)
            << c.parentW << "/" << c.parentRd << " vs " << c.childW << "/"
            << c.childRd;

        /* The same pair with the sinking node at the root. */
        heap *g = make(2, 10, 0);
        insertWeight(g, -1e300, 0);
        insertWeight(g, c.childW, c.childRd);
        ASSERT_EQ(replaceMin(g, NodeArgs{c.parentW, c.parentRd}), c.rises ? 1 : 0)
            << c.parentW << "/" << c.parentRd << " vs " << c.childW << "/"
            << c.childRd;
    }
}

TEST_F(Store, BubbleDownChildChoice)
{
    struct Case {
        double lw;
        int32_t lrd;
        double rw;
        int32_t rrd;
        bool leftRises;
    } cases[] = {
        {1, 0, 2, 0, true},  {2, 0, 1, 0, false}, {1, 2, 1, 1, false},
        {1, 1, 1, 2, true},  {1, 1, 1, 1, true},  {NaN, 0, 1, 0, false},
        {1, 0, NaN, 0, true},
    };
    for (const Case &c : cases) {
        /* dim 3: room for every residualDimension used here and by the
         * replacement. */
        heap *h = make(3, 10, 0);
        insertWeight(h, -1e300, 0);
        insertWeight(h, c.lw, c.lrd);
        insertWeight(h, c.rw, c.rrd);
        const hNode *l = h->root->left, *r = h->root->right;
        EXPECT_EQ(replaceMin(h, NodeArgs{5, 3}), 1);
        EXPECT_EQ(h->root, c.leftRises ? l : r) << c.lw << "/" << c.lrd << " vs "
                                                << c.rw << "/" << c.rrd;
        EXPECT_TRUE(heapInvariants(h));
    }
    /* A NaN root does not sink. */
    heap *h = make(1, 10, 0);
    insertWeight(h, -1, 0);
    insertWeight(h, 1, 0);
    EXPECT_EQ(replaceMin(h, NodeArgs{NaN, 0}), 0);
}

TEST_F(Store, RemovalOfSmallHeaps)
{
    heap *h = make(1, 10, 0);
    EXPECT_EQ(delMin(h), 0);
    EXPECT_EQ(heapGetSize(h), 0);

    insertWeight(h, 1);
    EXPECT_EQ(delMin(h), 0);
    EXPECT_EQ(h->root, nullptr);
    EXPECT_EQ(heapGetSize(h), 0);

    insertWeight(h, 1);
    insertWeight(h, 2);
    const hNode *second = h->root->left;
    EXPECT_EQ(delMin(h), 0);
    EXPECT_EQ(h->root, second);

    /* Three nodes: the right child becomes the root over the left one. */
    for (bool leftFirst : {true, false}) {
        heap *g = make(1, 10, 0);
        insertWeight(g, 0);
        insertWeight(g, leftFirst ? 1 : 3);
        insertWeight(g, 2);
        const hNode *l = g->root->left, *r = g->root->right;
        EXPECT_EQ(delMin(g), leftFirst ? 1 : 0);
        EXPECT_EQ(g->root, leftFirst ? l : r);
        EXPECT_EQ(heapGetSize(g), 2);
        EXPECT_TRUE(heapInvariants(g));
    }
}

TEST_F(Store, NodeValuesAndSplit)
{
    heap *h = make(4, 2, 0);
    const double prt[] = {1, 2, 3, 4}, asd[] = {5, 6, 7, 8};
    insertNode(h, NodeArgs{1, 4, prt, asd});
    EXPECT_EQ(h->root->accumulatedSymbolDecisions, h->root->values + 4);
    EXPECT_EQ(std::vector<double>(h->root->values, h->root->values + 4),
              (std::vector<double>{1, 2, 3, 4}));

    /* Absent sources leave zeros in a fresh node ... */
    insertNode(h, NodeArgs{2, 0, nullptr, nullptr});
    const hNode *n = h->root->left;
    EXPECT_EQ(n->accumulatedSymbolDecisions, n->values);
    EXPECT_EQ(std::vector<double>(n->values, n->values + 4),
              (std::vector<double>{0, 0, 0, 0}));

    /* ... and the former contents in the spare node, under the new split. */
    insertNode(h, NodeArgs{3, 1, prt, asd}); /* dropped into the spare slot */
    insertNode(h, NodeArgs{0, 2, nullptr, asd});
    n = h->root;
    EXPECT_EQ(n->residualDimension, 2);
    EXPECT_EQ(n->accumulatedSymbolDecisions, n->values + 2);
    EXPECT_EQ(std::vector<double>(n->values, n->values + 4),
              (std::vector<double>{1, 5, 5, 6}));

    /* Replacement with parentResidualTarget absent keeps its stretch. */
    replaceMin(h, NodeArgs{9, 3, nullptr, asd});
    n = h->root->biasedWeight == 9 ? h->root : h->root->left;
    EXPECT_EQ(n->accumulatedSymbolDecisions, n->values + 3);
    EXPECT_EQ(std::vector<double>(n->values, n->values + 4),
              (std::vector<double>{1, 5, 5, 5}));
}

TEST_F(Store, TypeOneAndTwoFieldsStored)
{
    heap *h = make(2, 10, 2);
    const double v[] = {0.5, 1.5}, off[] = {7, 8};
    NodeArgs a{3, 2, v, nullptr, -4, 1.25, 2.25, 3.25, off, 4.5, -9, 11, 6.5};
    replaceMin(h, a); /* empty: inserts */
    ASSERT_EQ(heapGetSize(h), 1);
    const hNodeL *n = static_cast<const hNodeL *>(h->root);
    EXPECT_EQ(n->childOrdinal, -4);
    EXPECT_EQ(n->unbiasedParentNodeWeight, 1.25);
    EXPECT_EQ(n->unconstrainedTarget, 2.25);
    EXPECT_EQ(n->previousSiblingDecision, 3.25);
    EXPECT_EQ(n->shapingSphereSquaredRadius, 4.5);
    EXPECT_EQ(n->siblingRangeLowerBound, -9);
    EXPECT_EQ(n->siblingRangeUpperBound, 11);
    EXPECT_EQ(n->unconstrainedOffset, 6.5);
    ASSERT_NE(n->parentShapingSphereOffset, nullptr);
    EXPECT_EQ(n->parentShapingSphereOffset[0], 7);
    EXPECT_EQ(n->parentShapingSphereOffset[1], 8);

    a.childOrdinal = 3;
    a.lo = 1;
    replaceMin(h, a);
    EXPECT_EQ(n->childOrdinal, 3);
    EXPECT_EQ(n->siblingRangeLowerBound, 1);
}

/* Offset buffers: reused when large enough, released when not needed,
 * grown by replacement; zeros when no offsets are given. */
TEST_F(Store, OffsetBuffers)
{
    heap *h = make(3, 1, 2);
    const double off[] = {1, 2, 3};
    auto node = [&]() { return static_cast<const hNodeL *>(h->root); };
    auto spare = [&]() { return static_cast<const hNodeL *>(h->spareNode); };
    auto offsets = [](const hNodeL *n, int count) {
        return std::vector<double>(n->parentShapingSphereOffset,
                                   n->parentShapingSphereOffset + count);
    };

    insertNode(h, NodeArgs{1, 0});
    EXPECT_EQ(node()->parentShapingSphereOffset, nullptr);

    NodeArgs a{2, 3};
    insertNode(h, a); /* no offsets given; dropped into the spare slot */
    ASSERT_NE(spare(), nullptr);
    const double *buf = spare()->parentShapingSphereOffset;
    EXPECT_EQ(offsets(spare(), 3), (std::vector<double>{0, 0, 0}));

    a = NodeArgs{3, 2};
    a.offsets = off;
    insertNode(h, a); /* reuses the spare's buffer, then dropped again */
    EXPECT_EQ(spare()->parentShapingSphereOffset, buf);
    EXPECT_EQ(offsets(spare(), 2), (std::vector<double>{1, 2}));

    a.offsets = nullptr;
    a.rd = 1;
    insertNode(h, a);
    EXPECT_EQ(spare()->parentShapingSphereOffset, buf);
    EXPECT_EQ(offsets(spare(), 1), (std::vector<double>{0}));

    a.rd = 0;
    insertNode(h, a);
    EXPECT_EQ(spare()->parentShapingSphereOffset, nullptr);
    EXPECT_EQ(spare()->offsetCapacity, 0);

    /* Replacement grows the root's buffer, keeping what it held. */
    replaceMin(h, NodeArgs{0, 1, nullptr, nullptr, 0, 0, 0, 0, off});
    EXPECT_EQ(offsets(node(), 1), (std::vector<double>{1}));
    replaceMin(h, NodeArgs{0, 3});
    EXPECT_EQ(node()->offsetCapacity, 3);
    EXPECT_EQ(offsets(node(), 3), (std::vector<double>{1, 0, 0}));
    buf = node()->parentShapingSphereOffset;
    replaceMin(h, NodeArgs{0, 2, nullptr, nullptr, 0, 0, 0, 0, off + 1});
    EXPECT_EQ(node()->parentShapingSphereOffset, buf);
    EXPECT_EQ(offsets(node(), 3), (std::vector<double>{2, 3, 0}));
    replaceMin(h, NodeArgs{0, 0}); /* the buffer stays; release frees it */
    EXPECT_EQ(node()->parentShapingSphereOffset, buf);
    EXPECT_TRUE(heapInvariants(h));
}

/* The nodes of a heap are pieces of its pool's blocks: a node a removal or
 * heapClear gives back serves the next insertion, allocating nothing, and
 * comes as a fresh node would; the spare node still comes first, with its
 * contents. */
TEST_F(Store, PoolReusesNodesAsFresh)
{
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        heap *h = make(3, 100, type);
        heap *fresh = make(3, 100, type);
        const double v[] = {7, 8, 9};
        for (int w = 1; w <= 5; w++) {
            NodeArgs a{double(w), 2, v, v + 2, 4, 5, 6, 7, v, 8, 9, 10, 11};
            insertNode(h, a);
        }
        size_t live = mxhostLiveBlocks();
        uint64_t allocs = mxhostAllocCount();
        for (int i = 0; i < 3; i++) delMin(h);
        {
            HostCall call;
            heapClear(h);
        }
        EXPECT_EQ(mxhostLiveBlocks(), live) << "nodes go back to the pool";
        /* No sources: whatever a used node held must not show. */
        NodeArgs bare{1, 2};
        insertNode(h, bare);
        insertNode(fresh, bare);
        EXPECT_EQ(mxhostAllocCount(), allocs + 1) << "only the fresh heap's block";
        EXPECT_EQ(heapcheck::compare(heapcheck::fields(fresh, fresh->root),
                                     heapcheck::fields(h, h->root), type),
                  "");
        EXPECT_EQ(std::vector<double>(h->root->values, h->root->values + 3),
                  (std::vector<double>{0, 0, 0}));
        EXPECT_TRUE(heapInvariants(h));
    }
}

TEST_F(Store, PoolTakesTheSpareNodeFirst)
{
    heap *h = make(2, 2, 0);
    const double a[] = {1, 2}, b[] = {3, 4}, c[] = {5, 6};
    insertNode(h, NodeArgs{1, 1, a, a + 1});
    insertNode(h, NodeArgs{2, 1, b, b + 1});
    insertNode(h, NodeArgs{3, 1, c, c + 1}); /* into the spare slot */
    delMin(h);                               /* a node back to the pool */
    const hNode *spare = h->spareNode;
    ASSERT_NE(spare, nullptr);
    insertNode(h, NodeArgs{0.5, 1}); /* no sources: the spare's values stay */
    EXPECT_EQ(h->root, spare);
    EXPECT_EQ(std::vector<double>(spare->values, spare->values + 2),
              (std::vector<double>{5, 6}));
    EXPECT_TRUE(heapInvariants(h));
}

/* A pool holds room for no more nodes than the most its heap held at once
 * plus its last block; shrinking and growing back allocates nothing;
 * heapEmpty keeps the room and heapClearAll and heapFree give it back. */
TEST_F(Store, PoolRoomAndItsRelease)
{
    for (int32_t type : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        size_t before = mxhostLiveBlocks();
        heap *h = make(4, 100000, type);
        int64_t lastBlock = 0;
        auto grow = [&](int n) {
            int32_t blocks = h->pool.blocks;
            int64_t room = h->pool.room;
            for (int i = h->size; i < n; i++) insertWeight(h, (i * 7919) % 1000);
            if (h->pool.blocks > blocks) lastBlock = h->pool.room - room;
        };
        grow(1000);
        EXPECT_LE(h->pool.room, 1000 + lastBlock);
        EXPECT_LE(h->pool.blocks, 16);
        for (int i = 0; i < 990; i++) delMin(h);
        uint64_t allocs = mxhostAllocCount();
        grow(1000);
        EXPECT_EQ(mxhostAllocCount(), allocs);
        grow(3000);
        EXPECT_LE(h->pool.room, 3000 + lastBlock);
        EXPECT_TRUE(heapInvariants(h));

        size_t held = mxhostLiveBlocks();
        {
            HostCall call;
            heapEmpty(h);
        }
        EXPECT_EQ(heapGetSize(h), 0);
        EXPECT_EQ(h->spareNode, nullptr);
        EXPECT_EQ(mxhostLiveBlocks(), held);
        allocs = mxhostAllocCount();
        grow(3000);
        EXPECT_EQ(mxhostAllocCount(), allocs) << "heapEmpty kept the pool";
        EXPECT_TRUE(heapInvariants(h));

        {
            HostCall call;
            heapClearAll(h);
        }
        EXPECT_EQ(mxhostLiveBlocks(), before + 1) << "the record alone";
        EXPECT_EQ(h->pool.room, 0);
        grow(10);
        EXPECT_TRUE(heapInvariants(h));
        heaps_.pop_back();
        destroyHeap(h);
        EXPECT_EQ(mxhostLiveBlocks(), before);
    }
}

std::string printed(const heap *h)
{
    mexhostConsoleClear();
    heapPrintContents(h);
    return mexhostConsole();
}

TEST_F(Store, PrintExample)
{
    heap *h = make(2, 10, 0);
    const double a[] = {0.25, -1}, b[] = {3, 4}, c[] = {1, 0};
    insertNode(h, NodeArgs{1.5, 1, a, a + 1});
    insertNode(h, NodeArgs{2, 2, b, nullptr});
    insertNode(h, NodeArgs{2.75, 0, nullptr, c});
    EXPECT_EQ(printed(h), " 1.50 (1) [  0.25 ] [ -1.00 ]\n"
                          "      2.00 (2) [  3.00   4.00 ] []\n"
                          "\n"
                          "      2.75 (0) [] [  1.00   0.00 ]\n"
                          "\n");
}

TEST_F(Store, PrintEdgeCases)
{
    EXPECT_EQ(printed(nullptr), "[Null heap]\n");
    heap *h = make(2, 10, 0);
    EXPECT_EQ(printed(h), "[Empty heap]\n");

    const double v[] = {123.456, -12.5};
    insertNode(h, NodeArgs{-12.5, 1, v, v + 1});
    EXPECT_EQ(printed(h), "-12.50 (1) [ 123.46 ] [ -12.50 ]\n\n");

    /* Only a node without a left child is followed by an empty line. */
    heap *g = make(1, 10, 0);
    insertNode(g, NodeArgs{1, 0, nullptr, v});
    insertNode(g, NodeArgs{2, 1, v, nullptr});
    EXPECT_EQ(printed(g), " 1.00 (0) [] [ 123.46 ]\n"
                          "      2.00 (1) [ 123.46 ] []\n\n");

    mexhostConsoleClear();
    hNodePrintContents(h->root, 3, 2);
    EXPECT_EQ(std::string(mexhostConsole()),
              "               -12.50 (1) [ 123.46 ] [ -12.50 ]\n\n");

    /* No node, or a blank one: one line and nothing below it. */
    hNode blank{};
    hNode child{};
    blank.right = &child;
    mexhostConsoleClear();
    hNodePrintContents(nullptr, 2, 2);
    hNodePrintContents(&blank, 0, 2);
    EXPECT_EQ(std::string(mexhostConsole()), "[Empty hNode]\n[Empty hNode]\n");
}

} // namespace

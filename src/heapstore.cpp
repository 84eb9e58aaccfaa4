/* The heap store: a bounded, linked binary min-heap of search nodes.
 *
 * Positions are numbered breadth-first from 1 at the root; the path from the
 * root to position k is spelled by the bits of k below its highest 1 bit
 * (1 = right, 0 = left), so no array of positions is kept.  Nodes change
 * places by relinking only: a node's record and buffers never move, which
 * keeps an exchange equally cheap for any dim.
 */
#include "heapstore.h"

#include <new>
#include <string.h>

#include "host.h"

/* Index of the highest 1 bit of k (k > 0), and a hint to fetch *p into the
 * cache: the compiler's builtins or intrinsics, plain C++ elsewhere. */
#if defined(__GNUC__) || defined(__clang__)
#define HEAP_TOP_BIT(k) (31 - __builtin_clz(k))
#define HEAP_PREFETCH(p) __builtin_prefetch(p)
#elif defined(_MSC_VER)
#include <intrin.h>
static inline int heapTopBit(uint32_t k)
{
    unsigned long i;
    _BitScanReverse(&i, k);
    return (int)i;
}
#define HEAP_TOP_BIT(k) heapTopBit(k)
#if defined(_M_X64) || defined(_M_IX86)
#define HEAP_PREFETCH(p) _mm_prefetch((const char *)(p), _MM_HINT_T0)
#else
#define HEAP_PREFETCH(p) ((void)(p))
#endif
#else
static inline int heapTopBit(uint32_t k)
{
    int d = 0;
    while (k >>= 1) d++;
    return d;
}
#define HEAP_TOP_BIT(k) heapTopBit(k)
#define HEAP_PREFETCH(p) ((void)(p))
#endif

/* The store's structural invariants, checked where the code relies on them
 * in debug trees (HEAP_CHECK_INVARIANTS: the sanitizer and fuzz builds);
 * release builds compile them away. */
#ifdef HEAP_CHECK_INVARIANTS
#include <stdio.h>
#include <stdlib.h>
#define HEAP_ASSERT(cond)                                                     \
    ((cond) ? (void)0 : heapAssertFailed(#cond, __FILE__, __LINE__))
static void heapAssertFailed(const char *cond, const char *file, int line)
{
    fprintf(stderr, "heap store invariant broken: %s (%s:%d)\n", cond, file,
            line);
    abort();
}
#else
#define HEAP_ASSERT(cond) ((void)0)
#endif

/* Used before their definitions below. */
static int32_t heapInsert(hNode *node, heap *h);
static int32_t linkAt(heap *h, hNode *node, hNode *p, uint32_t k);
static int32_t heapBubbleUp(heap *h, hNode *node);
static int32_t heapBubbleDown(heap *h);
static int32_t heapDelMin(heap *h);
static void moveLastToRoot(heap *h, hNode *q, uint32_t k);
static int32_t insertOne(heap *h, const hNodeFields &f, int32_t layout);
static int32_t replaceOne(heap *h, const hNodeFields &f, int32_t layout);
static void setRoot(heap *h, const hNodeFields &f, int32_t layout,
                    bool absentIsZero);

/* ---- allocation --------------------------------------------------------- */

/* Blocks come from the host zero-filled and belong to the call until the
 * store keeps them: an operation obtains every block it needs first and
 * makes them persistent only then, so a host that ends the call at a failed
 * allocation (as MATLAB's does) takes back all that was taken, and the heap
 * is as it was. */
static void *callAlloc(size_t count, size_t size)
{
    return mxCalloc(count, size);
}

static void keepBlock(void *p)
{
    mexMakeMemoryPersistent(p);
}

static size_t nodeBytes(int32_t type)
{
    switch (type) {
    case 1: return sizeof(hNodeI);
    case 2: return sizeof(hNodeL);
    default: return sizeof(hNode);
    }
}

/* ---- the node pool ------------------------------------------------------ */

/* A heap's nodes are pieces of larger blocks, one piece a node: its record,
 * its dim values, and in type 2 room for dim offsets, so that a node is one
 * cache line or a few and a step in steady state calls no allocator.  Each
 * piece starts on a cache line, where a node's weight, split and links
 * (the first 56 bytes of every layout) lie together. */
enum { CACHE_LINE = 64 };

/* A block of 8 nodes first, then as many as the heap has (room doubles),
 * up to 64 KiB a block. */
enum { FIRST_BLOCK_NODES = 8, BLOCK_BYTES = 64 * 1024 };

static size_t roundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

/* Where a node's values and a type-2 node's offset room lie in its piece. */
static size_t valuesOffset(int32_t type)
{
    return roundUp(nodeBytes(type), sizeof(double));
}

/* Bytes a node takes in the heap's blocks, or 0 where a node of that dim
 * cannot be had (a negative dim, or one no block could hold). */
static size_t strideOf(int32_t dim, int32_t type)
{
    if (dim < 0) return 0;
    uint64_t values = (uint64_t)dim * sizeof(double) * (type == 2 ? 2 : 1);
    uint64_t bytes = valuesOffset(type) + values;
    if (bytes > (uint64_t)(SIZE_MAX / 4)) return 0;
    return roundUp((size_t)bytes, CACHE_LINE);
}

static double *offsetRoom(const heap *h, hNode *n)
{
    return n->values + h->dim;
}

static char *firstNode(hPoolBlock *b)
{
    uintptr_t start = (uintptr_t)(b + 1);
    return (char *)(((start + CACHE_LINE - 1) / CACHE_LINE) * CACHE_LINE);
}

static hNode *nodeAt(const hPool &p, hPoolBlock *b, int32_t i)
{
    return reinterpret_cast<hNode *>(firstNode(b) + (size_t)i * p.stride);
}

/* A block of n nodes, still the call's, or none. */
static hPoolBlock *newBlock(const hPool &p, int64_t n)
{
    if (p.stride == 0 || n < 1 || n > INT32_MAX) return NULL;
    if ((uint64_t)n > (SIZE_MAX - sizeof(hPoolBlock) - CACHE_LINE) / p.stride)
        return NULL;
    size_t bytes = sizeof(hPoolBlock) + CACHE_LINE + (size_t)n * p.stride;
    hPoolBlock *b = (hPoolBlock *)callAlloc(1, bytes);
    if (!b) return NULL;
    b->next = NULL;
    b->nodes = (int32_t)n;
    return b;
}

/* The most nodes a heap can hold at once: its tree (one node at least,
 * whatever its maxSize) and the spare slot. */
static int64_t nodeBound(const heap *h)
{
    return (h->maxSize > 1 ? (int64_t)h->maxSize : 1) + 1;
}

/* How many nodes the next block holds: room doubles from the first block
 * on, within a block's bytes and the heap's bound, and never fewer than
 * the step needs now when that fits a block. */
static int64_t blockNodes(const heap *h, int64_t room, int64_t need)
{
    if (h->pool.stride == 0) return need; /* no block holds one: it fails */
    int64_t n = room < FIRST_BLOCK_NODES ? (int64_t)FIRST_BLOCK_NODES : room;
    int64_t most = (int64_t)(BLOCK_BYTES / h->pool.stride);
    if (most < 1) most = 1;
    if (n > most) n = most;
    if (n < need) n = need;
    int64_t left = nodeBound(h) - room;
    if (n > left) n = left > need ? left : need;
    return n;
}

/* Takes a node from the pool, which the caller's reserve made sure has
 * one: a node a removal gave back, else the next uncarved one.  It comes
 * as a fresh node would, every field and value zero; a type-2 node's
 * offset room is reached only through the capacity it is given. */
static hNode *poolTake(heap *h)
{
    hPool &p = h->pool;
    HEAP_ASSERT(p.ready > 0); /* the reserve holds what the step takes */
    hNode *n = p.freed;
    if (n) {
        p.freed = n->parent;
        HEAP_PREFETCH(p.freed); /* the next insertion's node */
    } else {
        while (p.carved == p.carving->nodes) {
            p.carving = p.carving->next;
            p.carved = 0;
            HEAP_ASSERT(p.carving);
        }
        n = nodeAt(p, p.carving, p.carved++);
    }
    p.ready--;
    size_t bytes = valuesOffset(h->type) + (size_t)h->dim * sizeof(double);
    memset((void *)n, 0, bytes);
    switch (h->type) {
    case 1: n = new (n) hNodeI(); break;
    case 2: n = new (n) hNodeL(); break;
    default: n = new (n) hNode(); break;
    }
    n->values = reinterpret_cast<double *>((char *)n + valuesOffset(h->type));
    return n;
}

/* A node that left the tree for good waits for the heap's next insertion. */
static void poolGive(heap *h, hNode *n)
{
    n->parent = h->pool.freed;
    h->pool.freed = n;
    h->pool.ready++;
}

/* Every node is free again, none given back: carving starts over at the
 * first block ('ClearMany'). */
static void poolReset(hPool &p)
{
    p.freed = NULL;
    p.carving = p.first;
    p.carved = 0;
    p.ready = p.room;
}

/* Every block goes back to the host; the pool is as a new heap's. */
static void poolRelease(hPool &p)
{
    while (hPoolBlock *b = p.first) {
        p.first = b->next;
        mxFree(b);
    }
    size_t stride = p.stride;
    p = hPool();
    p.stride = stride;
}

/* Blocks that a reserve obtained join the pool once the step is sure. */
static void poolAdd(hPool &p, hPoolBlock *blocks)
{
    while (hPoolBlock *b = blocks) {
        blocks = b->next;
        b->next = NULL;
        keepBlock(b);
        if (p.last)
            p.last->next = b;
        else
            p.first = b;
        p.last = b;
        if (!p.carving) {
            p.carving = b;
            p.carved = 0;
        }
        p.blocks++;
        p.room += b->nodes;
        p.ready += b->nodes;
    }
}

/* ---- records and accessors ---------------------------------------------- */

heap *heapInit(int32_t problemDimension, int32_t type)
{
    return heapInitT(problemDimension, HEAP_DEFAULT_MAX_SIZE, type);
}

heap *heapInitT(int32_t problemDimension, int32_t maxSize, int32_t type)
{
    void *p = callAlloc(1, sizeof(heap));
    if (!p) return NULL;
    keepBlock(p); /* the only block of its call */
    heap *h = new (p) heap();
    h->root = NULL;
    h->size = 0;
    h->dim = problemDimension;
    h->maxSize = maxSize;
    h->type = type;
    h->spareNode = NULL;
    h->tag = HEAP_TAG ^ (uintptr_t)h;
    h->pool.stride = strideOf(problemDimension, type);
    return h;
}

bool heapTagValid(const heap *h)
{
    return h && h->tag == (HEAP_TAG ^ (uintptr_t)h);
}

/* Copies the given sources into the node's values buffer and sets the split.
 * An absent source leaves its stretch as it was. */
static void setValues(hNode *n, const double *parentResidualTarget,
                      const double *accumulatedSymbolDecisions,
                      int32_t residualDimension, int32_t dim)
{
    if (parentResidualTarget && residualDimension > 0)
        memcpy(n->values, parentResidualTarget,
               (size_t)residualDimension * sizeof(double));
    n->accumulatedSymbolDecisions = n->values + residualDimension;
    if (accumulatedSymbolDecisions && dim - residualDimension > 0)
        memcpy(n->accumulatedSymbolDecisions, accumulatedSymbolDecisions,
               (size_t)(dim - residualDimension) * sizeof(double));
    n->residualDimension = residualDimension;
}

/* Step 5 of obtaining a node: the common fields, the node unlinked below. */
static void fillNode(hNode *n, double biasedNodeWeight,
                     const double *parentResidualTarget,
                     const double *accumulatedSymbolDecisions,
                     int32_t residualDimension, int32_t dim)
{
    n->biasedWeight = biasedNodeWeight;
    setValues(n, parentResidualTarget, accumulatedSymbolDecisions,
              residualDimension, dim);
    n->left = NULL;
    n->right = NULL;
}

hNode *heapGetMin(const heap *h) { return h->root; }
int32_t heapGetSize(const heap *h) { return h->size; }
int32_t heapGetMaxSize(const heap *h) { return h->maxSize; }
int32_t heapGetDim(const heap *h) { return h->dim; }

/* ---- order and positions ------------------------------------------------ */

/* a precedes b: lesser weight, or equal weight and lesser residualDimension.
 * Ordered comparisons, so a NaN on either side gives false. */
static inline bool keyPrecedes(double wa, int32_t rda, double wb, int32_t rdb)
{
    return wa < wb || (wa == wb && rda < rdb);
}

static inline bool precedes(const hNode *a, const hNode *b)
{
    return keyPrecedes(a->biasedWeight, a->residualDimension, b->biasedWeight,
                       b->residualDimension);
}

/* The parent of position k (k >= 2): follow bits d-1 .. 1 of k from the
 * root, d being the index of k's highest 1 bit. */
static hNode *parentOfPosition(const heap *h, uint32_t k)
{
    HEAP_ASSERT(k >= 2 && (int64_t)k <= (int64_t)h->size + 1);
    hNode *p = h->root;
    int d = HEAP_TOP_BIT(k);
    for (int i = d - 1; i >= 1; i--) {
        HEAP_ASSERT(p); /* positions 1 to size are occupied */
        p = ((k >> i) & 1u) ? p->right : p->left;
    }
    HEAP_ASSERT(p);
    return p;
}

/* ---- insertion ---------------------------------------------------------- */

/* The type-1 fields of a node, and the type-2 scalars, from what it is
 * given. */
static void setSearchAttributes(hNode *node, const hNodeFields &f)
{
    hNodeI *n = static_cast<hNodeI *>(node);
    n->childOrdinal = f.childOrdinal;
    n->unbiasedParentNodeWeight = f.unbiasedParentNodeWeight;
    n->unconstrainedTarget = f.unconstrainedTarget;
    n->previousSiblingDecision = f.previousSiblingDecision;
}

static void setShapingAttributes(hNodeL *n, const hNodeFields &f)
{
    n->shapingSphereSquaredRadius = f.shapingSphereSquaredRadius;
    n->siblingRangeLowerBound = f.siblingRangeLowerBound;
    n->siblingRangeUpperBound = f.siblingRangeUpperBound;
    n->unconstrainedOffset = f.unconstrainedOffset;
}

/* The node an insertion takes: the spare node, or one from the pool. */
static hNode *takeNode(heap *h)
{
    hNode *n = h->spareNode;
    if (!n) return poolTake(h);
    HEAP_ASSERT(!n->left && !n->right);
    h->spareNode = NULL;
    return n;
}

/* Gives a type-2 node room for count offsets holding the given ones (zeros
 * when none are given); a node that needs none holds none.  The room is
 * the node's own; its capacity tells how much of it the node holds, so
 * that a node shows the offsets that a buffer of that size would. */
static void fitOffsets(const heap *h, hNodeL *n, const double *offsets,
                       int32_t count)
{
    if (count <= 0) {
        n->parentShapingSphereOffset = NULL;
        n->offsetCapacity = 0;
        return;
    }
    HEAP_ASSERT(count <= h->dim);
    if (!n->parentShapingSphereOffset || n->offsetCapacity < count) {
        n->parentShapingSphereOffset = offsetRoom(h, n);
        n->offsetCapacity = count;
    }
    if (offsets)
        memcpy(n->parentShapingSphereOffset, offsets,
               (size_t)count * sizeof(double));
    else
        memset(n->parentShapingSphereOffset, 0, (size_t)count * sizeof(double));
}

/* The node an insertion links in, with its fields of the given layout. */
static hNode *nodeFor(heap *h, const hNodeFields &f, int32_t layout)
{
    hNode *n = takeNode(h);
    fillNode(n, f.biasedWeight, f.parentResidualTarget,
             f.accumulatedSymbolDecisions, f.residualDimension, h->dim);
    if (layout >= 1)
        setSearchAttributes(n, f);
    if (layout == 2) {
        hNodeL *l = static_cast<hNodeL *>(n);
        fitOffsets(h, l, f.parentShapingSphereOffset, f.residualDimension);
        setShapingAttributes(l, f);
    }
    return n;
}

/* The insertion of the given layout, from a kept reserve: it cannot fail. */
static int32_t insertFields(heap *h, const hNodeFields &f, int32_t layout)
{
    return heapInsert(nodeFor(h, f, layout), h);
}

/* The fields of one node, by layout: each builds on the one before. */
static hNodeFields fieldsB(double biasedNodeWeight,
                           const double *parentResidualTarget,
                           const double *accumulatedSymbolDecisions,
                           int32_t residualDimension)
{
    hNodeFields f = {};
    f.biasedWeight = biasedNodeWeight;
    f.parentResidualTarget = parentResidualTarget;
    f.accumulatedSymbolDecisions = accumulatedSymbolDecisions;
    f.residualDimension = residualDimension;
    return f;
}

static hNodeFields fieldsI(double biasedNodeWeight,
                           const double *parentResidualTarget,
                           const double *accumulatedSymbolDecisions,
                           int32_t residualDimension, int32_t childOrdinal,
                           double unbiasedParentNodeWeight,
                           double unconstrainedTarget,
                           double previousSiblingDecision)
{
    hNodeFields f = fieldsB(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension);
    f.childOrdinal = childOrdinal;
    f.unbiasedParentNodeWeight = unbiasedParentNodeWeight;
    f.unconstrainedTarget = unconstrainedTarget;
    f.previousSiblingDecision = previousSiblingDecision;
    return f;
}

static hNodeFields fieldsL(double biasedNodeWeight,
                           const double *parentResidualTarget,
                           const double *accumulatedSymbolDecisions,
                           int32_t residualDimension, int32_t childOrdinal,
                           double unbiasedParentNodeWeight,
                           double unconstrainedTarget,
                           double previousSiblingDecision,
                           const double *parentShapingSphereOffset,
                           double shapingSphereSquaredRadius,
                           int32_t siblingRangeLowerBound,
                           int32_t siblingRangeUpperBound,
                           double unconstrainedOffset)
{
    hNodeFields f = fieldsI(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension,
                            childOrdinal, unbiasedParentNodeWeight,
                            unconstrainedTarget, previousSiblingDecision);
    f.parentShapingSphereOffset = parentShapingSphereOffset;
    f.shapingSphereSquaredRadius = shapingSphereSquaredRadius;
    f.siblingRangeLowerBound = siblingRangeLowerBound;
    f.siblingRangeUpperBound = siblingRangeUpperBound;
    f.unconstrainedOffset = unconstrainedOffset;
    return f;
}

int32_t heapInsertB(double biasedNodeWeight, const double *parentResidualTarget,
                    const double *accumulatedSymbolDecisions,
                    int32_t residualDimension, heap *h)
{
    hNodeFields f = fieldsB(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension);
    return insertOne(h, f, 0);
}

int32_t heapInsertI(double biasedNodeWeight, const double *parentResidualTarget,
                    const double *accumulatedSymbolDecisions,
                    int32_t residualDimension, int32_t childOrdinal,
                    double unbiasedParentNodeWeight, double unconstrainedTarget,
                    double previousSiblingDecision, heap *h)
{
    hNodeFields f = fieldsI(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension,
                            childOrdinal, unbiasedParentNodeWeight,
                            unconstrainedTarget, previousSiblingDecision);
    return insertOne(h, f, 1);
}

int32_t heapInsertL(double biasedNodeWeight, const double *parentResidualTarget,
                    const double *accumulatedSymbolDecisions,
                    int32_t residualDimension, int32_t childOrdinal,
                    double unbiasedParentNodeWeight, double unconstrainedTarget,
                    double previousSiblingDecision,
                    const double *parentShapingSphereOffset,
                    double shapingSphereSquaredRadius,
                    int32_t siblingRangeLowerBound,
                    int32_t siblingRangeUpperBound, double unconstrainedOffset,
                    heap *h)
{
    hNodeFields f = fieldsL(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension,
                            childOrdinal, unbiasedParentNodeWeight,
                            unconstrainedTarget, previousSiblingDecision,
                            parentShapingSphereOffset,
                            shapingSphereSquaredRadius, siblingRangeLowerBound,
                            siblingRangeUpperBound, unconstrainedOffset);
    return insertOne(h, f, 2);
}

static int32_t heapInsert(hNode *node, heap *h)
{
    HEAP_ASSERT((h->root == NULL) == (h->size == 0));
    HEAP_ASSERT(!node->left && !node->right);
    uint32_t k = (uint32_t)++h->size;
    if (!h->root) {
        h->root = node;
        node->parent = NULL;
        return 0;
    }
    return linkAt(h, node, parentOfPosition(h, k), k);
}

/* The rest of an insertion once its parent p is found: the node goes to
 * position k below p, rises, and the capacity rule may drop the occupant
 * of position k. */
static int32_t linkAt(heap *h, hNode *node, hNode *p, uint32_t k)
{
    HEAP_ASSERT((k & 1u) ? !p->right : !p->left); /* position k was free */
    if (k & 1u)
        p->right = node;
    else
        p->left = node;
    node->parent = p;

    int32_t swaps = heapBubbleUp(h, node);

    if (h->size > h->maxSize) {
        /* The occupant of position k is the new node if it stayed, otherwise
         * p, which its first exchange moved down there. */
        hNode *drop = (node->parent == p) ? node : p;
        hNode *dp = drop->parent;
        HEAP_ASSERT(!drop->left && !drop->right && !h->spareNode);
        if (dp->left == drop)
            dp->left = NULL;
        else
            dp->right = NULL;
        h->spareNode = drop;
        h->size--;
    }
    return swaps;
}

static int32_t heapBubbleUp(heap *h, hNode *node)
{
    int32_t count = 0;
    hNode *n = node;
    for (;;) {
        hNode *p = n->parent;
        if (!p || !precedes(n, p)) return count;
        HEAP_ASSERT(p->left == n || p->right == n);

        hNode *g = p->parent;
        hNode *nl = n->left, *nr = n->right;
        if (g) {
            if (g->left == p)
                g->left = n;
            else
                g->right = n;
        } else {
            h->root = n;
        }
        n->parent = g;
        if (p->left == n) {
            n->left = p;
            n->right = p->right;
            if (n->right) n->right->parent = n;
        } else {
            n->right = p;
            n->left = p->left;
            if (n->left) n->left->parent = n;
        }
        p->parent = n;
        p->left = nl;
        p->right = nr;
        if (nl) nl->parent = p;
        if (nr) nr->parent = p;
        count++;
    }
}

/* ---- removal and replacement -------------------------------------------- */

/* Exchanges x with its child y by relinking x, y, x's parent, x's other
 * child and y's children. */
static void exchangeDown(heap *h, hNode *x, hNode *y)
{
    HEAP_ASSERT(y->parent == x && (x->left == y || x->right == y));
    hNode *p = x->parent;
    hNode *yl = y->left, *yr = y->right;
    if (x->left == y) {
        hNode *s = x->right;
        y->left = x;
        y->right = s;
        if (s) s->parent = y;
    } else {
        hNode *s = x->left;
        y->right = x;
        y->left = s;
        if (s) s->parent = y;
    }
    if (p) {
        if (p->left == x)
            p->left = y;
        else
            p->right = y;
    } else {
        h->root = y;
    }
    y->parent = p;
    x->parent = y;
    x->left = yl;
    x->right = yr;
    if (yl) yl->parent = x;
    if (yr) yr->parent = x;
}

/* The child of x that takes its place in a bubble-down, or none: of two
 * that precede x, the one that precedes the other, the left on a tie. */
static hNode *sinkChild(const hNode *x)
{
    hNode *l = x->left, *r = x->right;
    bool lq = l && precedes(l, x);
    bool rq = r && precedes(r, x);
    if (lq && rq) return precedes(r, l) ? r : l;
    return lq ? l : rq ? r : NULL;
}

static int32_t heapBubbleDown(heap *h)
{
    hNode *x = h->root;
    int32_t count = 0;
    if (!x) return 0;
    for (;;) {
        hNode *l = x->left, *r = x->right;
        /* The next level is one of these four; fetching it now overlaps
         * its cache misses with this level's comparisons. */
        if (l) {
            HEAP_PREFETCH(l->left);
            HEAP_PREFETCH(l->right);
        }
        if (r) {
            HEAP_PREFETCH(r->left);
            HEAP_PREFETCH(r->right);
        }
        hNode *y = sinkChild(x);
        if (!y) return count;
        exchangeDown(h, x, y);
        count++;
    }
}

static int32_t heapDelMin(heap *h)
{
    hNode *r = h->root;
    if (!r) return 0;
    if (!r->left) {
        h->root = NULL;
        h->size--;
        return 0;
    }
    uint32_t k = (uint32_t)h->size;
    HEAP_ASSERT(k >= 2);
    moveLastToRoot(h, parentOfPosition(h, k), k);
    int32_t count = heapBubbleDown(h);
    h->size--;
    return count;
}

/* The first half of a removal from two or more nodes: the node at the last
 * position k, below q, takes the root's place; the old root is left out
 * with its links as they were, and the new root sinks next. */
static void moveLastToRoot(heap *h, hNode *q, uint32_t k)
{
    hNode *r = h->root;
    hNode *z;
    if (k & 1u) {
        z = q->right;
        HEAP_ASSERT(z && !z->left && !z->right); /* position size: a leaf */
        h->root = z;
        z->parent = NULL;
        z->left = r->left;
        if (z->left) z->left->parent = z;
        if (r->right != z) {
            z->right = r->right;
            if (z->right) z->right->parent = z;
        }
        q->right = NULL;
    } else {
        z = q->left;
        HEAP_ASSERT(z && !z->left && !z->right);
        h->root = z;
        z->parent = NULL;
        z->right = r->right;
        if (z->right) z->right->parent = z;
        if (r->left != z) {
            z->left = r->left;
            if (z->left) z->left->parent = z;
        }
        q->left = NULL;
    }
}

/* The node a removal took out, unlinked, back to the pool. */
static void giveBackRemoved(heap *h, hNode *r)
{
    r->parent = NULL;
    r->left = NULL;
    r->right = NULL;
    poolGive(h, r);
}

/* The removed node goes back to the pool; the layouts differ in nothing
 * here, since a node's offsets are in its own piece. */
static int32_t removeMin(heap *h)
{
    hNode *r = heapGetMin(h);
    int32_t count = heapDelMin(h);
    if (r) giveBackRemoved(h, r);
    return count;
}

int32_t heapDelMini(heap *h)
{
    return removeMin(h);
}

int32_t heapDelMinl(heap *h)
{
    return removeMin(h);
}

/* A type-2 node whose offsets grow to count holds what it held, then
 * zeros, as a larger buffer holding the old contents would. */
static void growOffsets(const heap *h, hNodeL *l, int32_t count)
{
    HEAP_ASSERT(count <= h->dim);
    double *room = offsetRoom(h, l);
    memset(room + l->offsetCapacity, 0,
           (size_t)(count - l->offsetCapacity) * sizeof(double));
    l->parentShapingSphereOffset = room;
    l->offsetCapacity = count;
}

/* The replacement of the given layout, from a kept reserve; on an empty
 * heap, the insertion.  An absent offset source keeps the root's offsets,
 * or, in a step (absentIsZero), gives zeros as it does to every inserted
 * node. */
static int32_t replaceFields(heap *h, const hNodeFields &f, int32_t layout,
                             bool absentIsZero)
{
    hNode *root = heapGetMin(h);
    if (!root) return insertFields(h, f, layout);
    setRoot(h, f, layout, absentIsZero);
    return root->left ? heapBubbleDown(h) : 0;
}

/* The root's fields in place, before it sinks. */
static void setRoot(heap *h, const hNodeFields &f, int32_t layout,
                    bool absentIsZero)
{
    hNode *root = heapGetMin(h);
    int32_t rd = f.residualDimension;
    if (layout == 2) {
        hNodeL *l = static_cast<hNodeL *>(root);
        if (rd > l->offsetCapacity) growOffsets(h, l, rd);
    }
    root->biasedWeight = f.biasedWeight;
    setValues(root, f.parentResidualTarget, f.accumulatedSymbolDecisions, rd,
              h->dim);
    if (layout >= 1) setSearchAttributes(root, f);
    if (layout == 2) {
        hNodeL *l = static_cast<hNodeL *>(root);
        if (f.parentShapingSphereOffset && rd > 0)
            memcpy(l->parentShapingSphereOffset, f.parentShapingSphereOffset,
                   (size_t)rd * sizeof(double));
        else if (absentIsZero && rd > 0)
            memset(l->parentShapingSphereOffset, 0, (size_t)rd * sizeof(double));
        setShapingAttributes(l, f);
    }
}

int32_t heapReplaceMinb(double biasedNodeWeight,
                        const double *parentResidualTarget,
                        const double *accumulatedSymbolDecisions,
                        int32_t residualDimension, heap *h)
{
    hNodeFields f = fieldsB(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension);
    return replaceOne(h, f, 0);
}

int32_t heapReplaceMini(double biasedNodeWeight,
                        const double *parentResidualTarget,
                        const double *accumulatedSymbolDecisions,
                        int32_t residualDimension, int32_t childOrdinal,
                        double unbiasedParentNodeWeight,
                        double unconstrainedTarget,
                        double previousSiblingDecision, heap *h)
{
    hNodeFields f = fieldsI(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension,
                            childOrdinal, unbiasedParentNodeWeight,
                            unconstrainedTarget, previousSiblingDecision);
    return replaceOne(h, f, 1);
}

int32_t heapReplaceMinl(double biasedNodeWeight,
                        const double *parentResidualTarget,
                        const double *accumulatedSymbolDecisions,
                        int32_t residualDimension, int32_t childOrdinal,
                        double unbiasedParentNodeWeight,
                        double unconstrainedTarget,
                        double previousSiblingDecision,
                        const double *parentShapingSphereOffset,
                        double shapingSphereSquaredRadius,
                        int32_t siblingRangeLowerBound,
                        int32_t siblingRangeUpperBound,
                        double unconstrainedOffset, heap *h)
{
    hNodeFields f = fieldsL(biasedNodeWeight, parentResidualTarget,
                            accumulatedSymbolDecisions, residualDimension,
                            childOrdinal, unbiasedParentNodeWeight,
                            unconstrainedTarget, previousSiblingDecision,
                            parentShapingSphereOffset,
                            shapingSphereSquaredRadius, siblingRangeLowerBound,
                            siblingRangeUpperBound, unconstrainedOffset);
    return replaceOne(h, f, 2);
}

/* The heap's own layout decides which fields are read and how the node
 * goes: one entry each for callers that hold a node's fields. */
int32_t heapInsertFields(heap *h, const hNodeFields *f)
{
    return insertOne(h, *f, h->type);
}

int32_t heapReplaceMinFields(heap *h, const hNodeFields *f)
{
    return replaceOne(h, *f, h->type);
}

int32_t heapRemoveMin(heap *h)
{
    return h->type == 2 ? heapDelMinl(h) : heapDelMini(h);
}

/* ---- a whole best-first step -------------------------------------------- */

void heapReleaseReserve(hReserve *r)
{
    while (hPoolBlock *b = r->blocks) {
        r->blocks = b->next;
        mxFree(b);
    }
    r->nodes = 0;
}

/* How many nodes a sequence takes from the pool: one for every insertion
 * that finds the spare slot empty (the capacity rule fills it again).
 * With replaceFirst, node 0 replaces the root of a heap that has one. */
static int64_t nodesFor(const heap *h, bool replaceFirst, int32_t count)
{
    int64_t size = h->size, taken = 0;
    bool spare = h->spareNode != NULL;
    for (int32_t j = 0; j < count; j++) {
        if (j == 0 && replaceFirst && size > 0) continue;
        if (spare)
            spare = false;
        else
            taken++;
        if (size == 0) {
            size = 1; /* the new root: no capacity rule */
        } else if (++size > h->maxSize) {
            size--;
            spare = true;
        }
    }
    return taken;
}

/* Blocks for the nodes a sequence takes beyond what the pool has ready.
 * A block that can't be had is tried as one node before the reserve gives
 * up, so a heap fits as many nodes as memory holds.  On failure nothing is
 * held. */
static bool reserveFor(heap *h, bool replaceFirst, int32_t count, hReserve *r)
{
    *r = hReserve();
    int64_t need = nodesFor(h, replaceFirst, count) - h->pool.ready;
    hPoolBlock **tail = &r->blocks;
    while (r->nodes < need) {
        int64_t room = h->pool.room + r->nodes;
        hPoolBlock *b = newBlock(h->pool, blockNodes(h, room, need - r->nodes));
        if (!b) b = newBlock(h->pool, 1);
        if (!b) {
            heapReleaseReserve(r);
            return false;
        }
        *tail = b;
        tail = &b->next;
        r->nodes += b->nodes;
    }
    return true;
}

bool heapReserveStep(heap *h, int32_t count, hReserve *r)
{
    return reserveFor(h, true, count, r);
}

/* The reserve's blocks become the pool's: the step is now sure. */
static void keepReserve(heap *h, hReserve *r)
{
    poolAdd(h->pool, r->blocks);
    r->blocks = NULL;
    r->nodes = 0;
}

void heapApplyStep(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx,
                   hReserve *r)
{
    keepReserve(h, r);
    if (count <= 0) {
        heapRemoveMin(h);
        return;
    }
    hNodeFields f;
    fieldsOf(ctx, 0, &f);
    replaceFields(h, f, h->type, true);
    for (int32_t j = 1; j < count; j++) {
        fieldsOf(ctx, j, &f);
        insertFields(h, f, h->type);
    }
}

/* ---- many steps, their walks interleaved -------------------------------- */

/* Out of cache, a step pays for each node it visits one after another.  A
 * walk of many heaps takes each heap's step a level at a time, in turn,
 * and fetches the next level's nodes as it leaves a level, so that the
 * misses of one heap's walk overlap the others'.  Each heap's step is
 * made of exactly the operations heapApplyStep makes, in its order; only
 * the heaps take turns. */
enum walkPhase {
    WALK_START, /* the record is in cache: fetch the root and a pool node */
    WALK_ROOT,  /* replace the root, or begin the removal */
    WALK_DOWN,  /* a level of the bubble-down */
    WALK_SEEK,  /* a level of the way to an insertion's parent */
    WALK_LAST,  /* a level of the way to the last node's parent */
    WALK_DONE
};

struct stepWalk {
    const hStep *step;
    walkPhase phase;
    int32_t next;   /* the next node of the step to insert */
    hNode *x, *y;   /* sinking: the node and the child it exchanges with;
                       seeking: x, the path so far */
    hNode *node;    /* seeking: the node to link in at position k;
                       removing: the old root */
    uint32_t k;
    int bit;        /* seeking: the bit of k that steers the next level */
};

static void prefetchChildren(const hNode *n)
{
    HEAP_PREFETCH(n->left);
    HEAP_PREFETCH(n->right);
}

/* A walk from the root towards position k, a level a pass; the first pass
 * takes bit d - 1 of k, d its highest, and the walk ends at k's parent. */
static void seekFrom(stepWalk &w, hNode *root, uint32_t k, walkPhase phase)
{
    w.k = k;
    w.bit = HEAP_TOP_BIT(k) - 1;
    w.x = root;
    w.phase = phase;
}

/* The next insertion of the step, linked in at once where its parent is
 * the root (or it is the root); else the walk seeks its parent. */
static void walkNextInsertion(stepWalk &w, hStepFieldsOf fieldsOf, void *ctx)
{
    heap *h = w.step->h;
    while (w.next < w.step->count) {
        hNodeFields f;
        fieldsOf(ctx, w.step->j, w.next++, &f);
        hNode *n = nodeFor(h, f, h->type);
        uint32_t k = (uint32_t)++h->size;
        if (!h->root) {
            h->root = n;
            n->parent = NULL;
            continue;
        }
        if (k < 4) {
            linkAt(h, n, h->root, k);
            continue;
        }
        w.node = n;
        seekFrom(w, h->root, k, WALK_SEEK);
        return;
    }
    w.phase = WALK_DONE;
}

/* After the bubble-down: a removal is over, or the insertions come. */
static void walkAfterSinking(stepWalk &w, hStepFieldsOf fieldsOf, void *ctx)
{
    heap *h = w.step->h;
    if (w.step->count > 0) {
        walkNextInsertion(w, fieldsOf, ctx);
        return;
    }
    h->size--;
    giveBackRemoved(h, w.node);
    w.phase = WALK_DONE;
}

/* The bubble-down from the root, begun on the next pass. */
static void sinkFromRoot(stepWalk &w)
{
    w.x = w.step->h->root;
    w.y = NULL;
    w.phase = WALK_DOWN;
    prefetchChildren(w.x);
}

/* A step of no nodes: the removal of the minimum, as removeMin makes it. */
static void walkRemoval(stepWalk &w)
{
    heap *h = w.step->h;
    hNode *r = h->root;
    w.phase = WALK_DONE;
    if (!r) return;
    if (!r->left) {
        removeMin(h);
        return;
    }
    w.node = r;
    uint32_t k = (uint32_t)h->size;
    if (k < 4) {
        moveLastToRoot(h, r, k);
        sinkFromRoot(w);
        return;
    }
    seekFrom(w, r, k, WALK_LAST);
}

/* One level of a heap's walk. */
static void walkLevel(stepWalk &w, hStepFieldsOf fieldsOf, void *ctx)
{
    heap *h = w.step->h;
    switch (w.phase) {
    case WALK_START:
        HEAP_PREFETCH(h->root);
        HEAP_PREFETCH(h->pool.freed);
        w.phase = WALK_ROOT;
        return;
    case WALK_ROOT: {
        if (w.step->count <= 0) {
            walkRemoval(w);
            return;
        }
        w.next = 1;
        if (!h->root) {
            w.next = 0;
            walkNextInsertion(w, fieldsOf, ctx);
            return;
        }
        hNodeFields f;
        fieldsOf(ctx, w.step->j, 0, &f);
        setRoot(h, f, h->type, true);
        sinkFromRoot(w);
        return;
    }
    case WALK_DOWN:
        /* The exchange chosen last time writes the links of the child's
         * children, which that time fetched; they are x's children now. */
        if (w.y) exchangeDown(h, w.x, w.y);
        w.y = sinkChild(w.x);
        if (w.y) {
            prefetchChildren(w.y);
            return;
        }
        walkAfterSinking(w, fieldsOf, ctx);
        return;
    case WALK_SEEK:
    case WALK_LAST:
        HEAP_ASSERT(w.x);
        w.x = ((w.k >> w.bit) & 1u) ? w.x->right : w.x->left;
        HEAP_ASSERT(w.x); /* positions 1 to size are occupied */
        /* Both children: the path's next node and the sibling that a rise
         * past this level relinks (or, at the end, the last node). */
        prefetchChildren(w.x);
        if (--w.bit >= 1) return;
        if (w.phase == WALK_LAST) {
            moveLastToRoot(h, w.x, w.k);
            sinkFromRoot(w);
            return;
        }
        linkAt(h, w.node, w.x, w.k);
        walkNextInsertion(w, fieldsOf, ctx);
        return;
    case WALK_DONE:
        return;
    }
}

/* Walks of at most this many heaps go side by side: enough to overlap a
 * memory latency of a few hundred ns, few enough for the fetched levels to
 * stay in the first-level cache. */
enum { WALK_GROUP = 16 };

static void walkGroup(const hStep *steps, int32_t n, hStepFieldsOf fieldsOf,
                      void *ctx)
{
    stepWalk walks[WALK_GROUP];
    int8_t order[WALK_GROUP];
    for (int32_t i = 0; i < n; i++) {
        const hStep *st = &steps[i];
        /* the record's two lines: its tree's fields, then its pool's */
        HEAP_PREFETCH(st->h);
        HEAP_PREFETCH(&st->h->pool.freed);
        walks[i] = stepWalk();
        walks[i].step = st;
        walks[i].phase = WALK_START;
        order[i] = (int8_t)i;
    }
    for (int32_t i = 0; i < n; i++) keepReserve(steps[i].h, steps[i].reserve);
    int32_t active = n;
    while (active > 0) {
        int32_t left = 0;
        for (int32_t i = 0; i < active; i++) {
            stepWalk &w = walks[order[i]];
            walkLevel(w, fieldsOf, ctx);
            if (w.phase != WALK_DONE) order[left++] = order[i];
        }
        active = left;
    }
}

int64_t heapNodeBytes(const heap *h)
{
    return ((int64_t)h->size + (h->spareNode != NULL)) * (int64_t)h->pool.stride;
}

void heapApplySteps(const hStep *steps, int32_t n, hStepFieldsOf fieldsOf,
                    void *ctx)
{
    for (int32_t i = 0; i < n; i += WALK_GROUP)
        walkGroup(steps + i, n - i < WALK_GROUP ? n - i : WALK_GROUP, fieldsOf,
                  ctx);
}

int32_t heapExpand(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx)
{
    hReserve r;
    if (!heapReserveStep(h, count, &r)) return -1;
    heapApplyStep(h, count, fieldsOf, ctx, &r);
    return 0;
}

/* The least of what is left is the least of the root's children (nothing
 * in a subtree precedes its root) or one of the new nodes; a node the
 * capacity rule drops never precedes the root of its moment, so it never
 * precedes the least either.  Ties of weight and residualDimension leave
 * the same residualDimension whichever node wins. */
int32_t heapStepMinRd(const heap *h, int32_t count, hNodeFieldsOf fieldsOf,
                      void *ctx)
{
    const hNode *best = NULL;
    double w = 0;
    int32_t rd = -1;
    if (h->root) {
        const hNode *children[2] = {h->root->left, h->root->right};
        for (const hNode *c : children)
            if (c && (!best || precedes(c, best))) best = c;
    }
    if (best) {
        w = best->biasedWeight;
        rd = best->residualDimension;
    }
    for (int32_t j = 0; j < count; j++) {
        hNodeFields f;
        fieldsOf(ctx, j, &f);
        if (rd < 0 || keyPrecedes(f.biasedWeight, f.residualDimension, w, rd)) {
            w = f.biasedWeight;
            rd = f.residualDimension;
        }
    }
    return rd;
}

/* 'Insert' and 'ReplaceMin': a one-node sequence, obtained whole first. */
static int32_t oneNode(heap *h, const hNodeFields &f, int32_t layout,
                       bool replace)
{
    hReserve r;
    if (!reserveFor(h, replace, 1, &r)) return -1;
    keepReserve(h, &r);
    return replace ? replaceFields(h, f, layout, false)
                   : insertFields(h, f, layout);
}

static int32_t insertOne(heap *h, const hNodeFields &f, int32_t layout)
{
    return oneNode(h, f, layout, false);
}

static int32_t replaceOne(heap *h, const hNodeFields &f, int32_t layout)
{
    return oneNode(h, f, layout, true);
}

/* ---- release and printing ----------------------------------------------- */

/* Right subtree, left subtree, then the node, each back to the pool.
 * Depth is that of the tree, floor(log2 size) + 1. */
static void hNodeFree(heap *h, hNode *node)
{
    if (node->right) hNodeFree(h, node->right);
    if (node->left) hNodeFree(h, node->left);
    poolGive(h, node);
}

void heapClear(heap *h)
{
    if (!h->root) return;
    hNodeFree(h, h->root);
    h->root = NULL;
    h->size = 0;
}

void heapClearAll(heap *h)
{
    poolRelease(h->pool);
    h->root = NULL;
    h->size = 0;
    h->spareNode = NULL;
}

void heapEmpty(heap *h)
{
    poolReset(h->pool);
    h->root = NULL;
    h->size = 0;
    h->spareNode = NULL;
}

void heapFree(heap *h)
{
    if (!h) return;
    heapClearAll(h);
    mxFree(h);
}

void heapPrintContents(const heap *h)
{
    if (!h)
        mexPrintf("[Null heap]\n");
    else if (h->size > 0)
        hNodePrintContents(h->root, 0, h->dim);
    else
        mexPrintf("[Empty heap]\n");
}

static bool isBlank(const hNode *n)
{
    return n->biasedWeight == 0.0 && !n->left && !n->values &&
           n->residualDimension == 0;
}

void hNodePrintContents(const hNode *node, int32_t depth, int32_t dim)
{
    if (!node || isBlank(node)) {
        mexPrintf("[Empty hNode]\n");
        return;
    }
    for (int32_t i = 0; i < depth; i++)
        mexPrintf("     ");
    mexPrintf("%5.2f (%i) [", node->biasedWeight, node->residualDimension);
    for (int32_t i = 0; i < node->residualDimension; i++)
        mexPrintf(" %5.2f ", node->values[i]);
    mexPrintf("] [");
    for (int32_t i = 0; i < dim - node->residualDimension; i++)
        mexPrintf(" %5.2f ", node->accumulatedSymbolDecisions[i]);
    mexPrintf("]\n");
    if (node->left)
        hNodePrintContents(node->left, depth + 1, dim);
    else
        mexPrintf("\n");
    if (node->right) hNodePrintContents(node->right, depth + 1, dim);
}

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
static int32_t heapBubbleUp(heap *h, hNode *node);
static int32_t heapBubbleDown(heap *h);
static int32_t heapDelMin(heap *h);
static void hNodeFree(hNode *node);
static void hNodeLFree(hNode *node);
static int32_t insertOne(heap *h, const hNodeFields &f, int32_t layout);
static int32_t replaceOne(heap *h, const hNodeFields &f, int32_t layout);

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

/* A negative count must fail, not wrap into a huge or a tiny request. */
static double *allocDoubles(int32_t count)
{
    if (count < 0) return NULL;
    return (double *)callAlloc((size_t)count, sizeof(double));
}

static size_t nodeBytes(int32_t type)
{
    switch (type) {
    case 1: return sizeof(hNodeI);
    case 2: return sizeof(hNodeL);
    default: return sizeof(hNode);
    }
}

/* Placement new makes the zero-filled block a node object of its layout. */
static hNode *allocNodeRecord(int32_t type)
{
    void *p = callAlloc(1, nodeBytes(type));
    if (!p) return NULL;
    switch (type) {
    case 1: return new (p) hNodeI();
    case 2: return new (p) hNodeL();
    default: return new (p) hNode();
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

/* A zero-filled node of the heap's layout with its values buffer, both
 * still the call's, or none; nothing is left allocated on failure. */
static hNode *allocNode(const heap *h)
{
    hNode *n = allocNodeRecord(h->type);
    if (!n) return NULL;
    n->values = allocDoubles(h->dim);
    if (!n->values) {
        mxFree(n);
        return NULL;
    }
    return n;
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

static_assert(sizeof(double *) <= sizeof(double),
              "an offset buffer's first entry holds a link");

/* The next offset buffer of the reserve, zero-filled again. */
static double *takeRoom(hReserve *r)
{
    double *room = r->rooms;
    HEAP_ASSERT(room); /* the reserve holds what the step takes */
    memcpy(&r->rooms, room, sizeof r->rooms);
    room[0] = 0;
    return room;
}

/* The node an insertion takes: the spare node, or the next fresh one.
 * *original tells whether it is the spare node the reserve was made for,
 * taken for the first time, whose offset room the reserve knew. */
static hNode *takeNode(heap *h, hReserve *r, bool *original)
{
    hNode *n = h->spareNode;
    *original = n && n == r->spare;
    if (*original) r->spare = NULL;
    if (n) {
        HEAP_ASSERT(!n->left && !n->right);
        h->spareNode = NULL;
        return n;
    }
    n = r->nodes;
    HEAP_ASSERT(n);
    r->nodes = n->parent;
    n->parent = NULL;
    return n;
}

/* Whether an insertion of a type-2 node needs a room from the reserve:
 * whenever it has offsets, unless its node is the known spare node and
 * its buffer is large enough.  The reserve and the insertion both ask. */
static bool needsRoom(const hNode *n, bool original, int32_t rd)
{
    return rd > 0 &&
           !(original && static_cast<const hNodeL *>(n)->offsetCapacity >= rd);
}

/* Gives a type-2 node an offset buffer with room for count doubles holding
 * the given offsets (zeros when none are given).  A node that needs none
 * keeps none.  The node's own buffer is reused when it is large enough;
 * otherwise room (zero-filled, for count doubles) takes its place.  An
 * unused room is released. */
static void fitOffsets(hNodeL *n, const double *offsets, int32_t count,
                       double *room)
{
    if (count <= 0) {
        if (n->parentShapingSphereOffset) mxFree(n->parentShapingSphereOffset);
        n->parentShapingSphereOffset = NULL;
        n->offsetCapacity = 0;
        if (room) mxFree(room);
        return;
    }
    if (!n->parentShapingSphereOffset || n->offsetCapacity < count) {
        HEAP_ASSERT(room);
        if (n->parentShapingSphereOffset) mxFree(n->parentShapingSphereOffset);
        n->parentShapingSphereOffset = room;
        n->offsetCapacity = count;
    } else if (room) {
        mxFree(room);
    }
    if (offsets)
        memcpy(n->parentShapingSphereOffset, offsets,
               (size_t)count * sizeof(double));
    else
        memset(n->parentShapingSphereOffset, 0, (size_t)count * sizeof(double));
}

/* The insertion of the given layout, from a kept reserve: it cannot fail. */
static int32_t insertFields(heap *h, const hNodeFields &f, int32_t layout,
                            hReserve *r)
{
    bool original;
    hNode *n = takeNode(h, r, &original);
    double *room = NULL;
    if (layout == 2 && needsRoom(n, original, f.residualDimension))
        room = takeRoom(r);
    fillNode(n, f.biasedWeight, f.parentResidualTarget,
             f.accumulatedSymbolDecisions, f.residualDimension, h->dim);
    if (layout >= 1)
        setSearchAttributes(n, f);
    if (layout == 2) {
        hNodeL *l = static_cast<hNodeL *>(n);
        fitOffsets(l, f.parentShapingSphereOffset, f.residualDimension, room);
        setShapingAttributes(l, f);
    }
    return heapInsert(n, h);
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
    hNode *p = parentOfPosition(h, k);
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
        bool lq = l && precedes(l, x);
        bool rq = r && precedes(r, x);
        hNode *y;
        if (lq && rq)
            y = precedes(r, l) ? r : l;
        else if (lq)
            y = l;
        else if (rq)
            y = r;
        else
            return count;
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
    hNode *q = parentOfPosition(h, k);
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
    int32_t count = heapBubbleDown(h);
    h->size--;
    return count;
}

static void detach(hNode *n)
{
    n->parent = NULL;
    n->left = NULL;
    n->right = NULL;
}

int32_t heapDelMini(heap *h)
{
    hNode *r = heapGetMin(h);
    int32_t count = heapDelMin(h);
    if (r) {
        detach(r);
        hNodeFree(r);
    }
    return count;
}

int32_t heapDelMinl(heap *h)
{
    hNode *r = heapGetMin(h);
    int32_t count = heapDelMin(h);
    if (r) {
        detach(r);
        hNodeLFree(r);
    }
    return count;
}

/* Puts buf, with room for count doubles, in place of a type-2 node's
 * smaller offset buffer.  It starts with the old contents: an absent source
 * keeps what the buffer held. */
static void growOffsets(hNodeL *l, double *buf, int32_t count)
{
    if (l->parentShapingSphereOffset) {
        memcpy(buf, l->parentShapingSphereOffset,
               (size_t)l->offsetCapacity * sizeof(double));
        mxFree(l->parentShapingSphereOffset);
    }
    l->parentShapingSphereOffset = buf;
    l->offsetCapacity = count;
}

/* The replacement of the given layout, from a kept reserve; on an empty
 * heap, the insertion.  An absent offset source keeps the root's offsets,
 * or, in a step (absentIsZero), gives zeros as it does to every inserted
 * node. */
static int32_t replaceFields(heap *h, const hNodeFields &f, int32_t layout,
                             hReserve *r, bool absentIsZero)
{
    hNode *root = heapGetMin(h);
    if (!root) return insertFields(h, f, layout, r);
    int32_t rd = f.residualDimension;
    if (layout == 2) {
        hNodeL *l = static_cast<hNodeL *>(root);
        if (rd > l->offsetCapacity) growOffsets(l, takeRoom(r), rd);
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
    return root->left ? heapBubbleDown(h) : 0;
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

/* Reserved nodes own no offset buffer: hNodeFree releases all of one. */
void heapReleaseReserve(hReserve *r)
{
    while (hNode *n = r->nodes) {
        r->nodes = n->parent;
        n->parent = NULL;
        hNodeFree(n);
    }
    while (r->rooms) mxFree(takeRoom(r));
    r->spare = NULL;
}

static bool reserveRoom(hReserve *r, int32_t count)
{
    double *room = allocDoubles(count);
    if (!room) return false;
    if (r->rooms)
        memcpy(r->lastRoom, &room, sizeof room);
    else
        r->rooms = room;
    r->lastRoom = room;
    return true;
}

static bool reserveNode(const heap *h, hReserve *r)
{
    hNode *n = allocNode(h);
    if (!n) return false;
    if (r->nodes)
        r->lastNode->parent = n;
    else
        r->nodes = n;
    r->lastNode = n;
    return true;
}

/* Every block of the reserve becomes the store's: the step is now sure. */
static void keepReserve(hReserve *r)
{
    for (hNode *n = r->nodes; n; n = n->parent) {
        keepBlock(n);
        keepBlock(n->values);
    }
    for (double *room = r->rooms; room;) {
        keepBlock(room);
        memcpy(&room, room, sizeof room);
    }
}

/* Walks a sequence without changing the heap and obtains what it will
 * allocate: a fresh node for every insertion that finds the spare slot
 * empty (the capacity rule fills it again), and for type 2 an offset
 * buffer wherever a node may lack the room: the root's when it is too
 * small, the known spare node's likewise, and one for every other
 * insertion with offsets, since which node the capacity rule drops, and so
 * what room a reused node has, is known only once it has happened.  With
 * replaceFirst, node 0 replaces the root of a heap that has one.  On
 * failure nothing is held. */
static bool walkFor(heap *h, bool replaceFirst, int32_t count,
                    hNodeFieldsOf fieldsOf, void *ctx, hReserve *r)
{
    *r = hReserve();
    r->spare = h->spareNode;
    int64_t size = h->size;
    bool spare = h->spareNode != NULL, known = spare;
    for (int32_t j = 0; j < count; j++) {
        int32_t rd = 0;
        if (h->type == 2) {
            hNodeFields f;
            fieldsOf(ctx, j, &f);
            rd = f.residualDimension;
        }
        if (j == 0 && replaceFirst && size > 0) {
            if (h->type == 2 &&
                rd > static_cast<hNodeL *>(h->root)->offsetCapacity &&
                !reserveRoom(r, rd))
                return false;
            continue;
        }
        /* The known spare node goes to the first insertion that finds the
         * slot full; any later occupant is a node the step dropped. */
        bool room = h->type == 2 && (known ? needsRoom(h->spareNode, true, rd)
                                           : rd > 0);
        if (spare) {
            spare = known = false;
        } else if (!reserveNode(h, r)) {
            return false;
        }
        if (room && !reserveRoom(r, rd)) return false;
        if (size == 0) {
            size = 1; /* the new root: no capacity rule */
        } else if (++size > h->maxSize) {
            size--;
            spare = true;
        }
    }
    return true;
}

static bool reserveFor(heap *h, bool replaceFirst, int32_t count,
                       hNodeFieldsOf fieldsOf, void *ctx, hReserve *r)
{
    if (walkFor(h, replaceFirst, count, fieldsOf, ctx, r)) return true;
    heapReleaseReserve(r);
    return false;
}

bool heapReserveStep(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx,
                     hReserve *r)
{
    return reserveFor(h, true, count, fieldsOf, ctx, r);
}

void heapApplyStep(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx,
                   hReserve *r)
{
    if (count <= 0) {
        heapRemoveMin(h);
        return;
    }
    keepReserve(r);
    hNodeFields f;
    fieldsOf(ctx, 0, &f);
    replaceFields(h, f, h->type, r, true);
    for (int32_t j = 1; j < count; j++) {
        fieldsOf(ctx, j, &f);
        insertFields(h, f, h->type, r);
    }
    HEAP_ASSERT(!r->nodes && !r->rooms); /* the walk took what the step took */
    r->spare = NULL;
}

int32_t heapExpand(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx)
{
    hReserve r;
    if (!heapReserveStep(h, count, fieldsOf, ctx, &r)) return -1;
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

/* One node's fields, for the walk of a one-node sequence. */
static void oneNodeFields(void *ctx, int32_t, hNodeFields *out)
{
    *out = *static_cast<const hNodeFields *>(ctx);
}

/* 'Insert' and 'ReplaceMin': a one-node sequence, obtained whole first. */
static int32_t oneNode(heap *h, const hNodeFields &f, int32_t layout,
                       bool replace)
{
    hReserve r;
    if (!reserveFor(h, replace, 1, oneNodeFields, const_cast<hNodeFields *>(&f),
                    &r))
        return -1;
    keepReserve(&r);
    return replace ? replaceFields(h, f, layout, &r, false)
                   : insertFields(h, f, layout, &r);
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

/* Right subtree, left subtree, then the node: values buffer, record.
 * Depth is that of the tree, floor(log2 size) + 1. */
static void hNodeFree(hNode *node)
{
    if (node->right) hNodeFree(node->right);
    if (node->left) hNodeFree(node->left);
    mxFree(node->values);
    mxFree(node);
}

/* As hNodeFree; a type-2 node also gives back whatever offset buffer it
 * holds, which its offsetCapacity tracks rather than its residualDimension. */
static void hNodeLFree(hNode *node)
{
    if (node->right) hNodeLFree(node->right);
    if (node->left) hNodeLFree(node->left);
    mxFree(node->values);
    hNodeL *l = static_cast<hNodeL *>(node);
    if (l->parentShapingSphereOffset) mxFree(l->parentShapingSphereOffset);
    mxFree(node);
}

/* The subtree at node, freed as the heap's layout has it. */
static void freeSubtree(const heap *h, hNode *node)
{
    if (h->type == 2)
        hNodeLFree(node);
    else
        hNodeFree(node);
}

void heapClear(heap *h)
{
    if (!h->root) return;
    freeSubtree(h, h->root);
    h->root = NULL;
    h->size = 0;
}

void heapClearAll(heap *h)
{
    if (h->spareNode) {
        freeSubtree(h, h->spareNode);
        h->spareNode = NULL;
    }
    heapClear(h);
}

void heapEmpty(heap *h)
{
    heapClearAll(h);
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

/* The heap store: a bounded, linked binary min-heap of search nodes.
 *
 * Every block comes from the host allocator (mxCalloc), is made persistent
 * once the operation that needs it is sure, and is released with mxFree.  A
 * heap's nodes are pieces of larger blocks of its own (its pool): a node's
 * record, values and offset room in one piece, and a node its removals give
 * back is kept for its next insertions.  Nodes move by relinking only.  The
 * store knows nothing of arrays or commands.
 */
#ifndef HEAP_HEAPSTORE_H
#define HEAP_HEAPSTORE_H

#include <stddef.h>
#include <stdint.h>

/* Node layouts: each a prefix of the next.  A heap of type 0 holds hNode,
 * type 1 hNodeI, type 2 hNodeL; a node is allocated with the size of its own
 * layout only. */
struct hNode {
    double biasedWeight;
    double *values;                     /* dim doubles, owned */
    double *accumulatedSymbolDecisions; /* values + residualDimension */
    int32_t residualDimension;
    hNode *parent;
    hNode *left;
    hNode *right;
};

struct hNodeI : hNode {
    int32_t childOrdinal;
    double unbiasedParentNodeWeight;
    double unconstrainedTarget;
    double previousSiblingDecision;
};

struct hNodeL : hNodeI {
    double *parentShapingSphereOffset; /* the node's offset room, or none */
    double shapingSphereSquaredRadius;
    int32_t siblingRangeLowerBound;
    int32_t siblingRangeUpperBound;
    double unconstrainedOffset;
    int32_t offsetCapacity; /* offsets it holds room for: none until given */
};

/* A heap's nodes: the blocks it took, carved into nodes in order, and the
 * nodes its removals gave back.  ready counts what can be taken without
 * growing: the given-back nodes and those not yet carved.  A block's nodes,
 * stride bytes each, follow its header from the first cache line on. */
struct hPoolBlock {
    hPoolBlock *next;
    int32_t nodes;
};
struct hPool {
    hPoolBlock *first, *last; /* in the order they were obtained */
    hPoolBlock *carving;      /* the block the next uncarved node is in */
    int32_t carved;           /* nodes of it carved so far */
    int32_t blocks;           /* host blocks the pool holds */
    hNode *freed;             /* given back, linked through parent */
    int64_t room;             /* nodes all its blocks hold */
    int64_t ready;
    size_t stride;            /* bytes a node takes; 0: no node fits */
};

struct heap {
    hNode *root;
    int32_t size;
    int32_t dim;
    int32_t maxSize;
    int32_t type;
    hNode *spareNode;
    uintptr_t tag; /* HEAP_TAG ^ address of the record, set by heapInitT */
    hPool pool;
    /* The gateway's, never read here: the number of the last many-heap
     * call that listed this heap (0: none yet), so that a heap given twice
     * shows without a sorted copy of the list. */
    uint64_t listedBy;
};

/* Lets the gateway tell a heap record from any other data block. */
#define HEAP_TAG ((uintptr_t)0x48656170u) /* "Heap" */
#define HEAP_DEFAULT_MAX_SIZE 32768

/* Creation and release.  heapInit and heapInitT give a new empty heap, or
 * none without memory; they check nothing (the gateway admits the types 0 to
 * 2).  heapFree releases every node, the spare one, the pool and the record:
 * what the caller made with heapInitT goes with it (none is a no-op).  This
 * function can't fail. */
heap *heapInit(int32_t problemDimension, int32_t type);
heap *heapInitT(int32_t problemDimension, int32_t maxSize, int32_t type);
void heapFree(heap *h);

/* True when h is a record that heapInitT made (a handle check). */
bool heapTagValid(const heap *h);

hNode *heapGetMin(const heap *h); /* the root, left in place; none if empty */
int32_t heapGetSize(const heap *h);
int32_t heapGetMaxSize(const heap *h);
int32_t heapGetDim(const heap *h);

/* One new node's fields; the vectors are borrowed and copied, and the
 * fields beyond the heap's layout are not read. */
struct hNodeFields {
    double biasedWeight;
    const double *parentResidualTarget;
    const double *accumulatedSymbolDecisions;
    int32_t residualDimension;
    int32_t childOrdinal;
    double unbiasedParentNodeWeight;
    double unconstrainedTarget;
    double previousSiblingDecision;
    const double *parentShapingSphereOffset;
    double shapingSphereSquaredRadius;
    int32_t siblingRangeLowerBound;
    int32_t siblingRangeUpperBound;
    double unconstrainedOffset;
};

/* Fills *out with node j (0 <= j < count) of the nodes heapExpand is given. */
typedef void (*hNodeFieldsOf)(void *ctx, int32_t j, hNodeFields *out);

/* A best-first step: the minimum makes way for `count` nodes, exactly as the
 * replacement of the heap's type with node 0 followed by the insertion of
 * nodes 1 to count - 1 would (the releasing removal when count is 0), except
 * that an absent offset source gives the replaced root zeros.  Whatever that
 * sequence allocates is obtained before anything moves: 0, or -1 with the
 * heap exactly as it was.  The caller guarantees for every node what the
 * insertions require. */
int32_t heapExpand(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx);

/* The residualDimension of the minimum that such a step will leave, or -1
 * when it leaves the heap empty: what the step's outputs need to be made
 * before it.  Changes nothing. */
int32_t heapStepMinRd(const heap *h, int32_t count, hNodeFieldsOf fieldsOf,
                      void *ctx);

/* The step in two halves, for a caller that makes steps in many heaps at
 * once or must obtain more before any heap changes.  heapReserveStep
 * obtains what a step of `count` nodes will take beyond the heap's pool,
 * changing nothing: true, or false without memory with nothing held.
 * heapApplyStep then makes the step and cannot fail; heapReleaseReserve
 * gives back a reserve that will not be applied.  Between the two the heap
 * must not change. */
struct hReserve {
    hPoolBlock *blocks; /* obtained for the step, still the call's */
    int64_t nodes;      /* the nodes they hold */
};
bool heapReserveStep(heap *h, int32_t count, hReserve *r);
void heapApplyStep(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx,
                   hReserve *r);
void heapReleaseReserve(hReserve *r);

/* One heap's part of a step in many heaps: the heap, its place j among the
 * caller's heaps, its node count and its kept reserve. */
struct hStep {
    heap *h;
    int64_t j;
    int32_t count;
    hReserve *reserve;
};

/* Fills *out with node i (0 <= i < count) of the caller's heap j. */
typedef void (*hStepFieldsOf)(void *ctx, int64_t j, int32_t i, hNodeFields *out);

/* The steps of n heaps, no heap given twice, each exactly as heapApplyStep
 * would make it with its reserve; their walks down and up the trees are
 * taken a level at a time in turn, so that one heap's cache misses
 * overlap the others'.  It cannot fail. */
void heapApplySteps(const hStep *steps, int32_t n, hStepFieldsOf fieldsOf,
                    void *ctx);

/* The bytes of a heap's live nodes.  Walks side by side pay off once the
 * heaps of one call hold about HEAP_SIDE_BY_SIDE_BYTES or more (they are
 * then mostly out of cache); below that, one heap's step after another is
 * faster.  The sanitizer and fuzz trees set it low, so that their tests
 * take both roads. */
int64_t heapNodeBytes(const heap *h);
#ifndef HEAP_SIDE_BY_SIDE_BYTES
#define HEAP_SIDE_BY_SIDE_BYTES ((int64_t)8 << 20)
#endif

/* Insertion, replacement and removal of the minimum in the heap's own
 * layout: the swap count, or -1 without memory with the heap as it was.
 * The replacement of an empty heap inserts; the removal of the minimum
 * releases it (0 on an empty heap).  The caller guarantees 0 <=
 * residualDimension <= dim and that each given vector holds what that
 * split needs. */
int32_t heapInsertFields(heap *h, const hNodeFields *f);
int32_t heapReplaceMinFields(heap *h, const hNodeFields *f);
int32_t heapRemoveMin(heap *h);

/* The same, one entry per layout with the fields in order (type 0: B/b,
 * type 1: I/i, type 2: L/l). */
int32_t heapInsertB(double biasedNodeWeight, const double *parentResidualTarget,
                    const double *accumulatedSymbolDecisions,
                    int32_t residualDimension, heap *h);
int32_t heapInsertI(double biasedNodeWeight, const double *parentResidualTarget,
                    const double *accumulatedSymbolDecisions,
                    int32_t residualDimension, int32_t childOrdinal,
                    double unbiasedParentNodeWeight, double unconstrainedTarget,
                    double previousSiblingDecision, heap *h);
int32_t heapInsertL(double biasedNodeWeight, const double *parentResidualTarget,
                    const double *accumulatedSymbolDecisions,
                    int32_t residualDimension, int32_t childOrdinal,
                    double unbiasedParentNodeWeight, double unconstrainedTarget,
                    double previousSiblingDecision,
                    const double *parentShapingSphereOffset,
                    double shapingSphereSquaredRadius,
                    int32_t siblingRangeLowerBound,
                    int32_t siblingRangeUpperBound, double unconstrainedOffset,
                    heap *h);
int32_t heapReplaceMinb(double biasedNodeWeight,
                        const double *parentResidualTarget,
                        const double *accumulatedSymbolDecisions,
                        int32_t residualDimension, heap *h);
int32_t heapReplaceMini(double biasedNodeWeight,
                        const double *parentResidualTarget,
                        const double *accumulatedSymbolDecisions,
                        int32_t residualDimension, int32_t childOrdinal,
                        double unbiasedParentNodeWeight,
                        double unconstrainedTarget,
                        double previousSiblingDecision, heap *h);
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
                        double unconstrainedOffset, heap *h);
int32_t heapDelMini(heap *h); /* types 0 and 1 */
int32_t heapDelMinl(heap *h); /* type 2 */

/* Clearing.  heapClear gives the tree's nodes back to the pool and keeps
 * the spare node, which the next insertion takes back; heapClearAll, the
 * 'Clear' command, releases the whole pool, the spare node with it;
 * heapEmpty ('ClearMany') leaves the heap as empty as heapClearAll does but
 * keeps the pool for its next insertions.  The record stays.  These can't
 * fail. */
void heapClear(heap *h);
void heapClearAll(heap *h);
void heapEmpty(heap *h);

/* The dump of 'Print'; hNodePrintContents prints one subtree at a depth. */
void heapPrintContents(const heap *h);
void hNodePrintContents(const hNode *node, int32_t depth, int32_t dim);

#endif /* HEAP_HEAPSTORE_H */

/* The heap store: a bounded, linked binary min-heap of search nodes.
 *
 * Every record and buffer comes from the host allocator (mxCalloc), is made
 * persistent at once and is released with mxFree.  Nodes move by relinking
 * only; a node keeps its record and buffers for its whole life.  The store
 * knows nothing of arrays or commands.
 */
#ifndef HEAP_HEAPSTORE_H
#define HEAP_HEAPSTORE_H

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
    double *parentShapingSphereOffset; /* offset buffer, owned, or none */
    double shapingSphereSquaredRadius;
    int32_t siblingRangeLowerBound;
    int32_t siblingRangeUpperBound;
    double unconstrainedOffset;
    int32_t offsetCapacity; /* doubles the offset buffer has room for */
};

struct heap {
    hNode *root;
    int32_t size;
    int32_t dim;
    int32_t maxSize;
    int32_t type;
    hNode *spareNode;
    uintptr_t tag; /* HEAP_TAG ^ address of the record, set by heapInitT */
};

/* Lets the gateway tell a heap record from any other data block. */
#define HEAP_TAG ((uintptr_t)0x48656170u) /* "Heap" */
#define HEAP_DEFAULT_MAX_SIZE 32768

/* Records and accessors */
heap *heapInit(int32_t problemDimension, int32_t type);
heap *heapInitT(int32_t problemDimension, int32_t maxSize, int32_t type);
bool heapTagValid(const heap *h);
hNode *heapNewNode(double biasedNodeWeight, const double *parentResidualTarget,
                   const double *accumulatedSymbolDecisions,
                   int32_t residualDimension, heap *h);
hNode *heapGetMin(const heap *h);
int32_t heapGetSize(const heap *h);
int32_t heapGetMaxSize(const heap *h);
int32_t heapGetDim(const heap *h);

/* Insertion: swap count, or -1 when memory is exhausted */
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
int32_t heapInsert(hNode *node, heap *h);
int32_t heapBubbleUp(heap *h, hNode *node);

/* Removal and replacement of the minimum: swap count */
int32_t heapBubbleDown(heap *h);
int32_t heapDelMin(heap *h);
int32_t heapDelMini(heap *h);
int32_t heapDelMinl(heap *h);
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

/* One new node as heapExpand reads it; the vectors are borrowed and copied,
 * and the fields beyond the heap's layout are not read. */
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
 * nodes 1 to count - 1 would (the releasing removal when count is 0).
 * Whatever that sequence allocates is obtained before anything moves: 0, or
 * -1 with the heap exactly as it was.  The caller guarantees for every node
 * what the insertions require. */
int32_t heapExpand(heap *h, int32_t count, hNodeFieldsOf fieldsOf, void *ctx);

/* Release and printing */
void hNodeFree(hNode *node);
void hNodeLFree(hNode *node);
void heapClear(heap *h);
void heapPrintContents(const heap *h);
void hNodePrintContents(const hNode *node, int32_t depth, int32_t dim);

#endif /* HEAP_HEAPSTORE_H */

/* Looking inside a live heap from the host side: the invariants every heap
 * must hold between calls, a picture of its whole state for "nothing
 * changed" comparisons, and the allocator blocks it owns.  Used by the
 * bad-input tests and the fuzzer; both reach the record through the handle's
 * data block, as the module does.
 */
#ifndef HEAP_TESTS_HEAPCHECK_H
#define HEAP_TESTS_HEAPCHECK_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "heapstore.h"
#include "host.h"

namespace heapcheck {

/* The record a handle carries, or null when the array is no handle. */
heap *record(const mxArray *handle);

/* Nodes of the tree in position order (position 1 first).  Stops early on a
 * tree that is not the complete tree of h->size nodes; invariants() says
 * why. */
std::vector<const hNode *> treeNodes(const heap *h);

/* Empty when h holds shape, links, order, capacity, spare-slot, buffer and
 * pool invariants; otherwise what is wrong, with the position. */
std::string invariants(const heap *h);

/* Every field of the record and of each node (tree and spare), links as
 * addresses, buffers by content.  Two equal pictures mean an untouched heap.
 * withSpare false leaves the spare slot out. */
std::string snapshot(const heap *h, bool withSpare = true);

/* A node's fields and buffers, without its links: what must not change
 * while the node only moves. */
std::string content(const heap *h, const hNode *n);

/* The two pictures as 64-bit hashes, for comparisons made often: equal
 * pictures give equal hashes, and pictures of one length that differ in a
 * single byte never do (others collide about once in 2^64). */
uint64_t snapshotHash(const heap *h, bool withSpare = true);
uint64_t contentHash(const heap *h, const hNode *n);

/* Allocator blocks owned by the heap: the record and its pool's blocks. */
size_t ownedBlocks(const heap *h);

/* A node's fields as 'GetMin' hands them back, for comparing with inputs. */
struct NodeFields {
    double biasedWeight = 0;
    std::vector<double> prt, asd;
    int residualDimension = 0;
    int childOrdinal = 0;
    double unbiasedParentNodeWeight = 0, unconstrainedTarget = 0,
           previousSiblingDecision = 0;
    std::vector<double> offset;
    double shapingSphereSquaredRadius = 0;
    int siblingRangeLowerBound = 0, siblingRangeUpperBound = 0;
    double unconstrainedOffset = 0;
};
NodeFields fields(const heap *h, const hNode *n);
/* Bitwise comparison (NaN payloads and -0 count); empty when equal. */
std::string compare(const NodeFields &want, const NodeFields &got, int type);

/* The dump 'Print' makes of h, rendered here independently. */
std::string render(const heap *h);

/* The integer conversion of the command layer: truncation toward zero, and
 * the most negative value for NaN and anything out of range. */
int toInt32(double v);

} // namespace heapcheck

#endif /* HEAP_TESTS_HEAPCHECK_H */

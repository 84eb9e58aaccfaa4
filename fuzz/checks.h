/* Comparisons the rules use after a call: a heap against its state before
 * the call or against the model, outputs against the root, and the host's
 * figures against what the workspace holds.  Each reports a mismatch with
 * fail(), the call's console attached.
 */
#ifndef HEAP_FUZZ_CHECKS_H
#define HEAP_FUZZ_CHECKS_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "model.h"

namespace heapfuzz {

/* One heap as a call finds it.  The record is a copy of its fields; the
 * pictures are heapcheck's hashes of them. */
struct HeapBefore {
    bool live = false;
    const heap *at = nullptr; /* the record's address */
    uint64_t snapshot = 0; /* heapcheck::snapshotHash; 0 for no heap */
    std::vector<const hNode *> tree;
    heap record{};
    /* each node's contentHash, tree and spare slot, by address */
    std::vector<std::pair<const hNode *, uint64_t>> contents;
    std::vector<double> rootOffset; /* type 2: the root's offset buffer */
    size_t blocks = 0;              /* heapcheck::ownedBlocks */

    /* The contents of node n, or null when the heap had no such node. */
    const uint64_t *contentOf(const hNode *n) const;
    /* n was in the tree (not the spare slot). */
    bool inTree(const hNode *n) const;
};

/* Makes b heap h as it is (all empty for no heap), keeping the room its
 * vectors have. */
void learnHeap(HeapBefore &b, const heap *h);

/* The fields of two records are the same. */
bool sameRecord(const heap &a, const heap &b);

/* Heap h against its model: the same record at every position and in the
 * spare slot (a record the call obtained is none the heap had before, and
 * one alone), each holding what the model says; a record the call did not
 * rewrite holds exactly what it held. */
void checkModel(const HeapBefore &was, const heap *h, const Model &m,
                const std::string &con);

/* Nodes that only moved (all but `except`) hold what they held. */
void checkMovedOnly(const HeapBefore &was, const heap *h, const hNode *except,
                    const std::string &con);

void checkSwaps(double got, int want, const std::string &con);

/* 'GetMin' outputs 1..upto against the heap's root. */
void checkGetMinOutputs(const heap *h, const mexhost::Result &res, int upto,
                        const std::string &con);

/* Output k, which must be a real scalar. */
double scalarOut(const mexhost::Result &res, int k, const std::string &con);

/* ---- between calls -------------------------------------------------------- */

/* What the checks know of each slot's heap between calls: the heap as the
 * last full look at it found it.  A call's own heaps (the one it names,
 * those of its cell) are looked at in full before and after it; the others
 * by their records after every call, and in full every kFullEvery calls
 * and at the end of an input (every call with HEAP_FUZZ_CHECK_ALL set). */
struct Ledger {
    HeapBefore known[kSlots];
    int sinceFull = 0;
};

const int kFullEvery = 8;

/* The host's blocks and arrays that are neither the workspace's nor its
 * heaps': a call's inputs. */
struct HostShare {
    size_t blocks = 0, arrays = 0;
};

/* Slot s's heap as the ledger knows it, or a report that it changed since
 * then (by a call it was not given). */
const HeapBefore &knownHeap(const Ledger &l, const Workspace &w, int s,
                            const std::string &con);

/* The blocks and arrays the host holds beyond what the workspace and the
 * ledger's heaps account for. */
HostShare hostShare(const Workspace &w, const Ledger &l);

/* After a call given the heaps `given` (by slot): the host is out of the
 * call, every heap given (or new) keeps its invariants and becomes the
 * ledger's, the others are as the ledger knows them (in full when one is
 * due), and the host holds the workspace, the copies kept, every heap's
 * blocks and `inputs`, nothing else. */
void checkHost(const Workspace &w, Ledger &l, const bool given[kSlots],
               HostShare inputs, const std::string &con);

/* Every heap in full against the ledger, and its invariants. */
void checkAllKnown(const Workspace &w, const Ledger &l, const std::string &con);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_CHECKS_H */

/* Comparisons the rules use after a call: a heap against its state before
 * the call or against the model, outputs against the root, and the host's
 * figures against what the workspace holds.  Each reports a mismatch with
 * fail(), the call's console attached.
 */
#ifndef HEAP_FUZZ_CHECKS_H
#define HEAP_FUZZ_CHECKS_H

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "model.h"

namespace heapfuzz {

/* One heap as a call finds it.  The record is a copy of its fields. */
struct HeapBefore {
    std::string snapshot; /* heapcheck::snapshot; empty for no heap */
    std::vector<const hNode *> tree;
    heap record{};
    std::map<const hNode *, std::string> contents; /* tree and spare slot */
    std::vector<double> rootOffset; /* type 2: the root's offset buffer */
};

/* h as it is; all empty for no heap. */
HeapBefore heapBefore(const heap *h);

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

/* Between calls the host holds the workspace, the copies kept and every
 * heap's blocks; nothing else. */
void checkHost(const Workspace &w, const std::string &con);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_CHECKS_H */

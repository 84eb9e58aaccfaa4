/* Helpers shared by the store tests: a host call scope, the tree by
 * position, an invariant checker and one insert/replace entry for all
 * three layouts. */
#ifndef HEAP_TESTS_STORE_SUPPORT_H
#define HEAP_TESTS_STORE_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heapcheck.h"
#include "heapstore.h"
#include "hostctl.h"

/* Store calls run inside a host call, so a block that was not made
 * persistent is poisoned and released when the scope ends. */
struct HostCall {
    HostCall() { mxhostCallBegin(); }
    ~HostCall() { mxhostCallEnd(); }
};

/* Fields every layout is given, with the type-1 and type-2 extras. */
struct NodeArgs {
    double weight = 0;
    int32_t rd = 0;
    const double *prt = nullptr;
    const double *asd = nullptr;
    int32_t childOrdinal = 0;
    double upw = 0, ut = 0, psd = 0;
    const double *offsets = nullptr;
    double ssr = 0;
    int32_t lo = 0, hi = 0;
    double uo = 0;
};

/* The store's insertion for the heap's layout, in the caller's host call. */
inline int32_t storeInsert(heap *h, const NodeArgs &a)
{
    switch (h->type) {
    case 0: return heapInsertB(a.weight, a.prt, a.asd, a.rd, h);
    case 1:
        return heapInsertI(a.weight, a.prt, a.asd, a.rd, a.childOrdinal, a.upw,
                           a.ut, a.psd, h);
    default:
        return heapInsertL(a.weight, a.prt, a.asd, a.rd, a.childOrdinal, a.upw,
                           a.ut, a.psd, a.offsets, a.ssr, a.lo, a.hi, a.uo, h);
    }
}

inline int32_t storeReplaceMin(heap *h, const NodeArgs &a)
{
    switch (h->type) {
    case 0: return heapReplaceMinb(a.weight, a.prt, a.asd, a.rd, h);
    case 1:
        return heapReplaceMini(a.weight, a.prt, a.asd, a.rd, a.childOrdinal,
                               a.upw, a.ut, a.psd, h);
    default:
        return heapReplaceMinl(a.weight, a.prt, a.asd, a.rd, a.childOrdinal,
                               a.upw, a.ut, a.psd, a.offsets, a.ssr, a.lo, a.hi,
                               a.uo, h);
    }
}

inline int32_t insertNode(heap *h, const NodeArgs &a)
{
    HostCall call;
    return storeInsert(h, a);
}

inline int32_t replaceMin(heap *h, const NodeArgs &a)
{
    HostCall call;
    return storeReplaceMin(h, a);
}

inline int32_t insertWeight(heap *h, double w, int32_t rd = 0)
{
    NodeArgs a;
    a.weight = w;
    a.rd = rd;
    return insertNode(h, a);
}

inline int32_t delMin(heap *h)
{
    HostCall call;
    return h->type == 2 ? heapDelMinl(h) : heapDelMini(h);
}

/* What the 'Clear' and 'Delete' commands do, then the record itself. */
inline void destroyHeap(heap *h)
{
    HostCall call;
    heapFree(h);
}

/* The node at each position 1..n (entry 0 unused), read by following the
 * bits of the position, independently of the store's own walk. */
inline std::vector<const hNode *> nodesByPosition(const heap *h)
{
    std::vector<const hNode *> out(1, nullptr);
    for (int32_t k = 1; k <= h->size; k++) {
        const hNode *n = h->root;
        int d = 0;
        while ((k >> (d + 1)) != 0) d++;
        for (int i = d - 1; i >= 0 && n; i--)
            n = ((k >> i) & 1) ? n->right : n->left;
        out.push_back(n);
    }
    return out;
}

/* Shape, links, order, size, spare slot and type-2 offset room: the
 * checker the bad-input tests and the fuzzer run too. */
inline testing::AssertionResult heapInvariants(const heap *h)
{
    std::string e = heapcheck::invariants(h);
    if (e.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << e;
}

#endif /* HEAP_TESTS_STORE_SUPPORT_H */

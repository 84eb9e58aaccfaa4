/* What a call of `heap` must do, by the rules its users are promised:
 * whether it is accepted, what a refusal says, and what an accepted call
 * does to its heap, its outputs and the workspace.  Only certainties count;
 * what the rules leave open is not checked.
 *
 * A call is taken in two steps: capture() before it runs, checkCall()
 * after, with the one record capture() made.
 */
#ifndef HEAP_FUZZ_RULES_H
#define HEAP_FUZZ_RULES_H

#include <string>
#include <vector>

#include "checks.h"
#include "harness.h"
#include "model.h"

namespace heapfuzz {

enum Verdict { ACCEPT, REFUSE, REFUSE_AFTER_4, UNKNOWN };

/* The failure the host has armed for a call: none, the k-th block of the
 * module's own (mxCalloc, mxMalloc), every allocation past a byte budget,
 * or the k-th array the module makes. */
enum FailMode { FAIL_NONE, FAIL_NTH_BLOCK, FAIL_BUDGET, FAIL_NTH_ARRAY };

/* What a call may take from the host, for the rules of memory that runs
 * out: a block of its own ('Init''s record, a many-heap call's room for a
 * long list), nodes for a heap (from its pool's blocks: a block that
 * fails is tried again as one node, so the heap goes short only when both
 * fail), and arrays (outputs, the clear's arguments of 'Delete'). */
enum Takes : unsigned {
    TAKES_BLOCK = 1,
    TAKES_NODES = 2,
    TAKES_ARRAYS = 4,
    TAKES_ANY = 7
};

/* What a call must do.  head: the text a refusal begins with (an error
 * block is the whole text before the closing line; empty: not known here).
 * console: the whole text of an accepted call ('Print' is rendered from the
 * heap afterwards). */
struct Prediction {
    Verdict verdict = UNKNOWN;
    std::string head, console;
};

/* A call and all its checks compare with, taken before it runs: what was
 * asked, what the rules make of it, and every heap and variable. */
struct Before {
    /* the call */
    Cmd cmd = NONE;
    int nlhs = 0;
    const std::vector<Input> *in = nullptr;
    int target = -1;        /* the slot of the heap input 2 names, or -1 */
    const heap *h = nullptr; /* that heap */
    bool failArmed = false; /* the call is to run short of memory, */
    bool failEnds = false;  /* and the host ends it there */
    /* What the call takes that the armed failure can deny it (Takes):
     * none, and the call must go as if no failure were armed. */
    unsigned mayRunOut = 0;
    /* what it must do */
    Prediction p;
    bool modelled = false; /* an accepted call that moves nodes: */
    Model model;           /* the heap it must leave, */
    int swaps = 0;         /* the swap count it must hand back */
    /* A command of many heaps: the slot of each heap of its list (-1:
     * none), and for an accepted call the heap each must leave */
    std::vector<int> many;
    std::vector<Model> manyModels;
    /* the state: each slot's heap as the ledger knows it (found so, for
     * the heaps the call is given), and the variables there */
    const HeapBefore *heaps[kSlots] = {};
    bool vars[kSlots] = {};
    bool junk = false;

    int nrhs() const { return (int)in->size(); }
    /* The call may change the heap in slot s. */
    bool touches(int s) const
    {
        for (int x : many)
            if (x == s)
                return true;
        return s == target;
    }
    const mxArray *arg(int k) const { return (*in)[(size_t)k - 1].get(); }
    const HeapBefore &heapWas(int s) const { return *heaps[s]; }
};

/* The record of the call (nlhs, in) about to run in w with the failure
 * armed (ending the call with failEnds), its heaps those of the ledger
 * (which must not change until the call is checked), the ones it is given
 * found as the ledger knows them. */
Before capture(const Workspace &w, const Ledger &l, int nlhs,
               const std::vector<Input> &in, FailMode fail, bool failEnds);

/* The call as it ran (res) against its record: refused or accepted as the
 * rules say, with the text they give; a refused call, and one the host
 * ended, changed nothing; an accepted one did what its command does and
 * touched no other heap (by their records: checkHost looks at them in
 * full); the workspace lost no variable but the one 'Delete' clears; a
 * heap 'Init' made is sound.  Any broken rule is reported with fail(). */
void checkCall(const Before &b, const mexhost::Result &res, const Workspace &w);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_RULES_H */

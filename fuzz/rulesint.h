/* Between the two files of the commands' rules only: rules.cpp (every call,
 * the commands of one heap but the step, and the row table kRule) and
 * steprules.cpp (the step commands, 'Expand' and 'ExpandMany', and
 * 'ClearMany', which reads its heaps as 'ExpandMany' does).  What both
 * judge with, and the rules of steprules.cpp that their rows name.
 */
#ifndef HEAP_FUZZ_RULESINT_H
#define HEAP_FUZZ_RULESINT_H

#include <string>
#include <vector>

#include "rules.h"

namespace heapfuzz {

/* ---- verdicts ------------------------------------------------------------ */

Prediction accepted(std::string console = std::string());
Prediction refused(std::string head = std::string(), Verdict v = REFUSE);
/* "\nError: NAME PROBLEM.\n\n", the block of a refused argument. */
std::string argError(const char *name, const char *problem);

/* ---- what the rules read ------------------------------------------------- */

/* A real, full double array of any shape: the vectors of a node. */
bool vectorOk(const mxArray *a);

/* The heap of the call's target slot as the call found it. */
const HeapBefore &was(const Before &b);

/* ---- the step commands --------------------------------------------------- */

Prediction predictExpand(const Before &b, const Workspace &w);
int applyExpand(const Before &b, const heap *h, Model *m);
void checkExpand(const Before &b, const heap *h, const mexhost::Result &res);

/* A command of many heaps takes them as a list (input 2): a cell of
 * handles, or one live handle alone.  Its length, and its handle j (none
 * where no element is). */
long long listLength(const Workspace &w, const mxArray *H);
const mxArray *listedHandle(const Workspace &w, const mxArray *H, long long j);

/* Each heap of the list a live one, (alike) of heap 1's type and
 * dimension, and none twice.  False, with the refusal in *p, at the first
 * that is not; else the heaps in *hs. */
bool heapsOfList(const Before &b, const Workspace &w, bool alike,
                 std::vector<const heap *> *hs, Prediction *p);

/* Heap j of a many-heap call's list, as the call found it. */
const heap *listedHeap(const Before &b, long long j);

Prediction predictMany(const Before &b, const Workspace &w);
void modelMany(Before &b);
void checkMany(const Before &b, const heap *h, const mexhost::Result &res);
unsigned takesMany(const Before &b);

Prediction predictClearMany(const Before &b, const Workspace &w);
void modelClearMany(Before &b);
void checkClearMany(const Before &b, const heap *h, const mexhost::Result &res);
unsigned takesClearMany(const Before &b);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_RULESINT_H */

/* Between the two files of the commands' rules only: rules.cpp (every call,
 * the commands of one heap but the step, and the row table kRule) and
 * steprules.cpp (the step commands, 'Expand' and 'ExpandMany').  What both
 * judge with, and the step commands' rules that their rows name.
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

/* A command of many heaps takes them as a cell of handles (input 2): each
 * element a live heap, (alike) of heap 1's type and dimension, and none
 * twice.  False, with the refusal in *p, at the first that is not; else
 * the heaps in *hs. */
bool heapsOfCell(const Before &b, const Workspace &w, bool alike,
                 std::vector<const heap *> *hs, Prediction *p);

Prediction predictMany(const Before &b, const Workspace &w);
void modelMany(Before &b);
void checkMany(const Before &b, const heap *h, const mexhost::Result &res);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_RULESINT_H */

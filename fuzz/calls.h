/* Calls from the input's bytes: command words, arguments of every class
 * and shape, well-formed calls of each command and the ways to bend them.
 * Each reads the bytes it needs in a fixed order, so that an input (and the
 * seeds fuzz/make-seeds.py writes) always means the same calls.
 */
#ifndef HEAP_FUZZ_CALLS_H
#define HEAP_FUZZ_CALLS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "harness.h"

namespace heapfuzz {

/* Bytes in order; an exhausted input reads as zeros. */
struct Reader {
    const uint8_t *p, *end;
    bool done() const { return p >= end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
};

/* The word of command c, whole, in another case, cut to a prefix that
 * still matches or one that does not, grown past 19 characters, or
 * garbage. */
std::string wordVariant(Reader &r, Cmd c);

/* Any argument at all: every class the host has, many shapes, handles
 * live, stale and forged, variable names. */
Input anyArg(Reader &r, const Workspace &w);

/* The same shape and values as a in another class. */
Input recast(Reader &r, const mxArray *a);

/* A well-formed call of command c on the heap in slot (when there is one;
 * -1: a handle of no live heap), and the outputs it asks for. */
void buildCall(Reader &r, const Workspace &w, Cmd c, int slot, int &nlhs,
               std::vector<Input> &in);

/* Bends a call of command c: its word, its counts, any of its inputs. */
void mutate(Reader &r, const Workspace &w, Cmd c, int &nlhs,
            std::vector<Input> &in);

/* Keeps an 'ExpandMany' whose outputs (dim x K) would not fit the host
 * from being accepted: with heaps of many dimensions it gets node slots,
 * so that its values cannot fit them. */
void boundMany(const Workspace &w, std::vector<Input> &in);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_CALLS_H */

/* What every part of the fuzzer shares: the commands and how the host picks
 * one from a word, the inputs of a call, the workspace the calls run in,
 * the report of a broken rule, and the readers of an argument's values.
 */
#ifndef HEAP_FUZZ_HARNESS_H
#define HEAP_FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "driver.h"
#include "heapcheck.h"
#include "hostctl.h"

namespace heapfuzz {

using mexhost::Array;

/* ---- commands ----------------------------------------------------------- */

/* NONE: a word that is none.  The host tries the words in this order but
 * for 'ExpandMany' and 'ClearMany', whose whole words it tries before
 * 'Expand' takes every word beginning "Exp" and 'Clear' every one
 * beginning "Cle".  The commands that came later are numbered after the
 * first twelve, so that old inputs keep their meaning. */
enum Cmd {
    INIT, INSERT, REPLACE, GETMIN, DELMIN, GETSIZE, GETMAX, GETDIM,
    CLEAR, DELETE, PRINT, EXPAND, EXPANDMANY, CLEARMANY, NCMD, NONE = NCMD
};
extern const char *const kWord[NCMD];
/* The characters of a word that must match, whatever the case. */
extern const size_t kPrefix[NCMD];

/* The command chain as the host user sees it: a word of at most 19
 * characters, case-insensitive prefixes in a fixed order. */
Cmd selectCommand(const mxArray *word);

/* By heap type: the inputs of 'Insert' and 'ReplaceMin', those of
 * 'Expand', the outputs of 'GetMin' and 'Expand', and the inputs and
 * outputs of 'ExpandMany'. */
extern const int kNodeInputs[3];
extern const int kExpandInputs[3];
extern const int kGetMinOutputs[3];
extern const int kManyInputs[3];
extern const int kManyOutputs[3];

/* ---- inputs ------------------------------------------------------------- */

/* An input of a call: an array made for it, or one the workspace holds.
 * A cell made for it may hold workspace arrays in the slots listed in
 * lent (as a host's cell of handles shares their data): they are taken
 * out before the cell goes, so that it destroys only its own. */
struct Input {
    Array own;
    const mxArray *ref = nullptr;
    std::vector<size_t> lent;
    const mxArray *get() const { return own ? own.get() : ref; }

    Input() = default;
    Input(Input &&o) noexcept;
    Input &operator=(Input &&o) noexcept;
    ~Input();
};

Input owned(Array a);
Input borrowed(const mxArray *a);

/* ---- the workspace ------------------------------------------------------ */

const int kSlots = 4;
extern const char *const kSlotName[kSlots];
extern const char *const kJunk;

/* A copy of a heap's handle, kept to pass once its heap may be gone, and
 * the host blocks the copy holds. */
struct KeptCopy {
    Array handle;
    size_t blocks;
};

/* The host session the calls run in: the heap variables hA to hD, one
 * variable that is no heap (junk), the copies kept, and the host's figures
 * before any of it, so that every block and array is accounted for.  The
 * variables are also kept at hand (var, junkVar: null for none), as the
 * session last had them, since every builder and check reads them. */
struct Workspace {
    explicit Workspace(mexhost::Module &m);

    mexhost::Session session;
    mxArray *var[kSlots] = {};
    mxArray *junkVar = nullptr;
    std::vector<KeptCopy> copies;
    size_t baseBlocks = 0, baseArrays = 0;
    size_t junkBlocks = 0;
};

/* Takes var and junkVar from the session again: after every call and every
 * change of a variable. */
void refresh(Workspace &w);

/* The record in slot s's variable; null when there is none. */
heap *heapAt(const Workspace &w, int s);
/* The slot whose variable is a, or -1. */
int slotOf(const Workspace &w, const mxArray *a);
/* The first slot from b on (modulo kSlots) that holds a heap, or -1. */
int liveSlot(const Workspace &w, uint8_t b);
/* Puts the junk variable (back) and notes the blocks it holds. */
void makeJunk(Workspace &w);

/* ---- reports ------------------------------------------------------------ */

/* Notes the call about to run, for the report of a rule it breaks; it is
 * described only then (or at once with `now`, for a trace).  The note is
 * good until forgetCall(), which must come before its inputs go. */
void noteCall(const Workspace &w, int nlhs, const std::vector<Input> &in,
              bool now = false);
void forgetCall();
/* The call noted, described. */
std::string notedCall();

/* Reports a broken rule with the call and its console, and aborts, which
 * libFuzzer reports as a crash. */
[[noreturn]] void fail(const std::string &what, const std::string &console);

/* ---- an argument's values ----------------------------------------------- */

long long numel(const mxArray *a);
/* The command layer's integer of a's first value. */
int intArg(const mxArray *a);
double element(const mxArray *a, long long i);
/* Node j's value of a per-node input: its own, or the one for all. */
double nodeValue(const mxArray *a, long long j);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_HARNESS_H */

/* Control side of our host stand-in: what a driver (tests, benchmarks, the
 * fuzzer) needs beyond the MX/MEX functions a module calls.  Exported from
 * libmx.so and libmex.so at the same symbol version as everything else.
 *
 * Choices of this host that a module may meet:
 * - An array with no elements has no data block (mxGetPr gives NULL): a new
 *   0x0 array, and the copy of any 0x0 array (a heap handle too).
 * - mxCalloc(0, n) gives a real, distinct block; mxFree(NULL) does nothing.
 * - mxFree, mexMakeMemoryPersistent or mxSetPr of a pointer that is not a
 *   live block of this host, mxSetPr of another array's block, and
 *   mxDestroyArray of an array that is not alive print "host: ..." on stderr
 *   and abort: each is a module bug a real host would not survive either.
 * - mxFree of an array's data block leaves the array with none.
 * - mxGetString of a non-text array leaves "" in the buffer and returns 1.
 */
#ifndef HEAP_HOST_HOSTCTL_H
#define HEAP_HOST_HOSTCTL_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include "../src/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- libmx ---------------------------------------------------------- */

/* Call scope.  Between begin and end, blocks from mxCalloc/mxMalloc that are
 * neither made persistent nor an array's data block, and arrays that are not
 * adopted, belong to the call: end poisons (byte 0xA5) and releases them. */
void mxhostCallBegin(void);
void mxhostCallEnd(void);
int mxhostInCall(void);
/* An array handed to the caller (an output slot) outlives the call. */
void mxhostAdopt(mxArray *a);

/* Allocator figures: every block from mxCalloc/mxMalloc still allocated,
 * persistent or not, data blocks of live arrays included. */
size_t mxhostLiveBlocks(void);
size_t mxhostLiveBytes(void);
uint64_t mxhostAllocCount(void); /* successful mxCalloc/mxMalloc so far */

/* Failure injection.  FailNth(k): the k-th mxCalloc/mxMalloc from now returns
 * none (k >= 1; 0 switches it off).  FailFrom(k): that one and every later
 * one, as memory that has run out.  ByteBudget(b): every allocation that
 * would take the live byte total past b fails (SIZE_MAX switches it off), an
 * array's data block too: the array made is then none, its other blocks
 * released.  FailReset switches them off. */
void mxhostFailNth(uint64_t k);
void mxhostFailFrom(uint64_t k);
void mxhostByteBudget(size_t bytes);
void mxhostFailReset(void);
/* FailArrayNth(k): the k-th array made from now by mxCreate* or
 * mxDuplicateArray is none (k >= 1; 0 switches it off; FailReset too).
 * A real host ends the call instead (the mode below); this shows a
 * module's handling. */
void mxhostFailArrayNth(uint64_t k);

/* The failure that ends the call, as in the hosts a module ships to: with
 * the mode on, an allocation that fails during a call (injected above, or
 * real; in mxCalloc, mxMalloc or an array made) does not return.  The host
 * ends the call as mxhostCallEnd does (its blocks released, its arrays
 * destroyed, arrays already in output slots included), keeps an error text
 * ("Out of memory: ...") and jumps with longjmp(*target, 1) to the target
 * of the call.  Off by default: a failure gives none.  Outside a call a
 * failure gives none in either mode.  The mode lasts until switched off
 * (FailReset leaves it). */
void mxhostSetFailureEndsCall(int on);
/* The running call's target: a jmp_buf the driver set with setjmp in a
 * frame that stays until the call ends (null: none).  It belongs to the
 * call: mxhostCallBegin and mxhostCallEnd drop it, and calls do not nest
 * (mexCallMATLAB runs host commands, never a module), so a stale target is
 * never jumped to.  A failure in the mode with no target aborts.  The jump
 * runs no destructor: no frame between the setjmp and the failing
 * allocation may hold an object that has one. */
void mxhostCallSetJump(jmp_buf *target);
/* The error text of the call the host ended, "" when the last call begun
 * did not end so. */
const char *mxhostCallError(void);

/* Release log: called with each block just before it is released, by
 * mxFree, with the array that owns it, or at the end of the call.  The block
 * is already poisoned (0xA5) then; only its address is of use. */
typedef void (*mxhostFreeHook)(void *block, void *ctx);
void mxhostSetFreeHook(mxhostFreeHook hook, void *ctx);

/* Array construction beyond what a module uses (drivers build inputs). */
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls,
                               mxComplexity flag);
mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n);
mxArray *mxCreateString(const char *text);
mxArray *mxCreateCellMatrix(mwSize m, mwSize n);
/* Puts value in slot i of a cell array, which owns it from then on (and
 * destroys what the slot held). */
void mxSetCell(mxArray *a, mwIndex i, mxArray *value);
mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields,
                              const char **fieldnames);
mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax,
                        mxComplexity flag);
mxArray *mxDuplicateArray(const mxArray *a);
double *mxGetPi(const mxArray *a);
/* Element i of a full numeric, logical or char array as a double (the
 * conversion mxGetScalar makes of element 0); 0 for any other array or an
 * index past its end. */
double mxhostElementAsDouble(const mxArray *a, size_t i);
/* Number of arrays alive (created and not destroyed). */
size_t mxhostLiveArrays(void);

/* ---- libmex --------------------------------------------------------- */

/* Console capture: mexPrintf appends here; echo also writes to stdout. */
const char *mexhostConsole(void);
size_t mexhostConsoleLength(void);
void mexhostConsoleClear(void);
void mexhostSetEcho(int on);

/* mexCallMATLAB runs host commands through this handler (the driver's
 * workspace implements "clear").  Without a handler it returns 1. */
typedef int (*mexhostCommand)(int nlhs, mxArray *plhs[], int nrhs,
                              mxArray *prhs[], const char *name, void *ctx);
void mexhostSetCommandHandler(mexhostCommand fn, void *ctx);

/* mexAtExit keeps the running module's exit function in the place the
 * driver sets for that module around each call; the driver runs it when it
 * unloads the module.  With no place set no module is running: mexAtExit
 * keeps nothing and returns 1. */
typedef void (*mexhostExitFn)(void);
int mexAtExit(mexhostExitFn fn);
void mexhostSetExitSlot(mexhostExitFn *slot);

/* mexGetVariablePtr asks this lookup (the driver's workspace) for the named
 * variable of a workspace.  Without one it finds nothing. */
typedef const mxArray *(*mexhostVariable)(const char *workspace,
                                          const char *name, void *ctx);
void mexhostSetVariableLookup(mexhostVariable fn, void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* HEAP_HOST_HOSTCTL_H */

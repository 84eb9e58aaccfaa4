/* A module for the host's unloading: it counts its calls since it was
 * loaded, registers an exit function that prints that count, and runs
 * `clear` with its inputs when it has any.  Output 1 is the count. */
#include "hostctl.h"

static int calls;

static void goodbye(void) { mexPrintf("goodbye after %d calls\n", calls); }

HEAP_ENTRY void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    calls++;
    mexAtExit(goodbye);
    if (nrhs > 0) mexCallMATLAB(0, nullptr, nrhs, const_cast<mxArray **>(prhs), "clear");
    plhs[0] = mxCreateDoubleScalar(calls);
}

HEAP_ENTRY const char *mexVersion(void) { return "goodbye"; }

/* A module that does no work: it takes any arguments and hands back as many
 * outputs as it is asked for, each a real scalar.  Timing it with the
 * argument lists of heap gives what a call costs the host alone, the floor
 * under every heap command. */
#include "mex.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    int i;

    (void)nrhs;
    (void)prhs;
    for (i = 0; i < nlhs; i++)
        plhs[i] = mxCreateDoubleScalar(0.0);
}

/* The host operations the module calls.
 *
 * Inside GNU Octave or MATLAB the host's own mex.h declares them (build with
 * HEAP_USE_HOST_MEX_H, which the Octave and MATLAB builds define, or let an
 * already included mex.h win).  Everywhere else these are our own declarations
 * of the classic MX/MEX C interface, implemented by host/ as libmx.so and
 * libmex.so.  The classic interface counts elements with 32-bit ints.
 */
#ifndef HEAP_HOST_H
#define HEAP_HOST_H

#if defined(HEAP_USE_HOST_MEX_H) || defined(MATLAB_MEX_FILE)
#include "mex.h"
#else

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef int mwSize;
typedef int mwIndex;

/* Class numbers of the classic interface. */
typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* libmx: arrays */
int mxGetString(const mxArray *a, char *buf, mwSize buflen);
double mxGetScalar(const mxArray *a);
double *mxGetPr(const mxArray *a);
void mxSetPr(mxArray *a, double *pr);
mwSize mxGetM(const mxArray *a);
mwSize mxGetN(const mxArray *a);
mxArray *mxCreateDoubleScalar(double value);
mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);
void mxDestroyArray(mxArray *a);

/* libmx: what the module may ask of an input before trusting it */
bool mxIsDouble(const mxArray *a);
bool mxIsComplex(const mxArray *a);
bool mxIsSparse(const mxArray *a);
bool mxIsChar(const mxArray *a);
bool mxIsNumeric(const mxArray *a);
bool mxIsLogical(const mxArray *a);
bool mxIsEmpty(const mxArray *a);
bool mxIsCell(const mxArray *a);
bool mxIsStruct(const mxArray *a);
mwSize mxGetNumberOfElements(const mxArray *a);
mxClassID mxGetClassID(const mxArray *a);
void *mxGetData(const mxArray *a);
mwSize mxGetNumberOfDimensions(const mxArray *a);
const mwSize *mxGetDimensions(const mxArray *a);
size_t mxGetElementSize(const mxArray *a);

/* libmx: memory */
void *mxCalloc(size_t n, size_t size);
void *mxMalloc(size_t n);
void mxFree(void *ptr);

/* libmex */
void mexMakeMemoryPersistent(void *ptr);
int mexPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[],
                  const char *name);

/* The module's entry points, exported at symbol version MEX. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
const char *mexVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* own declarations */
#endif /* HEAP_HOST_H */

/* The host operations the module calls.
 *
 * Inside GNU Octave or MATLAB the host's own mex.h declares them (build with
 * HEAP_USE_HOST_MEX_H, which the Octave and MATLAB builds define, or let an
 * already included mex.h win).  Everywhere else these are our own declarations
 * of the classic MX/MEX C interface, implemented by host/ as libmx.so and
 * libmex.so, or, in the native Octave function heap.oct (HEAP_OCT), by
 * src/octadapter.cpp over Octave's own values.
 *
 * For heap.oct the declarations live in namespace heapoct: the adapter also
 * sees Octave's headers, which bring their own mxArray, mxClassID and mxREAL.
 * The functions keep their C names; the adapter defines them with hidden
 * visibility, so the module's calls bind to it and never to the functions
 * of the same names that Octave's libraries export.  The classic interface
 * counts elements with 32-bit ints; heap.oct counts them as Octave does.
 */
#ifndef HEAP_HOST_H
#define HEAP_HOST_H

#if defined(HEAP_USE_HOST_MEX_H) || defined(MATLAB_MEX_FILE)
#include "mex.h"
#else

#include <stddef.h>

/* Format checking where the compiler has it (GCC, Clang; not MSVC).  On
 * Windows GCC's "printf" means msvcrt's dialect; hosts there format as C99. */
#if defined(__GNUC__) && !defined(__clang__) && defined(_WIN32)
#define HEAP_PRINTF_LIKE(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define HEAP_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define HEAP_PRINTF_LIKE(f, a)
#endif

#ifdef HEAP_OCT
namespace heapoct {
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
#ifdef HEAP_OCT
typedef size_t mwSize;
typedef size_t mwIndex;
#else
typedef int mwSize;
typedef int mwIndex;
#endif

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
/* Element i of a cell array, read only; none when empty or out of range. */
mxArray *mxGetCell(const mxArray *a, mwIndex i);

/* libmx: memory */
void *mxCalloc(size_t n, size_t size);
void *mxMalloc(size_t n);
void mxFree(void *ptr);

/* libmex */
void mexMakeMemoryPersistent(void *ptr);
int mexPrintf(const char *fmt, ...) HEAP_PRINTF_LIKE(1, 2);
int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[],
                  const char *name);
/* A variable of the "caller" (or "base") workspace, read only; none when
 * there is no such variable. */
const mxArray *mexGetVariablePtr(const char *workspace, const char *name);

#ifdef HEAP_OCT
/* What the keyed handle needs (see heap.cpp). */
bool mxIsUint64(const mxArray *a);
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls,
                               mxComplexity flag);
int mexAtExit(void (*fn)(void));
#endif

/* The module's entry points, exported at symbol version MEX. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
const char *mexVersion(void);

#ifdef __cplusplus
}
#endif

#ifdef HEAP_OCT
} /* namespace heapoct */
#ifndef HEAP_OCT_ADAPTER
using namespace heapoct;
#endif
#endif

#endif /* own declarations */

/* The entry points are exported from a MEX file; heap.oct exports only
 * what Octave looks up, and its adapter calls mexFunction inside.  A DLL
 * exports what is marked dllexport and nothing else (MinGW and MSVC alike). */
#if defined(HEAP_OCT)
#define HEAP_ENTRY extern "C"
#elif defined(_WIN32)
#define HEAP_ENTRY extern "C" __declspec(dllexport)
#elif defined(__GNUC__)
#define HEAP_ENTRY extern "C" __attribute__((visibility("default")))
#else
#define HEAP_ENTRY extern "C"
#endif

#endif /* HEAP_HOST_H */

/* Data-block handles, for the MEX builds: a real, full 0x0 double array
 * whose data block is the heap record.  The array owns the record and the
 * host releases it with the array.  The record's tag tells it from any
 * other data block a 0x0 array could carry.
 */
#include "handle.h"

/* Octave does not keep a foreign data block on an array across calls. */
#if defined(HAVE_OCTAVE) || defined(HEAP_OCT)
#error "the Octave builds take the keyed handles of handle_keyed.cpp"
#endif

heap *handleRecord(const mxArray *a)
{
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) ||
        mxGetNumberOfDimensions(a) != 2 || mxGetM(a) != 0 || mxGetN(a) != 0)
        return nullptr;
    heap *h = (heap *)mxGetPr(a);
    return h && heapTagValid(h) ? h : nullptr;
}

mxArray *handleNew(void)
{
    return mxCreateDoubleMatrix(0, 0, mxREAL);
}

void handleBind(mxArray *handle, heap *h)
{
    mxFree(mxGetPr(handle));
    mxSetPr(handle, (double *)h);
}

/* A handle is an array of its own: no vector holds several. */
heap *handleRecordAt(const mxArray *, int64_t)
{
    return nullptr;
}

/* The record stays with its array, which the host releases. */
void handleRelease(const mxArray *, heap *h)
{
    heapClearAll(h);
}

void handleReleaseAll(void) {}

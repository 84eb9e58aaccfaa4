/* The heap handle: how a host array names a heap record across calls.
 *
 * Two kinds, one per host, each in a file of its own; the build links one.
 * handle_block.cpp (MEX builds on our host and MATLAB): a real 0x0 double
 * array whose data block is the record, so the host owns the record with
 * the array.  handle_keyed.cpp (Octave builds, which do not keep a foreign
 * data block on an array across calls): a 1x1 uint64 key into a table of
 * live heaps, which the module owns.
 */
#ifndef HEAP_HANDLE_H
#define HEAP_HANDLE_H

#include "heapstore.h"
#include "host.h"

/* The live heap that a names, or none: a stale, forged or foreign array
 * names nothing.  It allocates nothing and can't fail. */
heap *handleRecord(const mxArray *a);

/* For commands on many heaps given as one array: where handles are keys,
 * the live heap that element j (from 0) of a real vector of keys names;
 * none otherwise, and always where a handle is an array of its own.  The
 * caller checks j against the element count.  Can't fail. */
heap *handleRecordAt(const mxArray *a, int64_t j);

/* 'Init' in two halves, so that the handle is made before the record and a
 * host that ends the call at a failed allocation keeps nothing.  handleNew
 * gives a handle that names nothing yet, or none without memory;
 * handleBind makes it name h, which the handle's kind owns from then on,
 * and can't fail. */
mxArray *handleNew(void);
void handleBind(mxArray *handle, heap *h);

/* 'Delete': every node of h goes, and the record with it unless the
 * handle's array owns it (then the host releases it with the array); no
 * handle names h afterwards except such an array.  Can't fail. */
void handleRelease(const mxArray *handle, heap *h);

/* Every heap that the module owns goes: at the module's unload.  With
 * handles that the host owns it has nothing to do. */
void handleReleaseAll(void);

#endif /* HEAP_HANDLE_H */

/* Keyed handles, for the Octave builds: Octave does not keep a foreign data
 * block on an array across calls, so a handle is a 1x1 uint64 key into a
 * table of live heaps.  Keys are not addresses and carry a per-load salt,
 * so a stale or forged handle names nothing; the table lets unloading the
 * module release every live heap.  Keys stay below 2^53, so a handle
 * stored in a double array keeps its value exactly and still names its
 * heap.
 */
#include <stdint.h>
#include <stdlib.h>

#include <chrono>

#include "handle.h"

struct liveHeap {
    uint64_t key; /* 0: a free slot */
    heap *h;
};

/* Open addressing on the key's low bits (keys are well mixed), at most half
 * full, deletion by backward shift: a lookup costs the same for one live
 * heap or a million. */
static liveHeap *liveTable;
static size_t liveCap, liveCount; /* liveCap: 0 or a power of two */
static uint64_t keySalt, keyCounter;

static const uint64_t KEY_LIMIT = (uint64_t)1 << 53;

static uint64_t mix64(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

/* The slot of key, or of the free slot that ends its probe run. */
static size_t liveSlot(uint64_t key)
{
    size_t mask = liveCap - 1;
    size_t i = (size_t)key & mask;
    while (liveTable[i].key && liveTable[i].key != key) i = (i + 1) & mask;
    return i;
}

static heap *liveFind(uint64_t key)
{
    if (!liveCount || !key) return nullptr;
    return liveTable[liveSlot(key)].h;
}

/* Room for one more entry; false (the table unchanged) without memory. */
static bool liveReserve(void)
{
    if ((liveCount + 1) * 2 <= liveCap) return true;
    size_t cap = liveCap ? 2 * liveCap : 16;
    liveHeap *grown = (liveHeap *)calloc(cap, sizeof(liveHeap));
    if (!grown) return false;
    liveHeap *old = liveTable;
    size_t oldCap = liveCap;
    liveTable = grown;
    liveCap = cap;
    for (size_t i = 0; i < oldCap; i++)
        if (old[i].key) liveTable[liveSlot(old[i].key)] = old[i];
    free(old);
    return true;
}

static void liveRemove(uint64_t key)
{
    if (!liveCount) return;
    size_t mask = liveCap - 1, i = liveSlot(key);
    if (!liveTable[i].key) return;
    for (size_t j = (i + 1) & mask; liveTable[j].key; j = (j + 1) & mask) {
        size_t home = (size_t)liveTable[j].key & mask;
        /* movable when the hole lies on its run, cyclically in [home, j) */
        if (((j - home) & mask) >= ((j - i) & mask)) {
            liveTable[i] = liveTable[j];
            i = j;
        }
    }
    liveTable[i].key = 0;
    liveTable[i].h = nullptr;
    liveCount--;
}

static uint64_t newKey(void)
{
    if (!keySalt) {
        /* Two clocks and where the loader and the stack put things: no two
         * loads are alike, and nothing here needs more than standard C++. */
        using namespace std::chrono;
        int onStack;
        uint64_t wall = (uint64_t)duration_cast<nanoseconds>(
                            system_clock::now().time_since_epoch()).count();
        uint64_t mono = (uint64_t)duration_cast<nanoseconds>(
                            steady_clock::now().time_since_epoch()).count();
        keySalt = mix64(wall * 1000000007ull ^ mix64(mono) ^
                        (uint64_t)(uintptr_t)&keySalt ^
                        (uint64_t)(uintptr_t)&onStack << 16) | 1;
    }
    uint64_t key;
    do key = mix64(keySalt + ++keyCounter * 0x9e3779b97f4a7c15ull) & (KEY_LIMIT - 1);
    while (key == 0 || liveFind(key));
    return key;
}

void handleReleaseAll(void)
{
    for (size_t i = 0; i < liveCap; i++)
        if (liveTable[i].key) heapFree(liveTable[i].h);
    free(liveTable);
    liveTable = nullptr;
    liveCap = liveCount = 0;
}

/* A key as a handle holds it: a uint64, or a double holding a whole number
 * in [1, 2^53); 0 otherwise. */
static uint64_t keyOfDouble(double v)
{
    if (!(v >= 1 && v < (double)KEY_LIMIT) || v != (double)(uint64_t)v) return 0;
    return (uint64_t)v;
}

/* Element j of a real, full uint64 or double array, as a key; 0 when the
 * array has neither form. */
static uint64_t keyAt(const mxArray *a, int64_t j)
{
    if (mxIsComplex(a) || mxIsSparse(a)) return 0;
    if (mxIsUint64(a)) {
        const uint64_t *data = (const uint64_t *)mxGetData(a);
        return data ? data[j] : 0;
    }
    if (!mxIsDouble(a)) return 0;
    const double *pr = mxGetPr(a);
    return pr ? keyOfDouble(pr[j]) : 0;
}

/* The key an array holds if it has a handle's form: a real 1x1 uint64, or
 * a real 1x1 double holding a whole number in [1, 2^53); 0 otherwise. */
static uint64_t handleKey(const mxArray *a)
{
    if (mxGetNumberOfElements(a) != 1) return 0;
    return keyAt(a, 0);
}

heap *handleRecord(const mxArray *a)
{
    return liveFind(handleKey(a));
}

heap *handleRecordAt(const mxArray *a, int64_t j)
{
    return liveFind(keyAt(a, j));
}

/* The table's room for the new entry is made here, so binding cannot
 * fail. */
mxArray *handleNew(void)
{
    if (!liveReserve()) return nullptr;
    mxArray *a = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    if (!a) return nullptr;
    static bool atExitSet;
    if (!atExitSet) atExitSet = mexAtExit(handleReleaseAll) == 0;
    return a;
}

void handleBind(mxArray *handle, heap *h)
{
    uint64_t key = newKey();
    *(uint64_t *)mxGetData(handle) = key;
    liveHeap *slot = &liveTable[liveSlot(key)];
    slot->key = key;
    slot->h = h;
    liveCount++;
}

/* No array owns the record here, so 'Delete' releases it. */
void handleRelease(const mxArray *handle, heap *h)
{
    liveRemove(handleKey(handle));
    heapFree(h);
}

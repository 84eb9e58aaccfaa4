/* libmx.so: arrays and the allocator of our host stand-in.
 *
 * It behaves as a strict host would, so that module faults show up in tests:
 *
 * - Every block from mxCalloc/mxMalloc carries a header and is tracked.  A
 *   block made during a call that is neither made persistent nor an array's
 *   data block belongs to the call and is released at mxhostCallEnd.
 * - A pointer handed back is checked by looking it up in the set of live
 *   blocks (or arrays), never by trusting what lies in front of it.
 * - Every release poisons the block (0xA5) first, so stale pointers read
 *   garbage instead of the old values.
 * - mxFree of a pointer the allocator does not know (never allocated here,
 *   or already released) prints a message and aborts: that is a module bug.
 * - An array whose element count is 0 has no data block (mxGetPr gives
 *   NULL), so a new 0x0 array and the copy of one both come without one.
 * - An array owns its data block; mxSetPr hands a block to the array and
 *   leaves the array's old block alone (it becomes a plain block again).
 * - Arrays created during a call and not adopted are destroyed at its end.
 * - A failed allocation gives none, or (mxhostSetFailureEndsCall) ends the
 *   running call with an error, as the hosts a module ships to do: the call
 *   is ended as at its end and a long jump leaves every frame of the module.
 */
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostctl.h"
#include "hostint.h"

namespace {

const uint32_t kBlockMagic = 0x6d78426bu; /* "mxBk" */
const uint32_t kArrayMagic = 0x6d784172u; /* "mxAr" */
const uint32_t kDeadMagic = 0xdeadbeefu;
const unsigned char kPoison = 0xA5;

enum : uint32_t { BLOCK_PERSISTENT = 1u, BLOCK_IN_CALL = 2u };

/* The header in front of every block; 16-byte aligned so the payload is
 * aligned for any type, on x86-64 and i386 alike. */
struct alignas(16) Block {
    uint32_t magic;
    uint32_t flags;
    size_t size;
    mxArray *owner;    /* array whose data block this is, or none */
    Block *prev, *next; /* call list, while flags has BLOCK_IN_CALL */
};

} // namespace

struct mxArray_tag {
    uint32_t magic;
    mxClassID cls;
    bool isComplex;
    bool isSparse;
    bool temp; /* on the call's list of arrays to destroy at its end */
    std::vector<mwSize> dims;
    void *pr; /* data block (tracked), or none */
    void *pi; /* imaginary block (tracked), or none */
    mwSize nzmax;
    std::vector<mwIndex> ir, jc;     /* sparse structure */
    std::vector<std::string> fields; /* struct field names */
    mxArray *prev, *next;            /* call list, while temp */
};

namespace {

/* A set of live pointers: open addressing over a power-of-two table, linear
 * probing, deletion by backward shift (no tombstones, so probe runs stay
 * short however many blocks come and go).  Adding and removing allocate
 * nothing; only growth does.  A lookup reads one or two cache lines, where
 * a node-based set chases a bucket and a node.  Null marks a free slot. */
struct PtrSet {
    void **slot = nullptr;
    size_t cap = 0; /* power of two, or 0 before the first add */
    size_t count = 0;
    unsigned shift = 0; /* pointer bits - log2(cap) */
};

const unsigned kPtrBits = sizeof(uintptr_t) * CHAR_BIT;
const size_t kSetMinCap = 64;

/* Fibonacci hashing: the top bits of the product depend on every bit of the
 * address, so 16-byte-aligned, closely spaced blocks still spread evenly. */
size_t setHome(const PtrSet &s, const void *p)
{
    const uintptr_t golden = sizeof(uintptr_t) == 8 ? (uintptr_t)0x9E3779B97F4A7C15ull
                                                    : (uintptr_t)0x9E3779B9u;
    return (size_t)(((uintptr_t)p * golden) >> s.shift);
}

/* The slot holding p, or cap when p is not in the set.  The table always
 * has a free slot, which ends every probe run. */
size_t setFind(const PtrSet &s, const void *p)
{
    if (!s.count) return s.cap;
    size_t mask = s.cap - 1;
    for (size_t i = setHome(s, p);; i = (i + 1) & mask) {
        if (s.slot[i] == p) return i;
        if (!s.slot[i]) return s.cap;
    }
}

bool setHas(const PtrSet &s, const void *p) { return setFind(s, p) != s.cap; }

/* Places p, known to be absent, in a table with room for it. */
void setPlace(PtrSet &s, void *p)
{
    size_t mask = s.cap - 1, i = setHome(s, p);
    while (s.slot[i]) i = (i + 1) & mask;
    s.slot[i] = p;
}

/* Twice the room, every entry moved over; false (the set unchanged) when
 * the table cannot be had. */
bool setGrow(PtrSet &s)
{
    size_t cap = s.cap ? s.cap * 2 : kSetMinCap;
    void **slot = static_cast<void **>(std::calloc(cap, sizeof(void *)));
    if (!slot) return false;
    PtrSet grown;
    grown.slot = slot;
    grown.cap = cap;
    grown.count = s.count;
    grown.shift = kPtrBits - (unsigned)__builtin_ctzll((unsigned long long)cap);
    for (size_t i = 0; i < s.cap; i++)
        if (s.slot[i]) setPlace(grown, s.slot[i]);
    std::free(s.slot);
    s = grown;
    return true;
}

/* Adds p, known to be absent.  At most half full: linear probing's runs
 * grow quickly past that.  False when the table could not grow. */
bool setAdd(PtrSet &s, void *p)
{
    if ((s.count + 1) * 2 > s.cap && !setGrow(s)) return false;
    setPlace(s, p);
    s.count++;
    return true;
}

/* Removes p if present.  Entries after the hole move back into it when
 * their probe run passes over it, so no lookup ever stops short. */
void setRemove(PtrSet &s, const void *p)
{
    size_t i = setFind(s, p);
    if (i == s.cap) return;
    size_t mask = s.cap - 1;
    for (size_t j = (i + 1) & mask; s.slot[j]; j = (j + 1) & mask) {
        size_t home = setHome(s, s.slot[j]);
        /* movable when the hole lies on its run, cyclically in [home, j) */
        if (((j - home) & mask) >= ((j - i) & mask)) {
            s.slot[i] = s.slot[j];
            i = j;
        }
    }
    s.slot[i] = nullptr;
    s.count--;
}

struct State {
    PtrSet blocks;
    PtrSet arrays;
    size_t liveBytes = 0;
    uint64_t allocCount = 0;
    uint64_t failCountdown = 0; /* 0: off */
    bool failOnward = false;    /* every allocation after that one fails too */
    uint64_t arrayFailCountdown = 0; /* 0: off */
    size_t byteBudget = SIZE_MAX;
    mxhostFreeHook hook = nullptr;
    void *hookCtx = nullptr;
    bool inCall = false;
    Block *callBlocks = nullptr;
    mxArray *callArrays = nullptr;
    bool failureEndsCall = false;
    jmp_buf *callJump = nullptr; /* the running call's landing place */
    char callError[160] = "";    /* fixed: written when memory is short */
};

/* Plain data, constant-initialised and with no destructor: it is there
 * before any constructor runs and stays after every destructor, so arrays in
 * a program's statics can be made and released at any time; and reaching it
 * costs no guard check on every call. */
State gState;

State &st() { return gState; }

void *payload(Block *b) { return b + 1; }
Block *headerOf(void *p) { return static_cast<Block *>(p) - 1; }

/* The header of a live block, or none: looked up, never guessed. */
Block *findBlock(void *p)
{
    if (!p) return nullptr;
    Block *b = headerOf(p);
    return setHas(st().blocks, b) ? b : nullptr;
}

void callListAdd(Block *b)
{
    State &s = st();
    b->flags |= BLOCK_IN_CALL;
    b->prev = nullptr;
    b->next = s.callBlocks;
    if (s.callBlocks) s.callBlocks->prev = b;
    s.callBlocks = b;
}

void callListRemove(Block *b)
{
    if (!(b->flags & BLOCK_IN_CALL)) return;
    State &s = st();
    if (b->prev) b->prev->next = b->next;
    else s.callBlocks = b->next;
    if (b->next) b->next->prev = b->prev;
    b->prev = b->next = nullptr;
    b->flags &= ~BLOCK_IN_CALL;
}

/* n * size bytes with a header; none on overflow, real exhaustion, the
 * byte budget or (for a counted request: mxCalloc, mxMalloc) the injected
 * k-th failure.  Blocks made during a call belong to it. */
void *blockAlloc(size_t n, size_t size, bool zero, bool counted)
{
    State &s = st();
    if (counted && s.failCountdown && --s.failCountdown == 0) {
        if (s.failOnward) s.failCountdown = 1;
        return nullptr;
    }
    if (size && n > (SIZE_MAX - sizeof(Block)) / size) return nullptr;
    size_t bytes = n * size;
    if (bytes > s.byteBudget || s.liveBytes > s.byteBudget - bytes) return nullptr;
    Block *b = static_cast<Block *>(std::malloc(sizeof(Block) + bytes));
    if (!b) return nullptr;
    b->magic = kBlockMagic;
    b->flags = 0;
    b->size = bytes;
    b->owner = nullptr;
    b->prev = b->next = nullptr;
    if (!setAdd(s.blocks, b)) {
        std::free(b);
        return nullptr;
    }
    s.liveBytes += bytes;
    if (counted) s.allocCount++;
    if (zero) std::memset(payload(b), 0, bytes);
    if (s.inCall) callListAdd(b);
    return payload(b);
}

/* Every release goes here: poison, hook, forget, free.  The hook sees the
 * block already poisoned, so a test can tell that the poisoning happened. */
void blockRelease(Block *b)
{
    State &s = st();
    std::memset(payload(b), kPoison, b->size);
    if (s.hook) s.hook(payload(b), s.hookCtx);
    callListRemove(b);
    setRemove(s.blocks, b);
    s.liveBytes -= b->size;
    b->magic = kDeadMagic;
    std::free(b);
}

/* A failed allocation in the mode that ends calls: the running call ends
 * as at mxhostCallEnd, its error kept, and the jump leaves the module for
 * the driver's setjmp.  Returns (the failure then gives none) when the mode
 * is off or no call is running.  Nothing here allocates: memory is short. */
HEAP_PRINTF_LIKE(1, 2) void failureEndsCall(const char *fmt, ...)
{
    State &s = st();
    if (!s.failureEndsCall || !s.inCall) return;
    jmp_buf *target = s.callJump;
    if (!target)
        mxhostFatal("an allocation failed in a call that ends on failure, but the "
                    "call has no jump target (mxhostCallSetJump)");
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s.callError, sizeof s.callError, fmt, ap);
    va_end(ap);
    mxhostCallEnd();
    std::longjmp(*target, 1);
}

/* The failure of mxCalloc or mxMalloc of n * size bytes. */
void blockFailure(const char *fn, size_t n, size_t size)
{
    if (size && n > SIZE_MAX / size)
        failureEndsCall("Out of memory: %s could not allocate %zu x %zu bytes.", fn, n, size);
    failureEndsCall("Out of memory: %s could not allocate %zu bytes.", fn, n * size);
}

/* Gives array a its own zero-filled block of n elements in *slot (none
 * for no elements).  False when the block cannot be had, as for any failed
 * allocation: the call ends in that mode, or the caller lets the half-made
 * array go and the array made is none. */
bool arrayBlock(mxArray *a, void **slot, size_t n, size_t size)
{
    if (n == 0) return true;
    void *p = blockAlloc(n, size, true, false);
    if (!p) {
        failureEndsCall("Out of memory: an array of %zu elements could not be made.", n);
        return false;
    }
    Block *b = headerOf(p);
    callListRemove(b);
    b->owner = a;
    *slot = p;
    return true;
}

void releaseOwned(void *p)
{
    Block *b = findBlock(p);
    if (!b) return;
    b->owner = nullptr;
    blockRelease(b);
}

const mxArray *check(const mxArray *a, const char *fn)
{
    if (!a) mxhostFatal("%s: null array", fn);
    if (a->magic != kArrayMagic)
        mxhostFatal("%s: %p is not a live array", fn, (const void *)a);
    return a;
}

mxArray *checkMut(mxArray *a, const char *fn)
{
    check(a, fn);
    return a;
}

size_t classElementSize(mxClassID cls)
{
    switch (cls) {
    case mxCELL_CLASS:
    case mxSTRUCT_CLASS: return sizeof(mxArray *);
    case mxLOGICAL_CLASS: return 1;
    case mxCHAR_CLASS: return 2;
    case mxDOUBLE_CLASS: return 8;
    case mxSINGLE_CLASS: return 4;
    case mxINT8_CLASS:
    case mxUINT8_CLASS: return 1;
    case mxINT16_CLASS:
    case mxUINT16_CLASS: return 2;
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    default: return 0;
    }
}

size_t elementCount(const mxArray *a)
{
    size_t n = 1;
    for (mwSize d : a->dims) n *= (size_t)d;
    return n;
}

double elementAsDouble(mxClassID cls, const void *data, size_t i)
{
    switch (cls) {
    case mxLOGICAL_CLASS: return static_cast<const unsigned char *>(data)[i] ? 1 : 0;
    case mxCHAR_CLASS: return static_cast<const uint16_t *>(data)[i];
    case mxDOUBLE_CLASS: return static_cast<const double *>(data)[i];
    case mxSINGLE_CLASS: return static_cast<const float *>(data)[i];
    case mxINT8_CLASS: return static_cast<const int8_t *>(data)[i];
    case mxUINT8_CLASS: return static_cast<const uint8_t *>(data)[i];
    case mxINT16_CLASS: return static_cast<const int16_t *>(data)[i];
    case mxUINT16_CLASS: return static_cast<const uint16_t *>(data)[i];
    case mxINT32_CLASS: return static_cast<const int32_t *>(data)[i];
    case mxUINT32_CLASS: return static_cast<const uint32_t *>(data)[i];
    case mxINT64_CLASS: return (double)static_cast<const int64_t *>(data)[i];
    case mxUINT64_CLASS: return (double)static_cast<const uint64_t *>(data)[i];
    default: return 0;
    }
}

/* A new array with no blocks yet.  Negative sizes count as 0; an element
 * count beyond the interface's 32-bit counts is a caller bug. */
mxArray *newArray(mxClassID cls, std::vector<mwSize> dims)
{
    size_t n = 1;
    for (mwSize &d : dims) {
        if (d < 0) d = 0;
        n *= (size_t)d;
        if (n > (size_t)INT_MAX) mxhostFatal("array of more than %d elements", INT_MAX);
    }
    mxArray *a = new mxArray_tag();
    a->magic = kArrayMagic;
    a->cls = cls;
    a->isComplex = false;
    a->isSparse = false;
    a->temp = false;
    a->dims = std::move(dims);
    a->pr = a->pi = nullptr;
    a->nzmax = 0;
    a->prev = a->next = nullptr;
    State &s = st();
    /* The host's own table, not the module's memory; and `dims` is alive
     * here, so no jump could leave this frame. */
    if (!setAdd(s.arrays, a)) mxhostFatal("out of memory tracking a new array");
    if (s.inCall) {
        a->temp = true;
        a->next = s.callArrays;
        if (s.callArrays) s.callArrays->prev = a;
        s.callArrays = a;
    }
    return a;
}

void arrayUnlinkTemp(mxArray *a)
{
    if (!a->temp) return;
    State &s = st();
    if (a->prev) a->prev->next = a->next;
    else s.callArrays = a->next;
    if (a->next) a->next->prev = a->prev;
    a->prev = a->next = nullptr;
    a->temp = false;
}

/* The array whose blocks could not all be had: gone, blocks and all. */
mxArray *unmade(mxArray *a)
{
    mxDestroyArray(a);
    return nullptr;
}

mxArray *newDense(mxClassID cls, mwSize m, mwSize n, bool isComplex)
{
    mxArray *a = newArray(cls, {m, n});
    size_t count = elementCount(a), es = classElementSize(cls);
    a->isComplex = isComplex;
    if (!arrayBlock(a, &a->pr, count, es)) return unmade(a);
    if (isComplex && !arrayBlock(a, &a->pi, count, es)) return unmade(a);
    return a;
}

/* An injected failure of the array `fn` is about to make: none, or the
 * end of the call. */
bool arrayFails(const char *fn)
{
    State &s = st();
    if (!s.arrayFailCountdown || --s.arrayFailCountdown != 0) return false;
    failureEndsCall("Out of memory: %s could not make its array.", fn);
    return true;
}

mxArray **cellSlots(const mxArray *a)
{
    return static_cast<mxArray **>(a->pr);
}

} // namespace

extern "C" {

void mxhostFatal(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::fputs("host: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
    std::fflush(stderr);
    std::abort();
}

/* ---- memory ------------------------------------------------------------ */

void *mxCalloc(size_t n, size_t size)
{
    void *p = blockAlloc(n, size, true, true);
    if (!p) blockFailure("mxCalloc", n, size);
    return p;
}

void *mxMalloc(size_t n)
{
    void *p = blockAlloc(n, 1, false, true);
    if (!p) blockFailure("mxMalloc", n, 1);
    return p;
}

void mxFree(void *ptr)
{
    if (!ptr) return;
    Block *b = findBlock(ptr);
    if (!b)
        mxhostFatal("mxFree: %p is not a live block of this host "
                    "(released twice, or never from mxCalloc/mxMalloc)", ptr);
    if (mxArray *a = b->owner) { /* an array's block: the array lets go */
        if (a->pr == ptr) a->pr = nullptr;
        if (a->pi == ptr) a->pi = nullptr;
    }
    blockRelease(b);
}

void mxhostMakePersistent(void *ptr)
{
    if (!ptr) return;
    Block *b = findBlock(ptr);
    if (!b) mxhostFatal("mexMakeMemoryPersistent: %p is not a live block of this host", ptr);
    b->flags |= BLOCK_PERSISTENT;
    callListRemove(b);
}

/* ---- call scope and figures -------------------------------------------- */

void mxhostCallBegin(void)
{
    State &s = st();
    if (s.inCall) mxhostFatal("mxhostCallBegin: a call is already running");
    s.inCall = true;
    s.callJump = nullptr;
    s.callError[0] = '\0';
}

void mxhostCallEnd(void)
{
    State &s = st();
    while (mxArray *a = s.callArrays) mxDestroyArray(a);
    while (Block *b = s.callBlocks) blockRelease(b);
    s.inCall = false;
    s.callJump = nullptr; /* its frame is gone, or going */
}

int mxhostInCall(void) { return st().inCall ? 1 : 0; }

void mxhostSetFailureEndsCall(int on) { st().failureEndsCall = on != 0; }

void mxhostCallSetJump(jmp_buf *target)
{
    State &s = st();
    if (target && !s.inCall) mxhostFatal("mxhostCallSetJump: no call is running");
    s.callJump = target;
}

const char *mxhostCallError(void) { return st().callError; }

void mxhostAdopt(mxArray *a)
{
    if (!a) return;
    if (!setHas(st().arrays, a)) mxhostFatal("mxhostAdopt: %p is not a live array", (void *)a);
    arrayUnlinkTemp(a);
}

size_t mxhostLiveBlocks(void) { return st().blocks.count; }
size_t mxhostLiveBytes(void) { return st().liveBytes; }
uint64_t mxhostAllocCount(void) { return st().allocCount; }
size_t mxhostLiveArrays(void) { return st().arrays.count; }

void mxhostFailNth(uint64_t k)
{
    st().failCountdown = k;
    st().failOnward = false;
}

void mxhostFailFrom(uint64_t k)
{
    st().failCountdown = k;
    st().failOnward = k != 0;
}

void mxhostByteBudget(size_t bytes) { st().byteBudget = bytes; }
void mxhostFailArrayNth(uint64_t k) { st().arrayFailCountdown = k; }
void mxhostFailReset(void)
{
    st().failCountdown = 0;
    st().failOnward = false;
    st().arrayFailCountdown = 0;
    st().byteBudget = SIZE_MAX;
}

void mxhostSetFreeHook(mxhostFreeHook hook, void *ctx)
{
    st().hook = hook;
    st().hookCtx = ctx;
}

/* ---- creation ---------------------------------------------------------- */

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag)
{
    if (arrayFails("mxCreateDoubleMatrix")) return nullptr;
    return newDense(mxDOUBLE_CLASS, m, n, flag == mxCOMPLEX);
}

mxArray *mxCreateDoubleScalar(double value)
{
    if (arrayFails("mxCreateDoubleScalar")) return nullptr;
    mxArray *a = newDense(mxDOUBLE_CLASS, 1, 1, false);
    if (a) *static_cast<double *>(a->pr) = value;
    return a;
}

mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity flag)
{
    if (arrayFails("mxCreateNumericMatrix")) return nullptr;
    if (cls < mxLOGICAL_CLASS || cls > mxUINT64_CLASS || cls == mxVOID_CLASS)
        mxhostFatal("mxCreateNumericMatrix: class %d is not numeric", (int)cls);
    return newDense(cls, m, n, flag == mxCOMPLEX);
}

mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n)
{
    if (arrayFails("mxCreateLogicalMatrix")) return nullptr;
    return newDense(mxLOGICAL_CLASS, m, n, false);
}

/* Text as the classic host keeps it: a 1 x len row of 16-bit chars; the
 * empty text is 0 x 0. */
mxArray *mxCreateString(const char *text)
{
    if (arrayFails("mxCreateString")) return nullptr;
    if (!text) text = "";
    size_t len = std::strlen(text);
    if (len > (size_t)INT_MAX) mxhostFatal("mxCreateString: text too long");
    mwSize m = len ? 1 : 0;
    mxArray *a = newDense(mxCHAR_CLASS, m, (mwSize)len, false);
    if (!a) return nullptr;
    uint16_t *c = static_cast<uint16_t *>(a->pr);
    for (size_t i = 0; i < len; i++) c[i] = (unsigned char)text[i];
    return a;
}

mxArray *mxCreateCellMatrix(mwSize m, mwSize n)
{
    if (arrayFails("mxCreateCellMatrix")) return nullptr;
    return newDense(mxCELL_CLASS, m, n, false); /* all slots empty */
}

mxArray *mxGetCell(const mxArray *a, mwIndex i)
{
    check(a, "mxGetCell");
    if (a->cls != mxCELL_CLASS) mxhostFatal("mxGetCell: %p is not a cell array", (const void *)a);
    if ((size_t)i >= elementCount(a)) return nullptr;
    return cellSlots(a)[i];
}

void mxSetCell(mxArray *a, mwIndex i, mxArray *value)
{
    checkMut(a, "mxSetCell");
    if (a->cls != mxCELL_CLASS) mxhostFatal("mxSetCell: %p is not a cell array", (void *)a);
    if ((size_t)i >= elementCount(a)) mxhostFatal("mxSetCell: slot %zu is out of range", (size_t)i);
    if (value) {
        check(value, "mxSetCell");
        arrayUnlinkTemp(value); /* owned by the container */
    }
    mxDestroyArray(cellSlots(a)[i]);
    cellSlots(a)[i] = value;
}

mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames)
{
    if (arrayFails("mxCreateStructMatrix")) return nullptr;
    if (nfields < 0) nfields = 0;
    mxArray *a = newArray(mxSTRUCT_CLASS, {m, n});
    for (int i = 0; i < nfields; i++)
        a->fields.push_back(fieldnames && fieldnames[i] ? fieldnames[i] : "");
    if (!arrayBlock(a, &a->pr, elementCount(a) * (size_t)nfields, sizeof(mxArray *)))
        return unmade(a);
    return a;
}

/* All-zero sparse array: room for nzmax (at least 1) entries, none used. */
mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag)
{
    if (arrayFails("mxCreateSparse")) return nullptr;
    mxArray *a = newArray(mxDOUBLE_CLASS, {m, n});
    a->isSparse = true;
    a->isComplex = flag == mxCOMPLEX;
    a->nzmax = nzmax < 1 ? 1 : nzmax;
    if (!arrayBlock(a, &a->pr, (size_t)a->nzmax, sizeof(double))) return unmade(a);
    if (a->isComplex && !arrayBlock(a, &a->pi, (size_t)a->nzmax, sizeof(double)))
        return unmade(a);
    a->ir.assign((size_t)a->nzmax, 0);
    a->jc.assign((size_t)a->dims[1] + 1, 0);
    return a;
}

/* Deep copy.  Dense blocks are copied for the array's element count, so a
 * 0x0 array (a heap handle included) copies to one with no data block. */
mxArray *mxDuplicateArray(const mxArray *src)
{
    if (!src) return nullptr;
    if (arrayFails("mxDuplicateArray")) return nullptr;
    check(src, "mxDuplicateArray");
    mxArray *a = newArray(src->cls, src->dims);
    a->isComplex = src->isComplex;
    a->isSparse = src->isSparse;
    a->nzmax = src->nzmax;
    a->ir = src->ir;
    a->jc = src->jc;
    a->fields = src->fields;
    size_t count = src->isSparse ? (size_t)src->nzmax : elementCount(src);
    if (src->cls == mxSTRUCT_CLASS) count *= src->fields.size();
    size_t es = classElementSize(src->cls);
    if (src->pr && !arrayBlock(a, &a->pr, count, es)) return unmade(a);
    if (src->pi && !arrayBlock(a, &a->pi, count, es)) return unmade(a);
    if (src->cls == mxCELL_CLASS || src->cls == mxSTRUCT_CLASS) {
        for (size_t i = 0; a->pr && i < count; i++) {
            mxArray *e = cellSlots(src)[i];
            if (!e) continue;
            mxArray *copy = mxDuplicateArray(e);
            if (!copy) return unmade(a); /* a copy short of an element is none */
            arrayUnlinkTemp(copy);       /* owned by the container */
            cellSlots(a)[i] = copy;
        }
        return a;
    }
    if (a->pr) std::memcpy(a->pr, src->pr, count * es);
    if (a->pi) std::memcpy(a->pi, src->pi, count * es);
    return a;
}

void mxDestroyArray(mxArray *a)
{
    if (!a) return;
    State &s = st();
    if (!setHas(s.arrays, a))
        mxhostFatal("mxDestroyArray: %p is not a live array (destroyed twice?)", (void *)a);
    arrayUnlinkTemp(a);
    setRemove(s.arrays, a);
    if ((a->cls == mxCELL_CLASS || a->cls == mxSTRUCT_CLASS) && a->pr) {
        size_t count = elementCount(a);
        if (a->cls == mxSTRUCT_CLASS) count *= a->fields.size();
        for (size_t i = 0; i < count; i++) mxDestroyArray(cellSlots(a)[i]);
    }
    releaseOwned(a->pr);
    releaseOwned(a->pi);
    a->magic = kDeadMagic;
    delete a;
}

/* ---- access ------------------------------------------------------------ */

double *mxGetPr(const mxArray *a)
{
    return static_cast<double *>(check(a, "mxGetPr")->pr);
}

double *mxGetPi(const mxArray *a)
{
    return static_cast<double *>(check(a, "mxGetPi")->pi);
}

void *mxGetData(const mxArray *a) { return check(a, "mxGetData")->pr; }

/* The block becomes the array's and is released with it.  The array's old
 * block is not released: it goes back to being a plain block (of the call,
 * when one is running and it is not persistent). */
void mxSetPr(mxArray *a, double *pr)
{
    checkMut(a, "mxSetPr");
    if (a->pr == pr) return;
    Block *b = nullptr;
    if (pr) {
        b = findBlock(pr);
        if (!b) mxhostFatal("mxSetPr: %p is not a live block of this host", (void *)pr);
        if (b->owner) mxhostFatal("mxSetPr: %p already belongs to an array", (void *)pr);
    }
    if (Block *old = findBlock(a->pr)) {
        old->owner = nullptr;
        if (st().inCall && !(old->flags & BLOCK_PERSISTENT)) callListAdd(old);
    }
    if (b) {
        callListRemove(b);
        b->owner = a;
    }
    a->pr = pr;
}

mwSize mxGetM(const mxArray *a) { return check(a, "mxGetM")->dims[0]; }

mwSize mxGetN(const mxArray *a)
{
    check(a, "mxGetN");
    size_t n = 1;
    for (size_t i = 1; i < a->dims.size(); i++) n *= (size_t)a->dims[i];
    return (mwSize)n;
}

mwSize mxGetNumberOfElements(const mxArray *a)
{
    return (mwSize)elementCount(check(a, "mxGetNumberOfElements"));
}

mwSize mxGetNumberOfDimensions(const mxArray *a)
{
    return (mwSize)check(a, "mxGetNumberOfDimensions")->dims.size();
}

const mwSize *mxGetDimensions(const mxArray *a)
{
    return check(a, "mxGetDimensions")->dims.data();
}

size_t mxGetElementSize(const mxArray *a)
{
    return classElementSize(check(a, "mxGetElementSize")->cls);
}

mxClassID mxGetClassID(const mxArray *a) { return check(a, "mxGetClassID")->cls; }

bool mxIsDouble(const mxArray *a) { return check(a, "mxIsDouble")->cls == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray *a) { return check(a, "mxIsComplex")->isComplex; }
bool mxIsSparse(const mxArray *a) { return check(a, "mxIsSparse")->isSparse; }
bool mxIsChar(const mxArray *a) { return check(a, "mxIsChar")->cls == mxCHAR_CLASS; }
bool mxIsLogical(const mxArray *a) { return check(a, "mxIsLogical")->cls == mxLOGICAL_CLASS; }
bool mxIsCell(const mxArray *a) { return check(a, "mxIsCell")->cls == mxCELL_CLASS; }
bool mxIsStruct(const mxArray *a) { return check(a, "mxIsStruct")->cls == mxSTRUCT_CLASS; }
bool mxIsEmpty(const mxArray *a) { return elementCount(check(a, "mxIsEmpty")) == 0; }

bool mxIsNumeric(const mxArray *a)
{
    mxClassID c = check(a, "mxIsNumeric")->cls;
    return c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS;
}

/* First element as a double, 0 for an empty array or a container. */
double mxGetScalar(const mxArray *a)
{
    check(a, "mxGetScalar");
    if (elementCount(a) == 0 || !a->pr) return 0;
    if (a->cls == mxCELL_CLASS || a->cls == mxSTRUCT_CLASS) return 0;
    if (a->isSparse) /* element (1,1) is stored only if column 1 holds row 1 */
        return a->jc[1] > 0 && a->ir[0] == 0 ? static_cast<double *>(a->pr)[0] : 0;
    return elementAsDouble(a->cls, a->pr, 0);
}

double mxhostElementAsDouble(const mxArray *a, size_t i)
{
    check(a, "mxhostElementAsDouble");
    if (i >= elementCount(a) || !a->pr || a->isSparse) return 0;
    if (a->cls == mxCELL_CLASS || a->cls == mxSTRUCT_CLASS) return 0;
    return elementAsDouble(a->cls, a->pr, i);
}

/* At most buflen-1 characters, then a terminator.  1 when the array is not
 * text or the text did not fit, 0 otherwise.  A non-text array leaves the
 * empty string in buf, so the caller never reads undefined bytes. */
int mxGetString(const mxArray *a, char *buf, mwSize buflen)
{
    check(a, "mxGetString");
    if (!buf || buflen <= 0) return 1;
    if (a->cls != mxCHAR_CLASS) {
        buf[0] = '\0';
        return 1;
    }
    size_t n = elementCount(a), room = (size_t)buflen - 1;
    size_t k = n < room ? n : room;
    const uint16_t *c = static_cast<const uint16_t *>(a->pr);
    for (size_t i = 0; i < k; i++) buf[i] = (char)c[i];
    buf[k] = '\0';
    return n > room ? 1 : 0;
}

} // extern "C"

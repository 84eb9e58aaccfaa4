/* The module as a native Octave function, heap.oct: the gateway and the
 * store of the MEX module, given the host operations they call over
 * Octave's own values.  It adds no text or rule: every call goes to
 * mexFunction with the counts and arrays the MEX interface would give it.
 *
 * Why it exists: Octave's MEX interface costs more per call than the heap
 * does.  Here inputs are read in place (a range or another value with no
 * data block is made full for the call only, as the MEX interface sees
 * it), outputs are built straight into Octave values, and memory comes
 * from the C library with no host bookkeeping: nothing is released behind
 * the module's back, and a failed allocation gives null, which the store
 * turns into -1.  A long 'Print' stops at Ctrl-C (mexPrintf).
 *
 * Every operation here is hidden and the module is linked symbolically, so
 * the module's calls bind to these and never to the functions of the same
 * names that Octave's libraries export for MEX files.  No C++ exception
 * crosses the gateway: one raised by Octave in an operation is kept and
 * raised again once mexFunction has returned, but for an error while an
 * input is read, which leaves the input unreadable and so refused.
 */
#include <octave/oct.h>
#include <octave/interpreter.h>
#include <octave/ov-cell.h>
#include <octave/ov-re-mat.h>
#include <octave/parse.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <memory>
#include <new>
#include <optional>

#define HEAP_OCT_ADAPTER
#include "host.h"
#include "heap_help.h" /* HEAP_HELP_TEXT, made from matlab/heap.m */

#if defined(_WIN32) || defined(__CYGWIN__)
#define HEAP_ADAPTER_EXPORT __declspec(dllexport)
#define HEAP_ADAPTER_HIDDEN
#else
#define HEAP_ADAPTER_EXPORT __attribute__((visibility("default")))
#define HEAP_ADAPTER_HIDDEN __attribute__((visibility("hidden")))
#endif

/* Octave looks a function up by its installer, Gheap, which its headers
 * export only when Octave itself was built with visibility flags; the
 * others are the tests' internal functions (at the end). */
extern "C" HEAP_ADAPTER_EXPORT octave_function *
Gheap(const octave::dynamic_library &, bool);
extern "C" HEAP_ADAPTER_EXPORT octave_function *
G__heap_blocks__(const octave::dynamic_library &, bool);
extern "C" HEAP_ADAPTER_EXPORT octave_function *
G__heap_fail__(const octave::dynamic_library &, bool);
extern "C" HEAP_ADAPTER_EXPORT octave_function *
G__heap_interrupt__(const octave::dynamic_library &, bool);

/* ---- Arrays ---------------------------------------------------------- */

/* One array the gateway sees: an input, read in place from the caller's
 * value, or an output the gateway made, turned into an Octave value when
 * the call returns. */
struct heapoct::mxArray_tag {
    enum kindOf : unsigned char { INPUT, SCALAR, KEY, MATRIX } kind;

    /* INPUT: the caller's value; its built-in type, count and elements are
     * read at first use (look), its shape when first asked for. */
    const octave_value *value;
    bool looked;
    bool shapeKnown;
    int dims; /* once shapeKnown */
    builtin_type_t type;
    mwSize count;
    const void *data;

    /* SCALAR and KEY: the one element; MATRIX: rows x columns of dense;
     * INPUT: rows and columns once shapeKnown. */
    double scalar;
    uint64_t key;
    mwSize rows, columns;

    /* A cell INPUT: its elements, read in place once mxGetCell is used. */
    const octave_value *elements;

    /* A MATRIX output. */
    std::optional<NDArray> dense;

    /* An INPUT looked up in a workspace: the value it reads. */
    std::optional<octave_value> held;

    /* The full form of an INPUT that had no data block. */
    std::optional<octave_value> full;

    /* Only what every array needs; the rest is set where it is used. */
    mxArray_tag() : kind(INPUT), value(nullptr), looked(false), shapeKnown(false),
                    elements(nullptr) {}
};

namespace {

typedef heapoct::mxArray_tag array;

/* Arrays beyond a call's slots, a chunk at a time: a cell of K handles
 * makes K arrays, and an allocation each would cost more than the step of
 * a heap.  Chunks double up to a size the C library keeps on its free
 * lists, so that calls after the first reuse them. */
struct alignas(array) chunk {
    chunk *next;
    int used, room;
    array *arrays() { return reinterpret_cast<array *>(this + 1); }
};

/* What one call of the function holds.  Calls can nest ('Delete' runs
 * Octave's clear, which may run an object's delete method, which may call
 * heap), so each call has its own and the innermost is current. */
struct callScope {
    static constexpr int SLOTS = 16;
    static constexpr int FIRST_CHUNK = 16, LARGEST_CHUNK = 256;
    alignas(array) unsigned char slots[SLOTS][sizeof(array)];
    int used = 0;                      /* slots taken by inputs and outputs */
    chunk *chunks = nullptr;           /* arrays beyond the slots, newest first */
    std::exception_ptr *pending = nullptr; /* raised by Octave meanwhile */
    unsigned writes = 0;               /* mexPrintf calls so far */
    size_t written = 0;                /* characters they wrote */
    bool stopping = false;             /* interrupted: ends the line, then */
    bool muted = false;                /* the rest of the output is dropped */

    /* Raises std::bad_alloc without memory. */
    array *take()
    {
        if (used < SLOTS) return new (slots[used++]) array;
        if (!chunks || chunks->used == chunks->room) addChunk();
        return new (chunks->arrays() + chunks->used++) array;
    }

    void addChunk()
    {
        int room = !chunks ? FIRST_CHUNK
                   : chunks->room < LARGEST_CHUNK ? 2 * chunks->room : LARGEST_CHUNK;
        void *p = ::operator new(sizeof(chunk) + (size_t)room * sizeof(array));
        chunks = new (p) chunk{chunks, 0, room};
    }

    ~callScope()
    {
        for (int i = 0; i < used; i++)
            reinterpret_cast<array *>(slots[i])->~array();
        while (chunks) {
            chunk *c = chunks;
            chunks = c->next;
            for (int i = 0; i < c->used; i++) c->arrays()[i].~array();
            ::operator delete(c);
        }
        delete pending;
    }
};

callScope *current;

/* Blocks of mxCalloc and mxMalloc not yet given back to mxFree: what the
 * tests read to find a leak.  A count is all a leak check needs, and it
 * costs one add per block. */
size_t heldBlocks;
size_t blocksMade; /* and how many it has taken in all */

/* The tests' failure injection (__heap_fail__): the module's allocations
 * still to come before the one that fails, counting blocks and arrays
 * alike; 0: none fails.  With failOnward, every allocation after it fails
 * too (failingNow), as when memory has run out, until disarmed. */
size_t allocationsToFailure;
bool failOnward, failingNow;

/* The tests' interrupt (__heap_interrupt__): the interrupt polls still to
 * come before the one that sees an interrupt (0: none), and how many
 * characters its call had written when it came. */
size_t pollsToInterrupt;
size_t interruptedAt;

/* Makes a call's scope current for as long as the call runs. */
struct currentScope {
    callScope *outer;
    explicit currentScope(callScope *s) : outer(current) { current = s; }
    ~currentScope() { current = outer; }
};

/* Keeps what Octave raised for after mexFunction: the gateway below is not
 * written to be unwound. */
void defer(std::exception_ptr e)
{
    if (!current || current->pending) return;
    try {
        current->pending = new std::exception_ptr(e);
    } catch (...) {
        /* no memory to keep it: the call goes on without it */
    }
}

/* A long printout looks for a pending interrupt (Ctrl-C) every so many
 * writes and stops at one, so that 'Print' of a million nodes ends within
 * a few thousand of them: the line being written is ended, the rest of the
 * call's output is dropped, and the interrupt is raised once mexFunction
 * has returned.  The gateway is not unwound; it runs to its end with its
 * output dropped, which only walks the tree.  Only 'Print' writes this
 * often in one call, so a shorter output, a usage block or the note of a
 * call that has already changed a heap, is never cut. */
const unsigned INTERRUPT_EVERY = 4096;

/* A pending Ctrl-C, or the one the tests chose to come at this poll,
 * raised as Octave raises it. */
void pollInterrupt(const callScope &s)
{
    if (pollsToInterrupt && --pollsToInterrupt == 0) {
        interruptedAt = s.written;
        throw octave::interrupt_exception();
    }
    octave_quit();
}

void afterWrite(callScope &s, bool lineEnds)
{
    if (!s.stopping) {
        if (++s.writes % INTERRUPT_EVERY != 0) return;
        try {
            pollInterrupt(s);
            return;
        } catch (...) {
            defer(std::current_exception());
            s.stopping = true;
        }
    }
    if (lineEnds) s.muted = true;
}

/* True for the allocation the tests chose to fail, which then gives null
 * as one without memory would. */
bool injectedFailure()
{
    if (failingNow) return true;
    if (!allocationsToFailure || --allocationsToFailure != 0) return false;
    failingNow = failOnward;
    return true;
}

array *newArray(array::kindOf kind)
{
    if (!current) return nullptr;
    try {
        array *a = current->take();
        a->kind = kind;
        return a;
    } catch (...) {
        return nullptr;
    }
}

/* Inside a catch of what Octave raised while it read an input: an
 * interrupt is kept for after the call, as any other is at a write; an
 * error is dropped, since the input it came from is refused instead. */
void keepInterrupt()
{
    try {
        throw;
    } catch (const octave::interrupt_exception &) {
        defer(std::current_exception());
    } catch (...) {
    }
}

/* The kinds the MEX interface hands over as full arrays of their class
 * when Octave keeps them otherwise (a range, a diagonal or permutation
 * matrix, a lazy index); other classes are never read as data. */
bool hasFullForm(builtin_type_t t)
{
    return btyp_isnumeric(t) || t == btyp_bool || t == btyp_char;
}

/* An input's elements, of its own class: its data block, or, for a value
 * that has none, that of its full form, kept for this call: single(eye(2))
 * is then read as the MEX interface reads it.  May raise what Octave
 * raises. */
const void *elementsOf(array *m)
{
    const void *p = m->value->internal_rep()->mex_get_data();
    if (p) return p;
    m->full.emplace(m->value->full_value());
    return m->full->internal_rep()->mex_get_data();
}

/* An input Octave could not read: one element of no class, no data, 1x1,
 * which every reader of the gateway refuses with its input's own line. */
void unreadable(array *m)
{
    m->type = btyp_unknown;
    m->count = 1;
    m->data = nullptr;
    m->rows = m->columns = 1;
    m->dims = 2;
    m->shapeKnown = true;
}

/* An input's class, count and elements, read together at its first use,
 * so that every answer about it comes from one reading: Octave may fail
 * at any of them (a sparse matrix whose count its index type cannot hold,
 * no memory for the full form of a range), and the input is then
 * unreadable from its first answer on, never half-read. */
void look(const array *a)
{
    array *m = const_cast<array *>(a);
    if (m->looked) return;
    m->looked = true;
    try {
        m->type = a->value->builtin_type();
        m->count = (mwSize)a->value->numel();
        m->data = hasFullForm(m->type) ? elementsOf(m) : nullptr;
    } catch (...) {
        keepInterrupt();
        unreadable(m);
    }
}

builtin_type_t typeOf(const array *a)
{
    look(a);
    return a->type;
}

mwSize countOf(const array *a)
{
    look(a);
    return a->count;
}

const void *inputData(const array *a)
{
    look(a);
    return a->data;
}

/* Rows, and columns with every trailing dimension folded in: their
 * product in mwSize, as the MEX interface computes it, so zeros(0, 3, 2)
 * has 6 columns here as there. */
void setShape(array *m, const dim_vector &dv)
{
    m->rows = (mwSize)dv(0);
    m->columns = 1;
    for (int i = 1; i < dv.ndims(); i++) m->columns *= (mwSize)dv(i);
    m->dims = dv.ndims();
    m->shapeKnown = true;
}

/* An input's shape as the interface has it.  Octave hands a value's
 * dimensions out as a copy, an allocation each time, so they are looked up
 * once for all three; a full double matrix, the usual case, has its own
 * read in place.  Without memory for the copy the input has no shape, 0x0,
 * so that no reader takes an element from it. */
void shapeOf(const array *a)
{
    array *m = const_cast<array *>(a);
    look(a);
    if (m->shapeKnown) return;
    const octave_base_value *rep = a->value->internal_rep();
    try {
        if (rep->type_id() == octave_matrix::static_type_id())
            setShape(m, static_cast<const octave_matrix *>(rep)->matrix_ref().dims());
        else
            setShape(m, rep->dims());
    } catch (...) {
        keepInterrupt();
        m->rows = m->columns = 0;
        m->dims = 2;
        m->shapeKnown = true;
    }
}

/* The elements of a cell input, where the cell keeps them: only
 * octave_cell has the built-in type of a cell. */
const octave_value *cellElements(const array *a)
{
    array *m = const_cast<array *>(a);
    if (!m->elements)
        m->elements = static_cast<const octave_cell *>(a->value->internal_rep())
                          ->matrix_ref().data();
    return m->elements;
}

template <typename T> double firstAs(const void *p)
{
    return (double)*static_cast<const T *>(p);
}

double firstElement(const void *p, builtin_type_t t)
{
    switch (t) {
    case btyp_double:
    case btyp_complex: return firstAs<double>(p);
    case btyp_float:
    case btyp_float_complex: return firstAs<float>(p);
    case btyp_int8: return firstAs<int8_t>(p);
    case btyp_int16: return firstAs<int16_t>(p);
    case btyp_int32: return firstAs<int32_t>(p);
    case btyp_int64: return firstAs<int64_t>(p);
    case btyp_uint8: return firstAs<uint8_t>(p);
    case btyp_uint16: return firstAs<uint16_t>(p);
    case btyp_uint32: return firstAs<uint32_t>(p);
    case btyp_uint64: return firstAs<uint64_t>(p);
    case btyp_bool: return firstAs<bool>(p);
    case btyp_char: return firstAs<unsigned char>(p);
    default: return 0;
    }
}

/* The Octave value of an output; a 1x1 is made a scalar from the start,
 * as Octave would narrow it anyway. */
octave_value valueOf(const array *a)
{
    switch (a->kind) {
    case array::SCALAR: return octave_value(a->scalar);
    case array::KEY: return octave_value(octave_uint64(a->key));
    case array::MATRIX:
        if (a->dense) return octave_value(*a->dense);
        return octave_value(Matrix((octave_idx_type)a->rows,
                                   (octave_idx_type)a->columns));
    case array::INPUT: break;
    }
    return *a->value;
}

array *newScalar(double v)
{
    array *a = newArray(array::SCALAR);
    if (a) a->scalar = v;
    return a;
}

/* Runs the unload hook of the gateway when Octave closes the file (clear,
 * or the end of the session).  The hook releases every heap, so a block
 * still held after it is a leak; it is said on stderr, since the count
 * goes with the file.  The suites fail on that line (tests/no-held-blocks,
 * tests/octave/check_released.m look for its words). */
struct unloadHook {
    void (*fn)(void) = nullptr;
    ~unloadHook()
    {
        if (fn) {
            void (*f)(void) = fn;
            fn = nullptr;
            f();
        }
        if (heldBlocks)
            fprintf(stderr, "heap: %zu memory blocks were not released when "
                            "heap.oct was unloaded\n", heldBlocks);
    }
} atUnload;

} // namespace

/* ---- The host operations, over Octave's values ------------------------ */

namespace heapoct {
extern "C" {

HEAP_ADAPTER_HIDDEN bool mxIsDouble(const mxArray *a)
{
    if (a->kind != array::INPUT) return a->kind != array::KEY;
    builtin_type_t t = typeOf(a);
    return t == btyp_double || t == btyp_complex;
}

HEAP_ADAPTER_HIDDEN bool mxIsComplex(const mxArray *a)
{
    if (a->kind != array::INPUT) return false;
    builtin_type_t t = typeOf(a);
    return t == btyp_complex || t == btyp_float_complex;
}

/* Only double, complex and logical values come sparse. */
HEAP_ADAPTER_HIDDEN bool mxIsSparse(const mxArray *a)
{
    if (a->kind != array::INPUT) return false;
    builtin_type_t t = typeOf(a);
    return (t == btyp_double || t == btyp_complex || t == btyp_bool) &&
           a->value->issparse();
}

HEAP_ADAPTER_HIDDEN bool mxIsChar(const mxArray *a)
{
    return a->kind == array::INPUT && typeOf(a) == btyp_char;
}

HEAP_ADAPTER_HIDDEN bool mxIsNumeric(const mxArray *a)
{
    return a->kind != array::INPUT || btyp_isnumeric(typeOf(a));
}

HEAP_ADAPTER_HIDDEN bool mxIsLogical(const mxArray *a)
{
    return a->kind == array::INPUT && typeOf(a) == btyp_bool;
}

HEAP_ADAPTER_HIDDEN bool mxIsUint64(const mxArray *a)
{
    if (a->kind != array::INPUT) return a->kind == array::KEY;
    return typeOf(a) == btyp_uint64;
}

HEAP_ADAPTER_HIDDEN mxClassID mxGetClassID(const mxArray *a)
{
    if (a->kind != array::INPUT)
        return a->kind == array::KEY ? mxUINT64_CLASS : mxDOUBLE_CLASS;
    switch (typeOf(a)) {
    case btyp_double:
    case btyp_complex: return mxDOUBLE_CLASS;
    case btyp_float:
    case btyp_float_complex: return mxSINGLE_CLASS;
    case btyp_int8: return mxINT8_CLASS;
    case btyp_int16: return mxINT16_CLASS;
    case btyp_int32: return mxINT32_CLASS;
    case btyp_int64: return mxINT64_CLASS;
    case btyp_uint8: return mxUINT8_CLASS;
    case btyp_uint16: return mxUINT16_CLASS;
    case btyp_uint32: return mxUINT32_CLASS;
    case btyp_uint64: return mxUINT64_CLASS;
    case btyp_bool: return mxLOGICAL_CLASS;
    case btyp_char: return mxCHAR_CLASS;
    case btyp_struct: return mxSTRUCT_CLASS;
    case btyp_cell: return mxCELL_CLASS;
    case btyp_func_handle: return mxFUNCTION_CLASS;
    default: return mxUNKNOWN_CLASS;
    }
}

HEAP_ADAPTER_HIDDEN bool mxIsCell(const mxArray *a)
{
    return a->kind == array::INPUT && typeOf(a) == btyp_cell;
}

/* Element i of a cell input, read in place: the cell is the caller's
 * value, or a variable held for the call, and outlives the call's arrays. */
HEAP_ADAPTER_HIDDEN mxArray *mxGetCell(const mxArray *a, mwIndex i)
{
    if (!mxIsCell(a) || i >= (mwIndex)countOf(a)) return nullptr;
    array *e = newArray(array::INPUT);
    if (!e) return nullptr;
    e->value = cellElements(a) + i;
    return e;
}

HEAP_ADAPTER_HIDDEN mwSize mxGetNumberOfElements(const mxArray *a)
{
    if (a->kind == array::INPUT) return countOf(a);
    return a->kind == array::MATRIX ? a->rows * a->columns : 1;
}

HEAP_ADAPTER_HIDDEN bool mxIsEmpty(const mxArray *a)
{
    return mxGetNumberOfElements(a) == 0;
}

HEAP_ADAPTER_HIDDEN mwSize mxGetNumberOfDimensions(const mxArray *a)
{
    if (a->kind != array::INPUT) return 2;
    shapeOf(a);
    return a->dims;
}

HEAP_ADAPTER_HIDDEN mwSize mxGetM(const mxArray *a)
{
    if (a->kind == array::INPUT) shapeOf(a);
    return a->kind == array::SCALAR || a->kind == array::KEY ? 1 : a->rows;
}

HEAP_ADAPTER_HIDDEN mwSize mxGetN(const mxArray *a)
{
    if (a->kind == array::INPUT) shapeOf(a);
    return a->kind == array::SCALAR || a->kind == array::KEY ? 1 : a->columns;
}

HEAP_ADAPTER_HIDDEN void *mxGetData(const mxArray *a)
{
    array *m = const_cast<array *>(a);
    switch (a->kind) {
    case array::INPUT: return const_cast<void *>(inputData(a));
    case array::SCALAR: return &m->scalar;
    case array::KEY: return &m->key;
    case array::MATRIX: return m->dense ? m->dense->fortran_vec() : nullptr;
    }
    return nullptr;
}

HEAP_ADAPTER_HIDDEN double *mxGetPr(const mxArray *a)
{
    if (a->kind == array::INPUT &&
        !(inputData(a) && (typeOf(a) == btyp_double || typeOf(a) == btyp_complex)))
        return nullptr;
    return static_cast<double *>(mxGetData(a));
}

HEAP_ADAPTER_HIDDEN double mxGetScalar(const mxArray *a)
{
    switch (a->kind) {
    case array::INPUT: break;
    case array::SCALAR: return a->scalar;
    case array::KEY: return (double)a->key;
    case array::MATRIX: return a->dense ? (*a->dense)(0) : 0;
    }
    if (countOf(a) == 0) return 0;
    const void *p = inputData(a);
    return p ? firstElement(p, typeOf(a)) : 0;
}

/* Copies the text in column order, at most buflen - 1 characters, and ends
 * it; 1 when it did not fit or is not text. */
HEAP_ADAPTER_HIDDEN int mxGetString(const mxArray *a, char *buf, mwSize buflen)
{
    if (!buf || buflen == 0) return 1;
    buf[0] = '\0';
    if (!mxIsChar(a)) return 1;
    size_t n = (size_t)countOf(a);
    const char *text = static_cast<const char *>(inputData(a));
    if (!text && n > 0) return 1;
    size_t k = n < buflen - 1 ? n : buflen - 1;
    if (k) memcpy(buf, text, k);
    buf[k] = '\0';
    return k < n;
}

HEAP_ADAPTER_HIDDEN mxArray *mxCreateDoubleScalar(double v)
{
    if (injectedFailure()) return nullptr;
    return newScalar(v);
}

HEAP_ADAPTER_HIDDEN mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n,
                                                  mxComplexity flag)
{
    if (flag != mxREAL || injectedFailure()) return nullptr;
    if (m == 1 && n == 1) return newScalar(0);
    array *a = newArray(array::MATRIX);
    if (!a) return nullptr;
    a->rows = m;
    a->columns = n;
    if (m && n) {
        try {
            /* One shape reused: a dim_vector allocates whenever it is made
             * or copied, and the array copies it anyway. */
            static dim_vector shape(0, 0);
            shape(0) = (octave_idx_type)m;
            shape(1) = (octave_idx_type)n;
            a->dense.emplace(shape, 0.0);
        } catch (...) {
            return nullptr; /* the slot stays unused until the call ends */
        }
    }
    return a;
}

/* Only what 'Delete' hands to clear: text, held as an Octave value from the
 * start, as a looked-up variable is. */
HEAP_ADAPTER_HIDDEN mxArray *mxCreateString(const char *text)
{
    if (injectedFailure()) return nullptr;
    array *a = newArray(array::INPUT);
    if (!a) return nullptr;
    try {
        a->held.emplace(text ? text : "");
    } catch (...) {
        return nullptr; /* the slot stays unused until the call ends */
    }
    a->value = &*a->held;
    return a;
}

/* Nothing to do: every array of the call goes when the call ends, and an
 * output not put in a slot is never handed to Octave. */
HEAP_ADAPTER_HIDDEN void mxDestroyArray(mxArray *) {}

/* Only what the handle needs: a 1x1 uint64. */
HEAP_ADAPTER_HIDDEN mxArray *mxCreateNumericMatrix(mwSize m, mwSize n,
                                                   mxClassID cls,
                                                   mxComplexity flag)
{
    if (m != 1 || n != 1 || cls != mxUINT64_CLASS || flag != mxREAL ||
        injectedFailure())
        return nullptr;
    array *a = newArray(array::KEY);
    if (a) a->key = 0;
    return a;
}

/* A real block even for no bytes, as MEX hosts give, and a count that
 * would overflow fails.  Small blocks are cleared here: the C library's
 * calloc skips the per-thread cache that malloc takes them from. */
HEAP_ADAPTER_HIDDEN void *mxCalloc(size_t n, size_t size)
{
    if ((size && n > (size_t)-1 / size) || injectedFailure()) return nullptr;
    size_t bytes = n * size;
    void *p;
    if (bytes > 1024) {
        p = calloc(bytes, 1);
    } else {
        p = malloc(bytes ? bytes : 1);
        if (p) memset(p, 0, bytes);
    }
    if (p) {
        heldBlocks++;
        blocksMade++;
    }
    return p;
}

HEAP_ADAPTER_HIDDEN void *mxMalloc(size_t n)
{
    if (injectedFailure()) return nullptr;
    void *p = malloc(n ? n : 1);
    if (p) {
        heldBlocks++;
        blocksMade++;
    }
    return p;
}

HEAP_ADAPTER_HIDDEN void mxFree(void *p)
{
    if (!p) return;
    heldBlocks--;
    free(p);
}

/* Nothing to do: no block is released at the end of a call. */
HEAP_ADAPTER_HIDDEN void mexMakeMemoryPersistent(void *) {}

HEAP_ADAPTER_HIDDEN int mexPrintf(const char *fmt, ...)
{
    if (current && current->muted) return 0;
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    char *text = small;
    if ((size_t)n >= sizeof small) {
        text = static_cast<char *>(malloc((size_t)n + 1));
        if (!text) return -1;
        va_start(ap, fmt);
        vsnprintf(text, (size_t)n + 1, fmt, ap);
        va_end(ap);
    }
    bool lineEnds = n > 0 && text[n - 1] == '\n';
    try {
        octave_stdout.write(text, n);
        if (current) current->written += (size_t)n;
    } catch (...) {
        /* output Octave refused, or an interrupt: none goes out after it */
        defer(std::current_exception());
        if (current) current->muted = true;
    }
    if (text != small) free(text);
    if (current) afterWrite(*current, lineEnds);
    return n;
}

/* Runs an Octave function that gives no outputs, in the caller's
 * workspace (the one this function was called from); 0 when it ran. */
HEAP_ADAPTER_HIDDEN int mexCallMATLAB(int nlhs, mxArray *[], int nrhs,
                                      mxArray *prhs[], const char *name)
{
    if (nlhs != 0 || nrhs < 0) return 1;
    try {
        octave_value_list args(nrhs);
        for (int i = 0; i < nrhs; i++) args(i) = valueOf(prhs[i]);
        octave::feval(name, args, 0);
        return 0;
    } catch (...) {
        defer(std::current_exception());
        return 1;
    }
}

/* A variable of the caller's workspace (the one this function was called
 * from) or of the top level, read in place for this call. */
HEAP_ADAPTER_HIDDEN const mxArray *mexGetVariablePtr(const char *workspace,
                                                     const char *name)
{
    octave::interpreter *interp = octave::interpreter::the_interpreter();
    if (!interp || !workspace || !name) return nullptr;
    bool caller = strcmp(workspace, "caller") == 0;
    if (!caller && strcmp(workspace, "base") != 0) return nullptr;
    try {
        octave_value v = caller ? interp->varval(name)
                                : interp->top_level_varval(name);
        if (!v.is_defined()) return nullptr;
        array *a = newArray(array::INPUT);
        if (!a) return nullptr;
        a->held.emplace(std::move(v));
        a->value = &*a->held;
        return a;
    } catch (...) {
        defer(std::current_exception());
        return nullptr;
    }
}

HEAP_ADAPTER_HIDDEN int mexAtExit(void (*fn)(void))
{
    atUnload.fn = fn;
    return 0;
}

} // extern "C"
} // namespace heapoct

/* ---- The function ----------------------------------------------------- */

DEFUN_DLD(heap, args, nargout, HEAP_HELP_TEXT)
{
    callScope scope;
    currentScope entered(&scope);

    int nrhs = (int)args.length();
    int nlhs = nargout < 0 ? 0 : nargout;
    int room = nlhs > 1 ? nlhs : 1; /* an output for ans, as in MEX */

    /* The argument lists: on the stack unless the call is a long one. */
    const array *inSmall[callScope::SLOTS];
    array *outSmall[callScope::SLOTS];
    std::unique_ptr<const array *[]> inLarge;
    std::unique_ptr<array *[]> outLarge;
    const array **prhs = inSmall;
    array **plhs = outSmall;
    if (nrhs > callScope::SLOTS) {
        inLarge.reset(new const array *[(size_t)nrhs]);
        prhs = inLarge.get();
    }
    if (room > callScope::SLOTS) {
        outLarge.reset(new array *[(size_t)room]);
        plhs = outLarge.get();
    }
    for (int i = 0; i < room; i++) plhs[i] = nullptr;
    for (int i = 0; i < nrhs; i++) {
        array *a = scope.take();
        a->value = &args(i);
        prhs[i] = a;
    }

    heapoct::mexFunction(nlhs, plhs, nrhs, prhs);
    if (scope.pending) std::rethrow_exception(*scope.pending);

    /* In order, up to the first output the gateway did not set. */
    int given = 0;
    while (given < room && plhs[given]) given++;
    octave_value_list out(given);
    for (int i = 0; i < given; i++) out(i) = valueOf(plhs[i]);
    return out;
}

/* Internal, for the tests (reached with autoload): the blocks the module
 * holds now and how many it has taken in all, as uint64s, so that a count that went below zero shows as
 * the huge number it is and not as a double that rounds away the
 * difference between two such counts.  Kept out of heap's own commands. */
DEFUN_DLD(__heap_blocks__, , ,
          "-*- texinfo -*-\n@deftypefn {} {[@var{n}, @var{made}] =} __heap_blocks__ ()\n"
          "Internal to heap.oct: memory blocks the module holds, and how many it "
          "has taken in all.\n@end deftypefn")
{
    octave_value_list out(2);
    out(0) = octave_uint64((uint64_t)heldBlocks);
    out(1) = octave_uint64((uint64_t)blocksMade);
    return out;
}

/* Internal, for the tests (reached with autoload): the module's n-th
 * allocation from now (blocks and arrays alike) fails, as one without
 * memory would, and with ONWARD true every later one too; 0 disarms.
 * Gives back how many were still to come before the failure that was
 * armed, 0 once it came or when none was, so a test can tell a call that
 * made fewer allocations.  No argument: only that. */
DEFUN_DLD(__heap_fail__, args, ,
          "-*- texinfo -*-\n@deftypefn {} {@var{left} =} __heap_fail__ (@var{n}, @var{onward})\n"
          "Internal to heap.oct: the @var{n}-th allocation of the module from now "
          "fails, and with @var{onward} every later one; 0 disarms.\n@end deftypefn")
{
    if (args.length() > 2) print_usage();
    double left = failingNow ? 0 : (double)allocationsToFailure;
    if (args.length() >= 1) {
        double n = args(0).xdouble_value("__heap_fail__: N must be a number");
        allocationsToFailure = n >= 1 ? (size_t)n : 0;
        failOnward = args.length() == 2 && allocationsToFailure &&
                     args(1).xbool_value("__heap_fail__: ONWARD must be true or false");
        failingNow = false;
    }
    return octave_value(left);
}

/* Internal, for the tests: the n-th interrupt poll of a long printout from
 * now sees an interrupt, raised as a Ctrl-C would be; 0 disarms.  Gives
 * back the polls that were still to come before it (0 once it came) and
 * how many characters its call had written when it came, so that a test
 * knows where the printout must stop.  No argument: only those. */
DEFUN_DLD(__heap_interrupt__, args, ,
          "-*- texinfo -*-\n@deftypefn {} {[@var{left}, @var{at}] =} __heap_interrupt__ (@var{n})\n"
          "Internal to heap.oct: the @var{n}-th interrupt poll from now sees an "
          "interrupt; 0 disarms.\n@end deftypefn")
{
    if (args.length() > 1) print_usage();
    octave_value_list out(2);
    out(0) = (double)pollsToInterrupt;
    out(1) = (double)interruptedAt;
    if (args.length() == 1) {
        double n = args(0).xdouble_value("__heap_interrupt__: N must be a number");
        pollsToInterrupt = n >= 1 ? (size_t)n : 0;
        interruptedAt = 0;
    }
    return out;
}

/* The fuzzer's shared vocabulary: command words, inputs, the workspace's
 * slots, reports, and argument values read as the command layer reads them.
 */
#include "harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace heapfuzz {

/* ---- commands ----------------------------------------------------------- */

const char *const kWord[NCMD] = {"Init",   "Insert",  "ReplaceMin", "GetMin",
                                 "DelMin", "GetSize", "GetMaxSize", "GetDim",
                                 "Clear",  "Delete",  "Print",      "Expand",
                                 "ExpandMany", "ClearMany"};
// A count is both the shortest word accepted and the number of characters compared, so what
// follows it is ignored: "Initial" selects INIT, "in" is too short for it. The Get words need six,
// since "GetM" alone could be GetMin or GetMaxSize.
const size_t kPrefix[NCMD] = {3, 3, 3, 6, 6, 6, 6, 6, 3, 6, 3, 3, 10, 9};

const int kNodeInputs[3] = {6, 10, 15};
const int kExpandInputs[3] = {5, 9, 14};
const int kGetMinOutputs[3] = {4, 8, 13};
const int kManyInputs[3] = {6, 10, 15};
const int kManyOutputs[3] = {3, 7, 12};

Cmd selectCommand(const mxArray *word)
{
    if (!word || !mxIsChar(word))
        return NONE;
    // Room for 19 characters and the terminator. Zeroing it first leaves an empty word, which
    // matches no command, if nothing is copied.
    char buf[20];
    memset(buf, 0, sizeof buf);
    mxGetString(word, buf, sizeof buf);
    auto matches = [&](int c) {
        return strlen(buf) >= kPrefix[c] &&
               strncasecmp(buf, kWord[c], kPrefix[c]) == 0;
    };
    // These two tests must precede the loop, where three characters are enough for EXPAND and
    // CLEAR. "ExpandMany" stops here, while "ExpandMan", with 9 characters of the 10 needed, falls
    // through and becomes EXPAND.
    if (matches(EXPANDMANY))
        return EXPANDMANY;
    if (matches(CLEARMANY))
        return CLEARMANY;
    for (int c = 0; c < NCMD; c++)
        if (matches(c))
            return (Cmd)c;
    return NONE;
}

/* ---- inputs ------------------------------------------------------------- */

/* The slots a lent cell does not own are emptied behind the host's back:
 * mxSetCell would destroy what they hold. */
static void giveBack(Input &x)
{
    if (x.own && !x.lent.empty()) {
        // The cell's data is taken as its array of element pointers, so a slot can be nulled
        // without destroying the element.
        mxArray **slots = (mxArray **)mxGetPr(x.own.get());
        for (size_t i : x.lent)
            slots[i] = nullptr;
    }
    x.lent.clear();
}

Input::Input(Input &&o) noexcept
    : own(std::move(o.own)), ref(o.ref), lent(std::move(o.lent))
{
    // The source must list no lent slots any more, as the cell they index now belongs to this
    // Input.
    o.lent.clear();
}

Input &Input::operator=(Input &&o) noexcept
{
    if (this != &o) {
        // This has to happen before own is replaced: the assignment destroys the old cell, and
        // with it any workspace array still in its slots. Moving onto itself is skipped, as it
        // would empty the slots of a cell that stays in use.
        giveBack(*this);
        own = std::move(o.own);
        ref = o.ref;
        lent = std::move(o.lent);
        o.lent.clear();
    }
    return *this;
}

Input::~Input()
{
    // The body runs before the members are destroyed, so the lent slots are already null when own
    // destroys the cell.
    giveBack(*this);
}

Input owned(Array a)
{
    Input in;
    in.own = std::move(a);
    return in;
}

Input borrowed(const mxArray *a)
{
    // Nothing is owned here: the pointer is good only while the workspace holds the array, and a
    // call may clear it.
    Input in;
    in.ref = a;
    return in;
}

/* ---- the workspace ------------------------------------------------------ */

const char *const kSlotName[kSlots] = {"hA", "hB", "hC", "hD"};
const char *const kJunk = "junk";

Workspace::Workspace(mexhost::Module &m) : session(m)
{
    // Taken once the session exists but before the junk variable does, so the session's own blocks
    // count as base and junk's do not. The figures must be back at these values when all variables
    // and copies are gone.
    baseBlocks = mxhostLiveBlocks();
    baseArrays = mxhostLiveArrays();
    makeJunk(*this);
}

heap *heapAt(const Workspace &w, int s)
{
    return heapcheck::record(w.var[s]);
}

int slotOf(const Workspace &w, const mxArray *a)
{
    for (int s = 0; s < kSlots; s++)
        if (a && w.var[s] == a)
            return s;
    return -1;
}

int liveSlot(const Workspace &w, uint8_t b)
{
    for (int i = 0; i < kSlots; i++) {
        // With b = 6 the slots are tried in the order 2, 3, 0, 1. The sum is an int, so b = 255
        // does not wrap.
        int s = (b + i) % kSlots;
        if (w.var[s])
            return s;
    }
    return -1;
}

void refresh(Workspace &w)
{
    for (int s = 0; s < kSlots; s++)
        w.var[s] = w.session.get(kSlotName[s]);
    w.junkVar = w.session.get(kJunk);
}

void makeJunk(Workspace &w)
{
    // The junk's size is measured as a difference, so call this only while no junk variable
    // exists; replacing one would distort the figure.
    size_t before = mxhostLiveBlocks();
    w.session.set(kJunk, mexhost::row({1, 2, 3}));
    w.junkBlocks = mxhostLiveBlocks() - before;
    refresh(w);
}

/* ---- reports ------------------------------------------------------------ */

/* The running call, described when a report needs it.  The slot of each
 * input is noted at once: a 'Delete' may clear its variable. */
struct NotedCall {
    const Workspace *w = nullptr;
    int nlhs = 0;
    // The caller's vector itself, not a copy: it must outlive the note.
    const std::vector<Input> *in = nullptr;
    std::vector<int> slots;
    std::string text; /* described already */
};
static NotedCall gCall;

static std::string describe(const mxArray *a)
{
    if (!a)
        return "(none)";
    static const char *const cls[] = {
        "unknown", "cell",  "struct", "logical", "char",   "void",
        "double",  "single", "int8",  "uint8",   "int16",  "uint16",
        "int32",   "uint32", "int64", "uint64",  "function"};
    // The class number indexes the table above, whose order must follow mxClassID; a number
    // outside 0 to 16 prints as "?".
    int id = (int)mxGetClassID(a);
    std::string d = std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)) +
                    " " + (id >= 0 && id <= 16 ? cls[id] : "?");
    if (mxIsComplex(a))
        d += " complex";
    if (mxIsSparse(a))
        d += " sparse";
    if (mxIsChar(a)) {
        char buf[80] = {0};
        mxGetString(a, buf, sizeof buf);
        d += " '" + std::string(buf) + "'";
    } else if (!mxIsCell(a) && !mxIsStruct(a) && !mxIsSparse(a)) {
        std::vector<double> v = mexhost::values(a);
        d += " [";
        for (size_t i = 0; i < v.size() && i < 16; i++) {
            char buf[40];
            // Seventeen significant digits let a double be read back exactly from the report.
            snprintf(buf, sizeof buf, " %.17g", v[i]);
            d += buf;
        }
        d += " ]";
    }
    // A 0x0 double that still has a data pointer is the form a heap handle takes, so the report
    // says whether a record is found behind it.
    if (mxIsDouble(a) && mxGetM(a) == 0 && mxGetN(a) == 0 && mxGetPr(a))
        d += " data block " +
             std::string(heapcheck::record(a) ? "(a heap record)" : "(no heap)");
    return d;
}

/* An array the workspace holds (a variable or a copy): a borrowed input
 * that is no longer held is gone, cleared by the call. */
static bool held(const Workspace &w, const mxArray *a)
{
    // Only addresses are compared and a is never read, so a pointer to a destroyed array may be
    // passed. The answer is right only if the workspace was refreshed after the call.
    for (int s = 0; s < kSlots; s++)
        if (w.var[s] == a)
            return true;
    for (const KeptCopy &k : w.copies)
        if (k.handle.get() == a)
            return true;
    return w.junkVar == a;
}

static std::string describeInput(const Workspace &w, const Input &x, int slot)
{
    const mxArray *a = x.get();
    std::string d = slot >= 0 ? std::string("heap ") + kSlotName[slot] + ", "
                              : std::string();
    // Must come before describe(), which reads the array: a borrowed one the call cleared can no
    // longer be read.
    if (a && !x.own && !held(w, a))
        return d + "(its variable cleared by the call)\n";
    d += describe(a) + "\n";
    for (long long j = 0; a && mxIsCell(a) && j < numel(a) && j < 16; j++) {
        const mxArray *e = mxGetCell(a, (mwIndex)j);
        bool lent = false;
        for (size_t i : x.lent)
            lent = lent || i == (size_t)j;
        // Like held(), slotOf() only compares the pointer, so a lent element is not read until it
        // is known to be still held.
        int es = slotOf(w, e);
        d += "    element " + std::to_string(j + 1) + ": " +
             (es >= 0 ? std::string("heap ") + kSlotName[es] + ", "
                      : std::string()) +
             (lent && !held(w, e) ? std::string("(gone)") : describe(e)) + "\n";
    }
    return d;
}

static std::string describeCall(const NotedCall &c)
{
    if (!c.in)
        return "(between calls)\n";
    std::string d = "nlhs " + std::to_string(c.nlhs) + ", nrhs " +
                    std::to_string(c.in->size()) + "\n";
    for (size_t k = 0; k < c.in->size(); k++)
        d += "  input " + std::to_string(k + 1) + ": " +
             describeInput(*c.w, (*c.in)[k], c.slots[k]);
    return d;
}

void noteCall(const Workspace &w, int nlhs, const std::vector<Input> &in, bool now)
{
    // Slots are appended below, one for each input, so those of the previous note must go first or
    // describeCall() would pair inputs with the wrong slots.
    forgetCall();
    gCall.w = &w;
    gCall.nlhs = nlhs;
    gCall.in = &in;
    for (const Input &x : in)
        gCall.slots.push_back(slotOf(w, x.get()));
    if (now)
        gCall.text = describeCall(gCall);
}

/* The slots' room is kept: a note is made for every call. */
void forgetCall()
{
    gCall.w = nullptr;
    gCall.in = nullptr;
    gCall.slots.clear();
    gCall.text.clear();
}

std::string notedCall()
{
    // Without a stored text the inputs are described as they are now, after whatever the call did
    // to them; with one, as they were before it.
    return gCall.text.empty() ? describeCall(gCall) : gCall.text;
}

void fail(const std::string &what, const std::string &console)
{
    fprintf(stderr,
            "\n*** heap_fuzz: %s\n--- call ---\n%s--- console of the call "
            "---\n%s\n---\n",
            what.c_str(), notedCall().c_str(), console.c_str());
    abort();
}

/* ---- an argument's values ----------------------------------------------- */

long long numel(const mxArray *a)
{
    // Both sizes are widened before the product, so 65536 by 65536 gives 4294967296 instead of
    // wrapping in 32 bits.
    return (long long)mxGetM(a) * (long long)mxGetN(a);
}

int intArg(const mxArray *a)
{
    // The argument must have at least one element, as its size is not looked at here.
    return heapcheck::toInt32(mxGetScalar(a));
}

double element(const mxArray *a, long long i)
{
    // i counts from 0 and is not checked against numel(); a negative one would become a huge index
    // in the cast.
    return mxhostElementAsDouble(a, (size_t)i);
}

double nodeValue(const mxArray *a, long long j)
{
    // With j = 5, an input of one element yields element 0 and an input of eight yields element 5.
    return element(a, numel(a) == 1 ? 0 : j);
}

} // namespace heapfuzz

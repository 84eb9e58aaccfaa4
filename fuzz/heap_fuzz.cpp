/* libFuzzer target: an input is a sequence of host calls of `heap`.
 *
 * Each call is built from the input bytes: a command word (whole, a prefix,
 * another case, garbage, or no text at all), output and input counts from 0
 * to 16, and arguments of every class and shape, on up to four live heaps
 * kept in a workspace, with stale and forged handles, and allocation or
 * output-array failures switched on at random points.  Most calls start well
 * formed and are then bent, so the search reaches full heaps as well as
 * every refusal.
 *
 * After every call: every live heap keeps its invariants, a refused call has
 * changed no heap, set no output and said what the rules say it must, an
 * accepted call did exactly what its command does (a node command, and
 * 'Expand' as the commands it stands for, against a model of the heap,
 * position by position), and the host's figures (live arrays and blocks)
 * add up.  After the last call every heap is deleted and nothing may be
 * left.  Any broken rule aborts with a description, which libFuzzer
 * reports.
 */
#include <ctype.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "heapcheck.h"
#include "hostctl.h"

using mexhost::Array;

namespace {

/* ---- reading the input ------------------------------------------------ */

/* Bytes in order; an exhausted input reads as zeros. */
struct Reader {
    const uint8_t *p, *end;
    bool done() const { return p >= end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
    double raw()
    {
        uint8_t b[8];
        for (auto &x : b)
            x = byte();
        double d;
        memcpy(&d, b, sizeof d);
        return d;
    }
};

const double kSpecial[] = {
    NAN,          INFINITY,      -INFINITY,      -0.0,           0.0,
    1e308,        -1e308,        DBL_MAX,        -DBL_MAX,       5e-324,
    -5e-324,      DBL_MIN,       1e-300,         2147483647.0,   2147483648.0,
    -2147483648.0, -2147483649.0, 4294967296.0,  9.3e18,         2.9,
    -2.9,         0.5,           -0.5,           1e20,           -1e20,
    3.7,          -3.7,          0.1,            2147483647.5,   -2147483648.5,
};
const int kNumSpecial = sizeof kSpecial / sizeof kSpecial[0];

/* Mostly small numbers (so weights tie and order), sometimes the edges of
 * double and of the integer conversion, sometimes any bit pattern. */
double real(Reader &r)
{
    uint8_t b = r.byte();
    if (b < 128)
        return (b - 64) / 4.0;
    if (b < 128 + kNumSpecial)
        return kSpecial[b - 128];
    if (b == 255)
        return r.raw();
    return (double)(b & 15);
}

std::vector<double> reals(Reader &r, int n)
{
    std::vector<double> v((size_t)n);
    for (auto &x : v)
        x = real(r);
    return v;
}

/* n doubles in some shape: a row, a column, or a matrix when n allows. */
Array vectorOf(Reader &r, const std::vector<double> &v)
{
    int n = (int)v.size();
    switch (r.byte() % 4) {
    case 0:
        return mexhost::row(v);
    case 1:
        return mexhost::column(v);
    case 2:
        if (n % 2 == 0 && n > 0)
            return mexhost::matrix(2, n / 2, v);
        if (n % 3 == 0 && n > 0)
            return mexhost::matrix(n / 3, 3, v);
        return mexhost::row(v);
    default:
        if (n == 0) {
            int shape = r.byte() % 3;
            return mexhost::empty(shape == 1 ? 0 : shape == 2 ? 3 : 0,
                                  shape == 1 ? 3 : 0);
        }
        return mexhost::column(v);
    }
}

/* ---- command words ---------------------------------------------------- */

enum Cmd {
    INIT, INSERT, REPLACE, GETMIN, DELMIN, GETSIZE, GETMAX, GETDIM,
    CLEAR, DELETE, PRINT, EXPAND, NCMD, NONE = NCMD
};
const char *const kWord[NCMD] = {"Init",   "Insert",  "ReplaceMin", "GetMin",
                                 "DelMin", "GetSize", "GetMaxSize", "GetDim",
                                 "Clear",  "Delete",  "Print",      "Expand"};
const size_t kPrefix[NCMD] = {3, 3, 3, 6, 6, 6, 6, 6, 3, 6, 3, 3};

/* The command chain as the host user sees it: a word of at most 19
 * characters, case-insensitive prefixes in a fixed order. */
Cmd selectCommand(const mxArray *word)
{
    if (!word || !mxIsChar(word))
        return NONE;
    char buf[20];
    memset(buf, 0, sizeof buf);
    mxGetString(word, buf, sizeof buf);
    for (int c = 0; c < NCMD; c++)
        if (strlen(buf) >= kPrefix[c] &&
            strncasecmp(buf, kWord[c], kPrefix[c]) == 0)
            return (Cmd)c;
    return NONE;
}

std::string garbage(Reader &r, int len)
{
    std::string s;
    for (int i = 0; i < len; i++)
        s += (char)(32 + r.byte() % 95);
    return s;
}

std::string wordVariant(Reader &r, Cmd c)
{
    std::string w = kWord[c];
    switch (r.byte() % 7) {
    case 0:
        return w;
    case 1:
        for (auto &ch : w)
            ch = (char)tolower((unsigned char)ch);
        return w;
    case 2:
        for (auto &ch : w)
            ch = (char)toupper((unsigned char)ch);
        return w;
    case 3: /* still long enough to match */
        return w.substr(0, kPrefix[c] + r.byte() % (w.size() - kPrefix[c] + 1));
    case 4: /* too short to match */
        return w.substr(0, r.byte() % kPrefix[c]);
    case 5: /* past the 19 characters the buffer keeps */
        return w + garbage(r, r.byte() % 24);
    default:
        return garbage(r, r.byte() % 12);
    }
}

/* ---- the workspace ---------------------------------------------------- */

const int kSlots = 4;
const char *const kSlotName[kSlots] = {"hA", "hB", "hC", "hD"};
const char *const kJunk = "junk";

const char *const kNames[] = {
    "junk",  "nosuch",    "all",     "classes", "functions", "global",
    "import", "java",     "mex",     "variables", "ALL",     "Mex",
    "1abc",  "a b",       "",        "hA*",     "-all",      "h_A",
    "x123456789012345678901234567890123456789012345678901234567890123",
    "x12345678901234567890123456789012345678901234567890123456789012",
    "_x",    "hA;clear",  "\t",
};
const int kNumNames = sizeof kNames / sizeof kNames[0];

/* What the failing call was, for the report. */
std::string gCall;

[[noreturn]] void fail(const std::string &what, const std::string &console)
{
    fprintf(stderr,
            "\n*** heap_fuzz: %s\n--- call ---\n%s--- console of the call "
            "---\n%s\n---\n",
            what.c_str(), gCall.c_str(), console.c_str());
    abort();
}

std::string describe(const mxArray *a)
{
    if (!a)
        return "(none)";
    static const char *const cls[] = {
        "unknown", "cell",  "struct", "logical", "char",   "void",
        "double",  "single", "int8",  "uint8",   "int16",  "uint16",
        "int32",   "uint32", "int64", "uint64",  "function"};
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
            snprintf(buf, sizeof buf, " %.17g", v[i]);
            d += buf;
        }
        d += " ]";
    }
    if (mxIsDouble(a) && mxGetM(a) == 0 && mxGetN(a) == 0 && mxGetPr(a))
        d += " data block " +
             std::string(heapcheck::record(a) ? "(a heap record)" : "(no heap)");
    return d;
}

struct Input {
    Array own;
    const mxArray *ref = nullptr;
    const mxArray *get() const { return own ? own.get() : ref; }
};

Input owned(Array a)
{
    Input in;
    in.own = std::move(a);
    return in;
}

Input borrowed(const mxArray *a)
{
    Input in;
    in.ref = a;
    return in;
}

/* ---- what the rules promise a caller ------------------------------------ */

const char *const kTail = "Invalid heap operation, please try again.\n\n";
const char *const kInvalidHandle = "\nError: myHeap is not a valid heap handle.\n\n";
const char *const kInitUsage =
    "\nUsage: myHeap = heap('Init', problemDimension [, heapSize], type);\n\n";
const char *const kInitNoMemory =
    "\nError: out of memory; the heap could not be made.\n\n";
const char *const kExpandNoMemory = "\nError: out of memory; myHeap is unchanged.\n\n";
const char *const kOutputsNoMemory =
    "\nError: out of memory; no output could be made.\n\n";
const char *const kExpandOutputsNoMemory =
    "\nError: out of memory; no output could be made, but the step is done:\n"
    "       heap('GetMin', myHeap) gives the new minimum.\n\n";
/* The first line of Expand's usage: without a heap, then by type. */
const char *const kExpandShort = "\nUsage: [ ... ] = heap('Expand', myHeap, ...);\n\n";
const char *const kExpandFirst[3] = {
    "\nUsage: [bNW, pRT, aSD, rD] = heap('Expand', myHeap,\n",
    "\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD] = heap('Expand', myHeap,\n",
    "\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD, pSSO, sSSR, sRLB, sRUB, uO]\n",
};
const int kNodeInputs[3] = {6, 10, 15}; /* 'Insert', 'ReplaceMin' */
const int kExpandInputs[3] = {5, 9, 14};
const int kGetMinOutputs[3] = {4, 8, 13};
/* Expand's inputs by input number, as its messages name them. */
const char *const kExpandName[15] = {
    "", "command", "myHeap", "biasedNodeWeights", "nodeValues",
    "residualDimensions", "childOrdinals", "unbiasedParentNodeWeights",
    "unconstrainedTargets", "previousSiblingDecisions",
    "parentShapingSphereOffsets", "shapingSphereSquaredRadii",
    "siblingRangeLowerBounds", "siblingRangeUpperBounds",
    "unconstrainedOffsets",
};

/* What a refused argument is told, after its name. */
const char *const kNotAReal = "must be a non-empty, real, full numeric or logical array";
const char *const kNotAVector = "must be a real, full, double array";
const char *const kNotANumber = "must be a number, not NaN";
const char *const kHeapSizeRange = "must be a number from 1 to 2147483647";
const char *const kDimensionRange = "must be a number from 0 to 2147483647";
const char *const kNotPerNode = "must be a real, full numeric or logical array";
const char *const kNotOnePerNode = "must hold one value, or one per node";
const char *const kWeightsNotANumber = "must hold numbers, not NaN";
const char *const kValuesShape =
    "must have problemDimension rows and one column per node";
const char *const kResidualRange = "must hold values from 0 to problemDimension";
const char *const kOffsetsColumns =
    "must have one column per node, or one column for all";
const char *const kOffsetsTooShort = "must have at least residualDimension rows";

/* "\nError: NAME PROBLEM.\n\n", the block of a refused argument. */
std::string argError(const char *name, const char *problem)
{
    return std::string("\nError: ") + name + " " + problem + ".\n\n";
}

std::string deleteNote(const char *name)
{
    return std::string("\nNote: '") + name +
           "' does not hold this heap's handle, so no variable was cleared.\n\n";
}

enum Verdict { ACCEPT, REFUSE, REFUSE_AFTER_4, UNKNOWN };

/* What a call must do.  head: the text a refusal begins with (an error
 * block is the whole text before the closing line; empty: not known here).
 * console: the whole text of an accepted call ('Print' is rendered from the
 * heap afterwards). */
struct Prediction {
    Verdict verdict = UNKNOWN;
    std::string head, console;
};

Prediction accepted(std::string console = std::string())
{
    Prediction p;
    p.verdict = ACCEPT;
    p.console = std::move(console);
    return p;
}

Prediction refused(std::string head = std::string(), Verdict v = REFUSE)
{
    Prediction p;
    p.verdict = v;
    p.head = std::move(head);
    return p;
}

/* ---- the model ------------------------------------------------------------ */

/* The heap as the store's rules make it, position by position: which record
 * sits where and what it holds.  A record the call obtains is known by its
 * number (fresh > 0) until it is seen. */
struct ModelNode {
    const hNode *at = nullptr;
    int fresh = 0;
    bool rewritten = false; /* given new contents by the call */
    heapcheck::NodeFields f;
};

struct Model {
    std::vector<ModelNode> pos; /* position k at pos[k - 1] */
    bool hasSpare = false;
    ModelNode spare;
    int maxSize = 0;
    int freshCount = 0;
};

/* A node a command is given, and whether its offsets were (type 2). */
struct NewNode {
    heapcheck::NodeFields f;
    bool offsetsGiven = false;
};

Model modelOf(const heap *h)
{
    Model m;
    m.maxSize = h->maxSize;
    for (const hNode *n : heapcheck::treeNodes(h)) {
        ModelNode x;
        x.at = n;
        x.f = heapcheck::fields(h, n);
        m.pos.push_back(x);
    }
    if (h->spareNode) {
        m.hasSpare = true;
        m.spare.at = h->spareNode;
        m.spare.f = heapcheck::fields(h, h->spareNode);
    }
    return m;
}

/* Lighter first; as heavy, the smaller split first. */
bool modelPrecedes(const ModelNode &a, const ModelNode &b)
{
    return a.f.biasedWeight < b.f.biasedWeight ||
           (a.f.biasedWeight == b.f.biasedWeight &&
            a.f.residualDimension < b.f.residualDimension);
}

int modelBubbleUp(Model &m, size_t k)
{
    int swaps = 0;
    for (; k > 1 && modelPrecedes(m.pos[k - 1], m.pos[k / 2 - 1]); k /= 2) {
        std::swap(m.pos[k - 1], m.pos[k / 2 - 1]);
        swaps++;
    }
    return swaps;
}

/* From the root down; when both children precede, the right one only if it
 * precedes the left. */
int modelBubbleDown(Model &m)
{
    size_t k = 1, n = m.pos.size();
    int swaps = 0;
    for (;;) {
        size_t l = 2 * k, r = l + 1, y;
        bool lq = l <= n && modelPrecedes(m.pos[l - 1], m.pos[k - 1]);
        bool rq = r <= n && modelPrecedes(m.pos[r - 1], m.pos[k - 1]);
        if (lq && rq)
            y = modelPrecedes(m.pos[r - 1], m.pos[l - 1]) ? r : l;
        else if (lq)
            y = l;
        else if (rq)
            y = r;
        else
            return swaps;
        std::swap(m.pos[k - 1], m.pos[y - 1]);
        k = y;
        swaps++;
    }
}

/* 'Insert': the spare record or a fresh one, at the end, up; past maxSize
 * the occupant of the last position drops into the spare slot (not when
 * the node is the new root). */
int modelInsert(Model &m, const NewNode &n)
{
    ModelNode x;
    if (m.hasSpare) {
        x = m.spare;
        m.hasSpare = false;
    } else {
        x.fresh = ++m.freshCount;
    }
    x.rewritten = true;
    x.f = n.f;
    m.pos.push_back(x);
    if (m.pos.size() == 1)
        return 0;
    int swaps = modelBubbleUp(m, m.pos.size());
    if ((long long)m.pos.size() > m.maxSize) {
        m.spare = m.pos.back();
        m.hasSpare = true;
        m.pos.pop_back();
    }
    return swaps;
}

/* 'ReplaceMin': the root's record takes the node and goes down; without
 * offsets a type-2 root keeps what its buffer held (zeros past it). */
int modelReplace(Model &m, const NewNode &n, const std::vector<double> &rootOffset,
                 int type)
{
    if (m.pos.empty())
        return modelInsert(m, n);
    ModelNode &r = m.pos[0];
    r.f = n.f;
    r.rewritten = true;
    if (type == 2 && !n.offsetsGiven) {
        r.f.offset.assign((size_t)n.f.residualDimension, 0.0);
        for (size_t i = 0; i < r.f.offset.size() && i < rootOffset.size(); i++)
            r.f.offset[i] = rootOffset[i];
    }
    return m.pos.size() >= 2 ? modelBubbleDown(m) : 0;
}

/* 'DelMin': the last node takes the root's place and goes down. */
int modelDelMin(Model &m)
{
    if (m.pos.size() <= 1) {
        m.pos.clear();
        return 0;
    }
    m.pos[0] = m.pos.back();
    m.pos.pop_back();
    return modelBubbleDown(m);
}

/* The model's heap, one line a position, for a report. */
std::string describeModel(const Model &m)
{
    std::string d;
    auto line = [&](const std::string &where, const ModelNode &x) {
        char buf[160];
        if (x.fresh)
            snprintf(buf, sizeof buf, "%s: %.17g (%d), new record %d\n",
                     where.c_str(), x.f.biasedWeight, x.f.residualDimension,
                     x.fresh);
        else
            snprintf(buf, sizeof buf, "%s: %.17g (%d), record %p\n",
                     where.c_str(), x.f.biasedWeight, x.f.residualDimension,
                     (const void *)x.at);
        d += buf;
    };
    for (size_t k = 0; k < m.pos.size(); k++)
        line("position " + std::to_string(k + 1), m.pos[k]);
    if (m.hasSpare)
        line("spare", m.spare);
    return d;
}

class Fuzzer {
  public:
    Fuzzer(const mexhost::Module &m, const uint8_t *data, size_t size)
        : session_(m), r_{data, data + size}
    {
        baseBlocks_ = mxhostLiveBlocks();
        baseArrays_ = mxhostLiveArrays();
        makeJunk();
    }

    void run();

  private:
    /* state */
    mexhost::Session session_;
    Reader r_;
    size_t baseBlocks_ = 0, baseArrays_ = 0;
    size_t junkBlocks_ = 0;
    std::vector<std::pair<Array, size_t>> stale_; /* copies, their blocks */
    /* For the next call: 0 off, 1 the k-th allocation, 2 a byte budget,
     * 3 the k-th array the module makes. */
    int failMode_ = 0;
    uint64_t failArg_ = 0;
    /* Each heap as the current call found it: its root's offset buffer and
     * the contents of every node. */
    std::vector<double> rootOffset_[kSlots];
    std::map<const hNode *, std::string> contents_[kSlots];

    /* Nodes that only moved (all but `except`) hold what they held. */
    void checkMovedOnly(int s, const heap *h, const hNode *except,
                        const std::string &con) const
    {
        std::vector<const hNode *> all = heapcheck::treeNodes(h);
        if (h->spareNode)
            all.push_back(h->spareNode);
        for (const hNode *x : all) {
            auto was = contents_[s].find(x);
            if (x != except && was != contents_[s].end() &&
                was->second != heapcheck::content(h, x))
                fail("a node that only moved changed its contents", con);
        }
    }

    heap *heapAt(int s) const
    {
        return heapcheck::record(session_.get(kSlotName[s]));
    }
    int slotOf(const mxArray *a) const
    {
        for (int s = 0; s < kSlots; s++)
            if (a && session_.get(kSlotName[s]) == a)
                return s;
        return -1;
    }
    int liveSlot(uint8_t b) const
    {
        for (int i = 0; i < kSlots; i++) {
            int s = (b + i) % kSlots;
            if (session_.has(kSlotName[s]))
                return s;
        }
        return -1;
    }

    void makeJunk()
    {
        size_t before = mxhostLiveBlocks();
        session_.set(kJunk, mexhost::row({1, 2, 3}));
        junkBlocks_ = mxhostLiveBlocks() - before;
    }

    /* inputs */
    Input handleArg(Reader &r);
    Input anyArg(Reader &r);
    Input nameArg(Reader &r);

    /* calls */
    void buildCall(Cmd c, int slot, int &nlhs, std::vector<Input> &in);
    void buildExpand(int type, int dim, std::vector<Input> &in);
    void mutate(Cmd c, int &nlhs, std::vector<Input> &in);
    Prediction predict(int nlhs, const std::vector<Input> &in);
    Prediction predictExpand(int nlhs, const std::vector<Input> &in,
                             const heap *h);
    bool modelCall(Cmd c, int s, const std::vector<Input> &in, Model *m,
                   int *swaps) const;
    void perform(int nlhs, std::vector<Input> &in);
    void checkAccepted(Cmd c, int target, int nlhs,
                       const std::vector<Input> &in,
                       const mexhost::Result &res, bool failArmed,
                       const Prediction &p, const Model *model, int swaps,
                       const std::vector<std::string> &before,
                       const std::vector<std::vector<const hNode *>> &trees,
                       const std::vector<heap> &records);
    void checkModel(int s, const heap *h, const Model &m,
                    const std::string &console) const;
    void checkGetMinOutputs(const heap *h, const mexhost::Result &res,
                            int upto, const std::string &console);
    void checkHost(const std::string &console);
    void deleteAll();
};

/* ---- arguments -------------------------------------------------------- */

/* Stale and forged handles: what a user can hold that is not a live heap. */
Input Fuzzer::handleArg(Reader &r)
{
    int s = liveSlot(r.byte());
    switch (r.byte() % 8) {
    case 0:
    case 1:
    case 2:
        if (s >= 0)
            return borrowed(session_.get(kSlotName[s]));
        return owned(mexhost::empty());
    case 3: /* a copy made earlier, maybe of a heap since deleted */
        if (!stale_.empty())
            return borrowed(stale_[r.byte() % stale_.size()].first.get());
        return owned(mexhost::empty());
    case 4: { /* a 0x0 double whose data block copies a live record */
        Array a = mexhost::empty();
        if (s >= 0) {
            void *blk = mxCalloc(1, sizeof(heap));
            memcpy(blk, heapAt(s), sizeof(heap));
            mxFree(mxGetPr(a.get()));
            mxSetPr(a.get(), (double *)blk);
        }
        return owned(std::move(a));
    }
    case 5: { /* a record-sized block of anything */
        Array a = mexhost::empty();
        uint8_t *blk = (uint8_t *)mxCalloc(1, sizeof(heap) + 16);
        for (size_t i = 0; i < sizeof(heap) + 16; i++)
            blk[i] = r.byte();
        mxFree(mxGetPr(a.get()));
        mxSetPr(a.get(), (double *)blk);
        return owned(std::move(a));
    }
    case 6: {
        static const mxClassID cls[] = {mxINT32_CLASS, mxLOGICAL_CLASS,
                                        mxSINGLE_CLASS, mxUINT8_CLASS};
        return owned(mexhost::numeric(cls[r.byte() % 4], 0, 0, {}));
    }
    default:
        switch (r.byte() % 5) {
        case 0:
            return owned(mexhost::complexMatrix(0, 0, {}, {}));
        case 1:
            return owned(mexhost::sparse(0, 0));
        case 2:
            return owned(mexhost::text(""));
        case 3:
            return owned(mexhost::cell(0, 0));
        default:
            return owned(mexhost::empty(0, 1));
        }
    }
}

Input Fuzzer::nameArg(Reader &r)
{
    uint8_t b = r.byte();
    if (b < kNumNames)
        return owned(mexhost::text(kNames[b]));
    if (b < 200) {
        int s = liveSlot(b);
        return owned(mexhost::text(s >= 0 ? kSlotName[s] : "nosuch"));
    }
    return owned(mexhost::text(garbage(r, r.byte() % 70)));
}

/* Any argument at all: every class the host has, many shapes. */
Input Fuzzer::anyArg(Reader &r)
{
    int rows = r.byte() % 4, cols = r.byte() % 4;
    int n = rows * cols;
    switch (r.byte() % 20) {
    case 0:
    case 1:
        return owned(mexhost::scalar(real(r)));
    case 2:
        return owned(mexhost::row(reals(r, r.byte() % 12)));
    case 3:
        return owned(mexhost::column(reals(r, r.byte() % 12)));
    case 4:
        return owned(mexhost::matrix(rows, cols, reals(r, n)));
    case 5:
        return owned(mexhost::empty(rows % 2 ? 0 : rows, rows % 2 ? cols : 0));
    case 6:
        return owned(mexhost::text(garbage(r, r.byte() % 8)));
    case 7:
        return owned(mexhost::numeric(mxLOGICAL_CLASS, rows, cols, reals(r, n)));
    case 8:
    case 9: {
        static const mxClassID cls[] = {
            mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS, mxUINT16_CLASS,
            mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS,
            mxSINGLE_CLASS};
        return owned(mexhost::numeric(cls[r.byte() % 9], rows, cols, reals(r, n)));
    }
    case 10:
        return owned(mexhost::complexMatrix(rows, cols, reals(r, n), reals(r, n)));
    case 11:
        return owned(mexhost::sparse(rows, cols));
    case 12:
        return owned(mexhost::cell(rows, cols));
    case 13:
        return owned(mexhost::structure());
    case 14:
    case 15:
        return handleArg(r);
    case 16:
        return nameArg(r);
    case 17:
        return borrowed(session_.get(kJunk) ? session_.get(kJunk)
                                             : nullptr);
    default:
        return owned(mexhost::scalar((double)(r.byte() % 8)));
    }
}

/* ---- building a call -------------------------------------------------- */

/* A well-formed call of command c on the heap in slot (when there is one). */
void Fuzzer::buildCall(Cmd c, int slot, int &nlhs, std::vector<Input> &in)
{
    Reader &r = r_;
    in.push_back(owned(mexhost::text(kWord[c])));
    const mxArray *handle = slot >= 0 ? session_.get(kSlotName[slot]) : nullptr;
    const heap *h = heapcheck::record(handle);
    if (c != INIT)
        in.push_back(handle ? borrowed(handle) : handleArg(r));
    int type = h ? h->type : 0, dim = h ? h->dim : 0;
    switch (c) {
    case INIT: {
        nlhs = 1;
        uint8_t b = r.byte();
        double dimv = b < 200 ? (double)(b % 7) : real(r);
        in.push_back(owned(mexhost::scalar(dimv)));
        uint8_t m = r.byte();
        if (m >= 64) {
            static const double sizes[] = {1, 2, 3, 4, 5, 7, 8, 16, 0, -1,
                                           -5, 100, 2.5, 32768};
            in.push_back(owned(mexhost::scalar(
                m < 250 ? sizes[m % 14] : real(r))));
        }
        in.push_back(owned(mexhost::scalar((double)(r.byte() % 3))));
        break;
    }
    case INSERT:
    case REPLACE: {
        nlhs = 1;
        int rd = dim > 0 && dim < 64 ? r.byte() % (dim + 1) : 0;
        in.push_back(owned(mexhost::scalar(real(r))));
        in.push_back(owned(vectorOf(r, reals(r, rd))));
        in.push_back(owned(vectorOf(r, reals(r, dim > 0 && dim < 64 ? dim - rd : 0))));
        uint8_t fr = r.byte();
        /* the split as a real: truncated, so fractions keep it */
        double rdv = fr < 200 ? rd + (fr % 4) / 4.0 : (rd == 0 ? -0.5 : rd);
        in.push_back(owned(mexhost::scalar(rdv)));
        if (type >= 1) {
            in.push_back(owned(mexhost::scalar(real(r))));
            for (int i = 0; i < 3; i++)
                in.push_back(owned(mexhost::scalar(real(r))));
        }
        if (type == 2) {
            uint8_t o = r.byte();
            int len = o < 150 ? rd
                      : o < 190 ? 0
                      : o < 230 ? rd + 1 + o % 3
                                : (rd > 1 ? rd - 1 - o % (rd - 1) : rd);
            in.push_back(owned(vectorOf(r, reals(r, len))));
            for (int i = 0; i < 4; i++)
                in.push_back(owned(mexhost::scalar(real(r))));
        }
        break;
    }
    case GETMIN:
        nlhs = kGetMinOutputs[type];
        break;
    case EXPAND:
        nlhs = kGetMinOutputs[type];
        buildExpand(type, dim, in);
        break;
    case DELMIN:
    case GETSIZE:
    case GETMAX:
    case GETDIM:
        nlhs = 1;
        break;
    case DELETE:
        nlhs = 0;
        in.push_back(owned(mexhost::text(slot >= 0 ? kSlotName[slot] : "nosuch")));
        break;
    default:
        nlhs = 0;
        break;
    }
}

/* The values of a per-node input of 'Expand' (one, or one per node) as a
 * row, a column or a 2-row matrix, mostly double, sometimes of another real
 * class; an integral attribute drops its fraction there, as a caller's
 * int32() of a whole number would. */
Array perNodeArray(Reader &r, std::vector<double> v, bool integral)
{
    static const mxClassID cls[] = {
        mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,
        mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,
        mxUINT64_CLASS, mxLOGICAL_CLASS};
    uint8_t b = r.byte();
    int n = (int)v.size();
    int rows = (b & 1) ? n : 1, cols = (b & 1) ? 1 : n;
    if ((b & 6) == 6 && n > 0 && n % 2 == 0) {
        rows = 2;
        cols = n / 2;
    }
    if (b < 192)
        return mexhost::matrix(rows, cols, v);
    mxClassID k = cls[b % 10];
    if (integral && k != mxSINGLE_CLASS)
        for (auto &x : v)
            x = trunc(x);
    return mexhost::numeric(k, rows, cols, v);
}

/* The inputs of a well-formed 'Expand' after the handle: c nodes (0 to 8),
 * their split points, values, and per type the attributes, each input one
 * value for all nodes or one per node; type 2's offsets absent, one column
 * for all, one per node, longer or too short. */
void Fuzzer::buildExpand(int type, int dim, std::vector<Input> &in)
{
    Reader &r = r_;
    bool small = dim >= 0 && dim < 64;
    int c = small ? r.byte() % 9 : 0;
    auto count = [&]() { return r.byte() < 96 ? 1 : c; };
    std::vector<int> rd((size_t)count());
    for (auto &x : rd)
        x = r.byte() % (dim + 1);
    auto rdOf = [&](int j) { return rd.size() == 1 ? rd[0] : rd[(size_t)j]; };
    in.push_back(owned(perNodeArray(r, reals(r, c), false)));
    std::vector<double> v = reals(r, small ? dim * c : 0);
    uint8_t shape = r.byte();
    in.push_back(owned(shape < 224 ? mexhost::matrix(small ? dim : 0, c, v)
                       : shape < 240 ? mexhost::matrix(c, small ? dim : 0, v)
                                     : mexhost::row(v)));
    /* the split points as reals: truncated, so fractions keep them */
    std::vector<double> rdv;
    for (int x : rd) {
        uint8_t fr = r.byte();
        rdv.push_back(fr < 200 ? x + (fr % 4) / 4.0 : (x == 0 ? -0.5 : x));
    }
    in.push_back(owned(perNodeArray(r, rdv, true)));
    auto attribute = [&](bool integral) {
        int n = count();
        return owned(perNodeArray(r, reals(r, n), integral));
    };
    if (type >= 1) {
        in.push_back(attribute(true));
        for (int i = 0; i < 3; i++)
            in.push_back(attribute(false));
    }
    if (type == 2) {
        int maxRd = 0;
        for (int j = 0; j < c; j++)
            maxRd = rdOf(j) > maxRd ? rdOf(j) : maxRd;
        int columns = c > 0 ? c : 1, rows, cols;
        uint8_t o = r.byte();
        if (o < 48) { /* absent, in some empty shape */
            rows = o % 3 == 2 ? maxRd : 0;
            cols = o % 3 == 1 ? columns : 0;
        } else if (o < 224) { /* one column for all, or one per node */
            rows = maxRd + ((o >> 1) % 4 == 3 ? 1 + (o >> 3) % 2 : 0);
            cols = (o & 1) ? 1 : columns;
        } else { /* a row short */
            rows = maxRd > 0 ? maxRd - 1 : 0;
            cols = columns;
        }
        in.push_back(owned(mexhost::matrix(rows, cols, reals(r, rows * cols))));
        in.push_back(attribute(false));
        in.push_back(attribute(true));
        in.push_back(attribute(true));
        in.push_back(attribute(false));
    }
}

/* The same shape and values in another class: what a caller gets from
 * logical(), int32(), single(), char(), complex() or sparse() of a right
 * argument, so only the class can be wrong. */
Input recast(Reader &r, const mxArray *a)
{
    int rows = mxGetM(a), cols = mxGetN(a);
    std::vector<double> v = mexhost::values(a);
    if ((int)v.size() != rows * cols)
        v.assign((size_t)rows * (size_t)cols, 1.0);
    static const mxClassID cls[] = {
        mxLOGICAL_CLASS, mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,
        mxUINT16_CLASS,  mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,
        mxUINT64_CLASS,  mxSINGLE_CLASS, mxCHAR_CLASS};
    const int n = sizeof cls / sizeof cls[0];
    int k = r.byte() % (n + 4);
    if (k < n)
        return owned(mexhost::numeric(cls[k], rows, cols, v));
    if (k == n)
        return owned(mexhost::complexMatrix(rows, cols, v,
                                            std::vector<double>(v.size(), 0.0)));
    if (k == n + 1)
        return owned(mexhost::sparse(rows, cols));
    if (k == n + 2)
        return owned(mexhost::cell(rows, cols));
    return owned(mexhost::structure());
}

/* The values of a right argument in another count or shape: one short,
 * one more, transposed, or the first alone.  Doubles, so only the count or
 * the shape can be wrong. */
Input reshaped(Reader &r, const mxArray *a)
{
    int rows = mxGetM(a), cols = mxGetN(a);
    std::vector<double> v = mexhost::values(a);
    if ((int)v.size() != rows * cols)
        v.assign((size_t)rows * (size_t)cols, 1.0);
    switch (r.byte() % 4) {
    case 0:
        if (!v.empty())
            v.pop_back();
        return owned(mexhost::row(v));
    case 1:
        v.push_back(real(r));
        return owned(mexhost::column(v));
    case 2:
        return owned(mexhost::matrix(cols, rows, v));
    default:
        return owned(mexhost::scalar(v.empty() ? real(r) : v[0]));
    }
}

/* Bend a call: its word, its counts, any of its inputs. */
void Fuzzer::mutate(Cmd c, int &nlhs, std::vector<Input> &in)
{
    Reader &r = r_;
    int times = 1 + r.byte() % 3;
    for (int t = 0; t < times; t++) {
        switch (r.byte() % 9) {
        case 8:
            if (in.size() >= 3) {
                size_t k = 2 + r.byte() % (in.size() - 2);
                in[k] = reshaped(r, in[k].get());
            }
            break;
        case 7:
            if (in.size() >= 3) {
                size_t k = 2 + r.byte() % (in.size() - 2);
                in[k] = recast(r, in[k].get());
            }
            break;
        case 0:
            if (r.byte() % 4 == 0 && !in.empty())
                in[0] = anyArg(r);
            else if (!in.empty())
                in[0] = owned(mexhost::text(wordVariant(r, c)));
            break;
        case 1:
            nlhs = r.byte() % 17;
            break;
        case 2:
            in.resize(r.byte() % (in.size() + 1));
            break;
        case 3: {
            int more = 1 + r.byte() % 3;
            for (int i = 0; i < more && in.size() < 16; i++)
                in.push_back(anyArg(r));
            break;
        }
        case 4:
        case 5:
            if (!in.empty()) {
                size_t k = r.byte() % in.size();
                in[k] = anyArg(r);
            }
            break;
        default:
            if (in.size() >= 3)
                in[2] = c == DELETE ? nameArg(r) : anyArg(r);
            break;
        }
    }
}

/* ---- what should happen ----------------------------------------------- */

bool realOk(const mxArray *a)
{
    return a && !mxIsChar(a) && !mxIsSparse(a) && !mxIsComplex(a) &&
           !mxIsCell(a) && !mxIsStruct(a) && (mxIsNumeric(a) || mxIsLogical(a)) &&
           mxGetNumberOfElements(a) > 0;
}

bool vectorOk(const mxArray *a)
{
    return a && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

long long numel(const mxArray *a)
{
    return (long long)mxGetM(a) * (long long)mxGetN(a);
}

int intArg(const mxArray *a)
{
    return heapcheck::toInt32(mxGetScalar(a));
}

/* 1: a plain variable name (a leading '_' is one); 0: not one, or one of
 * the host's option words; -1: an option word in another case, which the
 * rules leave open. */
int plainName(const mxArray *a)
{
    if (!a || !mxIsChar(a) || mxGetM(a) != 1)
        return 0;
    char name[128] = {0};
    if (mxGetN(a) > 100)
        return false;
    mxGetString(a, name, sizeof name);
    size_t n = strlen(name);
    if ((int)n != mxGetN(a) || n == 0 || n > 63 ||
        !(isalpha((unsigned char)name[0]) || name[0] == '_'))
        return 0;
    for (size_t i = 0; i < n; i++)
        if (!isalnum((unsigned char)name[i]) && name[i] != '_')
            return 0;
    static const char *const options[] = {"all",    "classes", "functions",
                                          "global", "import",  "java",
                                          "mex",    "variables"};
    for (const char *o : options) {
        if (strcmp(name, o) == 0)
            return 0;
        if (strcasecmp(name, o) == 0)
            return -1;
    }
    return 1;
}

/* A per-node input of 'Expand': any real, full numeric or logical array. */
bool perNodeOk(const mxArray *a)
{
    return a && (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) &&
           !mxIsSparse(a);
}

double element(const mxArray *a, long long i)
{
    return mxhostElementAsDouble(a, (size_t)i);
}

/* Node j's value of a per-node input: its own, or the one for all. */
double nodeValue(const mxArray *a, long long j)
{
    return element(a, numel(a) == 1 ? 0 : j);
}

/* A size of 'Init': its truncation must lie in [least, 2^31 - 1]. */
bool sizeFits(double v, double least)
{
    double t = trunc(v);
    return t >= least && t <= 2147483647.0;
}

/* Whether a call should be accepted and what it must say, by the rules
 * users are promised.  Only certainties count: what the rules leave open is
 * UNKNOWN. */
Prediction Fuzzer::predict(int nlhs, const std::vector<Input> &in)
{
    int nrhs = (int)in.size();
    if (nrhs == 0)
        return refused();
    Cmd c = selectCommand(in[0].get());
    auto arg = [&](int k) { return in[(size_t)k - 1].get(); };
    const heap *h = nrhs >= 2 && slotOf(arg(2)) >= 0 ? heapcheck::record(arg(2))
                                                    : nullptr;
    switch (c) {
    case NONE:
        return refused();
    case INIT: {
        if (nlhs != 1 || (nrhs != 3 && nrhs != 4))
            return refused(kInitUsage);
        /* the size, the type, then the dimension */
        if (nrhs == 4 && !realOk(arg(3)))
            return refused(argError("heapSize", kNotAReal));
        if (nrhs == 4 && !sizeFits(mxGetScalar(arg(3)), 1))
            return refused(argError("heapSize", kHeapSizeRange));
        if (!realOk(arg(nrhs)))
            return refused(argError("type", kNotAReal));
        if ((unsigned)intArg(arg(nrhs)) > 2)
            return refused(kInitUsage);
        if (!realOk(arg(2)))
            return refused(argError("problemDimension", kNotAReal));
        if (!sizeFits(mxGetScalar(arg(2)), 0))
            return refused(argError("problemDimension", kDimensionRange));
        return accepted();
    }
    case INSERT:
    case REPLACE: {
        if (!(nrhs > 5 && nlhs == 1))
            return refused();
        if (!h)
            return refused(kInvalidHandle);
        if (!realOk(arg(3)))
            return refused(argError("biasedNodeWeight", kNotAReal));
        if (isnan(mxGetScalar(arg(3))))
            return refused(argError("biasedNodeWeight", kNotANumber));
        if (!vectorOk(arg(4)) || !vectorOk(arg(5)) || !realOk(arg(6)))
            return refused();
        long long rd = intArg(arg(6));
        if (numel(arg(4)) != rd || rd + numel(arg(5)) != h->dim)
            return refused();
        if (nrhs != kNodeInputs[h->type])
            return refused();
        for (int k = 7; k <= nrhs; k++) {
            if (k == 11) {
                if (!vectorOk(arg(11)) ||
                    (rd > 0 && numel(arg(11)) > 0 && numel(arg(11)) < rd))
                    return refused();
            } else if (!realOk(arg(k))) {
                return refused();
            }
        }
        return accepted();
    }
    case GETMIN:
        if (nrhs != 2 || nlhs <= 3)
            return refused();
        if (!h)
            return refused(kInvalidHandle);
        return nlhs == kGetMinOutputs[h->type] ? accepted()
                                               : refused("", REFUSE_AFTER_4);
    case DELMIN:
    case GETSIZE:
    case GETMAX:
    case GETDIM:
        if (nrhs != 2 || nlhs != 1)
            return refused();
        return h ? accepted() : refused(kInvalidHandle);
    case CLEAR:
    case PRINT:
        if (nrhs != 2 || nlhs != 0)
            return refused();
        return h ? accepted() : refused(kInvalidHandle);
    case DELETE: {
        if (nrhs != 3 || nlhs != 0)
            return refused();
        if (!h)
            return refused(kInvalidHandle);
        int name = plainName(arg(3));
        if (name <= 0)
            return name == 0 ? refused() : Prediction();
        /* cleared only when the variable holds exactly this heap */
        char buf[64] = {0};
        mxGetString(arg(3), buf, sizeof buf);
        bool holds = heapcheck::record(session_.get(buf)) == h;
        return accepted(holds ? std::string() : deleteNote(buf));
    }
    case EXPAND:
        return predictExpand(nlhs, in, h);
    }
    return Prediction();
}

/* 'Expand' refuses at the first input that does not fit, in this order:
 * the counts, the handle, the weights (their count is c), the values, the
 * split points, then per type the attributes and the offsets. */
Prediction Fuzzer::predictExpand(int nlhs, const std::vector<Input> &in,
                                 const heap *h)
{
    int nrhs = (int)in.size();
    auto arg = [&](int k) { return in[(size_t)k - 1].get(); };
    if (nrhs < 5 || nlhs <= 3)
        return refused(kExpandShort);
    if (!h)
        return refused(kInvalidHandle);
    int type = h->type;
    if (nrhs != kExpandInputs[type] || nlhs != kGetMinOutputs[type])
        return refused(kExpandFirst[type]);
    auto error = [&](int k, const char *problem) {
        return refused(argError(kExpandName[k], problem));
    };
    long long c = numel(arg(3));
    auto perNode = [&](int k) -> const char * {
        if (!perNodeOk(arg(k)))
            return kNotPerNode;
        return numel(arg(k)) != c && numel(arg(k)) != 1 ? kNotOnePerNode : nullptr;
    };
    if (!perNodeOk(arg(3)))
        return error(3, kNotPerNode);
    for (long long j = 0; j < c; j++)
        if (isnan(element(arg(3), j)))
            return error(3, kWeightsNotANumber);
    const mxArray *v = arg(4);
    if (!vectorOk(v))
        return error(4, kNotAVector);
    if (c > 0 ? (long long)mxGetM(v) != h->dim || (long long)mxGetN(v) != c
              : numel(v) != 0)
        return error(4, kValuesShape);
    if (const char *why = perNode(5))
        return error(5, why);
    for (long long j = 0; j < c; j++) {
        int rd = heapcheck::toInt32(nodeValue(arg(5), j));
        if (rd < 0 || rd > h->dim)
            return error(5, kResidualRange);
    }
    for (int k = 6; type >= 1 && k <= 9; k++)
        if (const char *why = perNode(k))
            return error(k, why);
    if (type == 2) {
        const mxArray *o = arg(10);
        if (!vectorOk(o))
            return error(10, kNotAVector);
        long long rows = (long long)mxGetM(o), cols = (long long)mxGetN(o);
        if (numel(o) > 0 && cols != c && cols != 1)
            return error(10, kOffsetsColumns);
        for (long long j = 0; numel(o) > 0 && j < c; j++)
            if (heapcheck::toInt32(nodeValue(arg(5), j)) > rows)
                return error(10, kOffsetsTooShort);
        for (int k = 11; k <= 14; k++)
            if (const char *why = perNode(k))
                return error(k, why);
    }
    return accepted();
}

/* ---- checks ----------------------------------------------------------- */

bool endsWith(const std::string &s, const char *t)
{
    size_t n = strlen(t);
    return s.size() >= n && s.compare(s.size() - n, n, t) == 0;
}

bool isReal(const mxArray *a, int rows, int cols)
{
    return a && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) &&
           mexhost::rows(a) == rows && mexhost::cols(a) == cols;
}

double scalarOut(const mexhost::Result &res, int k, const std::string &con)
{
    const mxArray *a = (size_t)k <= res.outputs.size()
                           ? res.outputs[(size_t)k - 1].get()
                           : nullptr;
    if (!isReal(a, 1, 1))
        fail("output " + std::to_string(k) + " is not a real scalar", con);
    return mexhost::values(a)[0];
}

int floorLog2(long long n)
{
    int d = -1;
    while (n > 0) {
        n >>= 1;
        d++;
    }
    return d;
}

/* The fields a node must hold after an accepted 'Insert' or 'ReplaceMin'. */
heapcheck::NodeFields expectedNode(const std::vector<Input> &in, int type)
{
    auto arg = [&](int k) { return in[(size_t)k - 1].get(); };
    heapcheck::NodeFields f;
    f.biasedWeight = mxGetScalar(arg(3));
    int rd = intArg(arg(6));
    f.residualDimension = rd;
    std::vector<double> v4 = mexhost::values(arg(4)),
                        v5 = mexhost::values(arg(5));
    f.prt.assign(v4.begin(), v4.begin() + rd);
    f.asd = v5;
    if (type >= 1) {
        f.childOrdinal = intArg(arg(7));
        f.unbiasedParentNodeWeight = mxGetScalar(arg(8));
        f.unconstrainedTarget = mxGetScalar(arg(9));
        f.previousSiblingDecision = mxGetScalar(arg(10));
    }
    if (type == 2) {
        if (rd > 0) {
            std::vector<double> v11 = mexhost::values(arg(11));
            if (v11.empty())
                f.offset.assign((size_t)rd, 0.0);
            else
                f.offset.assign(v11.begin(), v11.begin() + rd);
        }
        f.shapingSphereSquaredRadius = mxGetScalar(arg(12));
        f.siblingRangeLowerBound = intArg(arg(13));
        f.siblingRangeUpperBound = intArg(arg(14));
        f.unconstrainedOffset = mxGetScalar(arg(15));
    }
    return f;
}

/* The nodes an accepted 'Expand' is given, as the commands it stands for
 * would be given them: column j of the values and of the offsets, element
 * j (or the one for all) of every other input. */
std::vector<NewNode> expandNodes(const std::vector<Input> &in, const heap *h)
{
    auto arg = [&](int k) { return in[(size_t)k - 1].get(); };
    int type = h->type, dim = h->dim;
    long long c = numel(arg(3));
    std::vector<double> v = mexhost::values(arg(4));
    std::vector<NewNode> nodes((size_t)c);
    for (long long j = 0; j < c; j++) {
        NewNode &n = nodes[(size_t)j];
        heapcheck::NodeFields &f = n.f;
        int rd = heapcheck::toInt32(nodeValue(arg(5), j));
        auto column = v.begin() + j * dim;
        f.biasedWeight = element(arg(3), j);
        f.residualDimension = rd;
        f.prt.assign(column, column + rd);
        f.asd.assign(column + rd, column + dim);
        if (type >= 1) {
            f.childOrdinal = heapcheck::toInt32(nodeValue(arg(6), j));
            f.unbiasedParentNodeWeight = nodeValue(arg(7), j);
            f.unconstrainedTarget = nodeValue(arg(8), j);
            f.previousSiblingDecision = nodeValue(arg(9), j);
        }
        if (type == 2) {
            const mxArray *o = arg(10);
            n.offsetsGiven = numel(o) > 0;
            f.offset.assign((size_t)rd, 0.0);
            if (n.offsetsGiven) {
                std::vector<double> ov = mexhost::values(o);
                long long rows = (long long)mxGetM(o);
                auto from = ov.begin() + (mxGetN(o) == 1 ? 0 : j * rows);
                f.offset.assign(from, from + rd);
            }
            f.shapingSphereSquaredRadius = nodeValue(arg(11), j);
            f.siblingRangeLowerBound = heapcheck::toInt32(nodeValue(arg(12), j));
            f.siblingRangeUpperBound = heapcheck::toInt32(nodeValue(arg(13), j));
            f.unconstrainedOffset = nodeValue(arg(14), j);
        }
    }
    return nodes;
}

/* The model of heap s after the accepted call `in`, and the swap count its
 * command hands back; false for a command that moves no node.  'Expand' is
 * 'ReplaceMin' with node 1 and 'Insert' with each other node, or 'DelMin'
 * for no node. */
bool Fuzzer::modelCall(Cmd c, int s, const std::vector<Input> &in, Model *m,
                       int *swaps) const
{
    const heap *h = heapAt(s);
    *m = modelOf(h);
    *swaps = 0;
    NewNode given;
    if (c == INSERT || c == REPLACE) {
        given.f = expectedNode(in, h->type);
        given.offsetsGiven = h->type == 2 && numel(in[10].get()) > 0;
    }
    switch (c) {
    case INSERT:
        *swaps = modelInsert(*m, given);
        return true;
    case REPLACE:
        *swaps = modelReplace(*m, given, rootOffset_[s], h->type);
        return true;
    case DELMIN:
        *swaps = modelDelMin(*m);
        return true;
    case EXPAND: {
        std::vector<NewNode> nodes = expandNodes(in, h);
        if (nodes.empty())
            modelDelMin(*m);
        for (size_t j = 0; j < nodes.size(); j++) {
            if (j == 0)
                modelReplace(*m, nodes[0], rootOffset_[s], h->type);
            else
                modelInsert(*m, nodes[j]);
        }
        return true;
    }
    default:
        return false;
    }
}

/* Heap s against its model: the same record at every position and in the
 * spare slot (a record the call obtained is none the heap had before, and
 * one alone), each holding what the model says; a record the call did not
 * rewrite holds exactly what it held. */
void Fuzzer::checkModel(int s, const heap *h, const Model &m,
                        const std::string &con) const
{
    std::vector<const hNode *> t = heapcheck::treeNodes(h);
    if (t.size() != m.pos.size() || h->size != (int)m.pos.size())
        fail("the heap holds " + std::to_string(h->size) +
                 " nodes, the commands' rules leave " +
                 std::to_string(m.pos.size()),
             con);
    std::map<int, const hNode *> seen;
    std::set<const hNode *> obtained;
    auto same = [&](const ModelNode &want, const hNode *got,
                    const std::string &where) {
        if (want.fresh) {
            if (contents_[s].count(got))
                fail(where + " holds a record the heap had, not a new one", con);
            auto it = seen.find(want.fresh);
            if (it == seen.end() && !obtained.insert(got).second)
                fail(where + " holds a new record already placed elsewhere", con);
            if (it == seen.end())
                seen[want.fresh] = got;
            else if (it->second != got)
                fail(where + " holds another new record than the one dropped there",
                     con);
        } else if (want.at != got) {
            fail(where + " holds another record than the commands' rules put "
                         "there\n--- expected ---\n" + describeModel(m),
                 con);
        }
        std::string diff = heapcheck::compare(want.f, heapcheck::fields(h, got),
                                              h->type);
        if (!diff.empty())
            fail(where + " holds a different " + diff, con);
        if (!want.fresh && !want.rewritten &&
            contents_[s].at(got) != heapcheck::content(h, got))
            fail(where + ": a node that only moved changed its contents", con);
    };
    for (size_t k = 0; k < t.size(); k++)
        same(m.pos[k], t[k], "position " + std::to_string(k + 1));
    if (m.hasSpare != (h->spareNode != nullptr))
        fail(m.hasSpare ? "the spare slot is empty, the rules fill it"
                        : "the spare slot holds a node, the rules leave it empty",
             con);
    if (m.hasSpare)
        same(m.spare, h->spareNode, "the spare slot");
}

void checkSwaps(double got, int want, const std::string &con)
{
    if (got != want)
        fail("the call hands back " + std::to_string(got) +
                 " swaps, the commands' rules make " + std::to_string(want),
             con);
}

/* 'GetMin' outputs 1..upto against the heap's root. */
void Fuzzer::checkGetMinOutputs(const heap *h, const mexhost::Result &res,
                                int upto, const std::string &con)
{
    auto out = [&](int k) -> const mxArray * {
        return (size_t)k <= res.outputs.size() ? res.outputs[(size_t)k - 1].get()
                                               : nullptr;
    };
    if (!h->root) {
        if (scalarOut(res, 1, con) != -1)
            fail("GetMin on an empty heap: output 1 is not -1", con);
        for (int k = 2; k <= upto; k++)
            if (!isReal(out(k), 0, 0))
                fail("GetMin on an empty heap: output " + std::to_string(k) +
                         " is not a 0x0 empty",
                     con);
        return;
    }
    heapcheck::NodeFields want = heapcheck::fields(h, h->root), got;
    int rd = want.residualDimension;
    got.biasedWeight = scalarOut(res, 1, con);
    if (!isReal(out(2), rd, 1) || !isReal(out(3), h->dim - rd, 1))
        fail("GetMin: vector outputs have the wrong shape", con);
    got.prt = mexhost::values(out(2));
    got.asd = mexhost::values(out(3));
    double rdOut = scalarOut(res, 4, con);
    got.residualDimension = (int)rdOut;
    if (rdOut != rd)
        fail("GetMin: output 4 is not residualDimension", con);
    int type = upto >= 8 ? h->type : 0;
    if (type >= 1) {
        double co = scalarOut(res, 5, con);
        got.childOrdinal = (int)co;
        if (co != got.childOrdinal)
            fail("GetMin: childOrdinal is not integral", con);
        got.unbiasedParentNodeWeight = scalarOut(res, 6, con);
        got.unconstrainedTarget = scalarOut(res, 7, con);
        got.previousSiblingDecision = scalarOut(res, 8, con);
    }
    if (type == 2) {
        if (!isReal(out(9), rd, 1))
            fail("GetMin: output 9 has the wrong shape", con);
        got.offset = mexhost::values(out(9));
        got.shapingSphereSquaredRadius = scalarOut(res, 10, con);
        got.siblingRangeLowerBound = (int)scalarOut(res, 11, con);
        got.siblingRangeUpperBound = (int)scalarOut(res, 12, con);
        got.unconstrainedOffset = scalarOut(res, 13, con);
    }
    std::string diff = heapcheck::compare(want, got, type);
    if (!diff.empty())
        fail("GetMin hands back a different " + diff + " than the root holds",
             con);
}

/* Between calls the host holds the workspace, the copies kept here and
 * every heap's blocks; nothing else. */
void Fuzzer::checkHost(const std::string &con)
{
    if (mxhostInCall())
        fail("host still in a call after it returned", con);
    size_t want = baseBlocks_ + (session_.has(kJunk) ? junkBlocks_ : 0);
    size_t arrays = baseArrays_ + (session_.has(kJunk) ? 1 : 0) + stale_.size();
    for (auto &s : stale_)
        want += s.second;
    for (int s = 0; s < kSlots; s++) {
        if (!session_.has(kSlotName[s]))
            continue;
        const heap *h = heapAt(s);
        if (!h)
            fail(std::string("variable ") + kSlotName[s] +
                     " no longer holds a heap",
                 con);
        std::string why = heapcheck::invariants(h);
        if (!why.empty())
            fail(std::string("heap ") + kSlotName[s] + ": " + why, con);
        want += heapcheck::ownedBlocks(h);
        arrays++;
    }
    if (mxhostLiveBlocks() != want)
        fail("host holds " + std::to_string(mxhostLiveBlocks()) +
                 " blocks, the heaps and the workspace account for " +
                 std::to_string(want),
             con);
    if (mxhostLiveArrays() != arrays)
        fail("host holds " + std::to_string(mxhostLiveArrays()) +
                 " arrays, the workspace accounts for " + std::to_string(arrays),
             con);
}

/* What an accepted call must have done to the heap in input 2. */
void Fuzzer::checkAccepted(Cmd c, int target, int nlhs,
                           const std::vector<Input> &in,
                           const mexhost::Result &res, bool failArmed,
                           const Prediction &p, const Model *model, int swaps,
                           const std::vector<std::string> &before,
                           const std::vector<std::vector<const hNode *>> &trees,
                           const std::vector<heap> &records)
{
    const std::string &con = res.console;
    if (c != PRINT && p.verdict == ACCEPT && con != p.console)
        fail("an accepted call printed other than it must\n--- expected ---\n" +
                 p.console,
             con);
    if (c != PRINT && c != DELETE && !con.empty())
        fail("an accepted call printed", con);
    if (c == INIT) {
        if (res.set != 1)
            fail("Init set " + std::to_string(res.set) + " outputs", con);
        return; /* the handle is checked when it enters the workspace */
    }
    int s = target;
    if (s < 0)
        fail("accepted call on no live heap", con);
    if (!session_.has(kSlotName[s])) { /* 'Delete' cleared the variable */
        if (c != DELETE)
            fail("a heap variable vanished", con);
        return;
    }
    const heap *h = heapAt(s);
    const heap &old = records[(size_t)s];
    int expectSet = c == GETMIN || c == EXPAND                         ? nlhs
                    : c == CLEAR || c == DELETE || c == PRINT ? 0
                                                              : 1;
    if (res.set != expectSet)
        fail("accepted call set " + std::to_string(res.set) + " outputs, not " +
                 std::to_string(expectSet),
             con);
    if (h->dim != old.dim || h->maxSize != old.maxSize || h->type != old.type)
        fail("dim, maxSize or type changed", con);
    std::string now = heapcheck::snapshot(h);
    const std::vector<const hNode *> &oldTree = trees[(size_t)s];
    switch (c) {
    case GETMIN:
        checkGetMinOutputs(h, res, nlhs, con);
        /* fallthrough */
    case PRINT:
        if (now != before[(size_t)s])
            fail("GetMin or Print changed the heap", con);
        if (c == PRINT && con != heapcheck::render(h))
            fail("Print dump differs from the heap\n--- expected ---\n" +
                     heapcheck::render(h),
                 con);
        break;
    case GETSIZE:
    case GETMAX:
    case GETDIM: {
        double v = scalarOut(res, 1, con);
        int want = c == GETSIZE ? h->size : c == GETMAX ? h->maxSize : h->dim;
        if (v != want)
            fail("accessor returned the wrong number", con);
        if (now != before[(size_t)s])
            fail("an accessor changed the heap", con);
        break;
    }
    case CLEAR:
    case DELETE: /* a 'Delete' that cleared no variable left its record */
        if (h->root || h->size != 0 || h->spareNode)
            fail("Clear/Delete left nodes", con);
        if (!session_.commandsRun.empty())
            fail("wrong number of host commands run", con);
        break;
    case EXPAND:
        if (model)
            checkModel(s, h, *model, con);
        checkGetMinOutputs(h, res, nlhs, con);
        break;
    case DELMIN: {
        double v = scalarOut(res, 1, con);
        long long n = old.size;
        if (v < 0 || v != floor(v) || (n >= 2 && v > floorLog2(n - 1)) ||
            (n < 2 && v != 0))
            fail("DelMin swap count out of range", con);
        std::vector<const hNode *> t = heapcheck::treeNodes(h);
        if ((long long)t.size() != (n > 0 ? n - 1 : 0) || h->spareNode != old.spareNode)
            fail("DelMin removed other than the root", con);
        for (const hNode *x : t)
            if (x == old.root)
                fail("DelMin kept the root", con);
        checkMovedOnly(s, h, nullptr, con);
        if (model) {
            checkModel(s, h, *model, con);
            checkSwaps(v, swaps, con);
        }
        break;
    }
    case INSERT:
    case REPLACE: {
        double v = scalarOut(res, 1, con);
        long long n = old.size;
        bool inserts = c == INSERT || n == 0;
        if (v == -1) {
            if (!failArmed)
                fail("-1 with memory to spare", con);
            std::vector<const hNode *> t = heapcheck::treeNodes(h);
            if (t != oldTree || h->size != old.size || h->root != old.root)
                fail("a failed insertion changed the tree", con);
            if (h->spareNode != old.spareNode && h->spareNode)
                fail("a failed insertion filled the spare slot", con);
            checkMovedOnly(s, h, nullptr, con);
            break;
        }
        long long k = inserts ? n + 1 : n;
        if (v < 0 || v != floor(v) || v > floorLog2(k))
            fail("swap count out of range", con);
        heapcheck::NodeFields want = expectedNode(in, h->type);
        std::vector<const hNode *> t = heapcheck::treeNodes(h);
        if (inserts) {
            long long cap = h->maxSize >= 1 ? h->maxSize : 1;
            long long size = n == 0 ? 1 : (n + 1 > cap ? n : n + 1);
            if (h->size != size)
                fail("insertion left size " + std::to_string(h->size), con);
            /* the old tree is all there, in the tree or dropped to the spare
             * slot; one node is new, and holds what was given */
            std::vector<const hNode *> all = t;
            if (h->spareNode)
                all.push_back(h->spareNode);
            const hNode *fresh = nullptr;
            size_t found = 0;
            for (const hNode *x : all) {
                bool wasThere = false;
                for (const hNode *y : oldTree)
                    wasThere = wasThere || x == y;
                if (wasThere)
                    found++;
                else if (fresh)
                    fail("insertion added two nodes", con);
                else
                    fresh = x;
            }
            if (found != oldTree.size() || !fresh)
                fail("insertion lost a node", con);
            if (h->size == (int)n && !h->spareNode)
                fail("capacity rule dropped no node into the spare slot", con);
            std::string diff =
                heapcheck::compare(want, heapcheck::fields(h, fresh), h->type);
            if (!diff.empty())
                fail("inserted node holds a different " + diff, con);
            checkMovedOnly(s, h, fresh, con);
        } else {
            if (t.size() != oldTree.size() || h->spareNode != old.spareNode)
                fail("replacement changed the node set", con);
            for (const hNode *x : oldTree) {
                bool there = false;
                for (const hNode *y : t)
                    there = there || x == y;
                if (!there)
                    fail("replacement lost a node", con);
            }
            heapcheck::NodeFields got = heapcheck::fields(h, old.root);
            /* no offsets given: the root keeps what its buffer held */
            if (h->type == 2 && want.residualDimension > 0 &&
                numel(in[10].get()) == 0) {
                const std::vector<double> &was = rootOffset_[s];
                for (size_t i = 0; i < got.offset.size() && i < was.size(); i++)
                    if (memcmp(&got.offset[i], &was[i], sizeof(double)) != 0)
                        fail("replacement without offsets changed them", con);
                want.offset = got.offset;
            }
            std::string diff = heapcheck::compare(want, got, h->type);
            if (!diff.empty())
                fail("replaced root holds a different " + diff, con);
            checkMovedOnly(s, h, old.root, con);
        }
        if (model) {
            checkModel(s, h, *model, con);
            checkSwaps(v, swaps, con);
        }
        break;
    }
    default:
        break;
    }
}

/* One host call with every check around it. */
void Fuzzer::perform(int nlhs, std::vector<Input> &in)
{
    bool failArmed = failMode_ != 0;
    Prediction p = predict(nlhs, in);
    Verdict verdict = p.verdict;
    Cmd c = in.empty() ? NONE : selectCommand(in[0].get());

    std::vector<std::string> before((size_t)kSlots);
    std::vector<std::vector<const hNode *>> trees((size_t)kSlots);
    std::vector<heap> records((size_t)kSlots);
    for (int s = 0; s < kSlots; s++)
        if (const heap *h = heapAt(s)) {
            before[(size_t)s] = heapcheck::snapshot(h);
            trees[(size_t)s] = heapcheck::treeNodes(h);
            records[(size_t)s] = *h;
            contents_[s].clear();
            for (const hNode *n : trees[(size_t)s])
                contents_[s][n] = heapcheck::content(h, n);
            if (h->spareNode)
                contents_[s][h->spareNode] = heapcheck::content(h, h->spareNode);
            rootOffset_[s].clear();
            if (h->type == 2 && h->root) {
                const hNodeL *l = static_cast<const hNodeL *>(h->root);
                if (l->parentShapingSphereOffset)
                    rootOffset_[s].assign(l->parentShapingSphereOffset,
                                          l->parentShapingSphereOffset +
                                              l->offsetCapacity);
            }
        }
    int target = in.size() >= 2 ? slotOf(in[1].get()) : -1;
    /* what an accepted node command or 'Expand' must leave */
    Model model;
    int swaps = 0;
    bool modelled = verdict == ACCEPT && target >= 0 &&
                    modelCall(c, target, in, &model, &swaps);
    std::vector<std::string> varsBefore;
    for (int s = 0; s < kSlots; s++)
        if (session_.has(kSlotName[s]))
            varsBefore.push_back(kSlotName[s]);
    bool junkBefore = session_.has(kJunk);

    std::vector<const mxArray *> args;
    gCall = "nlhs " + std::to_string(nlhs) + ", nrhs " +
            std::to_string(in.size()) + "\n";
    for (size_t k = 0; k < in.size(); k++) {
        args.push_back(in[k].get());
        int s = slotOf(in[k].get());
        gCall += "  input " + std::to_string(k + 1) + ": " +
                 (s >= 0 ? std::string("heap ") + kSlotName[s] + ", "
                         : std::string()) +
                 describe(in[k].get()) + "\n";
    }
    session_.commandsRun.clear();
    if (failMode_ == 1)
        mxhostFailNth(failArg_);
    else if (failMode_ == 2)
        mxhostByteBudget(mxhostLiveBytes() + (size_t)failArg_);
    else if (failMode_ == 3)
        mxhostFailArrayNth(failArg_);
    mexhost::Result res = session_.call(nlhs, args);
    mxhostFailReset();
    failMode_ = 0;
    const std::string &con = res.console;
    static const bool trace = getenv("HEAP_FUZZ_TRACE") != nullptr;
    if (trace)
        fprintf(stderr, "%s  -> %d outputs, console: %s\n", gCall.c_str(),
                res.set,
                con.substr(0, con.find('\n', 1)).c_str() + (con.empty() ? 0 : 1));

    bool refused = con.find(kTail) != std::string::npos;
    if (refused) {
        if (!endsWith(con, kTail))
            fail("the closing line is not the last", con);
        if (con.compare(0, 8, "\nUsage: ") != 0 &&
            con.compare(0, 9, "\nUsage:\n\n") != 0 &&
            con.compare(0, 8, "\nError: ") != 0)
            fail("a refusal that is neither a usage nor an error block", con);
    }
    /* out of memory: the one block of the call's kind, and only then */
    bool outputs = c == INSERT || c == REPLACE || c == GETMIN || c == DELMIN ||
                   c == GETSIZE || c == GETMAX || c == GETDIM;
    bool noOutputs = (outputs && con == std::string(kOutputsNoMemory) + kTail) ||
                     (c == EXPAND && con == std::string(kExpandOutputsNoMemory) + kTail);
    bool noMemory = refused && failArmed &&
                    (noOutputs ||
                     (c == INIT && con == std::string(kInitNoMemory) + kTail) ||
                     ((c == EXPAND || c == DELETE) &&
                      con == std::string(kExpandNoMemory) + kTail));
    if (verdict == ACCEPT && refused && !noMemory)
        fail("a call that fits its command was refused", con);
    if ((verdict == REFUSE || verdict == REFUSE_AFTER_4) && !refused)
        fail("a call that does not fit its command was accepted", con);
    if (refused && !noMemory && !p.head.empty()) {
        bool whole = p.head.compare(0, 8, "\nError: ") == 0;
        if (whole ? con != p.head + kTail
                  : con.compare(0, p.head.size(), p.head) != 0)
            fail("the refusal is not the one the rules give\n--- expected ---\n" +
                     p.head + (whole ? kTail : "..."),
                 con);
    }

    if (refused) {
        int expectSet = verdict == REFUSE_AFTER_4 && !noMemory ? 4 : 0;
        if (res.set != expectSet)
            fail("refused call set " + std::to_string(res.set) + " outputs", con);
        if (expectSet == 4)
            checkGetMinOutputs(heapcheck::record(in[1].get()), res, 4, con);
        if (!session_.commandsRun.empty())
            fail("refused call ran a host command", con);
        /* an 'Expand' whose outputs could not be made has taken its step */
        bool stepped = c == EXPAND && noMemory && noOutputs && modelled;
        for (int s = 0; s < kSlots; s++) {
            const heap *h = heapAt(s);
            if (stepped && s == target)
                checkModel(s, h, model, con);
            else if (heapcheck::snapshot(h) != before[(size_t)s])
                fail(std::string("refused call changed heap ") + kSlotName[s],
                     con);
        }
    } else {
        checkAccepted(c, target, nlhs, in, res, failArmed, p,
                      modelled ? &model : nullptr, swaps, before, trees,
                      records);
        /* other heaps are never touched */
        for (int s = 0; s < kSlots; s++)
            if (s != target && session_.has(kSlotName[s]) &&
                heapcheck::snapshot(heapAt(s)) != before[(size_t)s])
                fail(std::string("call changed heap ") + kSlotName[s] +
                         ", which it was not given",
                     con);
    }

    /* workspace: only an accepted 'Delete' removes a variable: the one it
     * names, when that holds the heap's handle, by one host command */
    char name[128] = {0};
    bool clears = !refused && c == DELETE && verdict == ACCEPT && p.console.empty();
    if (clears) {
        mxGetString(in[2].get(), name, sizeof name);
        if (session_.has(name))
            fail(std::string("Delete left variable ") + name +
                     ", which holds the heap's handle",
                 con);
        if (session_.commandsRun.size() != 1 || session_.commandsRun[0] != "clear")
            fail("Delete ran " + std::to_string(session_.commandsRun.size()) +
                     " host commands, not one clear",
                 con);
    }
    for (auto &v : varsBefore)
        if (!session_.has(v) && !(clears && v == name))
            fail("variable " + v + " vanished", con);
    if (junkBefore && !session_.has(kJunk))
        fail("variable junk vanished", con);

    /* an accepted 'Init' hands over a handle: into a free slot, or deleted */
    if (!refused && c == INIT && res.set == 1 && res.outputs[0]) {
        const heap *h = heapcheck::record(res.outputs[0].get());
        if (!h || heapcheck::invariants(h) != "" || h->size != 0 ||
            h->spareNode || h->dim != intArg(in[1].get()) ||
            h->type != intArg(in.back().get()) ||
            h->maxSize != (in.size() == 4 ? intArg(in[2].get()) : 32768))
            fail("Init made no sound heap of the given figures", con);
        int free = -1;
        for (int s = kSlots - 1; s >= 0; s--)
            if (!session_.has(kSlotName[s]))
                free = s;
        Array handle = std::move(res.outputs[0]);
        if (free >= 0) {
            session_.set(kSlotName[free], std::move(handle));
        } else {
            session_.set("extra", std::move(handle));
            mexhost::Result d = session_.call(
                0, {mexhost::text("Delete").get(), session_.get("extra"),
                    mexhost::text("extra").get()});
            if (!d.console.empty() || session_.has("extra"))
                fail("Delete of a fresh heap failed", d.console);
        }
    }
    if (!session_.has(kJunk))
        makeJunk();
    res.outputs.clear();
    in.clear();
    checkHost(con);
}

void Fuzzer::deleteAll()
{
    for (int s = 0; s < kSlots; s++) {
        if (!session_.has(kSlotName[s]))
            continue;
        std::vector<Input> in;
        in.push_back(owned(mexhost::text("Delete")));
        in.push_back(borrowed(session_.get(kSlotName[s])));
        in.push_back(owned(mexhost::text(kSlotName[s])));
        perform(0, in);
        if (session_.has(kSlotName[s]))
            fail(std::string("Delete left variable ") + kSlotName[s], "");
    }
    session_.clear(kJunk);
    stale_.clear();
    if (mxhostLiveBlocks() != baseBlocks_ || mxhostLiveArrays() != baseArrays_)
        fail("blocks or arrays left after every heap was deleted: " +
                 std::to_string(mxhostLiveBlocks() - baseBlocks_) + " blocks, " +
                 std::to_string(mxhostLiveArrays() - baseArrays_) + " arrays",
             "");
}

/* The input language, read front to back until the input or 400 calls run
 * out (fuzz/make-seeds.py writes it):
 *
 *   op slot ...    op & 0x7f modulo 18 picks the step, op & 0x80 bends it;
 *                  slot picks a heap (the next live one if that is empty)
 *   0..11          a well-formed call of that command (Init, Insert, ...,
 *                  Print, Expand) built by buildCall, then, when bent,
 *                  mutate()
 *   12             a call made of anything: nlhs, nrhs, then the inputs
 *   13             the next call runs short: of memory at its k-th
 *                  allocation (k 1 to 32) or past a byte budget, or of the
 *                  k-th array it makes (k 1 to 16)
 *   14             1 to 48 well-formed insertions
 *   15             keep a copy of a handle, to pass once its heap is gone
 *   16             a well-formed Insert, ReplaceMin or Expand with one input
 *                  recast
 *   17             1 to 16 well-formed 'Expand' steps
 */
void Fuzzer::run()
{
    const int kMaxCalls = 400;
    enum { RAW = NCMD, FAIL, BURST, COPY, RECAST, STEPS, NSTEPS };
    for (int calls = 0; !r_.done() && calls < kMaxCalls; calls++) {
        uint8_t op = r_.byte();
        uint8_t slotByte = r_.byte();
        int slot = slotByte % kSlots;
        bool bend = (op & 0x80) != 0;
        int step = (op & 0x7f) % NSTEPS;
        Cmd c = step < NCMD ? (Cmd)step : NONE;
        std::vector<Input> in;
        int nlhs = 0;
        if (step < NCMD) {
            if (c == INIT && session_.has(kSlotName[slot])) {
                /* making a heap where one lives: delete it first */
                buildCall(DELETE, slot, nlhs, in);
                perform(nlhs, in);
            } else if (c != INIT && !session_.has(kSlotName[slot])) {
                int s = liveSlot(slotByte);
                slot = s >= 0 ? s : slot;
            }
            buildCall(c, session_.has(kSlotName[slot]) || c == INIT ? slot : -1,
                      nlhs, in);
            if (bend)
                mutate(c, nlhs, in);
            perform(nlhs, in);
            continue;
        }
        switch (step) {
        case RAW: {
            nlhs = r_.byte() % 17;
            int n = r_.byte() % 17;
            for (int i = 0; i < n; i++)
                in.push_back(i == 0 && r_.byte() % 2
                                 ? owned(mexhost::text(
                                       wordVariant(r_, (Cmd)(r_.byte() % NCMD))))
                                 : anyArg(r_));
            perform(nlhs, in);
            break;
        }
        case FAIL: {
            uint8_t k = r_.byte();
            failMode_ = k < 128 ? 1 : k < 192 ? 3 : 2;
            failArg_ = k < 128   ? 1 + k % 32
                       : k < 192 ? 1 + k % 16
                                 : (uint64_t)(k % 64) * 8;
            break;
        }
        case BURST:
        case STEPS: {
            int s = liveSlot(slotByte);
            int n = 1 + r_.byte() % (step == BURST ? 48 : 16);
            for (int i = 0; i < n && s >= 0 && !r_.done(); i++) {
                buildCall(step == BURST ? INSERT : EXPAND, s, nlhs, in);
                perform(nlhs, in);
            }
            break;
        }
        case COPY: {
            int s = liveSlot(slotByte);
            if (s >= 0 && stale_.size() < 4) {
                size_t b = mxhostLiveBlocks();
                Array copy = mexhost::copy(session_.get(kSlotName[s]));
                stale_.push_back({std::move(copy), mxhostLiveBlocks() - b});
            }
            break;
        }
        default: { /* RECAST: a right call with one input in another class */
            static const Cmd recastable[3] = {REPLACE, INSERT, EXPAND};
            int s = liveSlot(slotByte);
            if (s < 0)
                break;
            buildCall(recastable[r_.byte() % 3], s, nlhs, in);
            size_t k = 2 + r_.byte() % (in.size() - 2);
            in[k] = recast(r_, in[k].get());
            perform(nlhs, in);
            break;
        }
        }
    }
    mxhostFailReset();
    failMode_ = 0;
    deleteAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<mexhost::Module> module =
        mexhost::Module::linked(mexFunction, mexVersion);
    if (strcmp(module->mexVersion(), "MATLAB R14 native") != 0)
        fail("mexVersion", module->mexVersion());
    Fuzzer f(*module, data, size);
    f.run();
    return 0;
}

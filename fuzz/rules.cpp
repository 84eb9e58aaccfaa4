/* The rules of every call whatever its command, and of each command of one
 * heap but the step ('Init' to 'Print'); the step commands' rules are in
 * steprules.cpp.
 *
 * A command's rules are one row of kRule, here for every command: how a
 * call is judged, what an accepted one does to the model of its heap (or of
 * each heap of its list), what it must have done, its out-of-memory texts
 * and what it may take from the host.  A new command adds its functions
 * and its row.
 */
#include "rulesint.h"

#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <functional>

#include "texts.h"

namespace heapfuzz {

/* ---- verdicts ------------------------------------------------------------ */

Prediction accepted(std::string console)
{
    Prediction p;
    p.verdict = ACCEPT;
    p.console = std::move(console);
    return p;
}

Prediction refused(std::string head, Verdict v)
{
    Prediction p;
    p.verdict = v;
    p.head = std::move(head);
    return p;
}

std::string argError(const char *name, const char *problem)
{
    return std::string("\nError: ") + name + " " + problem + ".\n\n";
}

/* ---- what an argument must be ------------------------------------------- */

static bool realOk(const mxArray *a)
{
    return a && !mxIsChar(a) && !mxIsSparse(a) && !mxIsComplex(a) &&
           !mxIsCell(a) && !mxIsStruct(a) && (mxIsNumeric(a) || mxIsLogical(a)) &&
           mxGetNumberOfElements(a) > 0;
}

bool vectorOk(const mxArray *a)
{
    return a && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

/* A size of 'Init': its truncation must lie in [least, 2^31 - 1]. */
static bool sizeFits(double v, double least)
{
    double t = trunc(v);
    return t >= least && t <= 2147483647.0;
}

/* 1: a plain variable name (a leading '_' is one); 0: not one, or one of
 * the host's option words; -1: an option word in another case, which the
 * rules leave open. */
static int plainName(const mxArray *a)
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

static int floorLog2(long long n)
{
    int d = -1;
    while (n > 0) {
        n >>= 1;
        d++;
    }
    return d;
}

static bool endsWith(const std::string &s, const char *t)
{
    size_t n = strlen(t);
    return s.size() >= n && s.compare(s.size() - n, n, t) == 0;
}

const HeapBefore &was(const Before &b)
{
    return b.heapWas(b.target);
}

/* A call that must leave its heap as it was. */
static void checkUnchanged(const Before &b, const heap *h, const std::string &what,
                           const std::string &con)
{
    if (heapcheck::snapshotHash(h) != was(b).snapshot)
        fail(what + " changed the heap", con);
}

/* ---- 'Init' -------------------------------------------------------------- */

/* The size, the type, then the dimension. */
static Prediction predictInit(const Before &b, const Workspace &)
{
    int nrhs = b.nrhs();
    if (b.nlhs != 1 || (nrhs != 3 && nrhs != 4))
        return refused(kInitUsage);
    if (nrhs == 4 && !realOk(b.arg(3)))
        return refused(argError("heapSize", kNotAReal));
    if (nrhs == 4 && !sizeFits(mxGetScalar(b.arg(3)), 1))
        return refused(argError("heapSize", kHeapSizeRange));
    if (!realOk(b.arg(nrhs)))
        return refused(argError("type", kNotAReal));
    if ((unsigned)intArg(b.arg(nrhs)) > 2)
        return refused(kInitUsage);
    if (!realOk(b.arg(2)))
        return refused(argError("problemDimension", kNotAReal));
    if (!sizeFits(mxGetScalar(b.arg(2)), 0))
        return refused(argError("problemDimension", kDimensionRange));
    return accepted();
}

/* The handle holds a sound, empty heap of the figures given. */
static void checkInit(const Before &b, const heap *, const mexhost::Result &res)
{
    const heap *h = heapcheck::record(res.outputs[0].get());
    if (!h || heapcheck::invariants(h) != "" || h->size != 0 || h->spareNode ||
        h->dim != intArg(b.arg(2)) || h->type != intArg(b.arg(b.nrhs())) ||
        h->maxSize != (b.nrhs() == 4 ? intArg(b.arg(3)) : 32768))
        fail("Init made no sound heap of the given figures", res.console);
}

/* ---- 'Insert' and 'ReplaceMin' ------------------------------------------- */

static Prediction predictNode(const Before &b, const Workspace &)
{
    int nrhs = b.nrhs();
    const heap *h = b.h;
    if (!(nrhs > 5 && b.nlhs == 1))
        return refused();
    if (!h)
        return refused(kInvalidHandle);
    if (!realOk(b.arg(3)))
        return refused(argError("biasedNodeWeight", kNotAReal));
    if (isnan(mxGetScalar(b.arg(3))))
        return refused(argError("biasedNodeWeight", kNotANumber));
    if (!vectorOk(b.arg(4)) || !vectorOk(b.arg(5)) || !realOk(b.arg(6)))
        return refused();
    long long rd = intArg(b.arg(6));
    if (numel(b.arg(4)) != rd || rd + numel(b.arg(5)) != h->dim)
        return refused();
    if (nrhs != kNodeInputs[h->type])
        return refused();
    for (int k = 7; k <= nrhs; k++) {
        if (k == 11) {
            if (!vectorOk(b.arg(11)) ||
                (rd > 0 && numel(b.arg(11)) > 0 && numel(b.arg(11)) < rd))
                return refused();
        } else if (!realOk(b.arg(k))) {
            return refused();
        }
    }
    return accepted();
}

/* The node an accepted 'Insert' or 'ReplaceMin' is given. */
static NewNode givenNode(const Before &b, int type)
{
    NewNode n;
    heapcheck::NodeFields &f = n.f;
    f.biasedWeight = mxGetScalar(b.arg(3));
    int rd = intArg(b.arg(6));
    f.residualDimension = rd;
    std::vector<double> v4 = mexhost::values(b.arg(4)),
                        v5 = mexhost::values(b.arg(5));
    f.prt.assign(v4.begin(), v4.begin() + rd);
    f.asd = v5;
    if (type >= 1) {
        f.childOrdinal = intArg(b.arg(7));
        f.unbiasedParentNodeWeight = mxGetScalar(b.arg(8));
        f.unconstrainedTarget = mxGetScalar(b.arg(9));
        f.previousSiblingDecision = mxGetScalar(b.arg(10));
    }
    if (type == 2) {
        n.offsetsGiven = numel(b.arg(11)) > 0;
        if (rd > 0) {
            std::vector<double> v11 = mexhost::values(b.arg(11));
            if (v11.empty())
                f.offset.assign((size_t)rd, 0.0);
            else
                f.offset.assign(v11.begin(), v11.begin() + rd);
        }
        f.shapingSphereSquaredRadius = mxGetScalar(b.arg(12));
        f.siblingRangeLowerBound = intArg(b.arg(13));
        f.siblingRangeUpperBound = intArg(b.arg(14));
        f.unconstrainedOffset = mxGetScalar(b.arg(15));
    }
    return n;
}

static int applyInsert(const Before &b, const heap *h, Model *m)
{
    return modelInsert(*m, givenNode(b, h->type));
}

static int applyReplace(const Before &b, const heap *h, Model *m)
{
    return modelReplace(*m, givenNode(b, h->type), was(b).rootOffset, h->type);
}

/* The old tree is all there, in the tree or dropped to the spare slot; one
 * node is new, and holds what was given. */
static void checkInsertion(const Before &b, const heap *h,
                           const heapcheck::NodeFields &want, const std::string &con)
{
    const HeapBefore &old = was(b);
    long long n = old.record.size;
    long long cap = h->maxSize >= 1 ? h->maxSize : 1;
    long long size = n == 0 ? 1 : (n + 1 > cap ? n : n + 1);
    if (h->size != size)
        fail("insertion left size " + std::to_string(h->size), con);
    std::vector<const hNode *> all = heapcheck::treeNodes(h);
    if (h->spareNode)
        all.push_back(h->spareNode);
    const hNode *fresh = nullptr;
    size_t found = 0;
    for (const hNode *x : all) {
        if (old.inTree(x))
            found++;
        else if (fresh)
            fail("insertion added two nodes", con);
        else
            fresh = x;
    }
    if (found != old.tree.size() || !fresh)
        fail("insertion lost a node", con);
    if (h->size == (int)n && !h->spareNode)
        fail("capacity rule dropped no node into the spare slot", con);
    std::string diff = heapcheck::compare(want, heapcheck::fields(h, fresh), h->type);
    if (!diff.empty())
        fail("inserted node holds a different " + diff, con);
    checkMovedOnly(old, h, fresh, con);
}

/* The same nodes; the old root holds what was given. */
static void checkReplacement(const Before &b, const heap *h,
                             heapcheck::NodeFields want, const std::string &con)
{
    const HeapBefore &old = was(b);
    std::vector<const hNode *> t = heapcheck::treeNodes(h);
    if (t.size() != old.tree.size() || h->spareNode != old.record.spareNode)
        fail("replacement changed the node set", con);
    std::sort(t.begin(), t.end(), std::less<const hNode *>());
    for (const hNode *x : old.tree)
        if (!std::binary_search(t.begin(), t.end(), x, std::less<const hNode *>()))
            fail("replacement lost a node", con);
    heapcheck::NodeFields got = heapcheck::fields(h, old.record.root);
    /* no offsets given: the root keeps what its buffer held */
    if (h->type == 2 && want.residualDimension > 0 && numel(b.arg(11)) == 0) {
        const std::vector<double> &held = old.rootOffset;
        for (size_t i = 0; i < got.offset.size() && i < held.size(); i++)
            if (memcmp(&got.offset[i], &held[i], sizeof(double)) != 0)
                fail("replacement without offsets changed them", con);
        want.offset = got.offset;
    }
    std::string diff = heapcheck::compare(want, got, h->type);
    if (!diff.empty())
        fail("replaced root holds a different " + diff, con);
    checkMovedOnly(old, h, old.record.root, con);
}

/* -1 only when memory ran out, and then the tree as it was; else a swap
 * count within the tree's height, and the node in place. */
static void checkNode(const Before &b, const heap *h, const mexhost::Result &res)
{
    const std::string &con = res.console;
    const HeapBefore &old = was(b);
    double v = scalarOut(res, 1, con);
    long long n = old.record.size;
    bool inserts = b.cmd == INSERT || n == 0;
    if (v == -1) {
        if (!(b.mayRunOut & TAKES_NODES))
            fail("-1, though the host could deny the insertion no node", con);
        if (b.failEnds)
            fail("-1 from a host that ends the call when memory runs out", con);
        std::vector<const hNode *> t = heapcheck::treeNodes(h);
        if (t != old.tree || h->size != old.record.size || h->root != old.record.root)
            fail("a failed insertion changed the tree", con);
        if (h->spareNode != old.record.spareNode && h->spareNode)
            fail("a failed insertion filled the spare slot", con);
        checkMovedOnly(old, h, nullptr, con);
        return;
    }
    long long k = inserts ? n + 1 : n;
    if (v < 0 || v != floor(v) || v > floorLog2(k))
        fail("swap count out of range", con);
    heapcheck::NodeFields want = givenNode(b, h->type).f;
    if (inserts)
        checkInsertion(b, h, want, con);
    else
        checkReplacement(b, h, want, con);
    if (b.modelled) {
        checkModel(old, h, b.model, con);
        checkSwaps(v, b.swaps, con);
    }
}

/* ---- 'GetMin' and 'Print' ------------------------------------------------ */

static Prediction predictGetMin(const Before &b, const Workspace &)
{
    if (b.nrhs() != 2 || b.nlhs <= 3)
        return refused();
    if (!b.h)
        return refused(kInvalidHandle);
    return b.nlhs == kGetMinOutputs[b.h->type] ? accepted()
                                                : refused("", REFUSE_AFTER_4);
}

static void checkGetMin(const Before &b, const heap *h, const mexhost::Result &res)
{
    checkGetMinOutputs(h, res, b.nlhs, res.console);
    checkUnchanged(b, h, "GetMin", res.console);
}

/* 'Clear' and 'Print': no output, the handle alone. */
static Prediction predictNoOutput(const Before &b, const Workspace &)
{
    if (b.nrhs() != 2 || b.nlhs != 0)
        return refused();
    return b.h ? accepted() : refused(kInvalidHandle);
}

static void checkPrint(const Before &b, const heap *h, const mexhost::Result &res)
{
    checkUnchanged(b, h, "Print", res.console);
    if (res.console != heapcheck::render(h))
        fail("Print dump differs from the heap\n--- expected ---\n" +
                 heapcheck::render(h),
             res.console);
}

/* ---- 'DelMin' and the accessors ------------------------------------------ */

/* One output, the handle alone. */
static Prediction predictOneOutput(const Before &b, const Workspace &)
{
    if (b.nrhs() != 2 || b.nlhs != 1)
        return refused();
    return b.h ? accepted() : refused(kInvalidHandle);
}

static int applyDelMin(const Before &, const heap *, Model *m)
{
    return modelDelMin(*m);
}

static void checkDelMin(const Before &b, const heap *h, const mexhost::Result &res)
{
    const std::string &con = res.console;
    const HeapBefore &old = was(b);
    double v = scalarOut(res, 1, con);
    long long n = old.record.size;
    if (v < 0 || v != floor(v) || (n >= 2 && v > floorLog2(n - 1)) ||
        (n < 2 && v != 0))
        fail("DelMin swap count out of range", con);
    std::vector<const hNode *> t = heapcheck::treeNodes(h);
    if ((long long)t.size() != (n > 0 ? n - 1 : 0) ||
        h->spareNode != old.record.spareNode)
        fail("DelMin removed other than the root", con);
    for (const hNode *x : t)
        if (x == old.record.root)
            fail("DelMin kept the root", con);
    checkMovedOnly(old, h, nullptr, con);
    if (b.modelled) {
        checkModel(old, h, b.model, con);
        checkSwaps(v, b.swaps, con);
    }
}

/* 'GetSize', 'GetMaxSize', 'GetDim'. */
static void checkAccessor(const Before &b, const heap *h, const mexhost::Result &res)
{
    double v = scalarOut(res, 1, res.console);
    int want = b.cmd == GETSIZE ? h->size : b.cmd == GETMAX ? h->maxSize : h->dim;
    if (v != want)
        fail("accessor returned the wrong number", res.console);
    checkUnchanged(b, h, "an accessor", res.console);
}

/* ---- 'Clear' and 'Delete' ------------------------------------------------ */

/* Cleared only when the variable holds exactly this heap; otherwise a note
 * says why not. */
static Prediction predictDelete(const Before &b, const Workspace &w)
{
    if (b.nrhs() != 3 || b.nlhs != 0)
        return refused();
    if (!b.h)
        return refused(kInvalidHandle);
    int name = plainName(b.arg(3));
    if (name <= 0)
        return name == 0 ? refused() : Prediction();
    char buf[64] = {0};
    mxGetString(b.arg(3), buf, sizeof buf);
    if (heapcheck::record(w.session.get(buf)) == b.h)
        return accepted();
    return accepted(std::string("\nNote: '") + buf +
                    "' does not hold this heap's handle, so no variable was "
                    "cleared.\n\n");
}

/* A 'Delete' that cleared no variable left its record: empty, as 'Clear'
 * leaves one, with every block of its nodes given back. */
static void checkEmptied(const Before &, const heap *h, const mexhost::Result &res)
{
    if (h->root || h->size != 0 || h->spareNode)
        fail("Clear/Delete left nodes", res.console);
    if (heapcheck::ownedBlocks(h) != 1)
        fail("Clear/Delete kept blocks of the heap's nodes", res.console);
}

/* ---- what a call takes from the host ------------------------------------- */

/* The node blocks a one-heap call may ask for: only where its sequence
 * takes more nodes than the pool has ready (a refused call reaches no
 * heap). */
static unsigned takesNodes(const Before &b)
{
    return b.modelled && b.model.freshCount > b.h->pool.ready ? TAKES_NODES : 0;
}

static unsigned takesInit(const Before &)
{
    return TAKES_BLOCK | TAKES_ARRAYS;
}

/* 'Insert', 'ReplaceMin' and 'Expand': their outputs and their nodes. */
static unsigned takesStep(const Before &b)
{
    return TAKES_ARRAYS | takesNodes(b);
}

static unsigned takesOutputs(const Before &)
{
    return TAKES_ARRAYS;
}

static unsigned takesNothing(const Before &)
{
    return 0;
}

/* The clear's arguments, only for a clear. */
static unsigned takesDelete(const Before &b)
{
    return b.p.verdict == ACCEPT && !b.p.console.empty() ? 0 : TAKES_ARRAYS;
}

/* ---- the commands' rules ------------------------------------------------- */

struct Rule {
    Prediction (*predict)(const Before &b, const Workspace &w);
    /* What an accepted call does to the model of its heap, and the swap
     * count it hands back; null: it moves no node. */
    int (*apply)(const Before &b, const heap *h, Model *m);
    /* What an accepted call must have done besides what every accepted
     * call must (h: its heap after the call, null for 'Init'). */
    void (*check)(const Before &b, const heap *h, const mexhost::Result &res);
    int outputs; /* that an accepted call sets; -1: nlhs */
    /* The block a call ends with when memory runs out: for the heap or
     * its change, and for the outputs; null: it has none. */
    const char *noMemory, *noOutputs;
    bool stepsWithoutOutputs; /* the change is made all the same */
    /* A command of many heaps, given as a list of handles (input 2): what
     * an accepted call does to the model of each (Before::manyModels);
     * null for a command of one heap. */
    void (*applyEach)(Before &b);
    /* What the call may take from the host (Takes), once judged and
     * modelled. */
    unsigned (*takes)(const Before &b);
};

/* By command, in the order of Cmd. */
static const Rule kRule[] = {
    /* INIT */
    {predictInit, nullptr, checkInit, 1, kInitNoMemory, nullptr, false, nullptr,
     takesInit},
    /* INSERT */
    {predictNode, applyInsert, checkNode, 1, nullptr, kOutputsNoMemory, false,
     nullptr, takesStep},
    /* REPLACE */
    {predictNode, applyReplace, checkNode, 1, nullptr, kOutputsNoMemory, false,
     nullptr, takesStep},
    /* GETMIN */
    {predictGetMin, nullptr, checkGetMin, -1, nullptr, kOutputsNoMemory, false,
     nullptr, takesOutputs},
    /* DELMIN */
    {predictOneOutput, applyDelMin, checkDelMin, 1, nullptr, kOutputsNoMemory,
     false, nullptr, takesOutputs},
    /* GETSIZE */
    {predictOneOutput, nullptr, checkAccessor, 1, nullptr, kOutputsNoMemory, false,
     nullptr, takesOutputs},
    /* GETMAX */
    {predictOneOutput, nullptr, checkAccessor, 1, nullptr, kOutputsNoMemory, false,
     nullptr, takesOutputs},
    /* GETDIM */
    {predictOneOutput, nullptr, checkAccessor, 1, nullptr, kOutputsNoMemory, false,
     nullptr, takesOutputs},
    /* CLEAR */
    {predictNoOutput, nullptr, checkEmptied, 0, nullptr, nullptr, false, nullptr,
     takesNothing},
    /* DELETE: the clear's arguments are made before the heap goes */
    {predictDelete, nullptr, checkEmptied, 0, kExpandNoMemory, nullptr, false,
     nullptr, takesDelete},
    /* PRINT */
    {predictNoOutput, nullptr, checkPrint, 0, nullptr, nullptr, false, nullptr,
     takesNothing},
    /* EXPAND */
    {predictExpand, applyExpand, checkExpand, -1, kExpandNoMemory,
     kExpandNoMemory, false, nullptr, takesStep},
    /* EXPANDMANY */
    {predictMany, nullptr, checkMany, -1, kManyNoMemory, kManyNoMemory, false,
     modelMany, takesMany},
    /* CLEARMANY */
    {predictClearMany, nullptr, checkClearMany, 0, kManyNoMemory, nullptr, false,
     modelClearMany, takesClearMany},
};
static_assert(sizeof kRule / sizeof kRule[0] == NCMD, "a row for every command");

/* Command c acts on the heaps of a list. */
static bool ofCell(Cmd c)
{
    return c != NONE && kRule[c].applyEach;
}

/* ---- every call ---------------------------------------------------------- */

/* What the armed failure can deny a call (Takes).  One block of the
 * module's own: not a heap's nodes, whose block is tried again as one node,
 * unless the host ends the call at the first; arrays are no such block. */
static unsigned denied(FailMode fail, bool ends)
{
    switch (fail) {
    case FAIL_NTH_BLOCK: return ends ? TAKES_BLOCK | TAKES_NODES : TAKES_BLOCK;
    case FAIL_BUDGET: return TAKES_ANY;
    case FAIL_NTH_ARRAY: return TAKES_ARRAYS;
    default: return 0;
    }
}

Before capture(const Workspace &w, const Ledger &l, int nlhs,
               const std::vector<Input> &in, FailMode fail, bool failEnds)
{
    Before b;
    b.cmd = in.empty() ? NONE : selectCommand(in[0].get());
    b.nlhs = nlhs;
    b.in = &in;
    b.target = in.size() >= 2 ? slotOf(w, in[1].get()) : -1;
    b.h = b.target >= 0 ? heapcheck::record(in[1].get()) : nullptr;
    b.failArmed = fail != FAIL_NONE;
    b.failEnds = b.failArmed && failEnds;
    if (ofCell(b.cmd) && in.size() >= 2 && b.arg(2))
        for (long long j = 0; j < listLength(w, b.arg(2)); j++)
            b.many.push_back(slotOf(w, listedHandle(w, b.arg(2), j)));
    for (int s = 0; s < kSlots; s++)
        b.heaps[s] = b.touches(s) ? &knownHeap(l, w, s, "") : &l.known[s];
    b.p = b.cmd == NONE ? refused() : kRule[b.cmd].predict(b, w);
    if (b.p.verdict == ACCEPT && kRule[b.cmd].applyEach)
        kRule[b.cmd].applyEach(b);
    if (b.p.verdict == ACCEPT && b.target >= 0 && kRule[b.cmd].apply) {
        b.model = modelOf(b.h);
        b.swaps = kRule[b.cmd].apply(b, b.h, &b.model);
        b.modelled = true;
    }
    /* a word of no command may read itself whole first */
    unsigned takes = b.cmd == NONE ? TAKES_ANY : kRule[b.cmd].takes(b);
    b.mayRunOut = takes & denied(fail, b.failEnds);
    for (int s = 0; s < kSlots; s++)
        b.vars[s] = w.var[s] != nullptr;
    b.junk = w.junkVar != nullptr;
    return b;
}

/* Heap s is as the call found it: in full when the call was given it, by
 * its record otherwise (checkHost looks at the others in full in turn). */
static bool unchanged(const Before &b, const Workspace &w, int s)
{
    const heap *h = heapAt(w, s);
    const HeapBefore &old = b.heapWas(s);
    if (!h || !old.live)
        return !h == !old.live;
    return b.touches(s) ? heapcheck::snapshotHash(h) == old.snapshot
                        : sameRecord(*h, old.record);
}

/* A refusal is a usage or an error block and then the closing line. */
static void checkRefusalForm(const std::string &con)
{
    if (!endsWith(con, kTail))
        fail("the closing line is not the last", con);
    if (con.compare(0, 8, "\nUsage: ") != 0 &&
        con.compare(0, 9, "\nUsage:\n\n") != 0 &&
        con.compare(0, 8, "\nError: ") != 0)
        fail("a refusal that is neither a usage nor an error block", con);
}

/* Only a GetMin with the wrong count hands back the root's first four;
 * no host command ran; every heap is as it was, but one whose 'Expand'
 * took its step before its outputs ran out. */
static void checkRefused(const Before &b, const mexhost::Result &res,
                         const Workspace &w, bool noMemory, bool stepped)
{
    const std::string &con = res.console;
    int expectSet = b.p.verdict == REFUSE_AFTER_4 && !noMemory ? 4 : 0;
    if (res.set != expectSet)
        fail("refused call set " + std::to_string(res.set) + " outputs", con);
    if (expectSet == 4)
        checkGetMinOutputs(heapcheck::record(b.arg(2)), res, 4, con);
    if (!w.session.commandsRun.empty())
        fail("refused call ran a host command", con);
    for (int s = 0; s < kSlots; s++) {
        if (stepped && s == b.target)
            checkModel(b.heapWas(s), heapAt(w, s), b.model, con);
        else if (!unchanged(b, w, s))
            fail(std::string("refused call changed heap ") + kSlotName[s], con);
    }
}

/* What every accepted call must have done, then what its command must. */
static void checkAccepted(const Before &b, const mexhost::Result &res,
                          const Workspace &w)
{
    const std::string &con = res.console;
    Cmd c = b.cmd;
    if (c == NONE)
        fail("a call of no command was accepted", con);
    const Rule &rule = kRule[c];
    if (c != PRINT && b.p.verdict == ACCEPT && con != b.p.console)
        fail("an accepted call printed other than it must\n--- expected ---\n" +
                 b.p.console,
             con);
    if (c != PRINT && c != DELETE && !con.empty())
        fail("an accepted call printed", con);
    int expectSet = rule.outputs < 0 ? b.nlhs : rule.outputs;
    if (res.set != expectSet)
        fail("accepted call set " + std::to_string(res.set) + " outputs, not " +
                 std::to_string(expectSet),
             con);
    if (ofCell(c)) {
        if (!w.session.commandsRun.empty())
            fail("a call that cleared no variable ran a host command", con);
        rule.check(b, nullptr, res);
        return;
    }
    if (c == INIT) { /* makes a heap, acts on none */
        rule.check(b, nullptr, res);
        return;
    }
    int s = b.target;
    if (s < 0)
        fail("accepted call on no live heap", con);
    if (!w.var[s]) { /* 'Delete' cleared the variable */
        if (c != DELETE)
            fail("a heap variable vanished", con);
        return;
    }
    const heap *h = heapAt(w, s);
    const heap &old = b.heapWas(s).record;
    if (h->dim != old.dim || h->maxSize != old.maxSize || h->type != old.type)
        fail("dim, maxSize or type changed", con);
    if (!w.session.commandsRun.empty())
        fail("a call that cleared no variable ran a host command", con);
    rule.check(b, h, res);
}

/* Only an accepted 'Delete' removes a variable: the one it names, when
 * that holds the heap's handle, by one host command. */
static void checkWorkspace(const Before &b, const mexhost::Result &res,
                           const Workspace &w, bool refused)
{
    const std::string &con = res.console;
    char name[128] = {0};
    bool clears = !refused && b.cmd == DELETE && b.p.verdict == ACCEPT &&
                  b.p.console.empty();
    if (clears) {
        mxGetString(b.arg(3), name, sizeof name);
        if (w.session.has(name))
            fail(std::string("Delete left variable ") + name +
                     ", which holds the heap's handle",
                 con);
        if (w.session.commandsRun.size() != 1 || w.session.commandsRun[0] != "clear")
            fail("Delete ran " + std::to_string(w.session.commandsRun.size()) +
                     " host commands, not one clear",
                 con);
    }
    for (int s = 0; s < kSlots; s++)
        if (b.vars[s] && !w.var[s] && !(clears && strcmp(kSlotName[s], name) == 0))
            fail(std::string("variable ") + kSlotName[s] + " vanished", con);
    if (b.junk && !w.junkVar)
        fail("variable junk vanished", con);
}

/* The host ended the call at a failed allocation: only one that was to run
 * short of memory there and takes what the failure can deny, with its
 * error; no output, every heap as it was and every variable kept (the host
 * holds no more blocks: checkHost). */
static void checkEnded(const Before &b, const mexhost::Result &res,
                       const Workspace &w)
{
    const std::string &con = res.console;
    if (!b.failEnds || !b.mayRunOut)
        fail("the host ended a call that was not to end: " + res.error, con);
    if (res.error.compare(0, 15, "Out of memory: ") != 0)
        fail("the host ended the call with another error: " + res.error, con);
    if (res.set != 0)
        fail("a call the host ended set " + std::to_string(res.set) + " outputs",
             con);
    for (int s = 0; s < kSlots; s++)
        if (!unchanged(b, w, s))
            fail(std::string("a call the host ended changed heap ") + kSlotName[s],
                 con);
    checkWorkspace(b, res, w, true);
}

void checkCall(const Before &b, const mexhost::Result &res, const Workspace &w)
{
    if (res.ended) {
        checkEnded(b, res, w);
        return;
    }
    const std::string &con = res.console;
    const Rule *rule = b.cmd == NONE ? nullptr : &kRule[b.cmd];
    bool refused = con.find(kTail) != std::string::npos;
    if (refused)
        checkRefusalForm(con);
    /* out of memory: the one block of the call's kind, only where the host
     * gives a failed allocation back and for what it could deny the call
     * (the outputs' block for an output) */
    bool noOutputs = refused && rule && rule->noOutputs &&
                     (b.mayRunOut & TAKES_ARRAYS) &&
                     con == std::string(rule->noOutputs) + kTail;
    bool noMemory = refused && b.mayRunOut && !b.failEnds &&
                    (noOutputs || (rule && rule->noMemory &&
                                   con == std::string(rule->noMemory) + kTail));
    Verdict verdict = b.p.verdict;
    if (verdict == ACCEPT && refused && !noMemory)
        fail("a call that fits its command was refused", con);
    if ((verdict == REFUSE || verdict == REFUSE_AFTER_4) && !refused)
        fail("a call that does not fit its command was accepted", con);
    if (refused && !noMemory && !b.p.head.empty()) {
        const std::string &head = b.p.head;
        bool whole = head.compare(0, 8, "\nError: ") == 0;
        if (whole ? con != head + kTail : con.compare(0, head.size(), head) != 0)
            fail("the refusal is not the one the rules give\n--- expected ---\n" +
                     head + (whole ? kTail : "..."),
                 con);
    }

    if (refused) {
        bool stepped = rule && rule->stepsWithoutOutputs && noMemory &&
                       noOutputs && b.modelled;
        checkRefused(b, res, w, noMemory, stepped);
    } else {
        checkAccepted(b, res, w);
        /* other heaps are never touched */
        for (int s = 0; s < kSlots; s++)
            if (!b.touches(s) && w.var[s] && !unchanged(b, w, s))
                fail(std::string("call changed heap ") + kSlotName[s] +
                         ", which it was not given",
                     con);
    }
    checkWorkspace(b, res, w, refused);
}

} // namespace heapfuzz

/* What the gateway tests share: the texts the module must print, byte for
 * byte, the inputs a caller builds and the fixture that loads the module
 * file of this tree and runs calls in a host session.
 */
#ifndef HEAP_TESTS_GATEWAY_SUPPORT_H
#define HEAP_TESTS_GATEWAY_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "onfailure.h"

#ifndef HEAP_MAINTAINER_CONTACT
// Fallback for builds that pass no contact of their own. It is spliced into kGeneralUsage by
// joining adjacent string literals, so it must be a literal and not a variable, and it must equal
// the contact the module was built with or the general usage comparison fails. A '%' in it would
// also fail Texts.NoExpectedLineHoldsAConversion.
#define HEAP_MAINTAINER_CONTACT "the heap project's issue tracker"
#endif

using namespace mexhost;

namespace {

using Lines = std::vector<std::string>;

// refusal() appends this to a block. kGeneralUsage already carries the same sentence as its last
// line, so tests compare the general usage by joining its lines and not through refusal(), which
// would put the sentence there twice.
const char kClosing[] = "Invalid heap operation, please try again.\n\n";

/* ---- Expected texts --------------------------------------------------- */

const Lines kGeneralUsage = {
    "\nUsage:\n\n",
    "       myHeap = heap('Init', problemDimension [, heapSize], type);\n\n",
    "       nSwaps = heap('Insert', myHeap,\n",
    "                     biasedNodeWeight,\n",
    "                     parentResidualTarget,\n",
    "                     accumulatedSymbolDecisions,\n",
    "                     residualDimension\n",
    "                     [, childOrdinal,\n",
    "                     unbiasedParentNodeWeight,\n",
    "                     unconstrainedTarget,\n",
    "                     previousSiblingDecision\n",
    "                     [, parentShapingSphereOffset,\n",
    "                     shapingSphereSquaredRadius,\n",
    "                     siblingRangeLowerBound,\n",
    "                     siblingRangeUpperBound,\n",
    "                     unconstrainedOffset]]);\n\n",
    "       nSwaps = heap('ReplaceMin', myHeap,\n",
    "                     bNW, pRT, aSD, rD\n",
    "                     [, cO, uPNW, uT, pSD\n",
    "                     [, pSSO, sSSR, sRLB, sRUB, uO]]);\n\n",
    "       [bNW, pRT, aSD, rD [, cO, uPNW, uT, pSD [, pSSO, sSSR, sRLB, sRUB, uO]]]\n",
    "              = heap('GetMin', myHeap);\n\n",
    "       nSwaps = heap('DelMin', myHeap);\n\n",
    "       nNodes = heap('GetSize', myHeap);\n",
    "       T      = heap('GetMaxSize', myHeap);\n",
    "       m      = heap('GetDim', myHeap);\n\n",
    "                heap('Clear', myHeap);\n",
    "                heap('Delete', myHeap, 'myHeap');\n",
    "                heap('Print', myHeap);\n\n",
    "Notes:\n\n       Input vectors may be columns or rows; output vectors are always columns.\n",
    "       Operations heap('Insert', ...) and heap('ReplaceMin', ...) return -1 when\n",
    "       out of memory.  Please send bug reports to " HEAP_MAINTAINER_CONTACT ".\n\n",
    "Invalid heap operation, please try again.\n\n",
};

// Entry 0 serves as a key as well: the command word tests compare only a block's first line to
// tell which command was selected, so the first lines must differ between commands. The default of
// 32768 named here is also checked as a value, by the 'Init' case that gives no heapSize.
const Lines kInitUsage = {
    "\nUsage: myHeap = heap('Init', problemDimension [, heapSize], type);\n\n",
    "       Initializes a heap object to handle a decoding problem in pD\n",
    "       real dimensions using the OTD algorithm.  Note that myHeap\n",
    "       will appear in Matlab as an empty matrix.  If the heapSize is\n",
    "       not specified, myHeap will have a default maxSize of 32768.\n",
    "       Set type == 0 for a lattice decoding problem or type == 1 for\n",
    "       a Lattice Space-Time (LAST) decoding problem.\n\n",
};
const Lines kGetSizeUsage = {
    "\nUsage: nNodes = heap('GetSize', myHeap);\n\n",
    "       Returns the number of nodes in myHeap.\n\n",
};
const Lines kGetMaxSizeUsage = {
    "\nUsage: T = heap('GetMaxSize', myHeap);\n\n",
    "       Returns the maximum number of nodes stored in myHeap.\n\n",
};
const Lines kGetDimUsage = {
    "\nUsage: m = heap('GetDim', myHeap);\n\n",
    "       Returns the problem dimension associated with myHeap.\n\n",
};
const Lines kInvalidHandle = {"\nError: myHeap is not a valid heap handle.\n\n"};

// Only the tail of a usage block. kInsertShortUsage puts a one-line head before it, and
// insertTypeUsage() a head plus the argument list of one heap type, so a change here alters both
// forms at once.
const Lines kInsertDescription = {
    "       Inserts a node into the heap having the specified properties.\n",
    "       Returns the number of swaps/bubbleUp operations performed.\n\n",
};
const Lines kReplaceMinDescription = {
    "       Replaces the minimum weight (root) node of myHeap by a node\n",
    "       having the specified properties.  Returns the number of swaps/\n",
    "       bubbleDown operations performed.\n\n",
};
// Differs from the 'ReplaceMin' block below by its last line about row vectors, so the two cannot
// share one constant while texts are compared byte for byte.
const Lines kInsertDimensionError = {
    "\nError: Either dim(parentResidualTarget) ~= residualDimension or\n",
    "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n",
    "       All vectors should be row vectors.\n\n",
};
const Lines kReplaceMinDimensionError = {
    "\nError: Either dim(parentResidualTarget) ~= residualDimension or\n",
    "       dim(pRT)+dim(accumulatedSymbolDecisions) ~= problemDimension.\n\n",
};
// Indexed by heap type, 0 to 2, with 4, 8 and 13 arguments. Adding the command word and the handle
// gives the 6, 10 and 15 inputs that nodeArgs() builds. Each block closes the call with ");" on
// its own last argument, so a shorter list is not a prefix of a longer one.
const Lines kArguments[3] = {
    {
        "                     biasedNodeWeight,\n",
        "                     parentResidualTarget,\n",
        "                     accumulatedSymbolDecisions,\n",
        "                     residualDimension);\n\n",
    },
    {
        "                     biasedNodeWeight,\n",
        "                     parentResidualTarget,\n",
        "                     accumulatedSymbolDecisions,\n",
        "                     residualDimension,\n",
        "                     childOrdinal,\n",
        "                     unbiasedParentNodeWeight,\n",
        "                     unconstrainedTarget,\n",
        "                     previousSiblingDecision);\n\n",
    },
    {
        "                     biasedNodeWeight,\n",
        "                     parentResidualTarget,\n",
        "                     accumulatedSymbolDecisions,\n",
        "                     residualDimension,\n",
        "                     childOrdinal,\n",
        "                     unbiasedParentNodeWeight,\n",
        "                     unconstrainedTarget,\n",
        "                     previousSiblingDecision,\n",
        "                     parentShapingSphereOffset,\n",
        "                     shapingSphereSquaredRadius,\n",
        "                     siblingRangeLowerBound,\n",
        "                     siblingRangeUpperBound,\n",
        "                     unconstrainedOffset);\n\n",
    },
};
// Indexed by heap type; the lists name 4, 8 and 13 outputs, the counts the tests ask for. The
// description of the third block is worded slightly differently from the other two ("in the
// myHeap"), so one shared tail would not match byte for byte.
const Lines kGetMinUsage[3] = {
    {
        "\nUsage: [biasedNodeWeight,\n",
        "        parentResidualTarget,\n",
        "        accumulatedSymbolDecisions,\n",
        "        residualDimension] = heap('GetMin', myHeap);\n\n",
        "       Returns the attributes of the node in myHeap having the\n",
        "       smallest biasedWeight.  The number of swaps/bubbleDown\n",
        "       operations is also returned.\n\n",
    },
    {
        "\nUsage: [biasedNodeWeight,\n",
        "        parentResidualTarget,\n",
        "        accumulatedSymbolDecisions,\n",
        "        residualDimension,\n",
        "        childOrdinal,\n",
        "        unbiasedParentNodeWeight,\n",
        "        unconstrainedTarget,\n",
        "        previousSiblingDecision] = heap('GetMin', myHeap);\n\n",
        "       Returns the attributes of the node in myHeap having the\n",
        "       smallest biasedWeight.  The number of swaps/bubbleDown\n",
        "       operations is also returned.\n\n",
    },
    {
        "\nUsage: [biasedNodeWeight,\n",
        "        parentResidualTarget,\n",
        "        accumulatedSymbolDecisions,\n",
        "        residualDimension,\n",
        "        childOrdinal,\n",
        "        unbiasedParentNodeWeight,\n",
        "        unconstrainedTarget,\n",
        "        previousSiblingDecision,\n",
        "        parentShapingSphereOffset,\n",
        "        shapingSphereSquaredRadius,\n",
        "        siblingRangeLowerBound,\n",
        "        siblingRangeUpperBound,\n",
        "        unconstrainedOffset] = heap('GetMin', myHeap);\n\n",
        "       Returns the attributes of the node in the myHeap having the\n",
        "       smallest biasedWeight.  The number of swaps/bubbleDown\n",
        "       operations is also returned.\n\n",
    },
};
// Expected when the call is refused before the heap's type matters, as with 3 outputs or a third
// input. A count such as 5 outputs on a type 0 heap gets the block of that type from kGetMinUsage
// instead.
const Lines kGetMinShortUsage = {
    "\nUsage: [ ... ] = heap('GetMin', myHeap);\n\n",
    "       Returns the attributes of the node in myHeap having the\n",
    "       smallest biasedWeight.\n\n",
};
const Lines kDelMinUsage = {
    "\nUsage: nSwaps = heap('DelMin', myHeap);\n\n",
    "       Deletes the minimum weight (root) node of myHeap.  Returns the\n",
    "       number of swaps/bubbleDown operations performed.\n\n",
};
const Lines kClearUsage = {
    "\nUsage: heap('Clear', myHeap);\n\n",
    "       Clears myHeap, i.e., deletes all nodes and frees any memory\n",
    "       allocated to them.  The heap itself remains in place.\n\n",
};
const Lines kDeleteUsage = {
    "\nUsage: heap('Delete', myHeap, 'myHeap');\n\n",
    "       Deletes myHeap, i.e., deletes all nodes and frees any memory\n",
    "       allocated to them, as well as to the heap itself.  The variable\n",
    "       myHeap is cleared.\n\n",
};
const Lines kPrintUsage = {
    "\nUsage: heap('Print', myHeap);\n\n",
    "       Prints some possibly useful information about myHeap.\n\n",
};

const Lines kExpandShortUsage = {"\nUsage: [ ... ] = heap('Expand', myHeap, ...);\n\n"};
const Lines kExpandDescription = {
    "       Replaces the minimum weight (root) node of myHeap by c nodes, as\n",
    "       heap('ReplaceMin', ...) with node 1 and heap('Insert', ...) with\n",
    "       nodes 2 to c would (with c = 0, as heap('DelMin', ...)), then\n",
    "       returns the attributes of the new minimum as heap('GetMin', ...).\n",
    "       c is the number of weights.  Column j of nodeValues holds node j's\n",
    "       parentResidualTarget, then its accumulatedSymbolDecisions; each\n",
    "       other input holds c values, or one value shared by all nodes.\n\n",
};
// The head of each type's 'Expand' usage. The third entry holds two lines because its output list
// fills one by itself; concat() joins whole blocks, so callers need not care how many lines a head
// has.
const Lines kExpandFirst[3] = {
    {"\nUsage: [bNW, pRT, aSD, rD] = heap('Expand', myHeap,\n"},
    {"\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD] = heap('Expand', myHeap,\n"},
    {"\nUsage: [bNW, pRT, aSD, rD, cO, uPNW, uT, pSD, pSSO, sSSR, sRLB, sRUB, uO]\n",
     "              = heap('Expand', myHeap,\n"},
};
const Lines kExpandArguments[3] = {
    {
        "                     biasedNodeWeights,\n",
        "                     nodeValues,\n",
        "                     residualDimensions);\n\n",
    },
    {
        "                     biasedNodeWeights,\n",
        "                     nodeValues,\n",
        "                     residualDimensions,\n",
        "                     childOrdinals,\n",
        "                     unbiasedParentNodeWeights,\n",
        "                     unconstrainedTargets,\n",
        "                     previousSiblingDecisions);\n\n",
    },
    {
        "                     biasedNodeWeights,\n",
        "                     nodeValues,\n",
        "                     residualDimensions,\n",
        "                     childOrdinals,\n",
        "                     unbiasedParentNodeWeights,\n",
        "                     unconstrainedTargets,\n",
        "                     previousSiblingDecisions,\n",
        "                     parentShapingSphereOffsets,\n",
        "                     shapingSphereSquaredRadii,\n",
        "                     siblingRangeLowerBounds,\n",
        "                     siblingRangeUpperBounds,\n",
        "                     unconstrainedOffsets);\n\n",
    },
};
// Also the text expected from 'Delete' when the arguments of its clear command cannot be
// allocated, so rewording it for 'Expand' alone would break that test.
const Lines kExpandNoMemory = {"\nError: out of memory; myHeap is unchanged.\n\n"};
const Lines kOutputsNoMemory = {"\nError: out of memory; no output could be made.\n\n"};
const Lines kInitNoMemory = {"\nError: out of memory; the heap could not be made.\n\n"};

// Joins blocks in the order given, by copying their lines. A single line can be passed as a braced
// string, which becomes a block of one. An empty block adds nothing, and no separator is put
// between blocks, so each line must bring its own line breaks.
inline Lines concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

/* A refused call's text: its block, then the closing line. */
inline std::string refusal(const Lines &block)
{
    std::string s;
    for (const std::string &l : block) s += l;
    return s + kClosing;
}

// The type indexes kArguments without a check and must be 0, 1 or 2. For type 1 the result has 11
// lines: the head, 8 arguments and the 2 lines of the description. The closing line is not
// included; refusal() adds it.
inline Lines insertTypeUsage(int type)
{
    return concat({{"\nUsage: nSwaps = heap('Insert', myHeap,\n"}, kArguments[type],
                   kInsertDescription});
}
inline Lines replaceMinTypeUsage(int type)
{
    return concat({{"\nUsage: nSwaps = heap('ReplaceMin', myHeap,\n"},
                   kArguments[type], kReplaceMinDescription});
}
// For type 2 this gives 21 lines: 2 of head, 12 arguments and 7 of description. The argument list
// is one shorter than the 13 outputs because nodeValues carries two of the attributes in one
// matrix.
inline Lines expandTypeUsage(int type)
{
    return concat({kExpandFirst[type], kExpandArguments[type], kExpandDescription});
}
// Built at start-up by running concat(), not at compile time. Constants of one translation unit
// are initialised in the order they are defined, so this must stay below the blocks it reads;
// above them it would copy vectors that are not yet constructed.
const Lines kExpandUsage = concat({kExpandShortUsage, kExpandDescription});
const Lines kInsertShortUsage =
    concat({{"\nUsage: nSwaps = heap('Insert', myHeap, ...);\n\n"}, kInsertDescription});
const Lines kReplaceMinShortUsage = concat(
    {{"\nUsage: nSwaps = heap('ReplaceMin', myHeap, ...);\n\n"}, kReplaceMinDescription});

/* ---- Calling the module ------------------------------------------------ */

/* One input: built here and owned, or borrowed (a workspace variable). */
struct V {
    Array own;
    // Not owned: whoever holds the array must keep it alive until the call is over. When this is
    // null, get() falls back to `own`.
    const mxArray *ref = nullptr;
    // These constructors are implicit on purpose of use: a test can write {"Init", 2, 0} and each
    // element becomes a V. The array is moved in, so it lives exactly as long as this V.
    V(Array a) : own(std::move(a)) {}
    V(const mxArray *r) : ref(r) {}
    V(double d) : own(scalar(d)) {}
    // Needed beside the double form. A literal 0 converts equally well to double and to a null
    // pointer, so without an exact match for int a call such as {"Init", 2, 0} would be ambiguous.
    V(int i) : own(scalar(i)) {}
    V(const char *t) : own(text(t)) {}
    V(const std::string &t) : own(text(t)) {}
    const mxArray *get() const { return ref ? ref : own.get(); }
};
using Args = std::vector<V>;

/* A node's attributes as a caller gives them to 'Insert'/'ReplaceMin'. */
struct Node {
    double w;
    std::vector<double> prt, asd;
    double rD;
    // Zero defaults let the four-value constructor serve heaps of each type. Given to nodeArgs()
    // with type 2, such a node passes an empty pSSO row, which the module takes as absent offsets
    // and stores as zeros.
    double cO = 0, uPNW = 0, uT = 0, pSD = 0;
    std::vector<double> pSSO;
    double sSSR = 0, sRLB = 0, sRUB = 0, uO = 0;

    Node(double w_, std::vector<double> prt_, std::vector<double> asd_, double rD_)
        : w(w_), prt(std::move(prt_)), asd(std::move(asd_)), rD(rD_) {}
    Node(double w_, std::vector<double> prt_, std::vector<double> asd_, double rD_,
         double cO_, double uPNW_, double uT_, double pSD_, std::vector<double> pSSO_,
         double sSSR_, double sRLB_, double sRUB_, double uO_)
        : w(w_), prt(std::move(prt_)), asd(std::move(asd_)), rD(rD_), cO(cO_),
          uPNW(uPNW_), uT(uT_), pSD(pSD_), pSSO(std::move(pSSO_)), sSSR(sSSR_),
          sRLB(sRLB_), sRUB(sRUB_), uO(uO_) {}
};

// An empty `v` demands 0 rows and 1 column, not a 0x0 array: an empty vector that belongs to a
// node must still come back as a column. Values are compared exactly, without a tolerance. The
// null check leaves only this helper, and the calling test goes on after it.
inline void expectColumn(const mxArray *a, const std::vector<double> &v)
{
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(mxIsDouble(a) && !mxIsComplex(a));
    EXPECT_EQ(rows(a), (int)v.size());
    EXPECT_EQ(cols(a), 1);
    EXPECT_EQ(values(a), v);
}

inline void expectScalar(const mxArray *a, double v)
{
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(mxIsDouble(a) && !mxIsComplex(a));
    EXPECT_EQ(rows(a), 1);
    EXPECT_EQ(cols(a), 1);
    EXPECT_EQ(values(a), std::vector<double>{v});
}

// The unnamed namespace gives each source file that includes this header its own copy, so each
// such file loads the module for itself. It is a raw pointer that the fixture never deletes, which
// keeps the module loaded across all suites of the file.
Module *gModule;
std::string gLoadError;

class Gateway : public ::testing::Test {
  protected:
    // Runs once before each suite, derived suites included, and the null test makes the later ones
    // reuse the loaded module. If opening fails the pointer stays null, the reason is kept in
    // gLoadError, and the next suite tries again.
    static void SetUpTestSuite()
    {
        if (!gModule) gModule = Module::open(HEAP_MODULE_PATH, &gLoadError).release();
    }

    // A fatal failure here keeps the test body from running, so tests may use gModule without
    // checking it. The failure plan is reset before the session is made, so that a plan left over
    // from elsewhere cannot hit the session's own allocations.
    void SetUp() override
    {
        ASSERT_NE(gModule, nullptr) << gLoadError;
        mxhostFailReset();
        session.reset(new Session(*gModule));
    }

    // The plan is reset first so that releasing the session runs with allocation working normally,
    // even when a test stopped at an assertion between arming a failure and resetting it.
    void TearDown() override
    {
        mxhostFailReset();
        session.reset();
    }

    Result call(int nlhs, const Args &in)
    {
        std::vector<const mxArray *> p;
        for (const V &v : in) p.push_back(v.get());
        return session->call(nlhs, p);
    }
    // Takes a braced list directly, without building an Args vector from it. The temporaries in
    // the list live until the end of the caller's full expression, so the raw pointers collected
    // here stay valid for the whole call.
    Result call(int nlhs, std::initializer_list<V> in)
    {
        std::vector<const mxArray *> p;
        for (const V &v : in) p.push_back(v.get());
        return session->call(nlhs, p);
    }

    /* A heap in workspace variable `name`; maxSize < 0: the default. */
    void makeHeap(int dim, int type, int maxSize = -1, const std::string &name = "h")
    {
        // A negative maxSize picks the form without heapSize, so this helper cannot be used to
        // pass a negative size to the module; tests of bad sizes call 'Init' themselves. The
        // assertions below leave only this helper, and a caller then finds no new heap under
        // `name`.
        Result r = maxSize < 0 ? call(1, {"Init", dim, type}) : call(1, {"Init", dim, maxSize, type});
        ASSERT_EQ(r.set, 1) << r.console;
        ASSERT_EQ(r.console, "");
        // The session takes over the handle, and with it the heap. Tests get at it through the
        // workspace name from here on, and replacing the session ends that ownership.
        session->set(name, std::move(r.outputs[0]));
    }
    const mxArray *h() const { return session->get("h"); }

    // Runs an accessor that gives one number. On refusal it returns NAN, which equals nothing, so
    // a comparison in the caller fails as well and cannot pass by chance.
    double number(const char *cmd, const mxArray *heap)
    {
        Result r = call(1, {cmd, heap});
        EXPECT_EQ(r.set, 1) << r.console;
        return r.set ? values(r.outputs[0].get()).at(0) : NAN;
    }
    double heapSize() { return number("GetSize", h()); }
    /* What 'Print' shows of the heap in workspace variable `name`. */
    std::string dump(const char *name = "h")
    {
        // Tests take this text before and after a call and compare the two to show that the heap
        // did not change. Nothing is checked here: on a refusal the result is the refusal text.
        Result r = call(0, {"Print", session->get(name)});
        return r.console;
    }

    // Gives 6, 10 or 15 inputs for type 0, 1 or 2, with vectors as rows. The type need not match
    // the heap: tests pass another one to get a wrong count, or cut the list down and swap
    // entries. Entry k of the result is input k + 1 of the call. Being static, it can be used in
    // lambdas that capture nothing.
    static Args nodeArgs(const char *cmd, const mxArray *heap, int type, const Node &n)
    {
        Args a;
        a.emplace_back(cmd);
        a.emplace_back(heap);
        a.emplace_back(n.w);
        a.emplace_back(row(n.prt));
        a.emplace_back(row(n.asd));
        a.emplace_back(n.rD);
        if (type >= 1) {
            for (double v : {n.cO, n.uPNW, n.uT, n.pSD}) a.emplace_back(v);
        }
        if (type == 2) {
            a.emplace_back(row(n.pSSO));
            for (double v : {n.sSSR, n.sRLB, n.sRUB, n.uO}) a.emplace_back(v);
        }
        return a;
    }
    // Works on the heap named "h" only, and `type` must be that heap's own, or the call is refused
    // and the console check fails. Returns the number of swaps, or -1 when the module ran out of
    // memory, which is not reported as a failure here.
    double insert(int type, const Node &n)
    {
        Result r = call(1, nodeArgs("Insert", h(), type, n));
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.set, 1);
        return r.set ? values(r.outputs[0].get()).at(0) : NAN;
    }

    std::unique_ptr<Session> session;
};

/* A cell array of handles the session holds.  A handle is its heap here,
 * so a cell cannot own one the workspace owns too: this host keeps a
 * cell's slots in its data block, and the view writes the borrowed
 * handles there and takes them back before the cell goes.  One handle may
 * sit in two slots.  Slots given as arrays are the cell's own. */
class CellView {
  public:
    // Slots are written straight into the data block, not with mxSetCell, because the cell must
    // not become the owner of these arrays. The const_cast only fits the slot type. Each slot
    // starts out marked as borrowed.
    explicit CellView(const std::vector<const mxArray *> &borrowed) : cell_(cell(1, (int)borrowed.size()))
    {
        mxArray **slots = static_cast<mxArray **>(mxGetData(cell_.get()));
        for (size_t j = 0; j < borrowed.size(); j++) slots[j] = const_cast<mxArray *>(borrowed[j]);
        borrowed_.assign(borrowed.size(), true);
    }
    /* Slot j becomes the cell's own array. */
    void own(size_t j, Array a)
    {
        // The slot is emptied first, so that mxSetCell does not meet a borrowed handle there.
        // After release() the cell owns the array, and the cleared flag makes the destructor leave
        // the slot alone. `j` must be below the number of slots given at construction; it is not
        // checked.
        static_cast<mxArray **>(mxGetData(cell_.get()))[j] = nullptr;
        mxSetCell(cell_.get(), (mwIndex)j, a.release());
        borrowed_[j] = false;
    }
    // A destructor's body runs before its members are destroyed, so the borrowed slots are null by
    // the time cell_ releases its contents. Otherwise the cell would destroy handles the workspace
    // still owns, and they would be destroyed a second time with the session.
    ~CellView()
    {
        mxArray **slots = static_cast<mxArray **>(mxGetData(cell_.get()));
        for (size_t j = 0; j < borrowed_.size(); j++)
            if (borrowed_[j]) slots[j] = nullptr;
    }
    const mxArray *get() const { return cell_.get(); }

  private:
    Array cell_;
    std::vector<bool> borrowed_;
};

/* The tables that run in both kinds of host (onfailure.h): each file
 * derives its own suite from this. */
class GatewayOnFailure : public Gateway, public testing::WithParamInterface<OnFailure> {
  protected:
    // A member, so it is set up with the fixture object before SetUp() makes the session, and it
    // goes only after TearDown() has released it. The whole life of the session therefore falls
    // under one mode.
    FailureMode mode{GetParam()};
    // Tells the shared tests which outcome to expect from a failed allocation: the host ending the
    // call, or the module seeing the failure and answering itself.
    const bool endsCall = GetParam() == OnFailure::EndsCall;

    /* A call the host ended: its error, nothing printed, no output. */
    static void expectEndedByHost(const Result &r)
    {
        EXPECT_TRUE(r.ended);
        // rfind with position 0 is a starts-with test; what follows the prefix is left open and
        // shown only when the check fails.
        EXPECT_EQ(r.error.rfind("Out of memory: ", 0), 0u) << r.error;
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.set, 0);
    }
};

} // namespace

#endif /* HEAP_TESTS_GATEWAY_SUPPORT_H */

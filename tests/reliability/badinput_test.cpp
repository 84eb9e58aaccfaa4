/* Bad arguments for every node and housekeeping command, on every heap type:
 * each must print a clear message ending in the closing line, set no output,
 * run no host command, and leave the heap exactly as it was (its size, its
 * 'Print' dump, every node and link, the spare slot, and the host's count of
 * live blocks).  The module file is this tree's (native or i386).
 */
#include <stdint.h>
#include <string.h>

#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"
#include "heapcheck.h"
#include "hostctl.h"

using mexhost::Array;

namespace {

const std::string kClosing = "Invalid heap operation, please try again.\n\n";
const std::string kBadHandle =
    "\nError: myHeap is not a valid heap handle.\n\n" + kClosing;
const std::string kDeleteUsage =
    "\nUsage: heap('Delete', myHeap, 'myHeap');\n\n"
    "       Deletes myHeap, i.e., deletes all nodes and frees any memory\n"
    "       allocated to them, as well as to the heap itself.  The variable\n"
    "       myHeap is cleared.\n\n" +
    kClosing;

/* The input names the messages use, by input number. */
const char *const kInputName[16] = {
    "",
    "command",
    "myHeap",
    "biasedNodeWeight",
    "parentResidualTarget",
    "accumulatedSymbolDecisions",
    "residualDimension",
    "childOrdinal",
    "unbiasedParentNodeWeight",
    "unconstrainedTarget",
    "previousSiblingDecision",
    "parentShapingSphereOffset",
    "shapingSphereSquaredRadius",
    "siblingRangeLowerBound",
    "siblingRangeUpperBound",
    "unconstrainedOffset",
};

const int kDim = 3;
const int kRd = 2; /* so an offset vector can be too short */
const int kMaxSize = 4;

/* One bad argument: how to make it, and what it is. */
struct Bad {
    std::string what;
    std::function<Array()> make;
};

Array rowOf(mxClassID cls, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; i++)
        v.push_back(i + 1);
    return mexhost::numeric(cls, 1, n, v);
}

/* A 0x0 double whose data block is a copy of a live record: it looks like a
 * handle to everything but the tag, which names the record's own address. */
Array recordCopy(const heap *h)
{
    Array a = mexhost::empty();
    void *blk = mxCalloc(1, sizeof(heap));
    memcpy(blk, h, sizeof(heap));
    mxSetPr(a.get(), (double *)blk);
    return a;
}

Array zeroRecord()
{
    Array a = mexhost::empty();
    mxSetPr(a.get(), (double *)mxCalloc(1, sizeof(heap)));
    return a;
}

/* Where a vector goes: text, complex, sparse, cell, struct, logical and every
 * class other than double, all with the element count the call needs. */
std::vector<Bad> badVectors(int n)
{
    std::vector<Bad> v = {
        {"text", [=] { return mexhost::text(std::string((size_t)n, 'a')); }},
        {"complex", [=] {
             return mexhost::complexMatrix(1, n, std::vector<double>((size_t)n, 1),
                                           std::vector<double>((size_t)n, 1));
         }},
        {"sparse", [=] { return mexhost::sparse(1, n); }},
        {"cell", [=] { return mexhost::cell(1, n); }},
        {"struct", [] { return mexhost::structure(); }},
        {"logical", [=] { return rowOf(mxLOGICAL_CLASS, n); }},
    };
    static const std::pair<mxClassID, const char *> classes[] = {
        {mxINT8_CLASS, "int8"},     {mxUINT8_CLASS, "uint8"},
        {mxINT16_CLASS, "int16"},   {mxUINT16_CLASS, "uint16"},
        {mxINT32_CLASS, "int32"},   {mxUINT32_CLASS, "uint32"},
        {mxINT64_CLASS, "int64"},   {mxUINT64_CLASS, "uint64"},
        {mxSINGLE_CLASS, "single"},
    };
    for (auto &c : classes) {
        mxClassID cls = c.first;
        v.push_back({c.second, [=] { return rowOf(cls, n); }});
    }
    return v;
}

/* Where a real goes: text, sparse, complex, cell, struct and empty arrays of
 * several classes and shapes. */
std::vector<Bad> badReals()
{
    return {
        {"text", [] { return mexhost::text("a"); }},
        {"empty text", [] { return mexhost::text(""); }},
        {"sparse", [] { return mexhost::sparse(1, 1); }},
        {"complex", [] { return mexhost::complexMatrix(1, 1, {1}, {1}); }},
        {"cell", [] { return mexhost::cell(1, 1); }},
        {"struct", [] { return mexhost::structure(); }},
        {"0x0 double", [] { return mexhost::empty(0, 0); }},
        {"0x1 double", [] { return mexhost::empty(0, 1); }},
        {"1x0 double", [] { return mexhost::empty(1, 0); }},
        {"0x0 logical", [] { return mexhost::numeric(mxLOGICAL_CLASS, 0, 0, {}); }},
        {"1x0 int32", [] { return mexhost::numeric(mxINT32_CLASS, 1, 0, {}); }},
    };
}

/* Input 3 of 'Delete' that must not reach the host's clear. */
std::vector<Bad> badNames()
{
    std::vector<Bad> v = {
        {"double", [] { return mexhost::scalar(1); }},
        {"cell", [] { return mexhost::cell(1, 1); }},
        {"empty text", [] { return mexhost::text(""); }},
        {"two-row text", [] { return mexhost::numeric(mxCHAR_CLASS, 2, 2, {104, 112, 104, 112}); }},
        {"column text", [] { return mexhost::numeric(mxCHAR_CLASS, 2, 1, {104, 112}); }},
        {"64 characters", [] { return mexhost::text("h" + std::string(63, 'p')); }},
    };
    for (const char *name :
         {"1hp", "h p", "hp*", "*", "-all", "hp;", "hp.x", "h-p", "all",
          "classes", "functions", "global", "import", "java", "mex",
          "variables", "ALL", "Mex", "Functions"}) {
        std::string n = name;
        v.push_back({"'" + n + "'", [=] { return mexhost::text(n); }});
    }
    return v;
}

/* Input 2 that is no live heap.  The handle of the fixture is passed in so
 * copies of it can be made. */
std::vector<Bad> badHandles(const mxArray *handle)
{
    return {
        {"double scalar", [] { return mexhost::scalar(0); }},
        {"0x0 double without data", [] { return mexhost::empty(0, 0); }},
        {"1x0 double", [] { return mexhost::empty(1, 0); }},
        {"0x1 double", [] { return mexhost::empty(0, 1); }},
        {"empty text", [] { return mexhost::text(""); }},
        {"text", [] { return mexhost::text("hp"); }},
        {"0x0 cell", [] { return mexhost::cell(0, 0); }},
        {"struct", [] { return mexhost::structure(); }},
        {"0x0 sparse", [] { return mexhost::sparse(0, 0); }},
        {"0x0 complex", [] { return mexhost::complexMatrix(0, 0, {}, {}); }},
        {"0x0 logical", [] { return mexhost::numeric(mxLOGICAL_CLASS, 0, 0, {}); }},
        {"0x0 int32", [] { return mexhost::numeric(mxINT32_CLASS, 0, 0, {}); }},
        {"1x1 uint64", [] { return mexhost::numeric(mxUINT64_CLASS, 1, 1, {1}); }},
        {"copy of the handle", [=] { return mexhost::copy(handle); }},
        {"copy of the record", [=] { return recordCopy(heapcheck::record(handle)); }},
        {"zeroed record", [] { return zeroRecord(); }},
    };
}

class BadInput : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override
    {
        std::string error;
        module_ = mexhost::Module::open(HEAP_MODULE_PATH, &error);
        ASSERT_TRUE(module_) << error;
        session_.reset(new mexhost::Session(*module_));
        type_ = GetParam();
        Array init = call(1, {mexhost::text("Init").get(),
                              mexhost::scalar(kDim).get(),
                              mexhost::scalar(kMaxSize).get(),
                              mexhost::scalar(type_).get()});
        ASSERT_TRUE(init);
        session_->set("hp", std::move(init));
        /* one past capacity, so the spare slot holds a node too */
        for (int i = 0; i < kMaxSize + 1; i++) {
            std::vector<Array> args = goodNode(9.0 - i, "Insert");
            std::vector<const mxArray *> in = pointers(args);
            in[1] = session_->get("hp");
            mexhost::Result r = session_->call(1, in);
            ASSERT_EQ(r.console, "");
            ASSERT_EQ(r.set, 1);
        }
        ASSERT_NE(heap_()->spareNode, nullptr);
        ASSERT_EQ(heapcheck::invariants(heap_()), "");
    }

    void TearDown() override
    {
        if (session_ && session_->has("hp")) {
            mexhost::Result r = session_->call(
                0, {mexhost::text("Delete").get(), session_->get("hp"),
                    mexhost::text("hp").get()});
            EXPECT_EQ(r.console, "");
        }
        session_.reset();
        EXPECT_EQ(mxhostLiveBlocks(), 0u) << "blocks left after Delete";
    }

    /* The output of a call that must succeed without a word. */
    Array call(int nlhs, const std::vector<const mxArray *> &in)
    {
        mexhost::Result r = session_->call(nlhs, in);
        EXPECT_EQ(r.console, "");
        return r.set ? std::move(r.outputs[0]) : Array();
    }

    static std::vector<const mxArray *> pointers(const std::vector<Array> &v)
    {
        std::vector<const mxArray *> p;
        for (auto &a : v)
            p.push_back(a.get());
        return p;
    }

    heap *heap_() const { return heapcheck::record(session_->get("hp")); }

    /* A well-formed 'Insert' or 'ReplaceMin' for this heap's type. */
    std::vector<Array> goodNode(double weight, const char *word)
    {
        std::vector<Array> a;
        a.push_back(mexhost::text(word));
        a.push_back(Array()); /* the handle: the caller puts it in */
        a.push_back(mexhost::scalar(weight));
        a.push_back(mexhost::row({0.5, -1}));
        a.push_back(mexhost::column({2}));
        a.push_back(mexhost::scalar(kRd));
        if (type_ >= 1) {
            a.push_back(mexhost::scalar(3));
            a.push_back(mexhost::scalar(0.25));
            a.push_back(mexhost::scalar(-0.5));
            a.push_back(mexhost::scalar(1));
        }
        if (type_ == 2) {
            a.push_back(mexhost::row({7, 8}));
            a.push_back(mexhost::scalar(4));
            a.push_back(mexhost::scalar(-2));
            a.push_back(mexhost::scalar(2));
            a.push_back(mexhost::scalar(0.125));
        }
        return a;
    }

    /* The heap's whole state, as seen from the module and from inside. */
    struct State {
        double size;
        std::string dump;
        std::string picture;
        size_t blocks;
        size_t arrays;
    };
    State state()
    {
        State s;
        mexhost::Result r = session_->call(
            1, {mexhost::text("GetSize").get(), session_->get("hp")});
        s.size = r.set == 1 ? mexhost::values(r.outputs[0].get())[0] : -1;
        r = session_->call(0, {mexhost::text("Print").get(), session_->get("hp")});
        s.dump = r.console;
        s.picture = heapcheck::snapshot(heap_());
        s.blocks = mxhostLiveBlocks();
        s.arrays = mxhostLiveArrays();
        return s;
    }

    /* Runs one refused call and checks everything a refusal promises.
     * `expected` is the whole console text, or empty when the message is an
     * error block naming `argument`. */
    void refused(const std::string &label, int nlhs,
                 const std::vector<const mxArray *> &in,
                 const std::string &expected, const char *argument)
    {
        SCOPED_TRACE(label);
        State before = state();
        session_->commandsRun.clear();
        mexhost::Result r = session_->call(nlhs, in);
        State after = state();
        cases_++;

        if (!expected.empty()) {
            EXPECT_EQ(r.console, expected);
        } else {
            ASSERT_EQ(r.console.compare(0, 8, "\nError: "), 0) << r.console;
            std::string first = r.console.substr(0, r.console.find('\n', 1) + 1);
            EXPECT_NE(first.find(argument), std::string::npos)
                << "message does not name " << argument << ": " << first;
            EXPECT_EQ(r.console.substr(first.size()), "\n" + kClosing);
        }
        EXPECT_EQ(r.set, 0);
        EXPECT_TRUE(session_->commandsRun.empty());
        ASSERT_TRUE(session_->has("hp"));
        EXPECT_EQ(after.size, before.size);
        EXPECT_EQ(after.dump, before.dump);
        EXPECT_TRUE(after.picture == before.picture) << "nodes or links changed";
        EXPECT_EQ(after.blocks, before.blocks);
        EXPECT_EQ(after.arrays, before.arrays);
        EXPECT_EQ(heapcheck::invariants(heap_()), "");
    }

    /* Every bad handle for a command called with otherwise right inputs. */
    void badHandleCases(int nlhs, std::vector<const mxArray *> in)
    {
        for (const Bad &b : badHandles(session_->get("hp"))) {
            Array bad = b.make();
            in[1] = bad.get();
            refused("input 2: " + b.what, nlhs, in, kBadHandle, nullptr);
        }
    }

    void nodeCommand(const char *word)
    {
        std::vector<Array> good = goodNode(0.75, word);
        std::vector<const mxArray *> in = pointers(good);
        in[1] = session_->get("hp");
        int nrhs = (int)in.size();
        badHandleCases(1, in);
        for (int k = 3; k <= nrhs; k++) {
            bool vector = k == 4 || k == 5 || k == 11;
            int n = (int)mxGetNumberOfElements(good[(size_t)k - 1].get());
            for (const Bad &b : vector ? badVectors(n) : badReals()) {
                Array bad = b.make();
                std::vector<const mxArray *> call = in;
                call[(size_t)k - 1] = bad.get();
                refused("input " + std::to_string(k) + " (" + kInputName[k] +
                            "): " + b.what,
                        1, call, "", kInputName[k]);
            }
        }
        if (type_ == 2) { /* fewer offsets than residualDimension */
            Array shortOffset = mexhost::row({7});
            std::vector<const mxArray *> call = in;
            call[10] = shortOffset.get();
            refused("input 11: shorter than residualDimension", 1, call, "",
                    kInputName[11]);
        }
    }

    std::unique_ptr<mexhost::Module> module_;
    std::unique_ptr<mexhost::Session> session_;
    int type_ = 0;
    int cases_ = 0;

  public:
    /* Cases tried per command and type, printed at the end. */
    static std::map<std::string, int> &tally()
    {
        static std::map<std::string, int> t;
        return t;
    }
    void count(const char *word)
    {
        tally()[std::string(word) + " type " + std::to_string(type_)] += cases_;
    }
};

TEST_P(BadInput, Insert)
{
    nodeCommand("Insert");
    count("Insert");
}

TEST_P(BadInput, ReplaceMin)
{
    nodeCommand("ReplaceMin");
    count("ReplaceMin");
}

TEST_P(BadInput, HandleOnlyCommands)
{
    int getMinOutputs = type_ == 0 ? 4 : type_ == 1 ? 8 : 13;
    struct {
        const char *word;
        int nlhs;
    } commands[] = {{"GetMin", getMinOutputs}, {"DelMin", 1}, {"Clear", 0},
                    {"Print", 0},              {"GetSize", 1}, {"GetMaxSize", 1},
                    {"GetDim", 1}};
    for (auto &c : commands) {
        int before = cases_;
        Array word = mexhost::text(c.word);
        badHandleCases(c.nlhs, {word.get(), session_->get("hp")});
        tally()[std::string(c.word) + " type " + std::to_string(type_)] +=
            cases_ - before;
    }
}

TEST_P(BadInput, Delete)
{
    Array word = mexhost::text("Delete"), name = mexhost::text("hp");
    badHandleCases(0, {word.get(), session_->get("hp"), name.get()});
    for (const Bad &b : badNames()) {
        Array bad = b.make();
        refused("input 3: " + b.what, 0, {word.get(), session_->get("hp"), bad.get()},
                kDeleteUsage, nullptr);
    }
    count("Delete");
}

/* After the table: a good call still works on the same heap, so the refusals
 * did not leave it in a state only the checker misses. */
TEST_P(BadInput, HeapStillServesAfterRefusals)
{
    std::vector<Array> node = goodNode(-1, "Insert");
    std::vector<const mxArray *> in = pointers(node);
    in[1] = session_->get("hp");
    Array bad = mexhost::text("ab");
    in[3] = bad.get();
    refused("input 4 text, then a good insert", 1, in, "", kInputName[4]);
    in[3] = node[3].get();
    mexhost::Result r = session_->call(1, in);
    EXPECT_EQ(r.console, "");
    ASSERT_EQ(r.set, 1);
    EXPECT_GE(mexhost::values(r.outputs[0].get())[0], 0);
    EXPECT_EQ(heap_()->root->biasedWeight, -1);
    EXPECT_EQ(heapcheck::invariants(heap_()), "");
}

INSTANTIATE_TEST_SUITE_P(Types, BadInput, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return "type" + std::to_string(p.param);
                         });

/* The figures for the record. */
class Tally : public ::testing::Environment {
  public:
    void TearDown() override
    {
        for (auto &t : BadInput::tally())
            std::cout << "bad-input cases: " << t.first << ": " << t.second
                      << "\n";
    }
};
const ::testing::Environment *const kTally =
    ::testing::AddGlobalTestEnvironment(new Tally);

} // namespace

/* The host stand-in's own rules, where a module fault would otherwise go
 * unnoticed: what a call keeps and what it releases, array ownership of data
 * blocks, failure injection, the console, and clear through a session. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "driver.h"

using namespace mexhost;

namespace {

/* Blocks released while a test watches, each checked for the poison. */
struct ReleaseLog {
    std::set<void *> released;
    bool allPoisoned = true;
    size_t probe = 0; /* bytes of each block to check: the test's smallest */

    static void hook(void *block, void *ctx)
    {
        ReleaseLog *log = static_cast<ReleaseLog *>(ctx);
        log->released.insert(block);
        const unsigned char *p = static_cast<const unsigned char *>(block);
        for (size_t i = 0; i < log->probe; i++)
            if (p[i] != 0xA5) log->allPoisoned = false;
    }
    bool saw(void *block) const { return released.count(block) != 0; }
};

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(mxhostInCall());
        blocks0 = mxhostLiveBlocks();
        bytes0 = mxhostLiveBytes();
        arrays0 = mxhostLiveArrays();
        mxhostSetFreeHook(&ReleaseLog::hook, &log);
    }
    void TearDown() override
    {
        mxhostSetFreeHook(nullptr, nullptr);
        mxhostFailReset();
        if (mxhostInCall()) mxhostCallEnd();
    }
    ReleaseLog log;
    size_t blocks0 = 0, bytes0 = 0, arrays0 = 0;
};

/* What a call leaves behind: only persistent blocks, blocks that are an
 * adopted array's data, and adopted arrays.  Everything else is poisoned and
 * released at the end of the call. */
TEST_F(HostTest, CallEndReleasesWhatTheCallDidNotKeep)
{
    log.probe = 64;
    mxhostCallBegin();
    void *temp = mxCalloc(8, 8);
    void *kept = mxCalloc(8, 8);
    mexMakeMemoryPersistent(kept);
    void *record = mxCalloc(8, 8);
    mxArray *handle = mxCreateDoubleMatrix(0, 0, mxREAL);
    mxSetPr(handle, static_cast<double *>(record));
    mxhostAdopt(handle);
    void *lostRecord = mxCalloc(8, 8);
    mxArray *lost = mxCreateDoubleMatrix(0, 0, mxREAL);
    mxSetPr(lost, static_cast<double *>(lostRecord));
    mxArray *scratch = mxCreateDoubleMatrix(8, 1, mxREAL); /* 64 bytes too */
    std::memset(temp, 0x11, 64);
    mxhostCallEnd();

    EXPECT_TRUE(log.saw(temp));
    EXPECT_TRUE(log.saw(lostRecord)); /* released with its array */
    EXPECT_FALSE(log.saw(kept));
    EXPECT_FALSE(log.saw(record));
    EXPECT_TRUE(log.allPoisoned);
    EXPECT_EQ(mxhostLiveArrays(), arrays0 + 1);
    EXPECT_EQ(mxhostLiveBlocks(), blocks0 + 2);
    EXPECT_EQ(mxGetPr(handle), record);
    (void)scratch;

    /* The next call sees both survivors unchanged; the array takes its data
     * block with it, and mxFree releases a persistent block. */
    mxhostCallBegin();
    mxhostCallEnd();
    EXPECT_EQ(mxhostLiveBlocks(), blocks0 + 2);
    mxDestroyArray(handle);
    EXPECT_TRUE(log.saw(record));
    mxFree(kept);
    EXPECT_EQ(mxhostLiveBlocks(), blocks0);
    EXPECT_EQ(mxhostLiveBytes(), bytes0);
    EXPECT_EQ(mxhostLiveArrays(), arrays0);
}

/* The heap handle's life: 'Init' frees the block a new 0x0 array comes with
 * (it has none), then sets the record; mxSetPr does not free an old block,
 * which becomes the call's; mxFree of a data block leaves the array without
 * one; a copy of a 0x0 array has no data block. */
TEST_F(HostTest, DataBlockOwnership)
{
    mxhostCallBegin();
    mxArray *h = mxCreateDoubleMatrix(0, 0, mxREAL);
    EXPECT_EQ(mxGetPr(h), nullptr);
    mxFree(mxGetPr(h));
    double *record = static_cast<double *>(mxCalloc(1, 64));
    mexMakeMemoryPersistent(record);
    mxSetPr(h, record);
    mxhostAdopt(h);

    mxArray *v = mxCreateDoubleMatrix(4, 1, mxREAL);
    double *old = mxGetPr(v);
    double *mine = static_cast<double *>(mxCalloc(4, sizeof(double)));
    mxSetPr(v, mine);
    mxhostAdopt(v);
    EXPECT_FALSE(log.saw(old));
    mxhostCallEnd();
    EXPECT_TRUE(log.saw(old)); /* no longer an array's: the call's */
    EXPECT_FALSE(log.saw(mine));

    Array dup(mxDuplicateArray(h));
    EXPECT_EQ(mxGetPr(dup.get()), nullptr);
    EXPECT_EQ(rows(dup.get()), 0);
    EXPECT_EQ(cols(dup.get()), 0);

    mxFree(mxGetPr(v));
    EXPECT_EQ(mxGetPr(v), nullptr);
    mxDestroyArray(v); /* must not release the block a second time */
    mxDestroyArray(h);
    EXPECT_TRUE(log.saw(record));
    EXPECT_EQ(mxhostLiveBlocks(), blocks0 + 0);
}

TEST_F(HostTest, FailNthFailsOnceThenAllocatesAgain)
{
    mxhostFailNth(3);
    void *a = mxCalloc(1, 8), *b = mxMalloc(8), *c = mxCalloc(1, 8), *d = mxCalloc(1, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    uint64_t n = mxhostAllocCount();
    mxhostFailNth(1);
    mxhostFailNth(0); /* off again before it fired */
    void *e = mxCalloc(1, 8);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(mxhostAllocCount(), n + 1);
    for (void *p : {a, b, d, e}) mxFree(p);
    EXPECT_EQ(mxhostLiveBlocks(), blocks0);
}

/* The budget counts every live block, persistent or not; releasing one
 * makes room again. */
TEST_F(HostTest, ByteBudgetCountsLiveBytes)
{
    mxhostByteBudget(bytes0 + 100);
    void *a = mxCalloc(10, 6);
    mexMakeMemoryPersistent(a);
    EXPECT_EQ(mxCalloc(5, 10), nullptr);  /* 60 + 50 > 100 */
    void *b = mxCalloc(4, 10);            /* 60 + 40 = 100 fits */
    EXPECT_NE(b, nullptr);
    void *none = mxCalloc(0, 8); /* a zero-byte block still fits */
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(mxMalloc(1), nullptr);
    mxFree(none);
    mxFree(b);
    void *c = mxMalloc(40);
    EXPECT_NE(c, nullptr);
    mxhostFailReset();
    void *big = mxCalloc(1000, 1);
    EXPECT_NE(big, nullptr);
    for (void *p : {a, c, big}) mxFree(p);
}

/* count * size must not wrap, on 32-bit size_t too; a zero-byte request is
 * a real block; every block comes zero-filled. */
TEST_F(HostTest, CallocChecksOverflowAndZeroFills)
{
    const size_t M = SIZE_MAX;
    struct { size_t n, size; } wraps[] = {
        {M, 2}, {M / 8 + 1, 8}, {M / 16 + 2, 16}, {2, M / 2 + 1}, {M, M},
        {M - 8, 1}, /* fits the product, not the header */
    };
    for (auto w : wraps) EXPECT_EQ(mxCalloc(w.n, w.size), nullptr) << w.n << " x " << w.size;
    EXPECT_EQ(mxhostLiveBlocks(), blocks0);

    void *z1 = mxCalloc(0, 8), *z2 = mxCalloc(8, 0);
    EXPECT_NE(z1, nullptr);
    EXPECT_NE(z2, nullptr);
    EXPECT_NE(z1, z2);
    unsigned char *p = static_cast<unsigned char *>(mxCalloc(100, 3));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; i++) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    mxFree(nullptr);
    for (void *q : {z1, z2, (void *)p}) mxFree(q);
    EXPECT_EQ(mxhostLiveBytes(), bytes0);
}

/* An array whose data block the budget refuses is none, whichever of its
 * blocks that is, an element's block in a copied cell too; the blocks it
 * had are released and nothing of it is left. */
TEST_F(HostTest, AnArrayWhoseBlockCannotBeHadIsNone)
{
    Array square = matrix(2, 2, {1, 2, 3, 4});
    Array cellOfOne = cell(1, 1);
    mxSetCell(cellOfOne.get(), 0, mxCreateDoubleScalar(5));
    const char *fields[] = {"a", "b"};
    const struct {
        const char *what;
        size_t budget; /* bytes beyond those live */
        std::function<mxArray *()> make;
    } cases[] = {
        {"real 4x4", 100, [] { return mxCreateDoubleMatrix(4, 4, mxREAL); }},
        {"complex 3x3, its imaginary block", 100,
         [] { return mxCreateDoubleMatrix(3, 3, mxCOMPLEX); }},
        {"scalar", 7, [] { return mxCreateDoubleScalar(1); }},
        {"text", 5, [] { return mxCreateString("abc"); }},
        {"struct", 4, [&] { return mxCreateStructMatrix(1, 1, 2, fields); }},
        {"complex sparse, its imaginary block", 40,
         [] { return mxCreateSparse(2, 2, 4, mxCOMPLEX); }},
        {"copy of a matrix", 31, [&] { return mxDuplicateArray(square.get()); }},
        {"copy of a cell, its element's block", 8,
         [&] { return mxDuplicateArray(cellOfOne.get()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        size_t arrays = mxhostLiveArrays(), blocks = mxhostLiveBlocks();
        size_t bytes = mxhostLiveBytes();
        mxhostByteBudget(bytes + c.budget);
        EXPECT_EQ(c.make(), nullptr);
        mxhostFailReset();
        EXPECT_EQ(mxhostLiveArrays(), arrays);
        EXPECT_EQ(mxhostLiveBlocks(), blocks);
        EXPECT_EQ(mxhostLiveBytes(), bytes);
    }
}

/* Host rules a module can break: each is stopped at once with a message. */
TEST(HostDeathTest, BrokenRulesAbortWithAMessage)
{
    int local = 0;
    EXPECT_DEATH(mxFree(&local), "mxFree: .* not a live block");
    EXPECT_DEATH({ void *p = mxCalloc(1, 8); mxFree(p); mxFree(p); }, "not a live block");
    EXPECT_DEATH(mexMakeMemoryPersistent(&local), "not a live block");
    EXPECT_DEATH({ mxArray *a = mxCreateDoubleScalar(1); mxDestroyArray(a); mxDestroyArray(a); },
                 "not a live array");
    EXPECT_DEATH(mxSetPr(mxCreateDoubleMatrix(0, 0, mxREAL), reinterpret_cast<double *>(&local)),
                 "mxSetPr: .* not a live block");
}

TEST(HostArrays, GetStringCopiesAtMostBuflenMinusOne)
{
    struct Case { Array a; int buflen; int result; const char *text; };
    Case cases[] = {
        {text("Init"), 20, 0, "Init"},
        {text("GetMaxSizeOfMyHeapNow"), 20, 1, "GetMaxSizeOfMyHeapN"},
        {text("0123456789012345678"), 20, 0, "0123456789012345678"},
        {text(""), 20, 0, ""},
        {scalar(7), 20, 1, ""},
        {cell(1, 1), 20, 1, ""},
        {text("abc"), 1, 1, ""},
    };
    for (auto &c : cases) {
        char buf[32];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(mxGetString(c.a.get(), buf, c.buflen), c.result) << c.text;
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[c.buflen], 'x') << "wrote past buflen for " << c.text;
    }
}

TEST(HostArrays, ScalarAndPredicatesAcrossClasses)
{
    struct Case { Array a; double scalar; mxClassID cls; bool numeric, empty; };
    Case cases[] = {
        {scalar(-2.5), -2.5, mxDOUBLE_CLASS, true, false},
        {numeric(mxINT8_CLASS, 1, 2, {-3, 4}), -3, mxINT8_CLASS, true, false},
        {numeric(mxUINT32_CLASS, 1, 1, {4e9}), 4e9, mxUINT32_CLASS, true, false},
        {numeric(mxSINGLE_CLASS, 1, 1, {0.5}), 0.5, mxSINGLE_CLASS, true, false},
        {numeric(mxLOGICAL_CLASS, 1, 1, {1}), 1, mxLOGICAL_CLASS, false, false},
        {text("A"), 65, mxCHAR_CLASS, false, false},
        {empty(), 0, mxDOUBLE_CLASS, true, true},
        {empty(0, 3), 0, mxDOUBLE_CLASS, true, true},
        {sparse(2, 2), 0, mxDOUBLE_CLASS, true, false},
        {cell(1, 2), 0, mxCELL_CLASS, false, false},
        {structure(), 0, mxSTRUCT_CLASS, false, false},
    };
    for (auto &c : cases) {
        const mxArray *a = c.a.get();
        SCOPED_TRACE(static_cast<int>(c.cls));
        EXPECT_EQ(mxGetScalar(a), c.scalar);
        EXPECT_EQ(mxGetClassID(a), c.cls);
        EXPECT_EQ(mxIsNumeric(a), c.numeric);
        EXPECT_EQ(mxIsEmpty(a), c.empty);
        EXPECT_EQ(mxIsDouble(a), c.cls == mxDOUBLE_CLASS);
        EXPECT_EQ(mxIsChar(a), c.cls == mxCHAR_CLASS);
        EXPECT_EQ(mxIsLogical(a), c.cls == mxLOGICAL_CLASS);
        EXPECT_EQ(mxIsCell(a), c.cls == mxCELL_CLASS);
        EXPECT_EQ(mxIsStruct(a), c.cls == mxSTRUCT_CLASS);
        EXPECT_EQ(mxGetNumberOfDimensions(a), 2);
        EXPECT_EQ(mxGetNumberOfElements(a), mxGetM(a) * mxGetN(a));
        EXPECT_EQ(mxGetDimensions(a)[0], mxGetM(a));
    }
    Array z = complexMatrix(1, 2, {1, 2}, {3, 4});
    EXPECT_TRUE(mxIsComplex(z.get()));
    EXPECT_EQ(values(z.get()), (std::vector<double>{1, 2}));
    EXPECT_EQ(mxGetPi(z.get())[1], 4);
    EXPECT_TRUE(mxIsSparse(sparse(1, 1).get()));
    EXPECT_EQ(mxGetElementSize(text("a").get()), 2u);
    Array m = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    Array d = copy(m.get());
    EXPECT_NE(mxGetPr(d.get()), mxGetPr(m.get()));
    EXPECT_EQ(values(d.get()), values(m.get()));
    EXPECT_EQ(rows(d.get()), 2);
    EXPECT_EQ(cols(d.get()), 3);
}

TEST(HostConsole, PrintfCapturesAnyLength)
{
    mexhostConsoleClear();
    std::string longText(10000, 'q');
    EXPECT_EQ(mexPrintf("%s|%d|%5.2f\n", longText.c_str(), -7, 3.14159), 10000 + 10);
    mexPrintf("\nInvalid heap operation, please try again.\n\n");
    std::string want = longText + "|-7| 3.14\n" + "\nInvalid heap operation, please try again.\n\n";
    EXPECT_EQ(std::string(mexhostConsole(), mexhostConsoleLength()), want);
    mexhostConsoleClear();
    EXPECT_EQ(mexhostConsoleLength(), 0u);
    EXPECT_STREQ(mexhostConsole(), "");
}

/* The host formats what a module prints, so the texts a module prints are the
 * same on every platform only if the host's formatting is: C99's, as glibc's,
 * never an older C runtime's (which rounds 0.125 to 0.13, spells NaN 1.#QNAN
 * and gives %e three exponent digits). */
TEST(HostConsole, NumbersFormatAsC99OnEveryPlatform)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Printed { const char *format; std::string text; };
    auto fmt = [](const char *f, auto v) {
        mexhostConsoleClear();
        mexPrintf(f, v);
        return Printed{f, std::string(mexhostConsole(), mexhostConsoleLength())};
    };
    struct Case { Printed got; std::string want; };
    Case cases[] = {
        {fmt("%5.2f", 0.125), " 0.12"},
        {fmt("%5.2f", 0.375), " 0.38"},
        {fmt("%5.2f", -0.0), "-0.00"},
        {fmt("%5.2f", 1234.5), "1234.50"},
        {fmt("%5.2f", std::numeric_limits<double>::quiet_NaN()), "  nan"},
        {fmt("%5.2f", inf), "  inf"},
        {fmt("%5.2f", -inf), " -inf"},
        {fmt("%e", 12345.678), "1.234568e+04"},
        {fmt("%g", 1e-5), "1e-05"},
        {fmt("%i", -7), "-7"},
        {fmt("%zu", (size_t)4000000000u), "4000000000"},
        {fmt("%lld", -(1ll << 40)), "-1099511627776"},
        {fmt("%hhd", 257), "1"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got.text, c.want) << c.got.format;
    mexhostConsoleClear();
}

/* A module written in the test: each call runs `body`. */
std::function<void(int, mxArray *[], int, const mxArray *[])> body;
void fakeMexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    body(nlhs, plhs, nrhs, prhs);
}
const char *fakeVersion() { return "fake"; }

int runCommand(const char *name, std::vector<const mxArray *> args)
{
    std::vector<mxArray *> in;
    for (const mxArray *a : args) in.push_back(const_cast<mxArray *>(a));
    return mexCallMATLAB(0, nullptr, (int)in.size(), in.data(), name);
}

/* A session call: outputs adopted (and owned by the result), temporaries
 * destroyed, console text of this call only, the slot count at least 1. */
TEST(HostSession, CallAdoptsOutputsAndDropsTemporaries)
{
    auto m = Module::linked(&fakeMexFunction, &fakeVersion);
    Session s(*m);
    size_t arrays0 = mxhostLiveArrays(), blocks0 = mxhostLiveBlocks();
    body = [](int, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
        mxCreateDoubleMatrix(5, 5, mxREAL);
        mxCalloc(3, 3);
        mexPrintf("in %d", nrhs);
        plhs[0] = mxCreateDoubleScalar(mxGetScalar(prhs[0]) + 1);
    };
    mexPrintf("before the call");
    Result r = s.call(0, {scalar(41).get()});
    EXPECT_EQ(r.console, "in 1");
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(r.set, 1);
    EXPECT_EQ(values(r.outputs[0].get()), std::vector<double>{42});
    EXPECT_EQ(mxhostLiveArrays(), arrays0 + 1);

    body = [](int, mxArray *plhs[], int, const mxArray *[]) {
        plhs[2] = mxCreateString("third");
    };
    Result r3 = s.call(3, {});
    ASSERT_EQ(r3.outputs.size(), 3u);
    EXPECT_EQ(r3.set, 1);
    EXPECT_EQ(r3.outputs[0], nullptr);
    EXPECT_TRUE(mxIsChar(r3.outputs[2].get()));
    EXPECT_FALSE(mxhostInCall());
    r = Result();
    r3 = Result();
    EXPECT_EQ(mxhostLiveArrays(), arrays0);
    EXPECT_EQ(mxhostLiveBlocks(), blocks0);
}

/* `clear NAME` from inside a call removes the variable and releases its
 * array with the data block; other commands and malformed clears fail. */
TEST(HostSession, ClearRemovesTheVariableAndItsRecord)
{
    auto m = Module::linked(&fakeMexFunction, &fakeVersion);
    ReleaseLog log;
    void *record = nullptr;
    {
        Session s(*m);
        body = [&](int, mxArray *plhs[], int, const mxArray *[]) {
            plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
            record = mxCalloc(1, 48);
            mexMakeMemoryPersistent(record);
            mxSetPr(plhs[0], static_cast<double *>(record));
        };
        Result r = s.call(1, {});
        s.set("myHeap", std::move(r.outputs[0]));
        s.set("other", scalar(1));

        std::vector<int> results;
        body = [&](int, mxArray *[], int, const mxArray *prhs[]) {
            results.push_back(runCommand("clear", {prhs[0]}));
            results.push_back(runCommand("clear", {prhs[0]})); /* already gone */
            results.push_back(runCommand("clear", {}));
            results.push_back(runCommand("clear", {prhs[1]}));
            results.push_back(runCommand("disp", {prhs[0]}));
        };
        mxhostSetFreeHook(&ReleaseLog::hook, &log);
        s.call(0, {text("myHeap").get(), scalar(2).get()});
        mxhostSetFreeHook(nullptr, nullptr);
        EXPECT_EQ(results, (std::vector<int>{0, 0, 1, 1, 1}));
        EXPECT_EQ(s.commandsRun,
                  (std::vector<std::string>{"clear", "clear", "clear", "clear", "disp"}));
        EXPECT_FALSE(s.has("myHeap"));
        EXPECT_TRUE(s.has("other"));
        EXPECT_TRUE(log.saw(record));
    }
    /* Without a session there is no handler. */
    EXPECT_EQ(runCommand("clear", {}), 1);
}

/* `clear -regexp P...` takes every variable a pattern matches anywhere in
 * its name, nothing else, a plain ^name$ as any other; a bad pattern or an
 * option the host lacks clears nothing and fails.  Each command is recorded
 * with its arguments. */
TEST(HostSession, ClearRegexpTakesMatchingVariablesOnly)
{
    auto m = Module::linked(&fakeMexFunction, &fakeVersion);
    const struct {
        std::vector<std::string> args;
        int result;
        std::vector<std::string> left;
    } cases[] = {
        {{"-regexp", "^h$"}, 0, {"ah", "heap", "hh", "x"}},
        {{"-regexp", "^hx$"}, 0, {"ah", "h", "heap", "hh", "x"}},
        {{"-regexp", "^x$", "^a"}, 0, {"h", "heap", "hh"}},
        {{"-regexp", "^h$", "("}, 1, {"ah", "h", "heap", "hh", "x"}},
        {{"-regexp", "^h.$"}, 0, {"ah", "h", "heap", "x"}},
        {{"-regexp", "^$"}, 0, {"ah", "h", "heap", "hh", "x"}},
        {{"-regexp", "h$"}, 0, {"heap", "x"}},
        {{"-regexp", "^a", "p$"}, 0, {"h", "hh", "x"}},
        {{"-regexp", "^z"}, 0, {"ah", "h", "heap", "hh", "x"}},
        {{"-regexp", "("}, 1, {"ah", "h", "heap", "hh", "x"}},
        {{"-regexp"}, 1, {"ah", "h", "heap", "hh", "x"}},
        {{"-v", "h"}, 1, {"ah", "h", "heap", "hh", "x"}},
    };
    for (const auto &c : cases) {
        std::string line = "clear";
        for (const std::string &a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        Session s(*m);
        for (const char *name : {"h", "hh", "heap", "ah", "x"}) s.set(name, scalar(1));
        std::vector<Array> owned;
        std::vector<const mxArray *> args;
        for (const std::string &a : c.args) {
            owned.push_back(text(a));
            args.push_back(owned.back().get());
        }
        EXPECT_EQ(runCommand("clear", args), c.result);
        std::vector<std::string> left;
        for (const char *name : {"ah", "h", "heap", "hh", "x"})
            if (s.has(name)) left.push_back(name);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(s.commandLines, std::vector<std::string>{line});
    }
    Session s(*m);
    Array a = text("-regexp"), b = scalar(2);
    EXPECT_EQ(runCommand("clear", {a.get(), b.get()}), 1);
    EXPECT_EQ(s.commandLines, std::vector<std::string>{"clear -regexp <array>"});
}

/* `clear NAME` with no variable NAME unloads the module file loaded as NAME,
 * its exit function first, and the next call opens it afresh; a variable of
 * that name is all it takes when there is one, and -regexp takes variables
 * only.  A module that clears itself goes once its call is over. */
TEST(HostSession, ClearOfAModuleNameUnloadsIt)
{
    std::string error;
    std::unique_ptr<Module> m = Module::open(GOODBYE_MODULE_PATH, &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->name(), "goodbye");
    Session s(*m);
    auto count = [&](std::vector<const mxArray *> in) {
        Result r = s.call(1, in);
        EXPECT_EQ(r.console, "");
        return values(r.outputs[0].get());
    };
    auto clear = [](std::vector<std::string> args) {
        std::vector<Array> owned;
        std::vector<const mxArray *> in;
        for (const std::string &a : args) {
            owned.push_back(text(a));
            in.push_back(owned.back().get());
        }
        mexhostConsoleClear();
        EXPECT_EQ(runCommand("clear", in), 0);
        return std::string(mexhostConsole(), mexhostConsoleLength());
    };
    const std::vector<double> one{1}, two{2}, three{3};
    EXPECT_EQ(count({}), one);

    s.set("goodbye", scalar(1));
    EXPECT_EQ(clear({"goodbye"}), "");
    EXPECT_FALSE(s.has("goodbye"));
    s.set("goodbye", scalar(1));
    EXPECT_EQ(clear({"-regexp", "^goodbye$"}), "");
    EXPECT_FALSE(s.has("goodbye"));
    EXPECT_EQ(clear({"-regexp", "^goodbye$"}), "");
    EXPECT_TRUE(m->loaded());
    EXPECT_EQ(count({}), two);

    EXPECT_EQ(clear({"goodbye"}), "goodbye after 2 calls\n");
    EXPECT_FALSE(m->loaded());
    EXPECT_EQ(clear({"goodbye"}), ""); /* nothing left to unload */
    EXPECT_EQ(count({}), one);
    EXPECT_TRUE(m->loaded());

    Array self = text("goodbye");
    EXPECT_EQ(count({self.get()}), two);
    EXPECT_EQ(std::string(mexhostConsole()), "goodbye after 2 calls\n");
    EXPECT_FALSE(m->loaded());
    EXPECT_EQ(count({}), one);
    EXPECT_EQ(count({}), two);
    EXPECT_EQ(count({}), three);
    EXPECT_EQ(mexAtExit(nullptr), 1); /* no module running */
}

/* With the mode on, a failed allocation in a call ends it as the shipped
 * hosts do: the module never sees the failure (nothing after it runs), the
 * call's blocks and arrays are gone, output slots included, persistent
 * blocks stay, the driver reports the host's error, and the next call runs.
 * With the mode off the same allocation gives none and the call goes on. */
TEST(HostSession, AFailedAllocationEndsTheCallWhenTheModeSaysSo)
{
    const std::string oom = "Out of memory: ";
    const struct {
        const char *what;
        std::function<void()> arm;
        std::function<void *(const mxArray *)> allocate; /* the one that fails */
        std::string error; /* the host's, when it ends the call */
    } cases[] = {
        {"mxCalloc", [] { mxhostFailNth(1); }, [](const mxArray *) { return mxCalloc(2, 8); },
         oom + "mxCalloc could not allocate 16 bytes."},
        {"mxMalloc", [] { mxhostByteBudget(mxhostLiveBytes() + 10); },
         [](const mxArray *) { return mxMalloc(11); },
         oom + "mxMalloc could not allocate 11 bytes."},
        {"mxCalloc, the size wrapping", [] {}, /* a real failure */
         [](const mxArray *) { return mxCalloc(SIZE_MAX, 2); },
         oom + "mxCalloc could not allocate " + std::to_string(SIZE_MAX) + " x 2 bytes."},
        {"mxCreateDoubleMatrix", [] { mxhostFailArrayNth(1); },
         [](const mxArray *) { return (void *)mxCreateDoubleMatrix(2, 2, mxREAL); },
         oom + "mxCreateDoubleMatrix could not make its array."},
        {"mxDuplicateArray", [] { mxhostFailArrayNth(1); },
         [](const mxArray *in) { return (void *)mxDuplicateArray(in); },
         oom + "mxDuplicateArray could not make its array."},
        {"mxCreateDoubleMatrix's data block", [] { mxhostByteBudget(mxhostLiveBytes() + 100); },
         [](const mxArray *) { return (void *)mxCreateDoubleMatrix(4, 4, mxREAL); },
         oom + "an array of 16 elements could not be made."},
        {"mxDuplicateArray's data block", [] { mxhostByteBudget(mxhostLiveBytes() + 16); },
         [](const mxArray *in) { return (void *)mxDuplicateArray(in); },
         oom + "an array of 3 elements could not be made."},
    };
    auto m = Module::linked(&fakeMexFunction, &fakeVersion);
    Session s(*m);
    Array input = matrix(1, 3, {1, 2, 3});
    for (const auto &c : cases) {
        for (int ends = 0; ends < 2; ends++) {
            SCOPED_TRACE(testing::Message() << c.what << (ends ? ", ending" : ", giving none"));
            size_t arrays0 = mxhostLiveArrays(), blocks0 = mxhostLiveBlocks();
            ReleaseLog log;
            void *kept = nullptr, *temp = nullptr, *got = &log;
            bool after = false;
            body = [&](int, mxArray *plhs[], int, const mxArray *prhs[]) {
                kept = mxCalloc(4, 8);
                mexMakeMemoryPersistent(kept);
                temp = mxCalloc(4, 8);
                plhs[0] = mxCreateDoubleScalar(1);
                mxCreateDoubleMatrix(3, 3, mxREAL);
                mexPrintf("before");
                c.arm();
                got = c.allocate(prhs[0]);
                after = true;
            };
            mxhostSetFailureEndsCall(ends);
            mxhostSetFreeHook(&ReleaseLog::hook, &log);
            Result r = s.call(1, {input.get()});
            mxhostSetFreeHook(nullptr, nullptr);
            mxhostFailReset();
            EXPECT_FALSE(mxhostInCall());
            EXPECT_EQ(r.console, "before");
            EXPECT_EQ(r.ended, ends == 1);
            EXPECT_EQ(after, ends == 0);
            if (ends) {
                EXPECT_EQ(r.error, c.error);
                EXPECT_EQ(r.set, 0);
                ASSERT_EQ(r.outputs.size(), 1u);
                EXPECT_EQ(r.outputs[0], nullptr);
                EXPECT_EQ(got, &log); /* never assigned */
            } else {
                EXPECT_EQ(r.error, "");
                EXPECT_EQ(r.set, 1);
                EXPECT_EQ(got, nullptr);
            }
            EXPECT_TRUE(log.saw(temp));
            EXPECT_FALSE(log.saw(kept));
            r = Result();
            EXPECT_EQ(mxhostLiveArrays(), arrays0);
            EXPECT_EQ(mxhostLiveBlocks(), blocks0 + 1);

            /* The next call runs whole, in the same mode, and leaves no
             * error text of the call before. */
            body = [](int, mxArray *plhs[], int, const mxArray *[]) {
                plhs[0] = mxCreateDoubleScalar(7);
            };
            Result next = s.call(1, {});
            EXPECT_FALSE(next.ended);
            EXPECT_EQ(next.error, "");
            EXPECT_STREQ(mxhostCallError(), "");
            ASSERT_EQ(next.set, 1);
            EXPECT_EQ(values(next.outputs[0].get()), std::vector<double>{7});
            mxhostSetFailureEndsCall(0);
            mxFree(kept);
        }
    }
    /* Outside a call there is none to end: the failure gives none. */
    mxhostSetFailureEndsCall(1);
    mxhostFailNth(1);
    EXPECT_EQ(mxCalloc(1, 8), nullptr);
    mxhostFailReset();
    mxhostSetFailureEndsCall(0);
}

/* The target belongs to one call: a failure in a later call that set none
 * stops at once rather than jump into a frame that is gone. */
TEST(HostSessionDeathTest, AnEndingFailureWithoutATargetAborts)
{
    auto m = Module::linked(&fakeMexFunction, &fakeVersion);
    Session s(*m);
    body = [](int, mxArray *[], int, const mxArray *[]) {};
    s.call(0, {});
    EXPECT_DEATH(
        {
            mxhostSetFailureEndsCall(1);
            mxhostCallBegin();
            mxhostFailNth(1);
            mxCalloc(1, 8);
        },
        "no jump target");
}

TEST(HostModule, OpenReportsAMissingFile)
{
    std::string error;
    EXPECT_EQ(Module::open("/nonexistent/heap.mexa64", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/heap.mexa64"), std::string::npos) << error;
}

} // namespace

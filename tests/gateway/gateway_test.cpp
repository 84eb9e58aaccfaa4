/* The module file driven through the host driver, as a host program would:
 * texts byte for byte, command matching, outputs, ownership and refusals.
 * The same file runs against heap.mexa64 and, in the i386 tree, heap.mexglx.
 */
#include <cctype>

#include "gateway_support.h"

namespace {

/* ---- Texts -------------------------------------------------------------- */

TEST(Texts, NoExpectedLineHoldsAConversion)
{
    /* The module passes each of these lines to the host as its own format. */
    std::vector<const Lines *> all = {
        &kGeneralUsage, &kInitUsage, &kGetSizeUsage, &kGetMaxSizeUsage, &kGetDimUsage,
        &kInvalidHandle, &kInsertDescription, &kReplaceMinDescription,
        &kInsertDimensionError, &kReplaceMinDimensionError, &kGetMinShortUsage,
        &kDelMinUsage, &kClearUsage, &kDeleteUsage, &kPrintUsage, &kInsertShortUsage,
        &kReplaceMinShortUsage};
    // These four tables hold one block per heap type, so each of their entries is added
    // separately. Composed texts need not be listed when their parts are, since joining blocks
    // creates no new lines.
    for (int t = 0; t < 3; t++) {
        all.push_back(&kArguments[t]);
        all.push_back(&kGetMinUsage[t]);
        all.push_back(&kExpandFirst[t]);
        all.push_back(&kExpandArguments[t]);
    }
    for (const Lines *b : {&kExpandShortUsage, &kExpandDescription, &kExpandNoMemory,
                           &kOutputsNoMemory, &kInitNoMemory})
        all.push_back(b);
    for (const Lines *block : all)
        for (const std::string &line : *block)
            EXPECT_EQ(line.find('%'), std::string::npos) << line;
    // Guards the table itself. If a comma between two literals were lost, the compiler would join
    // them, the full text would still compare equal, and only the line count would drop to 32.
    EXPECT_EQ(kGeneralUsage.size(), 33u);
}

struct TextCase {
    const char *what;
    int heapType; /* heap made first in "h", or -1 */
    int nlhs;
    // A function and not a ready list, because the handle exists only once the loop has made the
    // heap for this row. Rows without a heap ignore the parameter.
    std::function<Args(const mxArray *h)> inputs;
    // Without the closing line, which the loop adds through refusal().
    Lines block;
    int outputs; /* outputs the module sets before refusing */
};

// Fits a problem of dimension 2: one value in each vector, 1 + 1 = 2, and a residual dimension of
// 1 that equals the length of the first vector.
Node node0{1.5, {1}, {2}, 1};

// Runs a table of refused calls, each on a new heap, and checks the complete text, the number of
// outputs set and that the heap is unchanged. Several rows also pin which check comes first when
// more than one applies.
TEST_F(Gateway, EveryRefusalTextIsExact)
{
    /* dim 2 for every heap below; node0 fits it. */
    Node wrongDims{1.5, {1, 2}, {3}, 1};
    // Appends zeros to get a count the heap's type does not take: 6 inputs plus 1 give 7, and 6
    // plus 9 give 15. The list is taken and returned by value because its elements may own arrays
    // that have to travel with it.
    auto withExtra = [](Args a, int extra) {
        for (int i = 0; i < extra; i++) a.emplace_back(0);
        return a;
    };
    // Rows with two faults fix the order of the checks. 'GetSize' without an output gets its usage
    // although input 2 is no heap, so counts are looked at before the handle. 'Insert' with both
    // wrong dimensions and a wrong count gets the dimension error, so dimensions come before the
    // count for the type. The three 'GetMin' rows that expect 4 outputs show that the common
    // attributes are set before the type's count is refused.
    const std::vector<TextCase> cases = {
        {"Init without output", -1, 0,
         [](const mxArray *) { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(0); return a; },
         kInitUsage, 0},
        {"GetSize without output; input 2 unread", -1, 0,
         [](const mxArray *) { Args a; a.emplace_back("GetSize"); a.emplace_back(7); return a; },
         kGetSizeUsage, 0},
        {"GetMaxSize with 3 inputs", 0, 1,
         [](const mxArray *h) { Args a; a.emplace_back("GetMaxSize"); a.emplace_back(h); a.emplace_back(1); return a; },
         kGetMaxSizeUsage, 0},
        {"GetDim with 2 outputs", 0, 2,
         [](const mxArray *h) { Args a; a.emplace_back("GetDim"); a.emplace_back(h); return a; },
         kGetDimUsage, 0},
        {"Insert with 5 inputs", 1, 1,
         [](const mxArray *h) { Args a = nodeArgs("Insert", h, 0, node0); a.pop_back(); return a; },
         kInsertShortUsage, 0},
        {"Insert without output", 2, 0,
         [](const mxArray *h) { return nodeArgs("Insert", h, 2, node0); }, kInsertShortUsage, 0},
        {"Insert, 7 inputs on type 0", 0, 1,
         [&](const mxArray *h) { return withExtra(nodeArgs("Insert", h, 0, node0), 1); },
         insertTypeUsage(0), 0},
        {"Insert, 15 inputs on type 1", 1, 1,
         [&](const mxArray *h) { return withExtra(nodeArgs("Insert", h, 0, node0), 9); },
         insertTypeUsage(1), 0},
        {"Insert, 10 inputs on type 2", 2, 1,
         [](const mxArray *h) { return nodeArgs("Insert", h, 1, node0); }, insertTypeUsage(2), 0},
        {"Insert, wrong dims and wrong count", 0, 1,
         [&](const mxArray *h) { return withExtra(nodeArgs("Insert", h, 0, wrongDims), 1); },
         kInsertDimensionError, 0},
        {"ReplaceMin with 2 outputs", 0, 2,
         [](const mxArray *h) { return nodeArgs("ReplaceMin", h, 0, node0); },
         kReplaceMinShortUsage, 0},
        {"ReplaceMin, 6 inputs on type 1", 1, 1,
         [](const mxArray *h) { return nodeArgs("ReplaceMin", h, 0, node0); },
         replaceMinTypeUsage(1), 0},
        {"ReplaceMin, 15 inputs on type 0", 0, 1,
         [](const mxArray *h) { return nodeArgs("ReplaceMin", h, 2, node0); },
         replaceMinTypeUsage(0), 0},
        {"ReplaceMin, 6 inputs on type 2", 2, 1,
         [](const mxArray *h) { return nodeArgs("ReplaceMin", h, 0, node0); },
         replaceMinTypeUsage(2), 0},
        {"ReplaceMin, wrong dims", 1, 1,
         [&](const mxArray *h) { return nodeArgs("ReplaceMin", h, 1, wrongDims); },
         kReplaceMinDimensionError, 0},
        {"GetMin with 3 outputs", 0, 3,
         [](const mxArray *h) { Args a; a.emplace_back("GetMin"); a.emplace_back(h); return a; },
         kGetMinShortUsage, 0},
        {"GetMin with 3 inputs", 0, 4,
         [](const mxArray *h) { Args a; a.emplace_back("GetMin"); a.emplace_back(h); a.emplace_back(1); return a; },
         kGetMinShortUsage, 0},
        {"GetMin, 5 outputs on type 0", 0, 5,
         [](const mxArray *h) { Args a; a.emplace_back("GetMin"); a.emplace_back(h); return a; },
         kGetMinUsage[0], 4},
        {"GetMin, 13 outputs on type 1", 1, 13,
         [](const mxArray *h) { Args a; a.emplace_back("GetMin"); a.emplace_back(h); return a; },
         kGetMinUsage[1], 4},
        {"GetMin, 8 outputs on type 2", 2, 8,
         [](const mxArray *h) { Args a; a.emplace_back("GetMin"); a.emplace_back(h); return a; },
         kGetMinUsage[2], 4},
        {"DelMin with 3 inputs", 0, 1,
         [](const mxArray *h) { Args a; a.emplace_back("DelMin"); a.emplace_back(h); a.emplace_back(1); return a; },
         kDelMinUsage, 0},
        {"DelMin without output", 2, 0,
         [](const mxArray *h) { Args a; a.emplace_back("DelMin"); a.emplace_back(h); return a; },
         kDelMinUsage, 0},
        {"Clear with an output", 0, 1,
         [](const mxArray *h) { Args a; a.emplace_back("Clear"); a.emplace_back(h); return a; },
         kClearUsage, 0},
        {"Clear with 3 inputs", 0, 0,
         [](const mxArray *h) { Args a; a.emplace_back("Clear"); a.emplace_back(h); a.emplace_back("h"); return a; },
         kClearUsage, 0},
        {"Delete without a name", 0, 0,
         [](const mxArray *h) { Args a; a.emplace_back("Delete"); a.emplace_back(h); return a; },
         kDeleteUsage, 0},
        {"Print with an output", 0, 1,
         [](const mxArray *h) { Args a; a.emplace_back("Print"); a.emplace_back(h); return a; },
         kPrintUsage, 0},
        {"GetSize on a number", -1, 1,
         [](const mxArray *) { Args a; a.emplace_back("GetSize"); a.emplace_back(3); return a; },
         kInvalidHandle, 0},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each row drops the previous heap, so rows do not depend on their
        // order. The inputs must be built after makeHeap(), because they borrow the handle it
        // stores.
        session.reset(new Session(*gModule));
        if (c.heapType >= 0) makeHeap(2, c.heapType);
        Args in = c.inputs(h());
        // Taken after the inputs are built and before the refused call. Rows without a heap have
        // nothing to print or count, so they use placeholders that are not compared later.
        std::string before = c.heapType >= 0 ? dump() : "";
        double sizeBefore = c.heapType >= 0 ? heapSize() : 0;
        Result r = call(c.nlhs, in);
        EXPECT_EQ(r.console, refusal(c.block));
        // Compared as a count, not as zero: a type mismatch in 'GetMin' is reported only after the
        // first four outputs have been made.
        EXPECT_EQ(r.set, c.outputs);
        if (c.heapType >= 0) {
            EXPECT_EQ(dump(), before);
            EXPECT_EQ(heapSize(), sizeBefore);
        }
    }
}

// Covers a call with no input, the empty text, a beginning shared by several commands, an unknown
// word and inputs that are not text. All get the general usage, and none sets an output.
TEST_F(Gateway, GeneralUsageForNoInputUnknownWordsAndNonText)
{
    // Joined by hand because this text already ends with the closing sentence; refusal() would add
    // a second one.
    std::string usage;
    for (const std::string &l : kGeneralUsage) usage += l;
    Result none = session->call(0, {});
    EXPECT_EQ(none.console, usage);
    // Factories, because each array is handed over to the call that uses it. The int8 row matters
    // most: read as characters it would be a valid beginning of 'Init', so it shows that the class
    // of the input is checked and not just its contents.
    const std::vector<std::function<Array()>> words = {
        [] { return text(""); }, [] { return text("Get"); }, [] { return text("heap"); },
        [] { return scalar(12); }, [] { return cell(1, 1); },
        [] { return numeric(mxINT8_CLASS, 1, 3, {73, 110, 105}); }, /* "Ini" as codes */
    };
    for (const auto &word : words) {
        // The other two inputs would make a valid 'Init' call with one output. A word wrongly
        // taken for 'Init' would therefore succeed and set an output, which the checks below would
        // show.
        Result r = call(1, {word(), 2, 0});
        EXPECT_EQ(r.console, usage);
        EXPECT_EQ(r.set, 0);
    }
}

/* The contact is a build setting printed within the usage text, not as a
 * format: its '%'s print as they are. */
TEST(Contact, PercentsPrintAsGiven)
{
    std::string error;
    // Uses a second build of the module, whose contact contains '%' sequences, and so does without
    // the fixture and its shared gModule. The module is declared before the session: locals are
    // destroyed in reverse order, so the session goes first, while the module is still loaded.
    std::unique_ptr<Module> m = Module::open(HEAP_CONTACT_MODULE_PATH, &error);
    ASSERT_NE(m, nullptr) << error;
    Session s(*m);
    Result r = s.call(0, {});
    // Searches for the single line instead of comparing the whole usage, since kGeneralUsage
    // carries the contact of the ordinary build. Used as a format, the contact's conversions would
    // be replaced or swallowed and this line would not be found.
    EXPECT_NE(r.console.find("       out of memory.  Please send bug reports to "
                             "100%s sure, %d <bugs@example.org>.\n\n"),
              std::string::npos)
        << r.console;
}

/* Each word with no other input: the selected command refuses with its own
 * block, whose first line tells which command that is. */
TEST_F(Gateway, CommandWordsSelectByCaseInsensitivePrefix)
{
    // The general usage begins with "Usage:" and a line break, while each command's block goes on
    // with a space and the call, so the first line is enough to tell them apart.
    const std::string general = kGeneralUsage[0];
    // The rows show how much of a word counts. Names starting with Get or Del need their first 6
    // letters, so "DelMi" selects nothing while "GetSiz" does; the others need 3, so "Ini" works
    // and "In" does not. What follows is ignored: "inspect" selects 'Insert', "clean" selects
    // 'Clear', and 5000 extra letters change nothing. The last row shows that a name is not looked
    // for further inside a word.
    const struct {
        std::string word;
        std::string firstLine;
    } cases[] = {
        {"init", kInitUsage[0]}, {"INIT", kInitUsage[0]}, {"Ini", kInitUsage[0]},
        {"Initialise", kInitUsage[0]}, {"In", general}, {"I", general},
        {"Ins", kInsertShortUsage[0]}, {"inspect", kInsertShortUsage[0]},
        {"rep", kReplaceMinShortUsage[0]}, {"getmin", kGetMinShortUsage[0]},
        {"DELMIN", kDelMinUsage[0]}, {"GetSiz", kGetSizeUsage[0]},
        {"getmax", kGetMaxSizeUsage[0]}, {"getdimension", kGetDimUsage[0]},
        {"clean", kClearUsage[0]}, {"cle", kClearUsage[0]}, {"Deletes", kDeleteUsage[0]},
        {"Prints", kPrintUsage[0]}, {"pri", kPrintUsage[0]}, {"Get", general},
        {"Del", general}, {"DelMi", general}, {"Delet", general},
        {"GetMaxSizeOfMyHeapNow", kGetMaxSizeUsage[0]},
        {"getdim" + std::string(5000, 'x'), kGetDimUsage[0]},
        {std::string(19, 'x') + "Init", general},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word.substr(0, 30));
        // With no outputs and no input but the word, each command has to refuse, so nothing is
        // changed and no heap is needed.
        Result r = call(0, {c.word});
        EXPECT_EQ(r.console.substr(0, c.firstLine.size()), c.firstLine);
        EXPECT_EQ(r.set, 0);
    }
}

/* Words of 19, 20 and 21 characters, at the edge of the module's word buffer,
 * from each whole name and from its shortest beginning in lower case: the
 * same command as the short word (the Octave suite has the same table). */
TEST_F(Gateway, WordsAtTheBufferEdgeSelectTheirCommand)
{
    const struct {
        std::string name;
        // The number of letters needed to tell this command from the others, 3 or 6. 'GetMin',
        // 'DelMin' and 'GetDim' are themselves 6 long, so for them both stems differ only in case.
        size_t shortest;
        const Lines &block;
    } commands[] = {
        {"Init", 3, kInitUsage},          {"Insert", 3, kInsertShortUsage},
        {"ReplaceMin", 3, kReplaceMinShortUsage}, {"GetMin", 6, kGetMinShortUsage},
        {"DelMin", 6, kDelMinUsage},      {"GetSize", 6, kGetSizeUsage},
        {"GetMaxSize", 6, kGetMaxSizeUsage}, {"GetDim", 6, kGetDimUsage},
        {"Clear", 3, kClearUsage},        {"Delete", 6, kDeleteUsage},
        {"Print", 3, kPrintUsage},        {"Expand", 3, kExpandUsage},
    };
    // Has 22 letters, so that even a stem of 3 gives 25 and the cut to 21 below finds enough
    // characters. With a shorter tail substr would return a shorter word without any sign of it,
    // and the edge would not be tested.
    const std::string tail = "WithALongTailOfLetters";
    for (const auto &c : commands) {
        std::string shortest = c.name.substr(0, c.shortest);
        // The cast to unsigned char is required by tolower, whose behaviour is undefined for
        // negative values other than EOF.
        for (char &ch : shortest) ch = (char)tolower((unsigned char)ch);
        for (const std::string &stem : {c.name, shortest}) {
            for (size_t len = 19; len <= 21; len++) {
                std::string word = (stem + tail).substr(0, len);
                SCOPED_TRACE(word);
                Result r = call(0, {word});
                // The complete refusal is compared here and not just its first line, so damage to
                // the text after a word that fills the buffer would show as well.
                EXPECT_EQ(r.console, refusal(c.block));
                EXPECT_EQ(r.set, 0);
            }
        }
    }
}

/* ---- 'Init' and the accessors ------------------------------------------- */

TEST_F(Gateway, InitStoresConvertedArgumentsAndAccessorsReportThem)
{
    // Fractions are dropped towards zero: 4.9 gives 4, 2.9 gives type 2, and -0.5 gives type 0.
    // The limits apply to the result, so -0.9 is accepted as dimension 0 and 2147483647.9 as
    // 2147483647. The first row has no heapSize and so expects the default.
    const struct {
        std::vector<double> args; /* problemDimension [, heapSize], type */
        double dim, maxSize;
        int type;
    } cases[] = {
        {{4.9, 0}, 4, 32768, 0},
        {{3, 10.7, 1}, 3, 10, 1},
        {{3, 1.9, 2.9}, 3, 1, 2},
        {{3, 1, -0.5}, 3, 1, 0},
        {{-0.9, 2147483647.9, 1}, 0, 2147483647, 1},
        {{2147483647, 2, 2}, 2147483647, 2, 2},
    };
    const int typeOutputs[3] = {4, 8, 13};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Args in;
        in.emplace_back("Init");
        for (double v : c.args) in.emplace_back(v);
        Result r = call(1, in);
        ASSERT_EQ(r.set, 1) << r.console;
        EXPECT_EQ(r.console, "");
        // Still owned by `r`, which lives to the end of this pass; the heap is used straight from
        // the output without being stored in the workspace.
        const mxArray *handle = r.outputs[0].get();
        EXPECT_TRUE(mxIsDouble(handle));
        // The handle has to look like an ordinary empty 0x0 double to the caller, as the 'Init'
        // usage text promises.
        EXPECT_EQ(rows(handle), 0);
        EXPECT_EQ(cols(handle), 0);
        EXPECT_EQ(number("GetDim", handle), c.dim);
        EXPECT_EQ(number("GetMaxSize", handle), c.maxSize);
        EXPECT_EQ(number("GetSize", handle), 0);
        /* The type shows in the output count 'GetMin' accepts. */
        Result m = call(typeOutputs[c.type], {"GetMin", handle});
        EXPECT_EQ(m.console, "");
        // An empty heap still fills each output that was asked for, so the full count is expected
        // although no node was inserted. A heap of another type would answer with a usage text.
        EXPECT_EQ(m.set, typeOutputs[c.type]);
    }
}

TEST_F(Gateway, InitRefusesWrongCountsTypesAndBadArguments)
{
    // Taken before anything is created and compared on the last line, so the test covers leaks
    // from all its refused calls together. It works only if each successful heap is released
    // before then.
    size_t blocks = mxhostLiveBlocks();
    const double nan = std::nan("");
    // Wrong counts and types outside 0 to 2, NaN included, get the usage block. An argument of the
    // wrong class or an empty one gets an error line that names it. Expected texts are stored
    // complete, with the closing line.
    const struct {
        int nlhs;
        std::function<Args()> in;
        std::string console;
    } cases[] = {
        {0, [] { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(0); return a; }, refusal(kInitUsage)},
        {2, [] { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(0); return a; }, refusal(kInitUsage)},
        {1, [] { Args a; a.emplace_back("Init"); a.emplace_back(2); return a; }, refusal(kInitUsage)},
        {1, [] { Args a; a.emplace_back("Init"); for (int i = 0; i < 4; i++) a.emplace_back(1); return a; }, refusal(kInitUsage)},
        {1, [] { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(3); return a; }, refusal(kInitUsage)},
        {1, [] { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(-1); return a; }, refusal(kInitUsage)},
        {1, [nan] { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(nan); return a; }, refusal(kInitUsage)},
        {1, [] { Args a; a.emplace_back("Init"); a.emplace_back("2"); a.emplace_back(0); return a; },
         refusal({"\nError: problemDimension must be a non-empty, real, full numeric or logical array.\n\n"})},
        {1, [] { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(empty()); a.emplace_back(0); return a; },
         refusal({"\nError: heapSize must be a non-empty, real, full numeric or logical array.\n\n"})},
        {1, [] { Args a; a.emplace_back("Init"); a.emplace_back(2); a.emplace_back(cell(1, 1)); return a; },
         refusal({"\nError: type must be a non-empty, real, full numeric or logical array.\n\n"})},
    };
    /* Sizes a heap cannot have: a heapSize below 1 kept one node whatever
     * was asked, and one past 2^31 - 1 wrapped round to a negative one. */
    const double inf = INFINITY;
    const std::string badSize = refusal({"\nError: heapSize must be a number from 1 to 2147483647.\n\n"});
    const std::string badDim = refusal({"\nError: problemDimension must be a number from 0 to 2147483647.\n\n"});
    // Completes the limits from the accepting side: the fraction is dropped before the range is
    // checked, so a heapSize of 0.9 becomes 0 and is refused, and 2147483648 is one too many. The
    // text is held by reference, so badSize and badDim must outlive this table.
    const struct {
        double dim, size;
        const std::string &console;
    } sizes[] = {
        {2, 0, badSize}, {2, 0.9, badSize}, {2, -5, badSize}, {2, nan, badSize},
        {2, inf, badSize}, {2, -inf, badSize}, {2, 3e9, badSize}, {2, 2147483648.0, badSize},
        {nan, 4, badDim}, {inf, 4, badDim}, {-inf, 4, badDim}, {-1, 4, badDim},
        {-2.9, 4, badDim}, {2147483648.0, 4, badDim}, {1e300, 4, badDim},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(testing::Message() << "Init " << c.dim << ", " << c.size);
        Result r = call(1, {"Init", c.dim, c.size, 0});
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.set, 0);
        // A size of 4 marks the rows whose fault is the dimension. They are run again in the short
        // form, with 1 now standing as the type, to show that both forms check the dimension
        // alike.
        if (c.size == 4) { /* the same rule without a heapSize */
            Result r3 = call(1, {"Init", c.dim, 1});
            EXPECT_EQ(r3.console, c.console);
            EXPECT_EQ(r3.set, 0);
        }
    }
    for (const auto &c : cases) {
        Result r = call(c.nlhs, c.in());
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.set, 0);
    }
    /* int32 and logical arguments are taken by value. */
    Result ok = call(1, {"Init", numeric(mxINT32_CLASS, 1, 1, {3}), numeric(mxLOGICAL_CLASS, 1, 1, {1})});
    ASSERT_EQ(ok.set, 1) << ok.console;
    EXPECT_EQ(number("GetDim", ok.outputs[0].get()), 3);
    // Releases the heap that was just made. Without this its blocks would still be live at the
    // final count and look like a leak.
    ok.outputs.clear();
    /* No record can be had: an error block, no output, nothing kept. */
    mxhostFailNth(1);
    // The failure is armed just before this call and disarmed right after it, so that no
    // allocation of the checks that follow can be hit.
    Result failed = call(1, {"Init", 2, 0});
    mxhostFailReset();
    EXPECT_EQ(failed.console.rfind("\nError: ", 0), 0u);
    // Start and end are checked separately, which leaves the wording between them open here; the
    // test of 'Init' at each allocation compares that text in full.
    EXPECT_EQ(failed.console.substr(failed.console.size() - strlen(kClosing)), kClosing);
    EXPECT_EQ(failed.set, 0);
    EXPECT_EQ(mxhostLiveBlocks(), blocks);
}

/* ---- Node commands ------------------------------------------------------- */

TEST_F(Gateway, GetMinHandsBackTheMinimumOfEveryType)
{
    // Output counts by heap type. The node rows are written with all 13 attributes, and insert()
    // passes only those the type takes, so one table serves the three types.
    const int outputs[3] = {4, 8, 13};
    // Row 1 has fractions that must be cut: 2.9 to 2, 3.7 to 3, -3.7 to -3. Rows 2 and 3 put all
    // three dimensions into one vector and leave the other empty. Row 3 also gives no offsets for
    // a residual dimension of 3 and expects three zeros back.
    const struct {
        Node n;
        std::vector<double> prt, asd, offset; /* expected columns */
    } cases[] = {
        {{2.5, {1, 2}, {3}, 2.9, 3.7, 0.5, -0.25, 7, {9, 8}, 4.5, -3.7, 3.2, 1.25},
         {1, 2}, {3}, {9, 8}},
        {{-1, {}, {4, 5, 6}, -0.5, -3.7, 1, 2, 3, {}, 0, 0, 0, 0}, {}, {4, 5, 6}, {}},
        {{0, {7, 8, 9}, {}, 3, 0, 0, 0, 0, {}, 0, 0, 0, 0}, {7, 8, 9}, {}, {0, 0, 0}},
    };
    for (int type = 0; type < 3; type++) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", rD " << c.n.rD);
            session.reset(new Session(*gModule));
            makeHeap(3, type);
            // The first node has nothing to pass on its way up, so 0 swaps are expected.
            ASSERT_EQ(insert(type, c.n), 0);
            /* A second, heavier node must not show. */
            Node heavier = c.n;
            // Heavier than each weight in the table, so it stays below the root and its insertion
            // also takes 0 swaps. Apart from the weight it is a copy, so it is the weight output
            // that would betray the wrong node.
            heavier.w = 100;
            ASSERT_EQ(insert(type, heavier), 0);
            // Asking twice shows that 'GetMin' only reads: the second answer must be the same, and
            // the size below must still be 2.
            for (int twice = 0; twice < 2; twice++) {
                Result r = call(outputs[type], {"GetMin", h()});
                ASSERT_EQ(r.console, "");
                ASSERT_EQ(r.set, outputs[type]);
                // The cast drops the fraction, so 2.9 becomes 2 and -0.5 becomes 0; the comparison
                // would turn a remaining negative into 0.
                const int32_t rD = (int32_t)c.n.rD < 0 ? 0 : (int32_t)c.n.rD;
                expectScalar(r.outputs[0].get(), c.n.w);
                expectColumn(r.outputs[1].get(), c.prt);
                expectColumn(r.outputs[2].get(), c.asd);
                expectScalar(r.outputs[3].get(), rD);
                if (type >= 1) {
                    // Of these four attributes only this one is stored as an integer, hence the
                    // truncation: -3.7 is expected back as -3. The other three must return
                    // unchanged, fractions included.
                    expectScalar(r.outputs[4].get(), std::trunc(c.n.cO));
                    expectScalar(r.outputs[5].get(), c.n.uPNW);
                    expectScalar(r.outputs[6].get(), c.n.uT);
                    expectScalar(r.outputs[7].get(), c.n.pSD);
                }
                if (type == 2) {
                    expectColumn(r.outputs[8].get(), c.offset);
                    expectScalar(r.outputs[9].get(), c.n.sSSR);
                    expectScalar(r.outputs[10].get(), std::trunc(c.n.sRLB));
                    expectScalar(r.outputs[11].get(), std::trunc(c.n.sRUB));
                    expectScalar(r.outputs[12].get(), c.n.uO);
                }
            }
            EXPECT_EQ(heapSize(), 2);
        }
    }
}

// The weight -1 alone does not prove that a heap is empty, since a node may have that weight, as
// one does in the test above. The other outputs tell the two apart: here they are 0x0, while an
// empty vector of a real node is 0x1.
TEST_F(Gateway, GetMinOnAnEmptyHeapGivesMinusOneAndEmpties)
{
    const int outputs[3] = {4, 8, 13};
    for (int type = 0; type < 3; type++) {
        session.reset(new Session(*gModule));
        makeHeap(2, type);
        Result r = call(outputs[type], {"GetMin", h()});
        EXPECT_EQ(r.console, "");
        ASSERT_EQ(r.set, outputs[type]);
        expectScalar(r.outputs[0].get(), -1);
        for (int k = 1; k < outputs[type]; k++) {
            EXPECT_EQ(rows(r.outputs[k].get()), 0) << k;
            EXPECT_EQ(cols(r.outputs[k].get()), 0) << k;
        }
    }
}

TEST_F(Gateway, NodeCommandsRunABestFirstRound)
{
    makeHeap(2, 1);
    // On an empty heap 'ReplaceMin' has nothing to replace and simply adds the node, so the size
    // becomes 1.
    EXPECT_EQ(call(1, nodeArgs("ReplaceMin", h(), 1, {5, {1}, {2}, 1})).console, "");
    EXPECT_EQ(heapSize(), 1);
    /* Vectors of any shape, read by element count in column order. */
    Args in = nodeArgs("Insert", h(), 1, {3, {}, {}, 0});
    // Entries 3 and 4 are the two vectors, after the word, the handle and the weight. A 0x5 array
    // holds no elements and counts as an empty vector, which fits the residual dimension of 0
    // given above; the two symbols then fill the problem dimension of 2.
    in[3] = V(empty(0, 5));
    in[4] = V(column({7, 8}));
    // Weight 3 goes in below 5 and moves up past it, which is the one swap expected.
    EXPECT_EQ(values(call(1, in).outputs[0].get()), std::vector<double>{1});
    in = nodeArgs("ReplaceMin", h(), 1, {9, {}, {}, 2});
    in[3] = V(matrix(2, 1, {4, 6}));
    in[4] = V(empty(1, 0));
    // The root 3 is replaced by 9, which then sinks below 5: one swap again, and 5 is the new
    // minimum.
    EXPECT_EQ(values(call(1, in).outputs[0].get()), std::vector<double>{1});
    Result m = call(8, {"GetMin", h()});
    expectScalar(m.outputs[0].get(), 5);
    Result d = call(1, {"DelMin", h()});
    EXPECT_EQ(d.console, "");
    // Removing 5 leaves 9 as the only node. It becomes the root without being compared to
    // anything, so no swap is counted.
    EXPECT_EQ(values(d.outputs[0].get()), std::vector<double>{0});
    m = call(8, {"GetMin", h()});
    expectScalar(m.outputs[0].get(), 9);
    expectColumn(m.outputs[1].get(), {4, 6});
    expectColumn(m.outputs[2].get(), {});
    EXPECT_EQ(values(call(1, {"DelMin", h()}).outputs[0].get()), std::vector<double>{0});
    // The heap is already empty here. 'DelMin' then still succeeds and reports 0 swaps.
    EXPECT_EQ(values(call(1, {"DelMin", h()}).outputs[0].get()), std::vector<double>{0});
    EXPECT_EQ(heapSize(), 0);
}

/* 'Insert' and 'ReplaceMin' with each allocation they make failing in turn,
 * alone or with every later one.  Where a failure gives none, the call
 * gives -1 silently (a pool block that fails alone is tried again as one
 * node, and the call goes through); where the host ends the call, it
 * reports its error and sets nothing.  Either way the heap and the host's
 * blocks are as they were. */
class NodeCommandFailure : public GatewayOnFailure {};

// Counts upwards through the allocations of one call, each pass on a new heap, until the call
// succeeds because the chosen allocation is past the last one it makes. The number of failed
// passes is then compared with the table.
TEST_P(NodeCommandFailure, InsertAndReplaceMinAtEveryAllocation)
{
    // The node to be added weighs less than those already present, so it belongs at the root. rd2
    // holds two residual values where `one` holds one, so replacing the root with it needs more
    // room for offsets.
    const Node one{1, {1}, {2}, 1}, rd1{0.5, {3}, {4}, 1}, rd2{0.5, {3, 4}, {}, 2};
    const struct {
        const char *cmd;
        int type;
        int before; /* nodes in the heap: 8 use up its pool's first block */
        const Node *n;
        int sites;  /* pool blocks the call takes */
    } cases[] = {
        {"Insert", 0, 0, &rd1, 1},
        {"Insert", 1, 8, &rd1, 1},
        {"Insert", 2, 8, &rd1, 1},
        {"Insert", 2, 1, &rd1, 0},
        {"ReplaceMin", 0, 0, &rd1, 1},
        {"ReplaceMin", 2, 0, &rd1, 1},
        {"ReplaceMin", 2, 1, &rd2, 0}, /* the root's offsets grow in its own room */
    };
    for (const auto &c : cases)
    for (bool onward : {false, true}) {
        int failures = 0;
        // The loop has no limit of its own: it ends at the first pass that is not refused. The
        // assertion at the bottom stops it if a call keeps failing, which would otherwise go on
        // forever.
        for (uint64_t nth = 1;; nth++) {
            SCOPED_TRACE(testing::Message() << c.cmd << ", type " << c.type << ", "
                                            << c.before << " nodes, allocation " << nth
                                            << (onward ? " on" : ""));
            session.reset(new Session(*gModule));
            makeHeap(2, c.type);
            for (int i = 0; i < c.before; i++) insert(c.type, one);
            std::string before = dump();
            // Taken after the heap is filled and printed, so it holds just what the call must
            // leave behind when it fails.
            size_t blocks = mxhostLiveBlocks();
            (onward ? mxhostFailFrom : mxhostFailNth)(nth);
            Result r = call(1, nodeArgs(c.cmd, h(), c.type, *c.n));
            mxhostFailReset();
            // A swap count is never negative, so -1 can only be the module's sign for no memory.
            // Both kinds of failure are put together here and told apart below by the mode.
            bool refused = r.ended || (r.set == 1 && values(r.outputs[0].get()).at(0) == -1);
            if (!refused) {
                EXPECT_EQ(r.console, "");
                EXPECT_EQ(r.set, 1);
                break;
            }
            failures++;
            if (endsCall) {
                expectEndedByHost(r);
            } else {
                EXPECT_FALSE(r.ended);
                EXPECT_EQ(r.console, "");
                ASSERT_EQ(r.set, 1);
            }
            // The -1 is itself an output array with memory of its own, so it must go before live
            // blocks are compared.
            r.outputs.clear();
            EXPECT_EQ(dump(), before);
            EXPECT_EQ(mxhostLiveBlocks(), blocks);
            ASSERT_LT(nth, 10u);
        }
        // When the host gives null and only one allocation fails, the module's second, smaller
        // request succeeds, so no pass is refused. With all later ones failing as well the second
        // request fails too, and where the host ends the call there is no second request; both
        // then give one failure for each block listed in the table.
        bool retried = !endsCall && !onward;
        EXPECT_EQ(failures, retried ? 0 : c.sites) << c.cmd << ", type " << c.type;
    }
}

/* 'Init' with each allocation failing in turn: no heap, no handle, no
 * block kept. */
TEST_P(NodeCommandFailure, InitAtEveryAllocation)
{
    for (int type = 0; type < 3; type++) {
        int failures = 0;
        for (uint64_t nth = 1;; nth++) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", allocation " << nth);
            // Arrays are counted besides blocks because 'Init' makes a handle as well as a heap,
            // and a failure must leave neither. The inputs are temporaries of the call expression,
            // gone before the counts are compared.
            size_t blocks = mxhostLiveBlocks(), arrays = mxhostLiveArrays();
            mxhostFailNth(nth);
            Result r = call(1, {"Init", 2, 4, type});
            mxhostFailReset();
            // One output means that the chosen allocation was past the last one 'Init' makes, so
            // each of them has been tried.
            if (r.set == 1) {
                EXPECT_EQ(r.console, "");
                break;
            }
            failures++;
            if (endsCall) {
                expectEndedByHost(r);
            } else {
                EXPECT_FALSE(r.ended);
                EXPECT_EQ(r.console, refusal(kInitNoMemory));
            }
            EXPECT_EQ(mxhostLiveBlocks(), blocks);
            EXPECT_EQ(mxhostLiveArrays(), arrays);
            ASSERT_LT(nth, 10u);
        }
        // Without this the test would pass having tested nothing, for example if the failures
        // never reached the module's allocations.
        EXPECT_GT(failures, 0);
    }
}

// Runs each test of the suite once for each failure mode, with failureModeName giving the readable
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Host, NodeCommandFailure, testing::ValuesIn(kFailureModes),
                         failureModeName);

/* Every bad argument: its own error line, the closing line, no output and
 * the heap as it was. */
TEST_F(Gateway, BadArgumentsAreRefusedByName)
{
    // The two endings reflect two rules. Vectors must be real, full and double but may be empty;
    // single values may be of any numeric class or logical but must hold at least one element.
    const std::string vec = " must be a real, full, double array.\n\n";
    const std::string real = " must be a non-empty, real, full numeric or logical array.\n\n";
    const struct {
        // Position in the call counted from 1, as a caller would count it; the loop subtracts 1
        // for the list.
        int input;
        std::function<Array()> bad;
        std::string message;
    } cases[] = {
        {3, [] { return text("1"); }, "biasedNodeWeight" + real},
        {3, [] { return empty(); }, "biasedNodeWeight" + real},
        {3, [] { return complexMatrix(1, 1, {1}, {1}); }, "biasedNodeWeight" + real},
        {3, [] { return sparse(1, 1); }, "biasedNodeWeight" + real},
        {3, [] { return cell(1, 1); }, "biasedNodeWeight" + real},
        {3, [] { return structure(); }, "biasedNodeWeight" + real},
        {3, [] { return scalar(NAN); }, "biasedNodeWeight must be a number, not NaN.\n\n"},
        {3, [] { return numeric(mxSINGLE_CLASS, 1, 1, {NAN}); },
         "biasedNodeWeight must be a number, not NaN.\n\n"},
        {4, [] { return text("ab"); }, "parentResidualTarget" + vec},
        {4, [] { return complexMatrix(1, 2, {1, 2}, {0, 0}); }, "parentResidualTarget" + vec},
        {4, [] { return sparse(1, 2); }, "parentResidualTarget" + vec},
        {4, [] { return numeric(mxINT32_CLASS, 1, 2, {1, 2}); }, "parentResidualTarget" + vec},
        {4, [] { return numeric(mxLOGICAL_CLASS, 1, 2, {1, 0}); }, "parentResidualTarget" + vec},
        {4, [] { return cell(1, 2); }, "parentResidualTarget" + vec},
        {5, [] { return structure(); }, "accumulatedSymbolDecisions" + vec},
        {5, [] { return numeric(mxSINGLE_CLASS, 1, 1, {3}); }, "accumulatedSymbolDecisions" + vec},
        {6, [] { return text("2"); }, "residualDimension" + real},
        {7, [] { return empty(1, 0); }, "childOrdinal" + real},
        {8, [] { return cell(0, 0); }, "unbiasedParentNodeWeight" + real},
        {9, [] { return sparse(1, 1); }, "unconstrainedTarget" + real},
        {10, [] { return complexMatrix(1, 1, {0}, {1}); }, "previousSiblingDecision" + real},
        {11, [] { return numeric(mxINT8_CLASS, 1, 2, {1, 2}); }, "parentShapingSphereOffset" + vec},
        {11, [] { return row({1}); },
         "parentShapingSphereOffset must hold at least residualDimension values.\n\n"},
        {12, [] { return text("r"); }, "shapingSphereSquaredRadius" + real},
        {13, [] { return structure(); }, "siblingRangeLowerBound" + real},
        {14, [] { return empty(); }, "siblingRangeUpperBound" + real},
        {15, [] { return cell(1, 1); }, "unconstrainedOffset" + real},
    };
    // A type 2 heap takes the full 15 inputs, so each argument can be tested on it. The dimension
    // is 3 because the good node holds 2 + 1 values.
    makeHeap(3, 2);
    Node good{2, {1, 2}, {3}, 2, 1, 1, 1, 1, {5, 6}, 1, 1, 1, 1};
    insert(2, good);
    std::string before = dump();
    size_t blocks = mxhostLiveBlocks();
    for (const char *cmd : {"Insert", "ReplaceMin"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << cmd << " input " << c.input << ": " << c.message);
            {
                Args in = nodeArgs(cmd, h(), 2, good);
                // One entry of an otherwise valid call is replaced. Most bad vectors in the table
                // keep the right number of elements, two for input 4 for instance, so the class is
                // their fault and not the dimension check.
                in[c.input - 1] = V(c.bad());
                Result r = call(1, in);
                EXPECT_EQ(r.console, "\nError: " + c.message + kClosing);
                EXPECT_EQ(r.set, 0);
            }
            // Outside the inner braces, so that the inputs and the result are already destroyed
            // and do not count among the live blocks compared next.
            EXPECT_EQ(dump(), before);
            EXPECT_EQ(mxhostLiveBlocks(), blocks);
        }
    }
}

TEST_F(Gateway, AcceptedArgumentFormsAndTheAbsentOffset)
{
    makeHeap(2, 2);
    // Two residual values and no symbols fill the dimension of 2. The entries changed below are
    // single inputs, so list index k stands for input k + 1.
    Args in = nodeArgs("Insert", h(), 2, {1, {1, 2}, {}, 2, 0, 0, 0, 0, {}, 0, 0, 0, 0});
    in[6] = V(numeric(mxINT32_CLASS, 1, 1, {3}));      /* childOrdinal */
    in[9] = V(numeric(mxLOGICAL_CLASS, 1, 1, {1}));    /* previousSiblingDecision */
    in[12] = V(matrix(1, 2, {-4.5, 99}));              /* first element taken */
    in[10] = V(empty(0, 3));                           /* offsets absent: zeros */
    Result r = call(1, in);
    ASSERT_EQ(r.console, "");
    Result m = call(13, {"GetMin", h()});
    ASSERT_EQ(m.set, 13);
    expectScalar(m.outputs[4].get(), 3);
    expectScalar(m.outputs[7].get(), 1);
    // No offsets were given, yet two zeros come back: the length follows the residual dimension of
    // 2 and not the 0x3 input.
    expectColumn(m.outputs[8].get(), {0, 0});
    // Only the first element, -4.5, is used and its fraction is dropped towards zero; rounding
    // down would have given -5.
    expectScalar(m.outputs[10].get(), -4);
}

/* ---- Handles ------------------------------------------------------------- */

TEST_F(Gateway, InvalidHandlesAreRefusedWithoutHarm)
{
    makeHeap(2, 2);
    // Built anew for each call, because the inputs take ownership. The list goes from plainly
    // wrong classes and shapes to near misses that are empty 0x0 arrays like a true handle, so
    // size and class alone cannot be what identifies one.
    std::vector<std::function<Array()>> handles = {
        [] { return scalar(0); },
        [] { return empty(); },
        [] { return empty(0, 3); },
        [] { return text("h"); },
        [] { return matrix(2, 2, {1, 2, 3, 4}); },
        [] { return numeric(mxUINT64_CLASS, 1, 1, {1}); },
        [] { return numeric(mxINT32_CLASS, 0, 0, {}); },
        [] { return complexMatrix(0, 0, {}, {}); },
        [] { return sparse(0, 0); },
        [] { return cell(0, 0); },
        [] { return structure(); },
        [this] { return copy(h()); }, /* a copy keeps no data block */
        [] {
            /* A 0x0 double with a data block that is no heap record. */
            Array a = empty();
            // The block is handed to the array, which then releases it together with itself. It is
            // filled with zeros, so what the module reads from it is defined.
            mxSetPr(a.get(), static_cast<double *>(mxCalloc(16, sizeof(double))));
            return a;
        },
    };
    // The counts are valid for each command on a type 2 heap, so the handle is the only fault and
    // the counts cannot cause a usage text instead.
    const struct {
        const char *cmd;
        int nlhs, nrhs;
    } calls[] = {
        {"GetSize", 1, 2}, {"GetMaxSize", 1, 2}, {"GetDim", 1, 2}, {"GetMin", 13, 2},
        {"DelMin", 1, 2}, {"Clear", 0, 2}, {"Delete", 0, 3}, {"Print", 0, 2},
        {"Insert", 1, 15}, {"ReplaceMin", 1, 15},
    };
    insert(2, {1, {1}, {2}, 1, 0, 0, 0, 0, {3}, 0, 0, 0, 0});
    std::string before = dump();
    for (size_t k = 0; k < handles.size(); k++) {
        for (const auto &c : calls) {
            SCOPED_TRACE(testing::Message() << c.cmd << " with bad handle " << k);
            // Starts from the full list of 15 and cuts it to the length the command takes: 2
            // entries leave just the word and the handle. The handle is then swapped for the bad
            // one.
            Args in = nodeArgs(c.cmd, h(), 2, {1, {1}, {2}, 1, 0, 0, 0, 0, {3}, 0, 0, 0, 0});
            in.erase(in.begin() + c.nrhs, in.end());
            in[1] = V(handles[k]());
            // Third place is where nodeArgs() puts the weight, but 'Delete' expects the name of a
            // variable there.
            if (c.nrhs == 3) in[2] = V("h");
            Result r = call(c.nlhs, in);
            EXPECT_EQ(r.console, refusal(kInvalidHandle));
            EXPECT_EQ(r.set, 0);
        }
    }
    // In particular 'Delete' must not clear "h" when the handle it was given is refused, even
    // though that variable exists and holds a heap.
    EXPECT_TRUE(session->commandsRun.empty());
    EXPECT_EQ(dump(), before);
}

/* ---- Housekeeping --------------------------------------------------------- */

TEST_F(Gateway, DeleteReleasesEverythingAndClearsTheVariable)
{
    for (int type = 0; type < 3; type++) {
        SCOPED_TRACE(type);
        // Taken before the heap exists, so the comparison after 'Delete' covers the record, the
        // nodes and the spare together.
        size_t blocks = mxhostLiveBlocks();
        // With room for 2 nodes, the third and the fourth insertion each go over the limit, so
        // nodes are dropped as well as kept before the heap is deleted.
        makeHeap(2, type, 2);
        for (double w : {3.0, 1.0, 2.0, 0.5}) /* the last drop fills the spare slot */
            insert(type, {w, {1}, {2}, 1, 0, 0, 0, 0, {4}, 0, 0, 0, 0});
        Result r = call(0, {"Delete", h(), "h"});
        EXPECT_EQ(r.console, "");
        EXPECT_FALSE(session->has("h"));
        // The pattern is anchored at both ends, so it matches the variable "h" alone and not
        // others that merely contain that letter.
        EXPECT_EQ(session->commandLines, std::vector<std::string>{"clear -regexp ^h$"});
        EXPECT_EQ(mxhostLiveBlocks(), blocks);
        // The session is kept for the next type, so its record must be emptied for the exact
        // comparison above to hold again.
        session->commandLines.clear();
    }
}

/* A variable named after the module: the clear that 'Delete' runs must take
 * the variable only, since a host's plain `clear heap` may also unload the
 * module (Octave's does) and every other heap with it. */
TEST_F(Gateway, DeleteOfAVariableNamedHeapLeavesTheOtherHeaps)
{
    makeHeap(2, 1, -1, "other");
    // Written out in full, with the 10 inputs of type 1, because insert() works only on the
    // variable "h".
    call(1, {"Insert", session->get("other"), 1, {1}, {2}, 1, 0, 0, 0, 0});
    makeHeap(2, 0, -1, "heap");
    Result r = call(0, {"Delete", session->get("heap"), "heap"});
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(session->has("heap"));
    EXPECT_EQ(session->commandLines, std::vector<std::string>{"clear -regexp ^heap$"});
    // Asking the other heap for its size after the deletion proves that the module is still loaded
    // and its heap intact.
    EXPECT_EQ(number("GetSize", session->get("other")), 1);
    EXPECT_EQ(call(0, {"Delete", session->get("other"), "other"}).console, "");
}

/* Without memory for the clear's arguments nothing is lost: the heap and
 * its variable stay, and a later 'Delete' takes both. */
TEST_F(Gateway, DeleteWithoutMemoryForTheClearKeepsTheHeap)
{
    // One pass for each of the first two arrays made during the call, so a failure is tried both
    // before and after the first has been created; the count below shows that the first is not
    // left behind.
    for (int nth = 1; nth <= 2; nth++) {
        SCOPED_TRACE(nth);
        session.reset(new Session(*gModule));
        makeHeap(2, 0);
        insert(0, {1, {1}, {2}, 1});
        std::string before = dump();
        size_t arrays = mxhostLiveArrays();
        // The inputs are built before the failure is armed. Built inside the call expression,
        // their own arrays would be counted and the failure would hit the test instead of the
        // module.
        Args in;
        in.emplace_back("Delete");
        in.emplace_back(h());
        in.emplace_back("h");
        mxhostFailArrayNth(nth);
        Result r = call(0, in);
        mxhostFailReset();
        EXPECT_EQ(r.console, refusal(kExpandNoMemory));
        EXPECT_TRUE(session->commandsRun.empty());
        // `arrays` was read before the inputs existed, so those they own must be released before
        // the counts are compared.
        in.clear();
        EXPECT_EQ(mxhostLiveArrays(), arrays);
        EXPECT_EQ(dump(), before);
        // The same call with memory available must go through, which shows that the refused one
        // left the heap in working order.
        EXPECT_EQ(call(0, {"Delete", h(), "h"}).console, "");
        EXPECT_FALSE(session->has("h"));
    }
}

TEST_F(Gateway, DeleteRefusesNamesThatAreNoPlainVariable)
{
    makeHeap(2, 0);
    insert(0, {1, {1}, {2}, 1});
    // Holds words with a meaning to the clear command, in either case, names with characters no
    // variable has, the empty text, a name of 64 characters and values that are not text. Passed
    // on unchecked, some of these could clear more than one variable.
    std::vector<std::function<Array()>> names = {
        [] { return text("all"); }, [] { return text("mex"); }, [] { return text("ALL"); },
        [] { return text("variables"); }, [] { return text("1h"); }, [] { return text("h h"); },
        [] { return text("h*"); }, [] { return text("-all"); }, [] { return text(""); },
        [] { return text(std::string(64, 'h')); },
        [] { return scalar(1); }, [] { return numeric(mxUINT16_CLASS, 1, 1, {104}); },
    };
    for (size_t k = 0; k < names.size(); k++) {
        SCOPED_TRACE(k);
        Result r = call(0, {"Delete", h(), names[k]()});
        EXPECT_EQ(r.console, refusal(kDeleteUsage));
    }
    // The refusal must come before the clear command and before the heap is touched: nothing was
    // run, and the node is still there.
    EXPECT_TRUE(session->commandsRun.empty());
    EXPECT_EQ(heapSize(), 1);
}

/* The heap goes, but only the variable that holds exactly its handle is
 * cleared: a typo, another variable or the module's own name clear
 * nothing, and the call says so. */
TEST_F(Gateway, DeleteClearsOnlyTheVariableHoldingTheHandle)
{
    // A note and not a refusal: the closing line is absent because the deletion itself did take
    // place.
    auto note = [](const std::string &name) {
        return "\nNote: '" + name + "' does not hold this heap's handle, so no variable was cleared.\n\n";
    };
    // Only "other" exists, and it holds a plain number; the rest name no variable in this session.
    // The long last name is still taken as a valid variable name, unlike the 64 letters refused in
    // the test above.
    const char *const notHolding[] = {"other", "heap", "hh", "_h", "o23456789012345678901234567890123456789012345678901234567890123"};
    for (const char *name : notHolding) {
        SCOPED_TRACE(name);
        session.reset(new Session(*gModule));
        makeHeap(2, 2);
        // A bystander of the same type. Its size is read after the call, so a deletion that
        // reached beyond the given heap would show.
        makeHeap(2, 2, -1, "second");
        insert(2, {1, {1}, {2}, 1, 0, 0, 0, 0, {4}, 0, 0, 0, 0});
        session->set("other", scalar(1));
        Result r = call(0, {"Delete", h(), name});
        EXPECT_EQ(r.console, note(name));
        EXPECT_TRUE(session->commandsRun.empty());
        // The variable "h" stays even though its heap has been deleted, since it was not the one
        // named in the call.
        EXPECT_TRUE(session->has("other") && session->has("h") && session->has("second"));
        EXPECT_EQ(number("GetSize", session->get("second")), 0);
    }
    /* Octave's names may begin with an underscore. */
    session.reset(new Session(*gModule));
    size_t blocks = mxhostLiveBlocks();
    makeHeap(2, 0, -1, "_h");
    Result r = call(0, {"Delete", session->get("_h"), "_h"});
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(session->has("_h"));
    EXPECT_EQ(mxhostLiveBlocks(), blocks);
}

TEST_F(Gateway, ClearReleasesTheSpareNodeSoTheNextInsertAllocates)
{
    makeHeap(2, 2, 1);
    // Read after the heap is made and before it has nodes, so it is the level 'Clear' must return
    // to: the heap remains, while node memory and the spare are gone.
    size_t emptyHeap = mxhostLiveBlocks();
    Node n{1, {1}, {2}, 1, 0, 0, 0, 0, {3}, 0, 0, 0, 0};
    insert(2, n);
    insert(2, n); /* over maxSize: one node into the spare slot */
    // A running total of allocations, unlike the count of live blocks. It would also reveal a
    // block that was taken and released again within one call.
    uint64_t allocs = mxhostAllocCount();
    insert(2, n); /* takes the spare node back */
    EXPECT_EQ(mxhostAllocCount(), allocs);
    EXPECT_EQ(call(0, {"Clear", h()}).console, "");
    EXPECT_EQ(mxhostLiveBlocks(), emptyHeap);
    EXPECT_EQ(heapSize(), 0);
    // The limit and the dimension must survive 'Clear', as the heap goes on being used.
    EXPECT_EQ(number("GetMaxSize", h()), 1);
    EXPECT_EQ(number("GetDim", h()), 2);
    allocs = mxhostAllocCount();
    insert(2, n);
    // Before 'Clear' the same insertion needed no allocation, since it took the spare. One new
    // allocation now is the proof that the spare was really released and not just forgotten.
    EXPECT_EQ(mxhostAllocCount(), allocs + 1); /* a block of the heap's pool */
    EXPECT_EQ(heapSize(), 1);
}

TEST_F(Gateway, PrintDumpsTheHeap)
{
    makeHeap(2, 0);
    EXPECT_EQ(dump(), "[Empty heap]\n");
    insert(0, {1.5, {0.25}, {-1}, 1});
    // The node is printed as its weight, the residual dimension in parentheses and then the two
    // vectors, with two decimals. Other tests compare these dumps before and after a call, so a
    // change too small for two decimals would escape them.
    EXPECT_EQ(dump(), " 1.50 (1) [  0.25 ] [ -1.00 ]\n\n");
}

// Asks the loaded module directly, without running a call. The comparison is by characters;
// comparing the two pointers would fail even for equal texts.
TEST_F(Gateway, VersionText)
{
    EXPECT_STREQ(gModule->mexVersion(), "MATLAB R14 native");
}

} // namespace

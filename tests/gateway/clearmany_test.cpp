/* 'ClearMany' through the module file: every heap of a list left as 'Clear'
 * leaves one, of any types and dimensions, after which each takes nodes as
 * a new heap does; a list that 'ExpandMany' would refuse for its heaps is
 * refused with the same texts, and nothing is cleared unless every handle
 * is good.
 */
#include <algorithm>

#include "gateway_support.h"

namespace {

const Lines kClearManyUsage = {
    "\nUsage: heap('ClearMany', myHeaps);\n\n",
    "       Clears each heap of myHeaps (a cell array of handles, or a vector\n",
    "       of keys where the handles are keys), i.e., deletes all its nodes\n",
    "       but keeps the memory allocated to them for its next nodes.  The\n",
    "       heaps themselves remain in place.\n\n",
};
const Lines kManyNoMemory = {"\nError: out of memory; every heap of myHeaps is unchanged.\n\n"};

std::string errorLine(const std::string &text)
{
    return refusal({"\nError: " + text + "\n\n"});
}

class ClearMany : public Gateway {
  protected:
    /* Heap `name` of the given kind, with `nodes` nodes (a node in the
     * spare slot once they pass maxSize 4). */
    void filledHeap(const std::string &name, int dim, int type, int nodes)
    {
        makeHeap(dim, type, 4, name);
        for (int k = 0; k < nodes; k++) {
            std::vector<double> asd((size_t)dim - 1, k);
            Result r = call(1, nodeArgs("Insert", session->get(name), type,
                                        Node(5 - k, {1}, asd, 1, 1, 2, 3, 4, {1}, 5, 6, 7, 8)));
            ASSERT_EQ(r.console, "");
        }
    }
    const mxArray *var(const std::string &name) { return session->get(name); }
    std::string dumpOf(const std::string &name) { return call(0, {"Print", var(name)}).console; }
    std::vector<std::string> dumps(const std::vector<std::string> &names)
    {
        std::vector<std::string> d;
        for (const std::string &n : names) d.push_back(dumpOf(n));
        return d;
    }
};

/* Heaps of every type and of two dimensions in one list, each then as its
 * twin after 'Clear'; the cleared heaps then take an 'ExpandMany' step as
 * their twins do. */
TEST_F(ClearMany, LeavesEachHeapAsClearDoesThenTheyStepAlike)
{
    std::vector<std::string> names;
    for (int type = 0; type < 3; type++) {
        for (int dim : {3, 5}) {
            std::string n = "h" + std::to_string(type) + "d" + std::to_string(dim);
            filledHeap(n, dim, type, 6);
            filledHeap("twin" + n, dim, type, 6);
            names.push_back(n);
        }
    }
    std::vector<const mxArray *> hs;
    for (const std::string &n : names) {
        hs.push_back(var(n));
        ASSERT_EQ(call(0, {"Clear", var("twin" + n)}).console, "");
    }
    CellView list(hs);
    Result r = call(0, {"ClearMany", list.get()});
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.set, 0);
    for (const std::string &n : names) {
        SCOPED_TRACE(n);
        EXPECT_EQ(number("GetSize", var(n)), 0);
        EXPECT_EQ(number("GetDim", var(n)), number("GetDim", var("twin" + n)));
        EXPECT_EQ(number("GetMaxSize", var(n)), 4);
        EXPECT_EQ(dumpOf(n), dumpOf("twin" + n));
    }

    /* The type-2 heap of dimension 3, its twin and a new heap side by
     * side: five children each, one past maxSize, the same in all three. */
    makeHeap(3, 2, 4, "fresh");
    CellView three({var("h2d3"), var("twinh2d3"), var("fresh")});
    for (int step = 0; step < 3; step++) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        std::vector<double> w, v;
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 5; i++) {
                w.push_back((i * 7 + step * 3) % 5);
                v.insert(v.end(), {1.0 * i, 2.0 * step, 3});
            }
        Result m = call(12, {"ExpandMany", three.get(), 5, matrix(5, 3, w), matrix(3, 15, v), 1, 1, 2, 3, 4,
                             matrix(3, 1, {7, 8, 9}), 5, 6, 7, 8});
        ASSERT_EQ(m.console, "");
        ASSERT_EQ(m.set, 12);
        for (int k = 0; k < 12; k++) {
            std::vector<double> out = values(m.outputs[k].get());
            size_t n = out.size() / 3;
            for (int j = 1; j < 3; j++)
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, out.begin() + j * n))
                    << "output " << k + 1 << ", heap " << j + 1;
        }
        EXPECT_EQ(dumpOf("h2d3"), dumpOf("twinh2d3"));
        EXPECT_EQ(dumpOf("h2d3"), dumpOf("fresh"));
    }
}

/* 'ClearMany' keeps a heap's memory for its next nodes, which then need no
 * allocation; 'Clear' gives it back, and 'Delete' gives back everything. */
TEST_F(ClearMany, KeepsTheMemoryThatClearGivesBack)
{
    size_t before = mxhostLiveBlocks();
    auto fill = [&](const std::string &name) {
        for (int k = 0; k < 40; k++)
            ASSERT_EQ(call(1, nodeArgs("Insert", var(name), 0, Node(k % 7, {1}, {2, 3}, 1))).console, "");
    };
    makeHeap(3, 0, 32768, "kept");
    makeHeap(3, 0, 32768, "given");
    fill("kept");
    fill("given");
    size_t full = mxhostLiveBlocks();
    EXPECT_EQ(call(0, {"ClearMany", var("kept")}).console, "");
    EXPECT_EQ(mxhostLiveBlocks(), full);
    EXPECT_EQ(call(0, {"Clear", var("given")}).console, "");
    size_t cleared = mxhostLiveBlocks();
    EXPECT_LT(cleared, full);
    uint64_t allocs = mxhostAllocCount();
    fill("kept");
    EXPECT_EQ(mxhostAllocCount(), allocs) << "the pool served every node";
    EXPECT_EQ(mxhostLiveBlocks(), cleared);
    fill("given");
    EXPECT_GT(mxhostAllocCount(), allocs);
    EXPECT_EQ(mxhostLiveBlocks(), full);
    for (const char *name : {"kept", "given"})
        EXPECT_EQ(call(0, {"Delete", var(name), name}).console, "");
    EXPECT_EQ(mxhostLiveBlocks(), before);
}

/* A single handle is a list of one; past the heaps a call keeps as it
 * reads them, the rest are looked up again and cleared too. */
TEST_F(ClearMany, ClearsASingleHandleAndLongLists)
{
    filledHeap("one", 2, 1, 3);
    EXPECT_EQ(call(0, {"ClearMany", var("one")}).console, "");
    EXPECT_EQ(number("GetSize", var("one")), 0);

    std::vector<std::string> names;
    std::vector<const mxArray *> hs;
    for (int j = 0; j < 300; j++) {
        names.push_back("h" + std::to_string(j));
        filledHeap(names.back(), 2, j % 3, j % 7);
        hs.push_back(var(names.back()));
    }
    CellView list(hs);
    Result r = call(0, {"ClearMany", list.get()});
    EXPECT_EQ(r.console, "");
    for (const std::string &n : names) EXPECT_EQ(number("GetSize", var(n)), 0) << n;
}

/* Each refused call: its text, no output, every heap exactly as it was
 * and no block more or less. */
TEST_F(ClearMany, RefusesBadCallsAndClearsNothing)
{
    filledHeap("a", 3, 0, 5);
    filledHeap("b", 2, 2, 3);
    filledHeap("c", 4, 1, 2);
    const std::vector<std::string> names = {"a", "b", "c"};
    const mxArray *a = var("a"), *b = var("b"), *c = var("c");
    CellView abc({a, b, c}), twice({a, b, a}), thrice({a, b, a, a}), stale({a, b, c}), forged({a, b, c}),
        repeatThenStale({a, a, c});
    stale.own(1, copy(b)); /* a copy holds no heap in this host */
    forged.own(2, empty());
    repeatThenStale.own(2, copy(c));
    const std::string usage = refusal(kClearManyUsage);
    const struct {
        const char *what;
        std::function<Result()> run;
        std::string console;
    } cases[] = {
        {"an output", [&] { return call(1, {"ClearMany", abc.get()}); }, usage},
        {"three inputs", [&] { return call(0, {"ClearMany", abc.get(), abc.get()}); }, usage},
        {"no list", [&] { return call(0, {"ClearMany"}); }, usage},
        {"no heaps", [&] { return call(0, {"ClearMany", cell(1, 0)}); },
         errorLine("myHeaps must hold at least one heap handle.")},
        {"a number", [&] { return call(0, {"ClearMany", 7}); },
         errorLine("heap 1 of myHeaps is not a valid heap handle.")},
        {"a sparse list of 2^31 - 1 heaps", [&] { return call(0, {"ClearMany", sparse(2147483647, 1)}); },
         errorLine("heap 1 of myHeaps is not a valid heap handle.")},
        {"a heap twice", [&] { return call(0, {"ClearMany", twice.get()}); },
         errorLine("heap 3 of myHeaps is heap 1 as well.")},
        {"a heap three times", [&] { return call(0, {"ClearMany", thrice.get()}); },
         errorLine("heap 3 of myHeaps is heap 1 as well.")},
        {"a stale handle among live ones", [&] { return call(0, {"ClearMany", stale.get()}); },
         errorLine("heap 2 of myHeaps is not a valid heap handle.")},
        {"a forged handle last", [&] { return call(0, {"ClearMany", forged.get()}); },
         errorLine("heap 3 of myHeaps is not a valid heap handle.")},
        {"a stale handle after a repeat", [&] { return call(0, {"ClearMany", repeatThenStale.get()}); },
         errorLine("heap 3 of myHeaps is not a valid heap handle.")},
    };
    std::vector<std::string> before = dumps(names);
    size_t blocks = mxhostLiveBlocks();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        Result r = k.run();
        EXPECT_EQ(r.console, k.console);
        EXPECT_EQ(r.set, 0);
        EXPECT_EQ(dumps(names), before);
        EXPECT_EQ(mxhostLiveBlocks(), blocks);
    }
}

/* With each allocation of the call failing in turn, until it needs none
 * more: a call that fails changes no heap and holds nothing after. */
class ClearManyFailure : public ClearMany, public testing::WithParamInterface<OnFailure> {
  protected:
    FailureMode mode{GetParam()};
};

TEST_P(ClearManyFailure, RunningOutOfMemoryClearsNothing)
{
    for (int K : {3, 300}) {
        for (uint64_t n = 1;; n++) {
            SCOPED_TRACE(testing::Message() << "K " << K << ", allocation " << n);
            session.reset(new Session(*gModule));
            std::vector<std::string> names;
            std::vector<const mxArray *> hs;
            for (int j = 0; j < K; j++) {
                names.push_back("h" + std::to_string(j));
                filledHeap(names.back(), 2, 0, 3);
                hs.push_back(var(names.back()));
            }
            CellView list(hs);
            std::vector<std::string> before = dumps(names);
            size_t blocks = mxhostLiveBlocks();
            mxhostFailNth(n);
            Result r = call(0, {"ClearMany", list.get()});
            mxhostFailReset();
            if (!r.ended && r.console.empty()) {
                for (const std::string &h : names) EXPECT_EQ(number("GetSize", var(h)), 0) << h;
                break;
            }
            if (GetParam() == OnFailure::EndsCall) {
                EXPECT_TRUE(r.ended);
                EXPECT_EQ(r.error.rfind("Out of memory: ", 0), 0u) << r.error;
                EXPECT_EQ(r.console, "");
            } else {
                EXPECT_EQ(r.console, refusal(kManyNoMemory));
            }
            EXPECT_EQ(dumps(names), before);
            EXPECT_EQ(mxhostLiveBlocks(), blocks);
            ASSERT_LT(n, 10u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Host, ClearManyFailure, testing::ValuesIn(kFailureModes), failureModeName);

/* "ClearMany" in any case, and any longer word that begins with it,
 * selects 'ClearMany'; every other word from "Cle" on still selects
 * 'Clear'.  A call with no heap shows which command took it. */
TEST_F(ClearMany, CommandWords)
{
    const struct {
        const char *word;
        bool many;
    } words[] = {
        {"ClearMany", true}, {"clearmany", true}, {"CLEARMANY", true}, {"cLeArMaNy", true},
        {"ClearManyHeaps", true}, {"clearmanyx", true}, {"ClearManyWithALongTail", true},
        {"Cle", false}, {"Clear", false}, {"clear", false}, {"ClearMan", false},
        {"clearmanx", false}, {"Cleanup", false}, {"Clear Many", false}, {"CleMany", false},
    };
    for (const auto &w : words) {
        SCOPED_TRACE(w.word);
        Result r = call(0, {w.word});
        EXPECT_EQ(r.console, refusal(w.many ? kClearManyUsage : kClearUsage));
    }
}

} // namespace

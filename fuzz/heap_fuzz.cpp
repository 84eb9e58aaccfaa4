/* libFuzzer target: an input is a sequence of host calls of `heap`.
 *
 * Each call is built from the input bytes (calls.cpp): a command word
 * (whole, a prefix, another case, garbage, or no text at all), output and
 * input counts from 0 to 16, and arguments of every class and shape, on up
 * to four live heaps kept in a workspace, with stale and forged handles,
 * and allocation or output-array failures switched on at random points,
 * where the host gives none back or ends the call (as MATLAB's does).
 * Most calls start well formed and are then bent, so the search reaches
 * full heaps as well as every refusal.
 *
 * After every call (rules.cpp, steprules.cpp): a refused call, and one the
 * host ended, changed no heap, set no output and (refused) said what the
 * rules say it must; an accepted call did exactly what its command does (a
 * node command, and the step commands as the commands they stand for,
 * against a model of the heap, position by position: model.cpp); the heaps
 * the call was given keep their invariants; the others kept their records;
 * and the host's figures (live arrays and blocks) add up.  Those other
 * heaps are looked at in full every 8 calls and before any call given them
 * (checks.cpp: the ledger), and every heap after the last call; then each
 * is deleted and nothing may be left.  Any broken rule aborts with a
 * description, which libFuzzer reports.
 *
 * HEAP_FUZZ_TRACE=1 prints each call, its verdict by the rules and its
 * outcome; HEAP_FUZZ_CHECK_ALL=1 looks at every heap in full after every
 * call, to name the call that changed a heap it was not given.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "calls.h"
#include "checks.h"
#include "harness.h"
#include "rules.h"

using namespace heapfuzz;

namespace {

class Fuzzer {
  public:
    Fuzzer(mexhost::Module &m, const uint8_t *data, size_t size)
        : w_(m), r_{data, data + size}
    {
    }

    void run();

  private:
    Workspace w_;
    Ledger ledger_;
    Reader r_;
    /* For the next call: the failure armed, and whether the host then
     * ends the call (as MATLAB's does) or gives none back. */
    FailMode failMode_ = FAIL_NONE;
    uint64_t failArg_ = 0;
    bool failEnds_ = false;
    std::vector<const mxArray *> args_; /* the call's inputs as the host has them */

    void perform(int nlhs, std::vector<Input> &in);
    void adopt(Array handle);
    void deleteAll();
};

/* HEAP_FUZZ_TRACE: each call, what the rules make of it and how it went,
 * so that two builds of the harness can be compared input by input. */
void traceCall(const Before &b, const mexhost::Result &res)
{
    static const char *const verdict[] = {"accept", "refuse", "refuse after 4",
                                          "open"};
    const std::string &con = res.console;
    fprintf(stderr, "%s  -> %d outputs, rules: %s%s, %s%s\n",
            notedCall().c_str(), res.set, verdict[b.p.verdict],
            b.modelled ? " (modelled)" : "",
            res.ended ? "ended by the host: " : "console: ",
            res.ended ? res.error.c_str()
                      : con.substr(0, con.find('\n', 1)).c_str() + (con.empty() ? 0 : 1));
}

/* One host call with every check around it. */
void Fuzzer::perform(int nlhs, std::vector<Input> &in)
{
    static const bool trace = getenv("HEAP_FUZZ_TRACE") != nullptr;
    noteCall(w_, nlhs, in, trace);
    Before b = capture(w_, ledger_, nlhs, in, failMode_, failEnds_);
    HostShare inputs = hostShare(w_, ledger_);
    args_.clear();
    for (const Input &x : in)
        args_.push_back(x.get());
    w_.session.commandsRun.clear();
    if (failMode_ == FAIL_NTH_BLOCK)
        mxhostFailNth(failArg_);
    else if (failMode_ == FAIL_BUDGET)
        mxhostByteBudget(mxhostLiveBytes() + (size_t)failArg_);
    else if (failMode_ == FAIL_NTH_ARRAY)
        mxhostFailArrayNth(failArg_);
    mxhostSetFailureEndsCall(b.failEnds);
    mexhost::Result res = w_.session.call(nlhs, args_);
    refresh(w_);
    mxhostSetFailureEndsCall(0);
    mxhostFailReset();
    failMode_ = FAIL_NONE;
    failEnds_ = false;
    const std::string &con = res.console;
    if (trace)
        traceCall(b, res);

    checkCall(b, res, w_);
    /* an accepted 'Init' (a refused one sets nothing) hands over a handle */
    if (b.cmd == INIT && res.set == 1 && res.outputs[0])
        adopt(std::move(res.outputs[0]));
    if (!w_.junkVar)
        makeJunk(w_);
    res.outputs.clear();
    bool given[kSlots];
    for (int s = 0; s < kSlots; s++)
        given[s] = b.touches(s);
    checkHost(w_, ledger_, given, inputs, con);
    forgetCall();
    in.clear();
}

/* A new heap goes into the first free slot; with none free it is deleted
 * at once. */
void Fuzzer::adopt(Array handle)
{
    int free = -1;
    for (int s = kSlots - 1; s >= 0; s--)
        if (!w_.var[s])
            free = s;
    if (free >= 0) {
        w_.session.set(kSlotName[free], std::move(handle));
        refresh(w_);
        return;
    }
    w_.session.set("extra", std::move(handle));
    mexhost::Result d = w_.session.call(
        0, {mexhost::text("Delete").get(), w_.session.get("extra"),
            mexhost::text("extra").get()});
    refresh(w_);
    if (!d.console.empty() || w_.session.has("extra"))
        fail("Delete of a fresh heap failed", d.console);
}

void Fuzzer::deleteAll()
{
    checkAllKnown(w_, ledger_, "");
    for (int s = 0; s < kSlots; s++) {
        if (!w_.var[s])
            continue;
        std::vector<Input> in;
        in.push_back(owned(mexhost::text("Delete")));
        in.push_back(borrowed(w_.var[s]));
        in.push_back(owned(mexhost::text(kSlotName[s])));
        perform(0, in);
        if (w_.var[s])
            fail(std::string("Delete left variable ") + kSlotName[s], "");
    }
    w_.session.clear(kJunk);
    refresh(w_);
    w_.copies.clear();
    if (mxhostLiveBlocks() != w_.baseBlocks || mxhostLiveArrays() != w_.baseArrays)
        fail("blocks or arrays left after every heap was deleted: " +
                 std::to_string(mxhostLiveBlocks() - w_.baseBlocks) + " blocks, " +
                 std::to_string(mxhostLiveArrays() - w_.baseArrays) + " arrays",
             "");
}

/* The input language, read front to back until the input or 400 calls run
 * out (fuzz/make-seeds.py writes it):
 *
 *   op slot ...    op & 0x7f modulo 20 picks the step, op & 0x80 bends it;
 *                  slot picks a heap (the next live one if that is empty)
 *   0..11          a well-formed call of that command (Init, Insert, ...,
 *                  Print, Expand) built by buildCall, then, when bent,
 *                  mutate()
 *   12             a call made of anything: nlhs, nrhs, then the inputs
 *   13             the next call runs short: of memory at its k-th
 *                  allocation (k 1 to 32) or past a byte budget, or of the
 *                  k-th array it makes (k 1 to 16); with slot's top bit set
 *                  the host ends the call there, else it gives none back
 *   14             1 to 48 well-formed insertions
 *   15             keep a copy of a handle, to pass once its heap is gone
 *   16             a well-formed Insert, ReplaceMin or Expand with one input
 *                  recast
 *   17             1 to 16 well-formed 'Expand' steps
 *   18             an 'ExpandMany' over the live heaps from slot on, as 0..11
 *   19             1 to 16 well-formed 'ExpandMany' steps; with op's top
 *                  bit, a 'ClearMany' of the live heaps from slot on (or of
 *                  one handle), bent when slot's top bit is set
 */
void Fuzzer::run()
{
    const int kMaxCalls = 400;
    /* numbered as before 'ExpandMany' came, so that old inputs keep
     * their meaning */
    enum { RAW = EXPAND + 1, FAIL, BURST, COPY, RECAST, STEPS, MANY, MANYSTEPS,
           NSTEPS };
    std::vector<Input> in; /* each call's, its room kept from call to call */
    for (int calls = 0; !r_.done() && calls < kMaxCalls; calls++) {
        in.clear();
        uint8_t op = r_.byte();
        uint8_t slotByte = r_.byte();
        int slot = slotByte % kSlots;
        bool bend = (op & 0x80) != 0;
        int step = (op & 0x7f) % NSTEPS;
        /* 'ClearMany' came where a step had no use for the bend bit, so
         * that old inputs keep their meaning */
        bool clears = step == MANYSTEPS && bend;
        if (clears)
            bend = (slotByte & 0x80) != 0;
        Cmd c = step <= EXPAND ? (Cmd)step
                : step == MANY ? EXPANDMANY
                : clears       ? CLEARMANY
                               : NONE;
        int nlhs = 0;
        if (c != NONE) {
            if (c == INIT && w_.var[slot]) {
                /* making a heap where one lives: delete it first */
                buildCall(r_, w_, DELETE, slot, nlhs, in);
                perform(nlhs, in);
            } else if (c != INIT && !w_.var[slot]) {
                int s = liveSlot(w_, slotByte);
                slot = s >= 0 ? s : slot;
            }
            buildCall(r_, w_, c,
                      w_.var[slot] || c == INIT ? slot : -1,
                      nlhs, in);
            if (bend)
                mutate(r_, w_, c, nlhs, in);
            boundMany(w_, in);
            perform(nlhs, in);
            continue;
        }
        switch (step) {
        case RAW: {
            /* the words raw calls had before 'ClearMany' came, for old
             * inputs' sake; its own calls bend its word */
            nlhs = r_.byte() % 17;
            int n = r_.byte() % 17;
            for (int i = 0; i < n; i++)
                in.push_back(i == 0 && r_.byte() % 2
                                 ? owned(mexhost::text(
                                       wordVariant(r_, (Cmd)(r_.byte() % CLEARMANY))))
                                 : anyArg(r_, w_));
            perform(nlhs, in);
            break;
        }
        case FAIL: {
            uint8_t k = r_.byte();
            failEnds_ = (slotByte & 0x80) != 0;
            failMode_ = k < 128 ? FAIL_NTH_BLOCK : k < 192 ? FAIL_NTH_ARRAY : FAIL_BUDGET;
            failArg_ = k < 128   ? 1 + k % 32
                       : k < 192 ? 1 + k % 16
                                 : (uint64_t)(k % 64) * 8;
            break;
        }
        case BURST:
        case STEPS:
        case MANYSTEPS: {
            int s = liveSlot(w_, slotByte);
            int n = 1 + r_.byte() % (step == BURST ? 48 : 16);
            Cmd each = step == BURST ? INSERT : step == STEPS ? EXPAND : EXPANDMANY;
            for (int i = 0; i < n && s >= 0 && !r_.done(); i++) {
                buildCall(r_, w_, each, s, nlhs, in);
                boundMany(w_, in);
                perform(nlhs, in);
            }
            break;
        }
        case COPY: {
            int s = liveSlot(w_, slotByte);
            if (s >= 0 && w_.copies.size() < 4) {
                size_t b = mxhostLiveBlocks();
                Array copy = mexhost::copy(w_.var[s]);
                w_.copies.push_back({std::move(copy), mxhostLiveBlocks() - b});
            }
            break;
        }
        default: { /* RECAST: a right call with one input in another class */
            static const Cmd recastable[3] = {REPLACE, INSERT, EXPAND};
            int s = liveSlot(w_, slotByte);
            if (s < 0)
                break;
            buildCall(r_, w_, recastable[r_.byte() % 3], s, nlhs, in);
            size_t k = 2 + r_.byte() % (in.size() - 2);
            in[k] = recast(r_, in[k].get());
            perform(nlhs, in);
            break;
        }
        }
    }
    mxhostFailReset();
    failMode_ = FAIL_NONE;
    failEnds_ = false;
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

/* libmex.so: console, persistence and host commands of our host stand-in. */
#include <cstdarg>
#include <cstdio>
#include <string>

#include "hostctl.h"
#include "hostint.h"

namespace {

// Keeps the captured console text, the echo switch and the driver's hooks in one process-wide
// State reached through st(). Output is formatted onto the end of the console string, while
// commands and variable lookups are forwarded to the driver's handlers. Hooks start null, so the
// driver sets them before a call that needs them.
struct State {
    std::string console;
    bool echo = false;
    mexhostCommand command = nullptr;
    void *commandCtx = nullptr;
    mexhostVariable variable = nullptr;
    void *variableCtx = nullptr;
    mexhostExitFn *exitSlot = nullptr; /* the running module's */
};

/* Never destroyed: a module may print from a program's static teardown. */
State &st()
{
    static State *s = new State;
    return *s;
}

} // namespace

extern "C" {

void mexMakeMemoryPersistent(void *ptr) { mxhostMakePersistent(ptr); }

/* Formats into the console capture, whatever the length. */
int mexPrintf(const char *fmt, ...)
{
    State &s = st();
    va_list ap, again;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the writing pass needs its own copy.
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        size_t at = s.console.size();
        // One extra byte holds vsnprintf's terminator, and the second resize drops it: 3
        // characters after 10 go to size 14, then 13.
        s.console.resize(at + (size_t)n + 1);
        std::vsnprintf(&s.console[at], (size_t)n + 1, fmt, again);
        s.console.resize(at + (size_t)n);
        if (s.echo) {
            std::fwrite(s.console.data() + at, 1, (size_t)n, stdout);
            std::fflush(stdout);
        }
    }
    va_end(again);
    return n;
}

int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name)
{
    State &s = st();
    if (!s.command) return 1;
    return s.command(nlhs, plhs, nrhs, prhs, name ? name : "", s.commandCtx);
}

const mxArray *mexGetVariablePtr(const char *workspace, const char *name)
{
    State &s = st();
    if (!s.variable || !workspace || !name) return nullptr;
    return s.variable(workspace, name, s.variableCtx);
}

int mexAtExit(mexhostExitFn fn)
{
    State &s = st();
    // The slot is the driver's storage, only pointed to here, so it must outlive its use; a later
    // registration replaces the earlier one.
    if (!s.exitSlot) return 1;
    *s.exitSlot = fn;
    return 0;
}

void mexhostSetExitSlot(mexhostExitFn *slot) { st().exitSlot = slot; }

void mexhostSetVariableLookup(mexhostVariable fn, void *ctx)
{
    st().variable = fn;
    st().variableCtx = ctx;
}

// The pointer holds only until the next print or clear changes the string.
const char *mexhostConsole(void) { return st().console.c_str(); }
size_t mexhostConsoleLength(void) { return st().console.size(); }
void mexhostConsoleClear(void) { st().console.clear(); }
void mexhostSetEcho(int on) { st().echo = on != 0; }

void mexhostSetCommandHandler(mexhostCommand fn, void *ctx)
{
    st().command = fn;
    st().commandCtx = ctx;
}

} // extern "C"

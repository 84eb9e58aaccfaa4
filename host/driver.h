/* A small driver for modules in our host stand-in: load a module, build
 * inputs, call it as the host would, read outputs, console text and the
 * workspace.  Used by the tests, the benchmarks and the fuzzer.
 */
#ifndef HEAP_HOST_DRIVER_H
#define HEAP_HOST_DRIVER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostctl.h"

namespace mexhost {

struct ArrayDeleter {
    void operator()(mxArray *a) const {
        if (a) mxDestroyArray(a);
    }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

/* Inputs.  Real doubles unless said otherwise; matrices in column order. */
Array scalar(double v);
Array matrix(int rows, int cols, const std::vector<double> &colMajor);
Array row(const std::vector<double> &v);
Array column(const std::vector<double> &v);
Array empty(int rows = 0, int cols = 0);
Array text(const std::string &s);
/* cls: any numeric class, or mxLOGICAL_CLASS; values converted to it. */
Array numeric(mxClassID cls, int rows, int cols,
              const std::vector<double> &colMajor);
Array complexMatrix(int rows, int cols, const std::vector<double> &re,
                    const std::vector<double> &im);
Array sparse(int rows, int cols); /* all-zero sparse double */
Array cell(int rows, int cols);
Array structure(); /* 1x1 struct with no fields */
Array copy(const mxArray *a);

/* Reading arrays. */
std::vector<double> values(const mxArray *a); /* real doubles, column order */
int rows(const mxArray *a);
int cols(const mxArray *a);

/* A module file opened with dlopen (libmx.so and libmex.so already loaded
 * with RTLD_GLOBAL) or LoadLibrary, or the entry points linked into the
 * program.  Going, it is unloaded. */
class Module {
  public:
    using MexFn = void (*)(int, mxArray *[], int, const mxArray *[]);
    using VersionFn = const char *(*)();

    static std::unique_ptr<Module> open(const std::string &path,
                                        std::string *error);
    static std::unique_ptr<Module> linked(MexFn fn, VersionFn version);
    ~Module();

    MexFn mexFunction = nullptr; /* null while unloaded */
    VersionFn mexVersion = nullptr;

    /* The name the host's `clear NAME` knows an opened module by: its
     * file's name without directory or extension; "" for a linked one. */
    const std::string &name() const { return name_; }
    bool loaded() const { return loaded_; }
    /* The host's unloading: the exit function the module registered with
     * mexAtExit runs (once), then the file is closed, its statics gone.  A
     * linked module's code stays: only its exit function runs. */
    void unload();
    /* Opens the file again after unload, as the host does at the next call;
     * false, with the reason in *error, when it cannot. */
    bool load(std::string *error);

  private:
    friend class Session; /* points mexAtExit at exit_ during a call */
    std::string path_, name_;
    void *handle_ = nullptr;
    bool loaded_ = true;
    mexhostExitFn exit_ = nullptr;
};

struct Result {
    std::vector<Array> outputs; /* slot k-1 for output k; null if not set */
    int set = 0;                /* number of slots the module filled */
    std::string console;        /* text printed during this call */
    /* The host ended the call with an error (a failed allocation, with
     * mxhostSetFailureEndsCall on): no output is set, and `error` holds the
     * text the host reports. */
    bool ended = false;
    std::string error;
};

/* One host session: a workspace of named variables and the call machinery.
 * Only one Session should be alive at a time (it owns the host's command
 * handler).  The host's `clear` may unload the module and the next call
 * opens it again, so the session needs it mutable. */
class Session {
  public:
    explicit Session(Module &m);
    ~Session();

    /* Call mexFunction with nlhs outputs and the given inputs (borrowed; a
     * workspace variable may be passed as get(name)).  Runs a whole host
     * call: the module opened again if it was cleared, call scope, output
     * adoption, release of temporaries, and the landing place of a call the
     * host ends. */
    Result call(int nlhs, const std::vector<const mxArray *> &inputs);
    /* Convenience: inputs built on the fly and owned by the caller. */
    Result call(int nlhs, std::initializer_list<const mxArray *> inputs) {
        return call(nlhs, std::vector<const mxArray *>(inputs));
    }

    void set(const std::string &name, Array a);
    mxArray *get(const std::string &name) const; /* null if absent */
    bool has(const std::string &name) const;
    /* What the host's `clear NAME` does: the variable NAME if there is one,
     * only it; else the module, if loaded as NAME, is unloaded (while it is
     * in its call, once the call is over).  True when something went. */
    bool clear(const std::string &name);
    std::vector<std::string> commandsRun; /* names given to mexCallMATLAB */
    /* Each command with its arguments, as typed ("clear -regexp ^h$"); an
     * argument that is no text shows as <array>. */
    std::vector<std::string> commandLines;

  private:
    bool clearMatching(const std::vector<std::string> &patterns);
    static int command(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[],
                       const char *name, void *ctx);
    static const mxArray *variable(const char *workspace, const char *name,
                                   void *ctx);
    void unloadIfCleared();
    Module &module_;
    std::map<std::string, Array> vars_;
    bool running_ = false;   /* the module is in its call */
    bool unloadDue_ = false; /* cleared in its call: unload once it is over */
};

} // namespace mexhost

#endif /* HEAP_HOST_DRIVER_H */

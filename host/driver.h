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
 * program. */
class Module {
  public:
    using MexFn = void (*)(int, mxArray *[], int, const mxArray *[]);
    using VersionFn = const char *(*)();

    static std::unique_ptr<Module> open(const std::string &path,
                                        std::string *error);
    static std::unique_ptr<Module> linked(MexFn fn, VersionFn version);
    ~Module();

    MexFn mexFunction = nullptr;
    VersionFn mexVersion = nullptr;

  private:
    void *handle_ = nullptr;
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
 * handler). */
class Session {
  public:
    explicit Session(const Module &m);
    ~Session();

    /* Call mexFunction with nlhs outputs and the given inputs (borrowed; a
     * workspace variable may be passed as get(name)).  Runs a whole host
     * call: call scope, output adoption, release of temporaries, and the
     * landing place of a call the host ends. */
    Result call(int nlhs, const std::vector<const mxArray *> &inputs);
    /* Convenience: inputs built on the fly and owned by the caller. */
    Result call(int nlhs, std::initializer_list<const mxArray *> inputs) {
        return call(nlhs, std::vector<const mxArray *>(inputs));
    }

    void set(const std::string &name, Array a);
    mxArray *get(const std::string &name) const; /* null if absent */
    bool has(const std::string &name) const;
    bool clear(const std::string &name); /* what the host's clear does */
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
    const Module &module_;
    std::map<std::string, Array> vars_;
};

} // namespace mexhost

#endif /* HEAP_HOST_DRIVER_H */

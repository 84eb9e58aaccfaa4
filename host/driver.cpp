/* The driver side of our host stand-in: modules, inputs, calls, workspace. */
#include "driver.h"
#include "moduleload.h"

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>

namespace mexhost {

namespace {

[[noreturn]] void fatal(const char *what)
{
    std::fprintf(stderr, "driver: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

/* MATLAB's conversion to an integer class: round to nearest, saturate,
 * NaN gives 0. */
template <typename T>
T toInteger(double v)
{
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    if (r <= (double)std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    if (r >= (double)std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return (T)r;
}

void store(mxClassID cls, void *data, size_t i, double v)
{
    switch (cls) {
    case mxDOUBLE_CLASS: static_cast<double *>(data)[i] = v; break;
    case mxSINGLE_CLASS: static_cast<float *>(data)[i] = (float)v; break;
    case mxLOGICAL_CLASS: static_cast<uint8_t *>(data)[i] = v != 0 && !std::isnan(v); break;
    case mxCHAR_CLASS: static_cast<uint16_t *>(data)[i] = toInteger<uint16_t>(v); break;
    case mxINT8_CLASS: static_cast<int8_t *>(data)[i] = toInteger<int8_t>(v); break;
    case mxUINT8_CLASS: static_cast<uint8_t *>(data)[i] = toInteger<uint8_t>(v); break;
    case mxINT16_CLASS: static_cast<int16_t *>(data)[i] = toInteger<int16_t>(v); break;
    case mxUINT16_CLASS: static_cast<uint16_t *>(data)[i] = toInteger<uint16_t>(v); break;
    case mxINT32_CLASS: static_cast<int32_t *>(data)[i] = toInteger<int32_t>(v); break;
    case mxUINT32_CLASS: static_cast<uint32_t *>(data)[i] = toInteger<uint32_t>(v); break;
    case mxINT64_CLASS: static_cast<int64_t *>(data)[i] = toInteger<int64_t>(v); break;
    case mxUINT64_CLASS: static_cast<uint64_t *>(data)[i] = toInteger<uint64_t>(v); break;
    default: fatal("numeric(): not a numeric or logical class");
    }
}

/* Values must match the shape; an empty list means all zeros. */
void fill(mxArray *a, const std::vector<double> &v, bool imaginary = false)
{
    size_t n = (size_t)mxGetNumberOfElements(a);
    if (v.empty()) return;
    if (v.size() != n) fatal("input builder: value count does not match the shape");
    void *data = imaginary ? (void *)mxGetPi(a) : mxGetData(a);
    for (size_t i = 0; i < n; i++) store(mxGetClassID(a), data, i, v[i]);
}

} // namespace

/* ---- inputs ------------------------------------------------------------- */

Array scalar(double v) { return Array(mxCreateDoubleScalar(v)); }

Array matrix(int rows, int cols, const std::vector<double> &colMajor)
{
    Array a(mxCreateDoubleMatrix(rows, cols, mxREAL));
    fill(a.get(), colMajor);
    return a;
}

Array row(const std::vector<double> &v) { return matrix(1, (int)v.size(), v); }
Array column(const std::vector<double> &v) { return matrix((int)v.size(), 1, v); }
Array empty(int rows, int cols) { return matrix(rows, cols, {}); }
Array text(const std::string &s) { return Array(mxCreateString(s.c_str())); }

Array numeric(mxClassID cls, int rows, int cols, const std::vector<double> &colMajor)
{
    Array a(cls == mxLOGICAL_CLASS ? mxCreateLogicalMatrix(rows, cols)
                                   : mxCreateNumericMatrix(rows, cols, cls, mxREAL));
    fill(a.get(), colMajor);
    return a;
}

Array complexMatrix(int rows, int cols, const std::vector<double> &re,
                    const std::vector<double> &im)
{
    Array a(mxCreateDoubleMatrix(rows, cols, mxCOMPLEX));
    fill(a.get(), re);
    fill(a.get(), im, true);
    return a;
}

Array sparse(int rows, int cols) { return Array(mxCreateSparse(rows, cols, 0, mxREAL)); }
Array cell(int rows, int cols) { return Array(mxCreateCellMatrix(rows, cols)); }
Array structure() { return Array(mxCreateStructMatrix(1, 1, 0, nullptr)); }
Array copy(const mxArray *a) { return Array(mxDuplicateArray(a)); }

/* ---- reading ------------------------------------------------------------ */

std::vector<double> values(const mxArray *a)
{
    std::vector<double> out;
    if (!a || mxIsCell(a) || mxIsStruct(a) || mxIsSparse(a)) return out;
    if (!mxGetData(a)) return out;
    size_t n = (size_t)mxGetNumberOfElements(a);
    out.reserve(n);
    for (size_t i = 0; i < n; i++) out.push_back(mxhostElementAsDouble(a, i));
    return out;
}

int rows(const mxArray *a) { return a ? mxGetM(a) : -1; }
int cols(const mxArray *a) { return a ? mxGetN(a) : -1; }

/* ---- modules ------------------------------------------------------------ */

/* A module's name: its file's, without directory or extension. */
static std::string moduleName(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.find_last_of('.'));
}

std::unique_ptr<Module> Module::open(const std::string &path, std::string *error)
{
    std::unique_ptr<Module> m(new Module);
    m->path_ = path;
    m->name_ = moduleName(path);
    m->loaded_ = false;
    if (!m->load(error)) return nullptr;
    return m;
}

bool Module::load(std::string *error)
{
    if (loaded_) return true;
    void *h = moduleLoad(path_, error);
    if (!h) return false;
    auto fn = reinterpret_cast<MexFn>(moduleSymbol(h, "mexFunction"));
    auto version = reinterpret_cast<VersionFn>(moduleSymbol(h, "mexVersion"));
    if (!fn || !version) {
        if (error) *error = path_ + ": no mexFunction or mexVersion";
        moduleUnload(h);
        return false;
    }
    handle_ = h;
    mexFunction = fn;
    mexVersion = version;
    loaded_ = true;
    return true;
}

/* Not loaded from before the exit function runs, so a clear it runs
 * itself finds nothing left to unload. */
void Module::unload()
{
    if (!loaded_) return;
    if (handle_) loaded_ = false;
    if (mexhostExitFn fn = exit_) {
        exit_ = nullptr;
        fn();
    }
    if (!handle_) return;
    moduleUnload(handle_);
    handle_ = nullptr;
    mexFunction = nullptr;
    mexVersion = nullptr;
}

std::unique_ptr<Module> Module::linked(MexFn fn, VersionFn version)
{
    std::unique_ptr<Module> m(new Module);
    m->mexFunction = fn;
    m->mexVersion = version;
    return m;
}

Module::~Module() { unload(); }

/* ---- sessions ----------------------------------------------------------- */

/* The session the host's handlers belong to: the newest one, which an
 * older one must not unhook when it goes. */
static Session *gCurrent;

Session::Session(Module &m) : module_(m)
{
    gCurrent = this;
    mexhostSetCommandHandler(&Session::command, this);
    mexhostSetVariableLookup(&Session::variable, this);
}

Session::~Session()
{
    if (gCurrent == this) {
        gCurrent = nullptr;
        mexhostSetCommandHandler(nullptr, nullptr);
        mexhostSetVariableLookup(nullptr, nullptr);
    }
    vars_.clear();
}

/* mexFunction under the call's jump target; false when the host ended the
 * call.  The jump lands in this frame, so it holds nothing with a
 * destructor and changes no local after setjmp. */
static bool runModule(Module::MexFn fn, int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    jmp_buf target;
    if (setjmp(target) != 0) return false;
    mxhostCallSetJump(&target);
    fn(nlhs, plhs, nrhs, prhs);
    mxhostCallSetJump(nullptr);
    return true;
}

Result Session::call(int nlhs, const std::vector<const mxArray *> &inputs)
{
    std::string error;
    if (!module_.load(&error)) fatal(("cannot open the cleared module again: " + error).c_str());
    std::vector<mxArray *> plhs(nlhs > 1 ? (size_t)nlhs : 1, nullptr);
    Result r;
    mexhostConsoleClear();
    mxhostCallBegin();
    running_ = true;
    mexhostSetExitSlot(&module_.exit_);
    bool returned = runModule(module_.mexFunction, nlhs, plhs.data(), (int)inputs.size(),
                              const_cast<const mxArray **>(inputs.data()));
    mexhostSetExitSlot(nullptr);
    running_ = false;
    r.console.assign(mexhostConsole(), mexhostConsoleLength());
    if (!returned) {
        /* The host has ended the call: what the slots held is gone. */
        r.ended = true;
        r.error = mxhostCallError();
        r.outputs.resize(plhs.size());
        unloadIfCleared();
        return r;
    }
    for (size_t k = 0; k < plhs.size(); k++) {
        mxArray *out = plhs[k];
        if (out) {
            /* An output must be a new array, and only in one slot: anything
             * else would be destroyed twice. */
            for (const mxArray *in : inputs)
                if (in == out) fatal("module put an input array into an output slot");
            for (size_t j = 0; j < k; j++)
                if (plhs[j] == out) fatal("module put one array into two output slots");
            mxhostAdopt(out);
            r.set++;
        }
        r.outputs.emplace_back(out);
    }
    mxhostCallEnd();
    unloadIfCleared();
    return r;
}

/* A module cleared in its own call goes once nothing of it runs. */
void Session::unloadIfCleared()
{
    if (!unloadDue_) return;
    unloadDue_ = false;
    module_.unload();
}

void Session::set(const std::string &name, Array a) { vars_[name] = std::move(a); }

mxArray *Session::get(const std::string &name) const
{
    auto it = vars_.find(name);
    return it == vars_.end() ? nullptr : it->second.get();
}

bool Session::has(const std::string &name) const { return vars_.count(name) != 0; }

bool Session::clear(const std::string &name)
{
    if (vars_.erase(name)) return true;
    if (name.empty() || name != module_.name() || !module_.loaded()) return false;
    if (running_) unloadDue_ = true;
    else module_.unload();
    return true;
}

/* The session has one workspace: the caller's is the base one. */
const mxArray *Session::variable(const char *workspace, const char *name, void *ctx)
{
    Session *s = static_cast<Session *>(ctx);
    if (std::strcmp(workspace, "caller") != 0 && std::strcmp(workspace, "base") != 0)
        return nullptr;
    return s->get(name);
}

/* A command's argument as text; false for one that is no text. */
static bool argumentText(const mxArray *a, std::string *out)
{
    if (!a || !mxIsChar(a)) return false;
    std::vector<char> buf((size_t)mxGetNumberOfElements(a) + 1);
    mxGetString(a, buf.data(), (mwSize)buf.size());
    *out = buf.data();
    return true;
}

/* NAME when p is ^NAME$ and NAME an identifier (a letter or underscore,
 * then letters, digits and underscores): a pattern that matches that name
 * alone, the one every 'Delete' gives, so it is looked up rather than
 * compiled.  Empty for any other pattern. */
static std::string plainAnchoredName(const std::string &p)
{
    auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (p.size() < 3 || p.front() != '^' || p.back() != '$' || !letter(p[1]))
        return std::string();
    for (size_t i = 2; i + 1 < p.size(); i++)
        if (!letter(p[i]) && !(p[i] >= '0' && p[i] <= '9')) return std::string();
    return p.substr(1, p.size() - 2);
}

/* `clear -regexp P1 P2 ...` as the host has it: every variable whose name
 * any pattern matches anywhere goes, and nothing but variables (a module of
 * a matching name stays loaded).  A bad pattern clears nothing. */
bool Session::clearMatching(const std::vector<std::string> &patterns)
{
    std::vector<std::string> names; /* the plain patterns' */
    std::vector<std::regex> res;
    try {
        for (const std::string &p : patterns) {
            std::string name = plainAnchoredName(p);
            if (name.empty())
                res.emplace_back(p);
            else
                names.push_back(std::move(name));
        }
    } catch (const std::exception &) {
        return false;
    }
    std::vector<std::string> matched;
    if (!res.empty())
        for (const auto &v : vars_)
            for (const std::regex &re : res)
                if (std::regex_search(v.first, re)) {
                    matched.push_back(v.first);
                    break;
                }
    for (const std::string &name : names) vars_.erase(name);
    for (const std::string &name : matched) vars_.erase(name);
    return true;
}

/* The host commands a module may run.  `clear NAME` removes the variable
 * and destroys its array at once, or with no such variable unloads the
 * module of that name (an absent name is not an error, as in the host), and
 * `clear -regexp PATTERN...` the variables it matches; every other command
 * is recorded and fails.  It runs inside the module's call
 * but asks the host for no memory, so no failure's jump can leave this
 * frame and skip its buffers' destructors. */
int Session::command(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[],
                     const char *name, void *ctx)
{
    (void)nlhs;
    (void)plhs;
    Session *s = static_cast<Session *>(ctx);
    s->commandsRun.push_back(name);
    std::vector<std::string> args;
    std::string line = name;
    for (int i = 0; i < nrhs; i++) {
        std::string text;
        bool isText = prhs && argumentText(prhs[i], &text);
        if (isText) args.push_back(text);
        line += isText ? " " + text : std::string(" <array>");
    }
    s->commandLines.push_back(line);
    if (std::strcmp(name, "clear") != 0 || nrhs < 1 || args.size() != (size_t)nrhs) return 1;
    if (args[0] == "-regexp") {
        if (nrhs < 2) return 1;
        return s->clearMatching(std::vector<std::string>(args.begin() + 1, args.end())) ? 0 : 1;
    }
    if (nrhs != 1 || args[0][0] == '-') return 1;
    s->clear(args[0]);
    return 0;
}

} // namespace mexhost

/* Module files on ELF systems: dlopen, with the host libraries made global. */
#include "moduleload.h"

#include <dlfcn.h>

#include "hostctl.h"

namespace mexhost {

namespace {

/* Promote an already loaded library (the program links it) to the global
 * scope, so a module's DT_NEEDED on libmx.so/libmex.so bind to it. */
bool globalise(void *symbol, std::string *error)
{
    Dl_info info;
    if (!dladdr(symbol, &info) || !info.dli_fname) {
        if (error) *error = "cannot locate the host library";
        return false;
    }
    void *h = dlopen(info.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
    if (!h) h = dlopen(info.dli_fname, RTLD_NOW | RTLD_GLOBAL);
    if (!h) {
        if (error) *error = dlerror();
        return false;
    }
    return true; /* stays loaded for the life of the program */
}

} // namespace

void *moduleLoad(const std::string &path, std::string *error)
{
    if (!globalise((void *)&mxCalloc, error) || !globalise((void *)&mexPrintf, error))
        return nullptr;
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h && error) *error = dlerror();
    return h;
}

void *moduleSymbol(void *handle, const char *name) { return dlsym(handle, name); }

void moduleUnload(void *handle) { dlclose(handle); }

} // namespace mexhost

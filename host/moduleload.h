/* Opening a module file, the one part of the driver that differs by
 * platform: moduleload_posix.cpp (dlopen) and moduleload_win.cpp
 * (LoadLibrary).  Internal to the driver. */
#ifndef HEAP_HOST_MODULELOAD_H
#define HEAP_HOST_MODULELOAD_H

#include <string>

namespace mexhost {

/* The module at path with its imports bound to the host libraries this
 * program already has loaded, or none with the reason in *error. */
void *moduleLoad(const std::string &path, std::string *error);
/* The address of an exported function, or none. */
void *moduleSymbol(void *handle, const char *name);
void moduleUnload(void *handle);

} // namespace mexhost

#endif /* HEAP_HOST_MODULELOAD_H */

/* Module files on Windows: LoadLibrary.  The loader binds a module's
 * imports from libmx.dll and libmex.dll by name to the copies this program
 * already has loaded, so nothing needs promoting as on ELF systems. */
#include "moduleload.h"

#include <windows.h>

namespace mexhost {

void *moduleLoad(const std::string &path, std::string *error)
{
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h && error) {
        DWORD code = GetLastError();
        char text[512] = "";
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
        while (n && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
            text[--n] = '\0';
        *error = path + ": " + (n ? text : "cannot load (error " + std::to_string(code) + ")");
    }
    return reinterpret_cast<void *>(h);
}

void *moduleSymbol(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void moduleUnload(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

} // namespace mexhost

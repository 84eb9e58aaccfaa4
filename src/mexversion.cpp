/* The version text the host asks a module for. */
#include "host.h"

static const char *version = "MATLAB R14 native";

HEAP_ENTRY const char *mexVersion(void)
{
    return version;
}

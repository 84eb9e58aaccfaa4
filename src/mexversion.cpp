/* The version text the host asks a module for. */
#include "host.h"

static const char *version = "MATLAB R14 native";

extern "C" __attribute__((visibility("default"))) const char *mexVersion(void)
{
    return version;
}

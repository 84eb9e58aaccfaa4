/* A bare allocator and console for the store alone: calloc and free with no
 * bookkeeping, persistence a no-op.  Linked into store_bench_bare, so the
 * store's own cost can be told from the host allocator's (libmx keeps every
 * block in a table, checks each release and poisons it). */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "host.h"

extern "C" {

void *mxCalloc(size_t n, size_t size)
{
    if (size && n > SIZE_MAX / size) return NULL;
    return calloc(n ? n : 1, size ? size : 1);
}

void mxFree(void *ptr) { free(ptr); }

void mexMakeMemoryPersistent(void *) {}

int mexPrintf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

} /* extern "C" */

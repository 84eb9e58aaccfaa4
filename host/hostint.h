/* Between our two host libraries only: what libmex needs of libmx's
 * allocator.  Exported from libmx (version v7.0) but not part of the
 * interface a module or a driver uses. */
#ifndef HEAP_HOST_HOSTINT_H
#define HEAP_HOST_HOSTINT_H

#include "../src/host.h" /* HEAP_PRINTF_LIKE */

#ifdef __cplusplus
extern "C" {
#endif

/* Marks a block from mxCalloc/mxMalloc as surviving the end of the call;
 * aborts on a pointer the allocator does not know. */
void mxhostMakePersistent(void *ptr);

/* Prints "host: <msg>" on stderr and aborts: a module broke a host rule. */
[[noreturn]] void mxhostFatal(const char *fmt, ...) HEAP_PRINTF_LIKE(1, 2);

#ifdef __cplusplus
}
#endif

#endif /* HEAP_HOST_HOSTINT_H */

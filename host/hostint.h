/* Between our two host libraries only: what libmex needs of libmx's
 * allocator.  Exported from libmx (version v7.0) but not part of the
 * interface a module or a driver uses. */
#ifndef HEAP_HOST_HOSTINT_H
#define HEAP_HOST_HOSTINT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Marks a block from mxCalloc/mxMalloc as surviving the end of the call;
 * aborts on a pointer the allocator does not know. */
void mxhostMakePersistent(void *ptr);

/* Prints "host: <msg>" on stderr and aborts: a module broke a host rule. */
void mxhostFatal(const char *fmt, ...)
    __attribute__((format(printf, 1, 2), noreturn));

#ifdef __cplusplus
}
#endif

#endif /* HEAP_HOST_HOSTINT_H */

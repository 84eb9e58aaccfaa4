/* What the gateway's two rooms share: heap.cpp (the entry, the command
 * chain and the eleven heap commands) and step.cpp (the best-first step
 * commands and the other many-heap command).  Readers of inputs, makers of
 * outputs and the printers of refusals, each used by both; nothing here is
 * exported from the module.
 */
#ifndef HEAP_GATEWAY_H
#define HEAP_GATEWAY_H

#include <stddef.h>
#include <stdint.h>

#include "heapstore.h"
#include "host.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* ---- the command table ---------------------------------------------- */

/* A command's handler: the host's arguments, as mexFunction has them. */
typedef void (*commandHandler)(int nlhs, mxArray *plhs[], int nrhs,
                               const mxArray *prhs[]);

/* The step and many-heap commands (step.cpp), entries of the chain in
 * heap.cpp. */
void cmdExpand(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
void cmdExpandMany(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
void cmdClearMany(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* ---- printing refusals ----------------------------------------------- */

/* One fixed line, printed as given ('%' included). */
void printLine(const char *line);

/* n fixed lines in order. */
void printLines(const char *const *lines, size_t n);

/* A refused call's block: its lines, then the closing line. */
void printBlock(const char *const *lines, size_t n);

template <size_t N> static inline void refuse(const char *const (&lines)[N])
{
    printBlock(lines, N);
}

/* "\nError: <name> <problem>.\n\n", then the closing line. */
void refuseArgument(const char *name, const char *problem);

/* "\nError: out of memory; myHeap is unchanged.\n\n", then the closing line. */
void refuseNoMemory(void);

/* A message with up to two numbers in it (a format of the texts), then
 * the closing line. */
void refuseAt(const char *format, long long a, long long b);

/* A block of lines by reference, for tables of them. */
struct lineList {
    const char *const *lines;
    size_t n;
};

/* ---- reading inputs -------------------------------------------------- */

/* Truncation toward zero; NaN and whatever does not fit give INT32_MIN. */
int32_t toInt32(double v);

/* All elements of an array, every dimension counted. */
int64_t elementCount(const mxArray *a);

/* The inputs of a call with the names its messages use for them. */
struct inputs {
    const mxArray *const *prhs;
    const char *const *names; /* by input number */
};

/* Input `input` (from 1) as a real scalar: any non-empty, full, real
 * numeric or logical array, its first element; false after refusing. */
bool readReal(const inputs &in, int input, double *out);

/* The same, truncated as an integer. */
bool readInteger(const inputs &in, int input, int32_t *out);

/* A real, full double array of any shape: its data and count, none when
 * empty; false after refusing. */
bool readVector(const inputs &in, int input, const double **data,
                int64_t *count);

/* The live heap that input 2 names, or none after refusing. */
heap *takeHeap(const mxArray *const prhs[]);

/* ---- making outputs -------------------------------------------------- */

enum { MAX_OUTPUTS = 13 };

/* 'GetMin''s output count for a heap's type (0 to 2). */
int getMinOutputCount(int32_t type);

/* Scalar output k (from 0) of 'GetMin' for node: k is 0, 3 to 7 or 9 to
 * 12. */
double minScalar(const hNode *node, int k);

/* The offsets a type-2 node hands back: as many as it holds of its split. */
int32_t offsetsOf(const heap *h, const hNode *node);

/* Outputs 1 to count of 'GetMin' shaped for a minimum whose
 * residualDimension is rd (an empty heap: rd < 0), all or none. */
bool makeMinShapes(const heap *h, int32_t rd, int count,
                   mxArray *made[MAX_OUTPUTS]);

/* Fills them from node (none: an empty heap) and hands them over; it
 * allocates nothing, so it cannot fail. */
void giveMinOutputs(const heap *h, const hNode *node, int count,
                    mxArray *made[MAX_OUTPUTS], mxArray *plhs[]);

#endif /* HEAP_GATEWAY_H */

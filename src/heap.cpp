/* The command gateway: the one entry the host calls, the command chain, the
 * conversion between host arrays and heap-store operations, and the eleven
 * heap commands.  The best-first step commands and 'ClearMany' are in
 * step.cpp, what both share in gateway.h; the texts are in heaptexts.h,
 * the heap handle behind handle.h.
 *
 * Every input is checked before it is trusted: a call that does not fit
 * prints a block of text and sets no output, and the heap is changed only by
 * the one store operation a call makes after all its checks have passed.
 * Arrays are reached only through the host's functions; nothing here assumes
 * their memory layout.
 */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#ifdef _WIN32
/* The Windows C runtime names these two differently. */
#define strcasecmp _stricmp
#define strncasecmp _strnicmp
#else
#include <strings.h>
#endif

#include "gateway.h"
#include "handle.h"
#include "heapstore.h"
#include "heaptexts.h"
#include "host.h"

/* ---- Printing -------------------------------------------------------- */

void printLine(const char *line)
{
    mexPrintf("%s", line);
}

void printLines(const char *const *lines, size_t n)
{
    for (size_t i = 0; i < n; i++) printLine(lines[i]);
}

/* The end of every refused call: the block's last line, then the closing
 * line. */
static void commonTail(const char *lastLine)
{
    printLine(lastLine);
    printLine(closingLine);
}

void printBlock(const char *const *lines, size_t n)
{
    printLines(lines, n - 1);
    commonTail(lines[n - 1]);
}

static void heapPrintUsage(void)
{
    printLines(generalUsage, COUNT(generalUsage));
}

void refuseArgument(const char *name, const char *problem)
{
    mexPrintf(argumentError, name, problem);
    printLine(closingLine);
}

void refuseNoMemory(void)
{
    refuse(unchangedNoMemory);
}

void refuseAt(const char *format, long long a, long long b)
{
    mexPrintf(format, a, b);
    printLine(closingLine);
}

/* ---- Reading inputs -------------------------------------------------- */

/* Truncation toward zero; NaN and whatever does not fit give INT32_MIN.
 * The range test comes first because converting an out-of-range double is
 * undefined. */
int32_t toInt32(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return (int32_t)v;
}

/* Rows times columns, all trailing dimensions folded into the columns; one
 * host call instead of two, which some hosts make costly. */
int64_t elementCount(const mxArray *a)
{
    return (int64_t)mxGetNumberOfElements(a);
}

/* A real argument: any non-empty, full, real numeric or logical array; its
 * first element is taken. */
bool readReal(const inputs &in, int input, double *out)
{
    const mxArray *a = in.prhs[input - 1];
    if (!(mxIsNumeric(a) || mxIsLogical(a)) || mxIsComplex(a) ||
        mxIsSparse(a) || mxIsEmpty(a)) {
        refuseArgument(in.names[input], notAReal);
        return false;
    }
    *out = mxGetScalar(a);
    return true;
}

bool readInteger(const inputs &in, int input, int32_t *out)
{
    double v;
    if (!readReal(in, input, &v)) return false;
    *out = toInt32(v);
    return true;
}

/* A vector argument: a real, full double array of any shape.  An empty one
 * is absent; that is decided by the count, since some hosts give an empty
 * array a data block. */
bool readVector(const inputs &in, int input, const double **data,
                int64_t *count)
{
    const mxArray *a = in.prhs[input - 1];
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) {
        refuseArgument(in.names[input], notAVector);
        return false;
    }
    *count = elementCount(a);
    *data = *count > 0 ? mxGetPr(a) : nullptr;
    return true;
}

/* A size of 'Init', truncated like every integer, whose truncation must
 * lie in [least, 2^31 - 1] (least is 0 or 1); NaN and the infinities fail
 * the range test. */
static bool readSize(const inputs &in, int input, int32_t least, int32_t *out)
{
    double v;
    if (!readReal(in, input, &v)) return false;
    bool fits = (least > 0 ? v >= least : v > -1) && v < 2147483648.0;
    if (!fits) {
        refuseArgument(in.names[input],
                       least > 0 ? heapSizeRange : dimensionRange);
        return false;
    }
    *out = (int32_t)v;
    return true;
}

/* The command word, at most 19 characters of it.  The buffer is zeroed
 * first, so a host that copies nothing leaves an empty word, which selects
 * no command.  Some hosts copy nothing at all when the word does not fit the
 * buffer; such a word is then read whole, so that its beginning still
 * selects the command. */
enum { WORD_BUFFER = 20 };

static void readCommandWord(const mxArray *a, char word[WORD_BUFFER])
{
    memset(word, 0, WORD_BUFFER);
    if (!mxIsChar(a)) return;
    mxGetString(a, word, WORD_BUFFER);
    word[WORD_BUFFER - 1] = '\0';
    if (word[0] != '\0') return; /* the usual case: no further host call */
    int64_t n = (int64_t)mxGetNumberOfElements(a);
    if (n < WORD_BUFFER || n >= INT32_MAX) return;
    char *whole = (char *)mxMalloc((size_t)n + 1);
    if (!whole) return;
    memset(whole, 0, (size_t)n + 1);
    mxGetString(a, whole, (mwSize)(n + 1));
    memcpy(word, whole, WORD_BUFFER - 1);
    mxFree(whole);
}

/* ---- Making outputs -------------------------------------------------- */

static mxArray *realScalar(double v)
{
    return mxCreateDoubleScalar(v);
}

static mxArray *emptyMatrix(void)
{
    return mxCreateDoubleMatrix(0, 0, mxREAL);
}

/* Where a minimum's values are split, as its outputs show it. */
static int32_t splitOf(const heap *h, int32_t rd)
{
    if (rd < 0) return 0;
    return rd > h->dim ? h->dim : rd;
}

/* Output k (from 0) of 'GetMin' shaped for a minimum whose
 * residualDimension is rd, or for an empty heap (rd < 0); minFill gives it
 * its values.  Shaping first lets 'Expand' make its outputs before its
 * step. */
static mxArray *minShape(const heap *h, int32_t rd, int k)
{
    if (rd < 0) return k == 0 ? realScalar(-1) : emptyMatrix();
    int32_t n = splitOf(h, rd);
    switch (k) {
    case 1:
    case 8: return mxCreateDoubleMatrix(n, 1, mxREAL);
    case 2: return mxCreateDoubleMatrix(h->dim - n, 1, mxREAL);
    default: return realScalar(0);
    }
}

/* The first `count` entries of a column from src (the rest stay zero),
 * never more than the column holds. */
static void fillColumn(mxArray *a, const double *src, int32_t count)
{
    double *pr = mxGetPr(a);
    int64_t rows = (int64_t)mxGetM(a);
    if (count > rows) count = (int32_t)rows;
    if (pr && src && count > 0) memcpy(pr, src, (size_t)count * sizeof(double));
}

static void fillScalar(mxArray *a, double v)
{
    *mxGetPr(a) = v;
}

/* Scalar output k (from 0) of 'GetMin' for node: k is 0, 3 to 7 or 9 to
 * 12; the others are columns. */
double minScalar(const hNode *node, int k)
{
    const hNodeI *ni = static_cast<const hNodeI *>(node);
    const hNodeL *nl = static_cast<const hNodeL *>(node);
    switch (k) {
    case 0: return node->biasedWeight;
    case 3: return node->residualDimension;
    case 4: return ni->childOrdinal;
    case 5: return ni->unbiasedParentNodeWeight;
    case 6: return ni->unconstrainedTarget;
    case 7: return ni->previousSiblingDecision;
    case 9: return nl->shapingSphereSquaredRadius;
    case 10: return nl->siblingRangeLowerBound;
    case 11: return nl->siblingRangeUpperBound;
    default: return nl->unconstrainedOffset;
    }
}

/* The offsets a node hands back: as many as it holds of its split. */
int32_t offsetsOf(const heap *h, const hNode *node)
{
    const hNodeL *nl = static_cast<const hNodeL *>(node);
    int32_t n = splitOf(h, node->residualDimension);
    return nl->offsetCapacity < n ? nl->offsetCapacity : n;
}

/* Output k as minShape made it for node's residualDimension; allocates
 * nothing, so it cannot fail. */
static void minFill(mxArray *a, const heap *h, const hNode *node, int k)
{
    if (!node) return;
    int32_t n = splitOf(h, node->residualDimension);
    switch (k) {
    case 1: fillColumn(a, node->values, n); break;
    case 2: fillColumn(a, node->values + n, h->dim - n); break;
    case 8:
        fillColumn(a, static_cast<const hNodeL *>(node)->parentShapingSphereOffset,
                   offsetsOf(h, node));
        break;
    default: fillScalar(a, minScalar(node, k)); break;
    }
}

/* Outputs 1 to count (count at most 4 unless the heap's type has that
 * many) shaped for a minimum with residualDimension rd, all or none. */
bool makeMinShapes(const heap *h, int32_t rd, int count,
                   mxArray *made[MAX_OUTPUTS])
{
    for (int k = 0; k < count; k++) {
        made[k] = minShape(h, rd, k);
        if (!made[k]) {
            while (k > 0) mxDestroyArray(made[--k]);
            return false;
        }
    }
    return true;
}

void giveMinOutputs(const heap *h, const hNode *node, int count,
                    mxArray *made[MAX_OUTPUTS], mxArray *plhs[])
{
    for (int k = 0; k < count; k++) {
        minFill(made[k], h, node, k);
        plhs[k] = made[k];
    }
}

/* Outputs 1 to count of 'GetMin' for node, all or none: when one cannot be
 * made, those made are given back and the call says so. */
static bool minOutputs(const heap *h, const hNode *node, int count,
                       mxArray *plhs[])
{
    mxArray *made[MAX_OUTPUTS];
    if (!makeMinShapes(h, node ? node->residualDimension : -1, count, made)) {
        refuse(outputsNoMemory);
        return false;
    }
    giveMinOutputs(h, node, count, made, plhs);
    return true;
}

/* The one output of a command that changes the heap, made before the
 * change, so that running out of memory here leaves the heap as it was. */
static mxArray *resultScalar(void)
{
    mxArray *a = realScalar(0);
    if (!a) refuse(outputsNoMemory);
    return a;
}

static void setResult(mxArray *plhs[], mxArray *a, int32_t result)
{
    *mxGetPr(a) = result;
    plhs[0] = a;
}



/* ---- The heap of a call ---------------------------------------------- */

/* The heap that input 2 names, or none after printing why not. */
heap *takeHeap(const mxArray *const prhs[])
{
    heap *h = handleRecord(prhs[1]);
    if (!h) refuse(invalidHandle);
    return h;
}

/* ---- Commands -------------------------------------------------------- */

static void cmdInit(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nlhs != 1 || (nrhs != 3 && nrhs != 4)) {
        refuse(initUsage);
        return;
    }
    inputs in = {prhs, nrhs == 3 ? initNames3 : initNames4};
    int32_t heapSize = HEAP_DEFAULT_MAX_SIZE, type, problemDimension;
    if (nrhs == 4 && !readSize(in, 3, 1, &heapSize)) return;
    if (!readInteger(in, nrhs, &type)) return;
    if ((uint32_t)type > 2u) {
        refuse(initUsage);
        return;
    }
    if (!readSize(in, 2, 0, &problemDimension)) return;

    /* The handle first: the record is the call's last allocation. */
    mxArray *handle = handleNew();
    heap *h = !handle ? nullptr
              : nrhs == 3 ? heapInit(problemDimension, type)
                          : heapInitT(problemDimension, heapSize, type);
    if (!h) {
        if (handle) mxDestroyArray(handle);
        refuse(initNoMemory);
        return;
    }
    handleBind(handle, h);
    plhs[0] = handle;
}

/* 'GetSize', 'GetMaxSize' and 'GetDim' differ only in the field and text. */
static void accessor(int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[], const char *const *usage,
                     int32_t (*field)(const heap *))
{
    if (nrhs != 2 || nlhs != 1) {
        printBlock(usage, 2);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    mxArray *a = resultScalar();
    if (a) setResult(plhs, a, field(h));
}

static void cmdGetSize(int nlhs, mxArray *plhs[], int nrhs,
                       const mxArray *prhs[])
{
    accessor(nlhs, plhs, nrhs, prhs, getSizeUsage, heapGetSize);
}

static void cmdGetMaxSize(int nlhs, mxArray *plhs[], int nrhs,
                          const mxArray *prhs[])
{
    accessor(nlhs, plhs, nrhs, prhs, getMaxSizeUsage, heapGetMaxSize);
}

static void cmdGetDim(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    accessor(nlhs, plhs, nrhs, prhs, getDimUsage, heapGetDim);
}

/* What 'Insert' and 'ReplaceMin' differ in: texts and store operation. */
struct nodeCommand {
    const char *firstLine;
    const char *shortLine;
    const char *const *description;
    size_t descriptionLines;
    const char *const *dimensionError;
    size_t dimensionErrorLines;
    int32_t (*op)(heap *h, const hNodeFields *f);
};

static const nodeCommand insertCommand = {
    insertFirstLine, insertShortLine,
    insertDescription, COUNT(insertDescription),
    insertDimensionError, COUNT(insertDimensionError),
    heapInsertFields,
};

static const nodeCommand replaceMinCommand = {
    replaceMinFirstLine, replaceMinShortLine,
    replaceMinDescription, COUNT(replaceMinDescription),
    replaceMinDimensionError, COUNT(replaceMinDimensionError),
    heapReplaceMinFields,
};

static const lineList argumentLines[3] = {
    {argumentLines0, COUNT(argumentLines0)},
    {argumentLines1, COUNT(argumentLines1)},
    {argumentLines2, COUNT(argumentLines2)},
};
static const int nodeInputs[3] = {6, 10, 15};

static void refuseShort(const nodeCommand &c)
{
    printLine(c.shortLine);
    printBlock(c.description, c.descriptionLines);
}

static void refuseType(const nodeCommand &c, int32_t type)
{
    printLine(c.firstLine);
    printLines(argumentLines[type].lines, argumentLines[type].n);
    printBlock(c.description, c.descriptionLines);
}

/* A weight the store can order: a NaN would precede nothing and break the
 * order of every other node. */
static bool readWeight(const inputs &in, int input, double *out)
{
    if (!readReal(in, input, out)) return false;
    if (isnan(*out)) {
        refuseArgument(in.names[input], notANumber);
        return false;
    }
    return true;
}

static void nodeCall(const nodeCommand &c, int nlhs, mxArray *plhs[], int nrhs,
                     const mxArray *prhs[])
{
    if (nrhs <= 5 || nlhs != 1) {
        refuseShort(c);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    int32_t type = h->type;
    inputs in = {prhs, nodeNames};

    hNodeFields f = {};
    const double *target, *decisions;
    int64_t targetCount, decisionsCount;
    int32_t rD;
    if (!readWeight(in, 3, &f.biasedWeight) ||
        !readVector(in, 4, &target, &targetCount) ||
        !readVector(in, 5, &decisions, &decisionsCount) ||
        !readInteger(in, 6, &rD))
        return;
    if (targetCount != rD || rD + decisionsCount != h->dim) {
        printBlock(c.dimensionError, c.dimensionErrorLines);
        return;
    }
    if (type < 0 || type > 2) {
        refuseShort(c);
        return;
    }
    if (nrhs != nodeInputs[type]) {
        refuseType(c, type);
        return;
    }
    f.parentResidualTarget = target;
    f.accumulatedSymbolDecisions = decisions;
    f.residualDimension = rD;

    if (type >= 1 &&
        (!readInteger(in, 7, &f.childOrdinal) ||
         !readReal(in, 8, &f.unbiasedParentNodeWeight) ||
         !readReal(in, 9, &f.unconstrainedTarget) ||
         !readReal(in, 10, &f.previousSiblingDecision)))
        return;
    if (type == 2) {
        const double *offset;
        int64_t offsetCount;
        if (!readVector(in, 11, &offset, &offsetCount)) return;
        /* Empty means absent (zeros); anything shorter would be read past
         * its end. */
        if (rD > 0 && offsetCount > 0 && offsetCount < rD) {
            refuseArgument(nodeNames[11], offsetTooShort);
            return;
        }
        f.parentShapingSphereOffset = offset;
        if (!readReal(in, 12, &f.shapingSphereSquaredRadius) ||
            !readInteger(in, 13, &f.siblingRangeLowerBound) ||
            !readInteger(in, 14, &f.siblingRangeUpperBound) ||
            !readReal(in, 15, &f.unconstrainedOffset))
            return;
    }

    mxArray *out = resultScalar();
    if (out) setResult(plhs, out, c.op(h, &f));
}

static void cmdInsert(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    nodeCall(insertCommand, nlhs, plhs, nrhs, prhs);
}

static void cmdReplaceMin(int nlhs, mxArray *plhs[], int nrhs,
                          const mxArray *prhs[])
{
    nodeCall(replaceMinCommand, nlhs, plhs, nrhs, prhs);
}

static const lineList getMinUsage[3] = {
    {getMinUsage0, COUNT(getMinUsage0)},
    {getMinUsage1, COUNT(getMinUsage1)},
    {getMinUsage2, COUNT(getMinUsage2)},
};
static const int getMinOutputs[3] = {4, 8, 13};

int getMinOutputCount(int32_t type)
{
    return getMinOutputs[type];
}

static void cmdGetMin(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs <= 3) {
        refuse(getMinShortUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    int32_t type = h->type;
    bool known = type >= 0 && type <= 2;
    bool fits = known && nlhs == getMinOutputs[type];
    /* Outputs 1 to 4 come even when the count does not fit the type. */
    if (!minOutputs(h, heapGetMin(h), fits ? nlhs : 4, plhs)) return;
    if (!known)
        refuse(getMinShortUsage);
    else if (!fits)
        printBlock(getMinUsage[type].lines, getMinUsage[type].n);
}

static void cmdDelMin(int nlhs, mxArray *plhs[], int nrhs,
                      const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 1) {
        refuse(delMinUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    if (h->type < 0 || h->type > 2) {
        refuse(delMinUsage);
        return;
    }
    mxArray *out = resultScalar();
    if (out) setResult(plhs, out, heapRemoveMin(h));
}

/* ---- Housekeeping ---------------------------------------------------- */

static void cmdClear(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 0) {
        refuse(clearUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (h) heapClearAll(h);
}

enum { NAME_BUFFER = 64 };

/* Input 3 of 'Delete' is handed to the host's clear, so it must be a plain
 * variable name (a leading underscore is one in Octave) and not a word that
 * clear takes as an option: 'all' or 'mex' there would wipe the caller's
 * session.  The name is copied into name. */
static bool plainVariableName(const mxArray *a, char name[NAME_BUFFER])
{
    static const char *const clearOptions[] = {
        "all", "classes", "functions", "global",
        "import", "java", "mex", "variables",
    };
    if (!mxIsChar(a) || mxGetNumberOfDimensions(a) != 2 || mxGetM(a) != 1)
        return false;
    int64_t n = (int64_t)mxGetN(a);
    if (n < 1 || n > NAME_BUFFER - 1) return false;
    memset(name, 0, NAME_BUFFER);
    mxGetString(a, name, NAME_BUFFER);
    if ((int64_t)strlen(name) != n) return false;
    for (int64_t i = 0; i < n; i++) {
        char ch = name[i];
        bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        bool digit = ch >= '0' && ch <= '9';
        if (!(letter || ch == '_' || (i > 0 && digit))) return false;
    }
    for (size_t i = 0; i < COUNT(clearOptions); i++)
        if (strcasecmp(name, clearOptions[i]) == 0) return false;
    return true;
}

/* The heap goes; the caller's variable is cleared only when it holds
 * exactly this heap's handle, so a wrong name clears nothing else (not
 * another variable, not the module, not an array of handles). */
static void cmdDelete(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 3 || nlhs != 0) {
        refuse(deleteUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (!h) return;
    char name[NAME_BUFFER];
    if (!plainVariableName(prhs[2], name)) {
        refuse(deleteUsage);
        return;
    }
    const mxArray *variable = mexGetVariablePtr("caller", name);
    bool holds = variable && handleRecord(variable) == h;
    /* `clear -regexp ^name$` clears variables only, in MATLAB and Octave
     * alike: in Octave a plain `clear heap` also unloads this module, and
     * every other heap with it.  Its arguments are made before the heap
     * goes, so that a host out of memory here loses nothing. */
    mxArray *clearArgs[2] = {nullptr, nullptr};
    if (holds) {
        char pattern[NAME_BUFFER + 2] = "^";
        strcat(strcat(pattern, name), "$");
        clearArgs[0] = mxCreateString("-regexp");
        clearArgs[1] = clearArgs[0] ? mxCreateString(pattern) : nullptr;
        if (!clearArgs[1]) {
            if (clearArgs[0]) mxDestroyArray(clearArgs[0]);
            refuseNoMemory();
            return;
        }
    }
    handleRelease(prhs[1], h);
    if (!holds) {
        mexPrintf(deleteNotCleared, name);
        return;
    }
    mexCallMATLAB(0, nullptr, 2, clearArgs, "clear");
    mxDestroyArray(clearArgs[0]);
    mxDestroyArray(clearArgs[1]);
}

static void cmdPrint(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 2 || nlhs != 0) {
        refuse(printUsage);
        return;
    }
    heap *h = takeHeap(prhs);
    if (h) heapPrintContents(h);
}

/* ---- Entry ----------------------------------------------------------- */

struct command {
    const char *entry;
    size_t n; /* characters that must match, ignoring case */
    commandHandler run;
};

/* Tried in this order; no beginning here is a beginning of another, but
 * for 'ClearMany' and 'ExpandMany', whose whole words come first. */
static const command commandChain[] = {
    {"Init", 3, cmdInit},
    {"Insert", 3, cmdInsert},
    {"ReplaceMin", 3, cmdReplaceMin},
    {"GetMin", 6, cmdGetMin},
    {"DelMin", 6, cmdDelMin},
    {"GetSize", 6, cmdGetSize},
    {"GetMaxSize", 6, cmdGetMaxSize},
    {"GetDim", 6, cmdGetDim},
    {"ClearMany", 9, cmdClearMany}, /* before 'Clear', which takes "Cle" */
    {"Clear", 3, cmdClear},
    {"Delete", 6, cmdDelete},
    {"Print", 3, cmdPrint},
    {"ExpandMany", 10, cmdExpandMany}, /* before 'Expand', which takes "Exp" */
    {"Expand", 3, cmdExpand},
};

HEAP_ENTRY void
mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs <= 0) {
        heapPrintUsage();
        return;
    }
    char word[WORD_BUFFER];
    readCommandWord(prhs[0], word);
    /* The first letter decides most entries without the full test. */
    int first = word[0] | 0x20;
    for (size_t i = 0; i < COUNT(commandChain); i++) {
        if ((commandChain[i].entry[0] | 0x20) != first) continue;
        if (strncasecmp(word, commandChain[i].entry, commandChain[i].n) == 0) {
            commandChain[i].run(nlhs, plhs, nrhs, prhs);
            return;
        }
    }
    heapPrintUsage();
}

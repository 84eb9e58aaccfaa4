/* Decoding the input into calls.  Most calls start well formed (so the
 * search reaches full heaps) and are then bent (so it reaches every
 * refusal).  Counts read from bytes are taken modulo a figure of the heap
 * in 64 bits: a heap may have 2^31 - 1 dimensions.
 */
#include "calls.h"

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <string.h>

namespace heapfuzz {

/* ---- numbers ------------------------------------------------------------- */

static double rawDouble(Reader &r)
{
    uint8_t b[8];
    for (auto &x : b)
        x = r.byte();
    double d;
    memcpy(&d, b, sizeof d);
    return d;
}

/* A byte's value in [0, n]. */
static int byteUpTo(Reader &r, int n)
{
    return (int)(r.byte() % ((long long)n + 1));
}

static const double kSpecial[] = {
    NAN,          INFINITY,      -INFINITY,      -0.0,           0.0,
    1e308,        -1e308,        DBL_MAX,        -DBL_MAX,       5e-324,
    -5e-324,      DBL_MIN,       1e-300,         2147483647.0,   2147483648.0,
    -2147483648.0, -2147483649.0, 4294967296.0,  9.3e18,         2.9,
    -2.9,         0.5,           -0.5,           1e20,           -1e20,
    3.7,          -3.7,          0.1,            2147483647.5,   -2147483648.5,
};
static const int kNumSpecial = sizeof kSpecial / sizeof kSpecial[0];

/* Mostly small numbers (so weights tie and order), sometimes the edges of
 * double and of the integer conversion, sometimes any bit pattern. */
static double real(Reader &r)
{
    uint8_t b = r.byte();
    if (b < 128)
        return (b - 64) / 4.0;
    if (b < 128 + kNumSpecial)
        return kSpecial[b - 128];
    if (b == 255)
        return rawDouble(r);
    return (double)(b & 15);
}

static std::vector<double> reals(Reader &r, size_t n)
{
    std::vector<double> v(n);
    for (auto &x : v)
        x = real(r);
    return v;
}

/* n doubles in some shape: a row, a column, or a matrix when n allows. */
static Array vectorOf(Reader &r, const std::vector<double> &v)
{
    int n = (int)v.size();
    switch (r.byte() % 4) {
    case 0:
        return mexhost::row(v);
    case 1:
        return mexhost::column(v);
    case 2:
        if (n % 2 == 0 && n > 0)
            return mexhost::matrix(2, n / 2, v);
        if (n % 3 == 0 && n > 0)
            return mexhost::matrix(n / 3, 3, v);
        return mexhost::row(v);
    default:
        if (n == 0) {
            int shape = r.byte() % 3;
            return mexhost::empty(shape == 1 ? 0 : shape == 2 ? 3 : 0,
                                  shape == 1 ? 3 : 0);
        }
        return mexhost::column(v);
    }
}

/* ---- words --------------------------------------------------------------- */

static std::string garbage(Reader &r, int len)
{
    std::string s;
    for (int i = 0; i < len; i++)
        s += (char)(32 + r.byte() % 95);
    return s;
}

std::string wordVariant(Reader &r, Cmd c)
{
    std::string w = kWord[c];
    switch (r.byte() % 7) {
    case 0:
        return w;
    case 1:
        for (auto &ch : w)
            ch = (char)tolower((unsigned char)ch);
        return w;
    case 2:
        for (auto &ch : w)
            ch = (char)toupper((unsigned char)ch);
        return w;
    case 3: /* still long enough to match */
        return w.substr(0, kPrefix[c] + r.byte() % (w.size() - kPrefix[c] + 1));
    case 4: /* too short to match */
        return w.substr(0, r.byte() % kPrefix[c]);
    case 5: /* past the 19 characters the buffer keeps */
        return w + garbage(r, r.byte() % 24);
    default:
        return garbage(r, r.byte() % 12);
    }
}

/* ---- arguments ----------------------------------------------------------- */

static const char *const kNames[] = {
    "junk",  "nosuch",    "all",     "classes", "functions", "global",
    "import", "java",     "mex",     "variables", "ALL",     "Mex",
    "1abc",  "a b",       "",        "hA*",     "-all",      "h_A",
    "x123456789012345678901234567890123456789012345678901234567890123",
    "x12345678901234567890123456789012345678901234567890123456789012",
    "_x",    "hA;clear",  "\t",
};
static const int kNumNames = sizeof kNames / sizeof kNames[0];

/* Stale and forged handles: what a user can hold that is not a live heap. */
static Input handleArg(Reader &r, const Workspace &w)
{
    int s = liveSlot(w, r.byte());
    switch (r.byte() % 8) {
    case 0:
    case 1:
    case 2:
        if (s >= 0)
            return borrowed(w.var[s]);
        return owned(mexhost::empty());
    case 3: /* a copy made earlier, maybe of a heap since deleted */
        if (!w.copies.empty())
            return borrowed(w.copies[r.byte() % w.copies.size()].handle.get());
        return owned(mexhost::empty());
    case 4: { /* a 0x0 double whose data block copies a live record */
        Array a = mexhost::empty();
        if (s >= 0) {
            void *blk = mxCalloc(1, sizeof(heap));
            memcpy(blk, heapAt(w, s), sizeof(heap));
            mxFree(mxGetPr(a.get()));
            mxSetPr(a.get(), (double *)blk);
        }
        return owned(std::move(a));
    }
    case 5: { /* a record-sized block of anything */
        Array a = mexhost::empty();
        uint8_t *blk = (uint8_t *)mxCalloc(1, sizeof(heap) + 16);
        for (size_t i = 0; i < sizeof(heap) + 16; i++)
            blk[i] = r.byte();
        mxFree(mxGetPr(a.get()));
        mxSetPr(a.get(), (double *)blk);
        return owned(std::move(a));
    }
    case 6: {
        static const mxClassID cls[] = {mxINT32_CLASS, mxLOGICAL_CLASS,
                                        mxSINGLE_CLASS, mxUINT8_CLASS};
        return owned(mexhost::numeric(cls[r.byte() % 4], 0, 0, {}));
    }
    default:
        switch (r.byte() % 5) {
        case 0:
            return owned(mexhost::complexMatrix(0, 0, {}, {}));
        case 1:
            return owned(mexhost::sparse(0, 0));
        case 2:
            return owned(mexhost::text(""));
        case 3:
            return owned(mexhost::cell(0, 0));
        default:
            return owned(mexhost::empty(0, 1));
        }
    }
}

static Input nameArg(Reader &r, const Workspace &w)
{
    uint8_t b = r.byte();
    if (b < kNumNames)
        return owned(mexhost::text(kNames[b]));
    if (b < 200) {
        int s = liveSlot(w, b);
        return owned(mexhost::text(s >= 0 ? kSlotName[s] : "nosuch"));
    }
    return owned(mexhost::text(garbage(r, r.byte() % 70)));
}

Input anyArg(Reader &r, const Workspace &w)
{
    int rows = r.byte() % 4, cols = r.byte() % 4;
    size_t n = (size_t)rows * (size_t)cols;
    switch (r.byte() % 20) {
    case 0:
    case 1:
        return owned(mexhost::scalar(real(r)));
    case 2:
        return owned(mexhost::row(reals(r, r.byte() % 12)));
    case 3:
        return owned(mexhost::column(reals(r, r.byte() % 12)));
    case 4:
        return owned(mexhost::matrix(rows, cols, reals(r, n)));
    case 5:
        return owned(mexhost::empty(rows % 2 ? 0 : rows, rows % 2 ? cols : 0));
    case 6:
        return owned(mexhost::text(garbage(r, r.byte() % 8)));
    case 7:
        return owned(mexhost::numeric(mxLOGICAL_CLASS, rows, cols, reals(r, n)));
    case 8:
    case 9: {
        static const mxClassID cls[] = {
            mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS, mxUINT16_CLASS,
            mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS,
            mxSINGLE_CLASS};
        mxClassID k = cls[r.byte() % 9]; /* the class, then the values */
        return owned(mexhost::numeric(k, rows, cols, reals(r, n)));
    }
    case 10: {
        std::vector<double> re = reals(r, n), im = reals(r, n);
        return owned(mexhost::complexMatrix(rows, cols, re, im));
    }
    case 11:
        return owned(mexhost::sparse(rows, cols));
    case 12:
        return owned(mexhost::cell(rows, cols));
    case 13:
        return owned(mexhost::structure());
    case 14:
    case 15:
        return handleArg(r, w);
    case 16:
        return nameArg(r, w);
    case 17:
        return borrowed(w.junkVar);
    default:
        return owned(mexhost::scalar((double)(r.byte() % 8)));
    }
}

/* ---- well-formed calls --------------------------------------------------- */

static void buildExpand(Reader &r, int type, int dim, std::vector<Input> &in);
static void buildMany(Reader &r, const Workspace &w, int slot, int &nlhs,
                      std::vector<Input> &in);
static void buildClearMany(Reader &r, const Workspace &w, int slot, int &nlhs,
                           std::vector<Input> &in);

void buildCall(Reader &r, const Workspace &w, Cmd c, int slot, int &nlhs,
               std::vector<Input> &in)
{
    in.push_back(owned(mexhost::text(kWord[c])));
    if (c == EXPANDMANY) {
        buildMany(r, w, slot, nlhs, in);
        return;
    }
    if (c == CLEARMANY) {
        buildClearMany(r, w, slot, nlhs, in);
        return;
    }
    const mxArray *handle = slot >= 0 ? w.var[slot] : nullptr;
    const heap *h = heapcheck::record(handle);
    if (c != INIT)
        in.push_back(handle ? borrowed(handle) : handleArg(r, w));
    int type = h ? h->type : 0, dim = h ? h->dim : 0;
    /* inputs with a value per dimension only for a heap of a few */
    bool fewDims = dim > 0 && dim < 64;
    switch (c) {
    case INIT: {
        nlhs = 1;
        uint8_t b = r.byte();
        double dimv = b < 200 ? (double)(b % 7) : real(r);
        in.push_back(owned(mexhost::scalar(dimv)));
        uint8_t m = r.byte();
        if (m >= 64) {
            static const double sizes[] = {1, 2, 3, 4, 5, 7, 8, 16, 0, -1,
                                           -5, 100, 2.5, 32768};
            in.push_back(owned(mexhost::scalar(
                m < 250 ? sizes[m % 14] : real(r))));
        }
        in.push_back(owned(mexhost::scalar((double)(r.byte() % 3))));
        break;
    }
    case INSERT:
    case REPLACE: {
        nlhs = 1;
        int rd = fewDims ? byteUpTo(r, dim) : 0;
        in.push_back(owned(mexhost::scalar(real(r))));
        in.push_back(owned(vectorOf(r, reals(r, (size_t)rd))));
        in.push_back(owned(vectorOf(r, reals(r, fewDims ? (size_t)(dim - rd) : 0))));
        uint8_t fr = r.byte();
        /* the split as a real: truncated, so fractions keep it */
        double rdv = fr < 200 ? rd + (fr % 4) / 4.0 : (rd == 0 ? -0.5 : rd);
        in.push_back(owned(mexhost::scalar(rdv)));
        if (type >= 1) {
            in.push_back(owned(mexhost::scalar(real(r))));
            for (int i = 0; i < 3; i++)
                in.push_back(owned(mexhost::scalar(real(r))));
        }
        if (type == 2) {
            uint8_t o = r.byte();
            int len = o < 150 ? rd
                      : o < 190 ? 0
                      : o < 230 ? rd + 1 + o % 3
                                : (rd > 1 ? rd - 1 - o % (rd - 1) : rd);
            in.push_back(owned(vectorOf(r, reals(r, (size_t)len))));
            for (int i = 0; i < 4; i++)
                in.push_back(owned(mexhost::scalar(real(r))));
        }
        break;
    }
    case GETMIN:
        nlhs = kGetMinOutputs[type];
        break;
    case EXPAND:
        nlhs = kGetMinOutputs[type];
        buildExpand(r, type, dim, in);
        break;
    case DELMIN:
    case GETSIZE:
    case GETMAX:
    case GETDIM:
        nlhs = 1;
        break;
    case DELETE:
        nlhs = 0;
        in.push_back(owned(mexhost::text(slot >= 0 ? kSlotName[slot] : "nosuch")));
        break;
    default:
        nlhs = 0;
        break;
    }
}

/* The values of a per-node input of 'Expand' (one, or one per node) as a
 * row, a column or a 2-row matrix, mostly double, sometimes of another real
 * class; an integral attribute drops its fraction there, as a caller's
 * int32() of a whole number would. */
static Array perNodeArray(Reader &r, std::vector<double> v, bool integral)
{
    static const mxClassID cls[] = {
        mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,
        mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,
        mxUINT64_CLASS, mxLOGICAL_CLASS};
    uint8_t b = r.byte();
    int n = (int)v.size();
    int rows = (b & 1) ? n : 1, cols = (b & 1) ? 1 : n;
    if ((b & 6) == 6 && n > 0 && n % 2 == 0) {
        rows = 2;
        cols = n / 2;
    }
    if (b < 192)
        return mexhost::matrix(rows, cols, v);
    mxClassID k = cls[b % 10];
    if (integral && k != mxSINGLE_CLASS)
        for (auto &x : v)
            x = trunc(x);
    return mexhost::numeric(k, rows, cols, v);
}

/* The inputs of a well-formed 'Expand' after the handle: c nodes (0 to 8),
 * their split points, values, and per type the attributes, each input one
 * value for all nodes or one per node; type 2's offsets absent, one column
 * for all, one per node, longer or too short.  A heap of many dimensions
 * gets no node, but split points all the same. */
static void buildExpand(Reader &r, int type, int dim, std::vector<Input> &in)
{
    bool small = dim >= 0 && dim < 64;
    int c = small ? r.byte() % 9 : 0;
    auto count = [&]() { return r.byte() < 96 ? 1 : c; };
    std::vector<int> rd((size_t)count());
    for (auto &x : rd)
        x = byteUpTo(r, dim);
    auto rdOf = [&](int j) { return rd.size() == 1 ? rd[0] : rd[(size_t)j]; };
    in.push_back(owned(perNodeArray(r, reals(r, (size_t)c), false)));
    std::vector<double> v = reals(r, small ? (size_t)dim * (size_t)c : 0);
    uint8_t shape = r.byte();
    in.push_back(owned(shape < 224 ? mexhost::matrix(small ? dim : 0, c, v)
                       : shape < 240 ? mexhost::matrix(c, small ? dim : 0, v)
                                     : mexhost::row(v)));
    /* the split points as reals: truncated, so fractions keep them */
    std::vector<double> rdv;
    for (int x : rd) {
        uint8_t fr = r.byte();
        rdv.push_back(fr < 200 ? x + (fr % 4) / 4.0 : (x == 0 ? -0.5 : x));
    }
    in.push_back(owned(perNodeArray(r, rdv, true)));
    auto attribute = [&](bool integral) {
        int n = count();
        return owned(perNodeArray(r, reals(r, (size_t)n), integral));
    };
    if (type >= 1) {
        in.push_back(attribute(true));
        for (int i = 0; i < 3; i++)
            in.push_back(attribute(false));
    }
    if (type == 2) {
        int maxRd = 0;
        for (int j = 0; j < c; j++)
            maxRd = rdOf(j) > maxRd ? rdOf(j) : maxRd;
        int columns = c > 0 ? c : 1, rows, cols;
        uint8_t o = r.byte();
        if (o < 48) { /* absent, in some empty shape */
            rows = o % 3 == 2 ? maxRd : 0;
            cols = o % 3 == 1 ? columns : 0;
        } else if (o < 224) { /* one column for all, or one per node */
            rows = maxRd + ((o >> 1) % 4 == 3 ? 1 + (o >> 3) % 2 : 0);
            cols = (o & 1) ? 1 : columns;
        } else { /* a row short */
            rows = maxRd > 0 ? maxRd - 1 : 0;
            cols = columns;
        }
        in.push_back(owned(
            mexhost::matrix(rows, cols, reals(r, (size_t)rows * (size_t)cols))));
        in.push_back(attribute(false));
        in.push_back(attribute(true));
        in.push_back(attribute(true));
        in.push_back(attribute(false));
    }
}

/* ---- 'ExpandMany' -------------------------------------------------------- */

/* A cell of K handles: mostly the live heaps in turn from slot on (so a
 * heap comes twice once K passes their number), sometimes any of them, a
 * stale copy, a forged handle, an empty slot or anything at all. */
static Input heapCell(Reader &r, const Workspace &w, int slot, long long K)
{
    std::vector<int> live;
    for (int i = 0; i < kSlots; i++) {
        int s = ((slot < 0 ? 0 : slot) + i) % kSlots;
        if (w.var[s])
            live.push_back(s);
    }
    Input cell = owned(mexhost::cell(1, (int)K));
    mxArray **slots = (mxArray **)mxGetPr(cell.own.get());
    for (long long j = 0; j < K; j++) {
        uint8_t b = r.byte();
        if (!live.empty() && b < 224) {
            int s = live[(size_t)(b < 208 ? j : b) % live.size()];
            slots[j] = w.var[s];
            cell.lent.push_back((size_t)j);
        } else if (b < 248) {
            Input x = b < 244 ? handleArg(r, w) : anyArg(r, w);
            if (x.own && x.lent.empty()) {
                mxSetCell(cell.own.get(), (mwIndex)j, x.own.release());
            } else if (x.get() && !x.own) {
                slots[j] = const_cast<mxArray *>(x.get());
                cell.lent.push_back((size_t)j);
            }
        } /* else the slot stays empty */
    }
    return cell;
}

/* rows x cols values as doubles, or now and then in another real class. */
static Array shapedArray(Reader &r, int rows, int cols, std::vector<double> v,
                         bool integral)
{
    static const mxClassID cls[] = {mxSINGLE_CLASS, mxINT8_CLASS, mxUINT16_CLASS,
                                    mxINT32_CLASS,  mxINT64_CLASS, mxLOGICAL_CLASS};
    uint8_t b = r.byte();
    if (b < 216)
        return mexhost::matrix(rows, cols, v);
    mxClassID k = cls[b % 6];
    if (integral && k != mxSINGLE_CLASS)
        for (auto &x : v)
            x = trunc(x);
    return mexhost::numeric(k, rows, cols, v);
}

/* How many values a per-slot input of 'ExpandMany' holds: one per node
 * slot (c x K), one per heap (1 x K) or one for all, now and then one
 * more than a node slot count. */
static void slotForm(Reader &r, long long c, long long K, int &rows, int &cols)
{
    uint8_t f = r.byte();
    if (f < 80) {
        rows = 1, cols = 1;
    } else if (f < 150) {
        rows = 1, cols = (int)K;
    } else if (f < 248) {
        rows = (int)c, cols = (int)K;
    } else {
        rows = 1, cols = (int)(c * K + 1);
    }
}

/* The value of node slot i of heap j in an input of n values laid out by
 * slotForm (one more than the slots: as if per node). */
static double slotValue(const std::vector<double> &v, long long c, long long K,
                        long long j, long long i)
{
    long long n = (long long)v.size();
    if (n == 1)
        return v[0];
    if (n == K && n != c * K)
        return v[(size_t)j];
    return (size_t)(j * c + i) < v.size() ? v[(size_t)(j * c + i)] : 0;
}

/* A well-formed 'ExpandMany' over the live heaps, but for what heapCell
 * puts in H and what the forms below bend: K heaps (1 to 6), c node slots
 * (0 to 4), counts per heap or one for all (zeros and maxima, now and then
 * out of range), weights c x K with NaN now and then in a used or an
 * unused slot, values dim x (c*K) (now and then the wrong shape), and the
 * per-slot inputs in every form.  A heap of many dimensions gets node
 * slots all the same, so that its values cannot fit: the outputs of an
 * accepted call would be dim x K. */
static void buildMany(Reader &r, const Workspace &w, int slot, int &nlhs,
                      std::vector<Input> &in)
{
    long long K = 1 + r.byte() % 6;
    in.push_back(heapCell(r, w, slot, K));
    const mxArray *H = in.back().get();
    const heap *h = nullptr;
    for (long long j = 0; j < K && !h; j++)
        h = heapcheck::record(slotOf(w, mxGetCell(H, (mwIndex)j)) >= 0
                                  ? mxGetCell(H, (mwIndex)j)
                                  : nullptr);
    int type = h ? h->type : r.byte() % 3;
    long long dim = h ? h->dim : 0;
    bool small = dim < 64;
    long long c = small ? r.byte() % 5 : 1 + r.byte() % 4;
    nlhs = kManyOutputs[type];

    /* the counts */
    uint8_t cf = r.byte();
    long long nc = cf < 100 ? K : cf < 180 ? 1 : cf < 200 ? K + 1 : 0;
    std::vector<double> counts((size_t)nc);
    for (auto &x : counts) {
        uint8_t b = r.byte();
        x = b < 160   ? (double)(b % (c + 1))
            : b < 190 ? (double)c
            : b < 220 ? 0.0
            : b < 232 ? (double)(c + 1)
            : b < 244 ? 0.5
                      : real(r);
    }
    in.push_back(owned(shapedArray(r, 1, (int)nc, counts, true)));
    auto used = [&](long long j) {
        double v = counts.empty() ? 0 : counts[counts.size() == 1 ? 0 : (size_t)j];
        return v >= 0 && v <= c ? (long long)v : 0;
    };

    /* the weights, with a NaN now and then in a slot used or not */
    std::vector<double> wc = reals(r, (size_t)(c * K));
    uint8_t nanAt = r.byte();
    if (nanAt < 64 && !wc.empty())
        wc[nanAt % wc.size()] = NAN;
    uint8_t wf = r.byte();
    in.push_back(owned(wf < 240 ? shapedArray(r, (int)c, (int)K, wc, false)
                                : mexhost::matrix((int)K, (int)c, wc)));

    /* the values: 64-bit counts, and none for a heap of many dimensions */
    std::vector<double> v = reals(r, small ? (size_t)(dim * c * K) : 0);
    uint8_t vf = r.byte();
    int vrows = small ? (int)dim : 0, vcols = (int)(c * K);
    if (!small)
        in.push_back(owned(mexhost::matrix(0, vcols, {})));
    else if (vf < 224)
        in.push_back(owned(mexhost::matrix(vrows, vcols, v)));
    else if (vf < 240)
        in.push_back(owned(mexhost::matrix(vcols, vrows, v)));
    else
        in.push_back(owned(mexhost::row(v)));

    /* the split points: truncated, so fractions keep them */
    int rows, cols;
    slotForm(r, c, K, rows, cols);
    std::vector<double> rd((size_t)rows * (size_t)cols);
    for (auto &x : rd) {
        uint8_t b = r.byte();
        long long t = b < 240 ? (long long)(r.byte() % ((small ? dim : 7) + 1))
                      : b < 248 ? dim + 1
                                : -1;
        x = b < 200 ? (double)t + (b % 4) / 4.0 : (double)t;
    }
    long long maxRd = 0;
    for (long long j = 0; j < K; j++)
        for (long long i = 0; i < used(j); i++) {
            double x = slotValue(rd, c, K, j, i);
            maxRd = x > maxRd && x <= dim ? (long long)x : maxRd;
        }
    in.push_back(owned(shapedArray(r, rows, cols, rd, true)));

    auto attribute = [&](bool integral) {
        int ar, ac;
        slotForm(r, c, K, ar, ac);
        return owned(shapedArray(r, ar, ac, reals(r, (size_t)ar * (size_t)ac),
                                 integral));
    };
    if (type >= 1) {
        in.push_back(attribute(true));
        for (int i = 0; i < 3; i++)
            in.push_back(attribute(false));
    }
    if (type == 2) {
        uint8_t o = r.byte();
        long long orows = maxRd + (o % 8 == 7 ? 1 : 0), ocols;
        if (o < 32) { /* absent, in some empty shape */
            orows = o % 2 ? maxRd : 0;
            ocols = o % 2 ? 0 : K;
        } else {
            ocols = o < 100 ? c * K : o < 160 ? K : o < 220 ? 1 : o < 236 ? K + 1 : c * K;
            if (o >= 236)
                orows = maxRd > 0 ? maxRd - 1 : 0; /* a row short */
        }
        if (!small)
            orows = 0;
        in.push_back(owned(mexhost::matrix(
            (int)orows, (int)ocols,
            reals(r, (size_t)orows * (size_t)ocols))));
        in.push_back(attribute(false));
        in.push_back(attribute(true));
        in.push_back(attribute(true));
        in.push_back(attribute(false));
    }
}

void boundMany(const Workspace &w, std::vector<Input> &in)
{
    if (in.size() < 4 || selectCommand(in[0].get()) != EXPANDMANY || !in[1].get())
        return;
    const mxArray *H = in[1].get();
    bool cell = mxIsCell(H); /* else a handle alone, a list of one */
    long long K = cell ? numel(H) : 1, dim = 0;
    for (long long j = 0; j < K; j++) {
        const mxArray *e = cell ? mxGetCell(H, (mwIndex)j) : H;
        if (slotOf(w, e) >= 0 && heapcheck::record(e)->dim > dim)
            dim = heapcheck::record(e)->dim;
    }
    if (dim * K > (1 << 20) && numel(in[3].get()) == 0)
        in[3] = owned(mexhost::matrix(1, (int)K, std::vector<double>((size_t)K, 1.0)));
}

/* ---- 'ClearMany' --------------------------------------------------------- */

/* A well-formed 'ClearMany' but for what heapCell puts in its list of 1 to
 * 6 handles; now and then one handle alone: the slot's, or a stale or
 * forged one. */
static void buildClearMany(Reader &r, const Workspace &w, int slot, int &nlhs,
                           std::vector<Input> &in)
{
    nlhs = 0;
    uint8_t f = r.byte();
    if (f < 24 && slot >= 0)
        in.push_back(borrowed(w.var[slot]));
    else if (f < 40)
        in.push_back(handleArg(r, w));
    else
        in.push_back(heapCell(r, w, slot, 1 + f % 6));
}

/* ---- bending a call ------------------------------------------------------ */

/* a's values in column order; ones when a holds none of its own (a cell,
 * a struct, a sparse array). */
static std::vector<double> valuesOrOnes(const mxArray *a, int rows, int cols)
{
    std::vector<double> v = mexhost::values(a);
    if (v.size() != (size_t)rows * (size_t)cols)
        v.assign((size_t)rows * (size_t)cols, 1.0);
    return v;
}

/* What a caller gets from logical(), int32(), single(), char(), complex()
 * or sparse() of a right argument, so only the class can be wrong. */
Input recast(Reader &r, const mxArray *a)
{
    int rows = mxGetM(a), cols = mxGetN(a);
    std::vector<double> v = valuesOrOnes(a, rows, cols);
    static const mxClassID cls[] = {
        mxLOGICAL_CLASS, mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,
        mxUINT16_CLASS,  mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,
        mxUINT64_CLASS,  mxSINGLE_CLASS, mxCHAR_CLASS};
    const int n = sizeof cls / sizeof cls[0];
    int k = r.byte() % (n + 4);
    if (k < n)
        return owned(mexhost::numeric(cls[k], rows, cols, v));
    if (k == n)
        return owned(mexhost::complexMatrix(rows, cols, v,
                                            std::vector<double>(v.size(), 0.0)));
    if (k == n + 1)
        return owned(mexhost::sparse(rows, cols));
    if (k == n + 2)
        return owned(mexhost::cell(rows, cols));
    return owned(mexhost::structure());
}

/* The values of a right argument in another count or shape: one short,
 * one more, transposed, or the first alone.  Doubles, so only the count or
 * the shape can be wrong. */
static Input reshaped(Reader &r, const mxArray *a)
{
    int rows = mxGetM(a), cols = mxGetN(a);
    std::vector<double> v = valuesOrOnes(a, rows, cols);
    switch (r.byte() % 4) {
    case 0:
        if (!v.empty())
            v.pop_back();
        return owned(mexhost::row(v));
    case 1:
        v.push_back(real(r));
        return owned(mexhost::column(v));
    case 2:
        return owned(mexhost::matrix(cols, rows, v));
    default:
        return owned(mexhost::scalar(v.empty() ? real(r) : v[0]));
    }
}

void mutate(Reader &r, const Workspace &w, Cmd c, int &nlhs,
            std::vector<Input> &in)
{
    int times = 1 + r.byte() % 3;
    for (int t = 0; t < times; t++) {
        switch (r.byte() % 9) {
        case 8:
            if (in.size() >= 3) {
                size_t k = 2 + r.byte() % (in.size() - 2);
                in[k] = reshaped(r, in[k].get());
            }
            break;
        case 7:
            if (in.size() >= 3) {
                size_t k = 2 + r.byte() % (in.size() - 2);
                in[k] = recast(r, in[k].get());
            }
            break;
        case 0:
            if (r.byte() % 4 == 0 && !in.empty())
                in[0] = anyArg(r, w);
            else if (!in.empty())
                in[0] = owned(mexhost::text(wordVariant(r, c)));
            break;
        case 1:
            nlhs = r.byte() % 17;
            break;
        case 2:
            in.resize(r.byte() % (in.size() + 1));
            break;
        case 3: {
            int more = 1 + r.byte() % 3;
            for (int i = 0; i < more && in.size() < 16; i++)
                in.push_back(anyArg(r, w));
            break;
        }
        case 4:
        case 5:
            if (!in.empty()) {
                size_t k = r.byte() % in.size();
                in[k] = anyArg(r, w);
            }
            break;
        default:
            if (in.size() >= 3)
                in[2] = c == DELETE ? nameArg(r, w) : anyArg(r, w);
            break;
        }
    }
}

} // namespace heapfuzz

"""The side-by-side bench's NumPy contenders: the demo's best-first
searches one at a time (a node's values a NumPy row, heapq for the open
nodes) and many at once (K searches side by side, every statement of a
step on all of them).

    /usr/bin/python3 side_numpy.py PROBLEMS RESULTS TYPE one|many K MIN_SECONDS

reads the problems side_problems.m wrote, decodes every vector with the
search of heap type TYPE (0: every child; 1: lazy siblings), times whole
passes until MIN_SECONDS have gone by (at least one, after an untimed
warm-up), writes the first pass's decisions and node counts to RESULTS
(per vector: u, then nodes; doubles) and prints
    SIDE <seconds per vector> <passes>

Many at once, the open nodes of search j are row j of flat arrays
(weight, residualDimension, values, ...), a free place holding an
infinite weight; a step takes each row's minimum with one argmin over
all rows, equal weights going to the smaller residualDimension as in the
module.  A row is as wide as the most open nodes of any search, which for
these problems (at most a few hundred) costs less than keeping K binary
heaps in step, whose every level would be a round of NumPy calls.
"""

import sys
import time
from heapq import heappush, heappushpop

import numpy as np

# One search at a time steps its scalars as the plain contender does.
from side import round_half_away as round1, sign as sign1, zigzag_next


class Problems:
    def __init__(self, path):
        x = np.fromfile(path, dtype='<f8')
        m, n = int(x[0]), int(x[1])
        self.m, self.n = m, n
        self.lo = x[2:2 + m].copy()
        self.hi = x[2 + m:2 + 2 * m].copy()
        body = x[2 + 2 * m:].reshape(n, m * m + m + 1)
        # R[i, j] is column j of problem i's R (the file has column order)
        self.R = body[:, :m * m].reshape(n, m, m).copy()
        self.Z = body[:, m * m:m * m + m].copy()
        self.bias = body[:, -1].copy()

    def subset(self, count):
        q = object.__new__(Problems)
        q.__dict__.update(self.__dict__)
        q.n = min(count, self.n)
        q.R, q.Z, q.bias = self.R[:q.n], self.Z[:q.n], self.bias[:q.n]
        return q


def round_half_away(c):
    # Octave's round; NumPy's rounds half to even.
    a = np.abs(c)
    r = np.floor(a)
    r += a - r >= 0.5
    return np.copysign(r, c)


def zigzag_next_many(prev, c, lo, hi):
    r = round_half_away(c)
    s = np.sign(c - r)
    s[s == 0] = 1
    d = prev - r
    sd = np.sign(d)
    x = r - d + s * (sd != s)
    out = (x < lo) | (x > hi)
    x[out] = prev[out] + sd[out] - s[out] * (d[out] == 0)
    return x


# ---- one search at a time ---------------------------------------------

def one_all(P):
    m = P.m
    levels = [np.arange(P.lo[j], P.hi[j] + 1) for j in range(m)]
    U = np.full((P.n, m), np.nan)
    nodes = np.zeros(P.n)
    for i in range(P.n):
        R = P.R[i]
        bias = float(P.bias[i])
        heap = []
        seq = 0             # equal keys: no array comparison
        node = P.Z[i]
        k = m
        pd = 0.0
        n = 0
        while True:
            n += 1
            kk = k - 1
            col = R[kk]
            cand = levels[kk]
            c = cand.size
            d = node[kk] - col[kk] * cand
            w = (pd + d * d + bias * kk).tolist()
            V = np.empty((c, m))
            V[:, :kk] = node[:kk] - cand[:, None] * col[:kk]
            V[:, kk] = cand
            V[:, k:] = node[k:]
            for j in range(c - 1):
                heappush(heap, (w[j], kk, seq, V[j]))
                seq += 1
            w, k, _, node = heappushpop(heap, (w[c - 1], kk, seq, V[c - 1]))
            seq += 1
            if k == 0:
                break
            pd = w - bias * k
        U[i] = node
        nodes[i] = n
    return U, nodes


def one_lazy(P):
    m = P.m
    lo = P.lo.tolist()
    hi = P.hi.tolist()
    U = np.full((P.n, m), np.nan)
    nodes = np.zeros(P.n)
    for i in range(P.n):
        R = P.R[i]
        diag = np.diagonal(R).tolist()
        bias = float(P.bias[i])
        heap = []
        seq = 0
        g = P.Z[i]
        k = m
        pd = 0.0
        n = 0
        sib = None
        while True:
            n += 1
            kk = k - 1
            rkk = diag[kk]
            tk = float(g[kk])
            c = tk / rkk
            x = min(max(round1(c), lo[kk]), hi[kk])
            d = tk - rkk * x
            child = g - R[kk] * x
            child[kk] = x
            if sib is not None:
                heappush(heap, sib)
            w, k, _, g, ordinal, ppd, pc, px = heappushpop(
                heap, (pd + d * d + bias * kk, kk, seq, child, 1, pd, c, x))
            seq += 1
            if k == 0:
                break
            r1 = diag[k]
            d = r1 * (pc - px)
            pd = ppd + d * d
            if ordinal < hi[k] - lo[k] + 1:
                xs = zigzag_next(px, pc, lo[k], hi[k])
                d = r1 * (pc - xs)
                s = g + R[k] * (px - xs)
                s[k] = xs
                sib = (ppd + d * d + bias * k, k, seq, s, ordinal + 1, ppd, pc, xs)
                seq += 1
            else:
                sib = None
        U[i] = g
        nodes[i] = n
    return U, nodes


# ---- many searches at once --------------------------------------------

class Rows:
    """The open nodes of L searches, a row each; extra holds the names of
    further per-node arrays (type 1's sibling attributes)."""

    def __init__(self, L, m, extra):
        self.cap = 64
        self.W = np.full((L, self.cap), np.inf)
        self.K = np.zeros((L, self.cap), np.int64)
        self.V = np.zeros((L, self.cap, m))
        self.extra = extra
        for name in extra:
            setattr(self, name, np.zeros((L, self.cap)))
        self.fill = np.ones(L, np.int64)   # place 0 is the root's, taken at once
        self.taken = np.zeros(L, np.int64)

    def names(self):
        return ['W', 'K', 'V'] + self.extra

    def room(self, top):
        if top <= self.cap:
            return
        more = max(self.cap, top - self.cap)
        for name in self.names():
            a = getattr(self, name)
            pad = np.full((a.shape[0], more) + a.shape[2:], np.inf if name == 'W' else 0, a.dtype)
            setattr(self, name, np.concatenate([a, pad], axis=1))
        self.cap += more

    def take_min(self, ar):
        """Each row's minimum: its place, freed; equal weights go to the
        smaller residualDimension."""
        width = int(self.fill.max())
        W = self.W[:, :width]
        j = W.argmin(axis=1)
        bw = W[ar, j]
        eq = W == bw[:, None]
        if np.count_nonzero(eq) > ar.size:
            for r in np.flatnonzero(eq.sum(axis=1) > 1):
                j[r] = np.flatnonzero(eq[r])[np.argmin(self.K[r, :width][eq[r]])]
        W[ar, j] = np.inf
        self.taken = j
        return j, bw

    def restart(self, rows):
        self.W[rows] = np.inf
        self.fill[rows] = 1
        self.taken[rows] = 0

    def keep(self, rows):
        for name in self.names():
            setattr(self, name, getattr(self, name)[rows])
        self.fill = self.fill[rows]
        self.taken = self.taken[rows]


def finish(U, X, p, q, nxt, done):
    """The searches that are done hand in their decisions and take the
    next problems, in order.  Search j works on problem p[j] and counts
    for q[j]; one left without a problem idles, counting for the row N
    of U and of the node counts, on problem 0, until a quarter of the
    searches idle: then keep says which to keep (dropping searches copies
    every array, so not one at a time).  Returns the searches to start
    from their roots, keep (or None) and the next problem."""
    N = U.shape[0] - 1
    U[q[done]] = X[done]
    f = np.flatnonzero(done & (q < N))
    n = min(f.size, N - nxt)
    start, closed = f[:n], f[n:]
    p[start] = q[start] = np.arange(nxt, nxt + n)
    q[closed] = N
    idle = q == N
    p[done & idle] = 0
    keep = None
    if 4 * np.count_nonzero(idle) >= q.size:
        keep = ~idle
    return np.flatnonzero(done), keep, nxt + n


def many_all(P, K):
    m, N = P.m, P.n
    count = P.hi - P.lo + 1
    c = int(count[0])
    if np.any(count != c):
        raise SystemExit('side_numpy: the searches of many want one count of children per level')
    offs = np.arange(c, dtype=float)
    U = np.full((N + 1, m), np.nan)      # row N: what idle searches find
    nodes = np.zeros(N + 1)
    L = min(K, N)
    H = Rows(L, m, [])
    p = np.arange(L)
    q = p.copy()
    nxt = L
    X = P.Z[p].copy()
    k = np.full(L, m)
    pd = np.zeros(L)
    b = P.bias[p].copy()
    ar = np.arange(L)
    cc = np.arange(c)
    more = np.arange(c - 1)
    while L > 0:
        kk = k - 1
        Rk = P.R[p, kk]                     # column kk of each search's R
        rkk = Rk[ar, kk]
        tk = X[ar, kk]
        cand = P.lo[kk][:, None] + offs
        d = tk[:, None] - rkk[:, None] * cand
        w = pd[:, None] + d * d + (b * kk)[:, None]
        V = X[:, None, :] - Rk[:, None, :] * cand[:, :, None]
        V[ar[:, None], cc, kk[:, None]] = cand
        # The first child takes the place of the node taken.
        H.room(int(H.fill.max()) + c - 1)
        cols = np.empty((L, c), np.int64)
        cols[:, 0] = H.taken
        cols[:, 1:] = H.fill[:, None] + more
        H.fill += c - 1
        rows = ar[:, None]
        H.W[rows, cols] = w
        H.K[rows, cols] = kk[:, None]
        H.V[rows, cols] = V
        j, bw = H.take_min(ar)
        k = H.K[ar, j]
        X = H.V[ar, j]
        pd = bw - b * k
        nodes[q] += 1
        done = k == 0
        if done.any():
            again, keep, nxt = finish(U, X, p, q, nxt, done)
            X[again] = P.Z[p[again]]
            k[again] = m
            pd[again] = 0
            b[again] = P.bias[p[again]]
            H.restart(again)
            if keep is not None:
                H.keep(keep)
                p, q, X, k, pd, b = p[keep], q[keep], X[keep], k[keep], pd[keep], b[keep]
                L = p.size
                ar = np.arange(L)
    return U[:N], nodes[:N]


def many_lazy(P, K):
    m, N = P.m, P.n
    count = P.hi - P.lo + 1
    U = np.full((N + 1, m), np.nan)      # row N: what idle searches find
    nodes = np.zeros(N + 1)
    L = min(K, N)
    H = Rows(L, m, ['ORD', 'PPD', 'PC', 'PX'])
    p = np.arange(L)
    q = p.copy()
    nxt = L
    X = P.Z[p].copy()
    k = np.full(L, m)
    pd = np.zeros(L)
    b = P.bias[p].copy()
    has = np.zeros(L, bool)
    ws = so = ppd = pc = xs = np.zeros(L)
    S = np.zeros((L, m))
    ar = np.arange(L)
    while L > 0:
        # Best child of each taken node, into the node's place.
        kk = k - 1
        Rk = P.R[p, kk]
        rkk = Rk[ar, kk]
        tk = X[ar, kk]
        c = tk / rkk
        x = np.minimum(np.maximum(round_half_away(c), P.lo[kk]), P.hi[kk])
        d = tk - rkk * x
        w = pd + d * d + b * kk
        child = X - Rk * x[:, None]
        child[ar, kk] = x
        t = H.taken
        H.W[ar, t] = w
        H.K[ar, t] = kk
        H.V[ar, t] = child
        H.ORD[ar, t] = 1
        H.PPD[ar, t] = pd
        H.PC[ar, t] = c
        H.PX[ar, t] = x
        # The sibling of the node taken, where it has one, at the end.
        h = np.flatnonzero(has)
        if h.size:
            H.room(int(H.fill.max()) + 1)
            f = H.fill[h]
            H.W[h, f] = ws[h]
            H.K[h, f] = k[h]
            H.V[h, f] = S[h]
            H.ORD[h, f] = so[h]
            H.PPD[h, f] = ppd[h]
            H.PC[h, f] = pc[h]
            H.PX[h, f] = xs[h]
            H.fill[h] += 1
        j, bw = H.take_min(ar)
        k = H.K[ar, j]
        X = H.V[ar, j]
        ordinal = H.ORD[ar, j]
        ppd = H.PPD[ar, j]
        pc = H.PC[ar, j]
        px = H.PX[ar, j]
        nodes[q] += 1
        # The new node's distance and its next sibling, at its level
        # (0-based k); made for every search, the done ones dealt with below.
        R1 = P.R[p, k]
        r1 = R1[ar, k]
        d = r1 * (pc - px)
        pd = ppd + d * d
        has = ordinal < count[k]
        xs = zigzag_next_many(px, pc, P.lo[k], P.hi[k])
        d = r1 * (pc - xs)
        ws = ppd + d * d + b * k
        so = ordinal + 1
        S = X + R1 * (px - xs)[:, None]
        S[ar, k] = xs
        done = k == 0
        if done.any():
            again, keep, nxt = finish(U, X, p, q, nxt, done)
            X[again] = P.Z[p[again]]
            k[again] = m
            pd[again] = 0
            has[again] = False
            b[again] = P.bias[p[again]]
            H.restart(again)
            if keep is not None:
                H.keep(keep)
                p, q, X, k, pd, b, has = p[keep], q[keep], X[keep], k[keep], pd[keep], b[keep], has[keep]
                ws, so, ppd, pc, xs, S = ws[keep], so[keep], ppd[keep], pc[keep], xs[keep], S[keep]
                L = p.size
                ar = np.arange(L)
    return U[:N], nodes[:N]


def main():
    problems, results = sys.argv[1], sys.argv[2]
    kind, mode, K, min_seconds = int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), float(sys.argv[6])
    P = Problems(problems)
    if mode == 'one':
        decode = (lambda Q: one_all(Q)) if kind == 0 else (lambda Q: one_lazy(Q))
    else:
        decode = (lambda Q: many_all(Q, K)) if kind == 0 else (lambda Q: many_lazy(Q, K))
    decode(P.subset(64))
    out = None
    passes = 0
    spent = 0.0
    while passes == 0 or spent < min_seconds:
        t0 = time.perf_counter()
        got = decode(P)
        spent += time.perf_counter() - t0
        passes += 1
        if out is None:
            out = got
    U, nodes = out
    np.concatenate([U, nodes[:, None]], axis=1).astype('<f8').tofile(results)
    print('SIDE %.9g %d' % (spent / (passes * P.n), passes))


if __name__ == '__main__':
    main()

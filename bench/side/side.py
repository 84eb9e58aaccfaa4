"""The side-by-side bench's plain Python contender: the demo's best-first
searches written for speed with lists, tuples and heapq, one search at a
time, no NumPy.

    /usr/bin/python3 side.py PROBLEMS RESULTS TYPE MIN_SECONDS

reads the problems side_problems.m wrote, decodes every vector with the
search of heap type TYPE (0: every child; 1: lazy siblings), times whole
passes until MIN_SECONDS have gone by (at least one, after an untimed
warm-up), writes the first pass's decisions and node counts to RESULTS
(per vector: u, then nodes; doubles) and prints
    SIDE <seconds per vector> <passes>

A heap entry is a tuple (weight, residualDimension, ...), so heapq orders
nodes as the module does: by weight, then the smaller residualDimension.
"""

import sys
import time
from array import array
from heapq import heappush, heappushpop


def read_problems(path):
    x = array('d')
    with open(path, 'rb') as f:
        x.frombytes(f.read())
    if sys.byteorder != 'little':
        x.byteswap()
    m, n = int(x[0]), int(x[1])
    lo = [int(v) for v in x[2:2 + m]]
    hi = [int(v) for v in x[2 + m:2 + 2 * m]]
    size = m * m + m + 1
    problems = []
    for i in range(n):
        at = 2 + 2 * m + i * size
        body = x[at:at + size]
        # cols[j]: column j of R down to its diagonal, the only nonzero part
        cols = [list(body[j * m:j * m + j + 1]) for j in range(m)]
        z = list(body[m * m:m * m + m])
        problems.append((cols, z, body[-1]))
    return m, lo, hi, problems


def decode_all(cols, z, levels, bias, m):
    """Type 0: every expanded node pushes all its children."""
    heap = []
    push = heappush
    t = z
    dec = ()
    k = m
    pd = 0.0
    n = 0
    while True:
        n += 1
        kk = k - 1
        col = cols[kk]
        rkk = col[kk]
        tk = t[kk]
        b = bias * kk
        above = col[:kk]
        cand = levels[kk]
        for x in cand[:-1]:
            d = tk - rkk * x
            push(heap, (pd + d * d + b, kk, [ti - ri * x for ti, ri in zip(t, above)], (x,) + dec))
        x = cand[-1]
        d = tk - rkk * x
        # The step's last child goes in as the minimum comes out.
        w, k, t, dec = heappushpop(
            heap, (pd + d * d + b, kk, [ti - ri * x for ti, ri in zip(t, above)], (x,) + dec))
        if k == 0:
            return dec, n
        pd = w - bias * k


def round_half_away(c):
    # Octave's round; Python's own rounds half to even.
    a = abs(c)
    r = float(int(a))
    if a - r >= 0.5:
        r += 1.0
    return r if c >= 0 else -r


def sign(v):
    return (v > 0) - (v < 0)


def zigzag_next(prev, c, lo, hi):
    """The integer after prev in the zig-zag order of [lo, hi] around c."""
    r = round_half_away(c)
    s = sign(c - r) or 1
    d = prev - r
    if d == 0:
        x = r + s
    elif sign(d) == s:
        x = r - d
    else:
        x = r - d + s
    if x < lo or x > hi:
        x = r - s if d == 0 else prev + sign(d)
    return x


def decode_lazy(cols, z, lo, hi, bias, m):
    """Type 1: an expanded node pushes its best child, and a node taken
    from the heap pushes its next sibling.  A node is the tuple (weight,
    residualDimension, values, ordinal, parent's distance, the parent's
    unconstrained target, own decision); values holds the residual target
    of the undecided levels, then the decisions."""
    heap = []
    g = z
    k = m
    pd = 0.0
    n = 0
    sib = None
    while True:
        n += 1
        kk = k - 1
        col = cols[kk]
        rkk = col[kk]
        c = g[kk] / rkk
        x = min(max(round_half_away(c), lo[kk]), hi[kk])
        d = g[kk] - rkk * x
        w = pd + d * d + bias * kk
        child = [gi - ri * x for gi, ri in zip(g, col[:kk])]
        child.append(x)
        child += g[k:]
        if sib is not None:
            heappush(heap, sib)
        w, k, g, ordinal, ppd, pc, px = heappushpop(heap, (w, kk, child, 1, pd, c, x))
        if k == 0:
            return tuple(g), n
        # The taken node sits at level k + 1 (0-based k): its distance,
        # and its next sibling when it has one.
        col = cols[k]
        rkk = col[k]
        d = rkk * (pc - px)
        pd = ppd + d * d
        if ordinal < hi[k] - lo[k] + 1:
            xs = zigzag_next(px, pc, lo[k], hi[k])
            d = rkk * (pc - xs)
            dx = px - xs
            s = [gi + ri * dx for gi, ri in zip(g, col[:k])]
            s.append(xs)
            s += g[k + 1:]
            sib = (ppd + d * d + bias * k, k, s, ordinal + 1, ppd, pc, xs)
        else:
            sib = None


def main():
    problems, results, kind, min_seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    m, lo, hi, ps = read_problems(problems)
    levels = [[float(x) for x in range(lo[j], hi[j] + 1)] for j in range(m)]
    lof = [float(v) for v in lo]
    hif = [float(v) for v in hi]
    if kind == 0:
        def one(p):
            return decode_all(p[0], p[1], levels, p[2], m)
    else:
        def one(p):
            return decode_lazy(p[0], p[1], lof, hif, p[2], m)

    for p in ps[:64]:
        one(p)
    out = None
    passes = 0
    spent = 0.0
    while passes == 0 or spent < min_seconds:
        t0 = time.perf_counter()
        got = [one(p) for p in ps]
        spent += time.perf_counter() - t0
        passes += 1
        if out is None:
            out = got
    flat = array('d')
    for u, n in out:
        flat.extend(float(v) for v in u)
        flat.append(float(n))
    if sys.byteorder != 'little':
        flat.byteswap()
    with open(results, 'wb') as f:
        flat.tofile(f)
    print('SIDE %.9g %d' % (spent / (passes * len(ps)), passes))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes the seed inputs of fuzz/corpus: whole sessions in the fuzzer's
input language (see heap_fuzz.cpp, Fuzzer::run, and calls.cpp, buildCall
and buildExpand), so the search starts from full heaps of every type, the
capacity rule, replacements, removals, best-first steps ('Expand'),
refusals and allocation and output failures instead of from nothing.

    fuzz/make-seeds.py [DIR]      (default: fuzz/corpus next to this file)

Inputs found by the fuzzer that once broke a rule, or the fuzzer itself
(regressions), are kept in the same folder under names starting with
"regress-"; this script leaves them alone.
"""
import os
import sys

INIT, INSERT, REPLACE, GETMIN, DELMIN, GETSIZE, GETMAX, GETDIM, CLEAR, \
    DELETE, PRINT, EXPAND, RAW, FAIL, BURST, COPY, RECAST, STEPS, MANY, \
    MANYSTEPS = range(20)
BEND = 0x80
SIZES = [1, 2, 3, 4, 5, 7, 8, 16, 0, -1, -5, 100, 2.5, 32768]
SPECIAL = {'nan': 128, 'inf': 129, '-inf': 130, '-0': 131, 'huge': 133,
           'tiny': 137, '2^31-1': 141, '2^31': 142, '2^32': 145, '-2.9': 148,
           '0.5': 149, '-0.5': 150}
# One byte of a per-node input of 'Expand': one value for all nodes, or one
# per node; the form byte after the values: a double row.
SHARED, PER_NODE, ROW = 0, 200, 0
# Type 2's offsets for 'Expand': absent, one column for all, one column per
# node, a row longer, a row short.
OFFSETS = {'empty': 0, 'shared': 49, 'columns': 48, 'long': 54, 'short': 224}


def real(v):
    """One byte for a small real (a multiple of 0.25 in [-16, 15.75]) or a
    named special value."""
    if isinstance(v, str):
        return [SPECIAL[v]]
    b = 64 + int(round(v * 4))
    assert 0 <= b < 128, v
    return [b]


class Session:
    def __init__(self):
        self.out = []
        self.heaps = {}  # slot -> (dim, type)

    def op(self, cmd, slot, bend=False):
        self.out += [cmd | (BEND if bend else 0), slot]

    def init(self, slot, dim, size=None, type_=0, refused=False):
        """dim and size: a small whole number (size one of SIZES), or a
        named special value as a string."""
        if slot in self.heaps:  # the fuzzer deletes it first
            del self.heaps[slot]
        self.op(INIT, slot)
        self.out += [200] + real(dim) if isinstance(dim, str) else [dim]
        if size is None:
            self.out += [0]
        elif isinstance(size, str):
            self.out += [250] + real(size)
        else:
            self.out += [64 + (SIZES.index(size) - 64 % 14) % 14]
        self.out += [type_]
        if not refused:  # other special dimensions truncate to 0
            if isinstance(dim, str):
                dim = 2**31 - 1 if dim == '2^31-1' else 0
            self.heaps[slot] = (dim, type_)

    def node(self, slot, w, rd, offsets=None, shape=0):
        """The bytes of a well-formed node for the heap in slot."""
        dim, type_ = self.heaps[slot]
        b = [rd] if 0 < dim < 64 else []
        b += real(w)
        b += sum((real(0.25 * i) for i in range(rd)), []) + [shape]
        b += sum((real(-0.5 * i) for i in range(dim - rd)), []) + [shape]
        b += [0]  # residualDimension given exactly
        if type_ >= 1:
            b += real(3) + real(0.5) + real(-1) + real(2)
        if type_ == 2:
            if offsets is None:
                b += [0] + sum((real(i) for i in range(rd)), [])
            elif offsets == 'empty':
                b += [170]
            elif offsets == 'short':  # rd - 1 values
                b += [230 + (-230) % (rd - 1)] + sum((real(i) for i in range(rd - 1)), [])
            else:  # longer than needed
                b += [192] + sum((real(i) for i in range(rd + 1)), [])
            b += [1] + real(4) + real(-3) + real(3) + real(0.75)
        return b

    def insert(self, slot, w, rd=0, **kw):
        self.op(INSERT, slot)
        self.out += self.node(slot, w, rd, **kw)

    def replace(self, slot, w, rd=0, **kw):
        self.op(REPLACE, slot)
        self.out += self.node(slot, w, rd, **kw)

    def burst(self, slot, weights, rd=0):
        self.op(BURST, slot)
        self.out += [len(weights) - 1]
        for w in weights:
            self.out += self.node(slot, w, rd)

    def expand_args(self, slot, nodes, shared=False, offsets='columns'):
        """The bytes of a well-formed 'Expand' for the heap in slot: nodes
        is a list of (weight, rd), at most 8; shared: one value for all
        nodes wherever an input allows it (then every rd must be equal)."""
        dim, type_ = self.heaps[slot]
        c = len(nodes)
        assert c <= 8 and (not shared or len({rd for _, rd in nodes}) <= 1)
        if shared:  # one split point even for no node
            rds = [nodes[0][1] if nodes else 0]
        else:
            rds = [rd for _, rd in nodes]
        count = SHARED if shared else PER_NODE
        b = [c] if 0 <= dim < 64 else []
        b += [count] + rds
        b += sum((real(w) for w, _ in nodes), []) + [ROW]
        for j, (_, rd) in enumerate(nodes):  # column j: pRT, then aSD
            b += sum((real(0.25 * i + j) for i in range(rd)), [])
            b += sum((real(-0.5 * i) for i in range(dim - rd)), [])
        b += [0]  # dim x c
        b += [0] * len(rds) + [ROW]  # the split points exactly

        def attribute(v):
            n = 1 if shared else c
            return [count] + real(v) * n + [ROW]
        if type_ >= 1:
            b += attribute(3) + attribute(0.5) + attribute(-1) + attribute(2)
        if type_ == 2:
            o = OFFSETS[offsets]
            top = max([rd for _, rd in nodes], default=0)
            columns = max(c, 1)
            if o == OFFSETS['empty']:
                rows = cols = 0
            elif o == OFFSETS['short']:
                rows, cols = max(top - 1, 0), columns
            else:
                rows = top + (1 if o == OFFSETS['long'] else 0)
                cols = 1 if o == OFFSETS['shared'] else columns
            b += [o] + sum((real(i % 16) for i in range(rows * cols)), [])
            b += attribute(4) + attribute(-3) + attribute(3) + attribute(0.75)
        return b

    def expand(self, slot, nodes, bend=None, **kw):
        """'Expand' on the heap in slot; bend: mutation bytes."""
        self.op(EXPAND, slot, bend is not None)
        self.out += self.expand_args(slot, nodes, **kw)
        if bend is not None:
            self.out += bend

    def steps(self, slot, calls, **kw):
        """A run of 'Expand' steps: calls is a list of node lists."""
        self.op(STEPS, slot)
        self.out += [len(calls) - 1]
        for nodes in calls:
            self.out += self.expand_args(slot, nodes, **kw)

    def many_args(self, slot, K, nodes, counts='per-heap', form='slots',
                  offsets='columns', nan_unused=False, bad_count=None,
                  bad_rd=None):
        """The bytes of a well-formed 'ExpandMany' over K handles of the
        live heaps in turn from slot on (a heap twice once K passes their
        number): nodes[j] is heap j's list of (weight, rd); c is the longest.
        counts: 'per-heap' or 'shared' (then every list is as long); form:
        the per-slot inputs one value per 'slots', per 'heap' or for 'all';
        offsets (type 2): 'columns' (one per slot), 'heap', 'all' or
        'empty' or 'short' (a row short, one column per slot); nan_unused:
        a NaN weight in the last slot when unused; bad_count: heap j's
        count one past c; bad_rd: slot (i, j)'s residualDimension one past
        dim (form 'slots')."""
        live = [s for s in sorted(self.heaps, key=lambda x: (x - slot) % 4)]
        dim, type_ = self.heaps[live[0]]
        c = max(len(n) for n in nodes)
        assert K == len(nodes) and c <= 4 and 0 <= dim < 64
        b = [K - 1] + [0] * K + [c]
        if counts == 'shared':
            assert len({len(n) for n in nodes}) == 1
            b += [100, c, 0]
        else:
            b += [0] + [225 if j == bad_count else len(n)
                        for j, n in enumerate(nodes)] + [0]
        slots = [n[i] if i < len(n) else (0, 0) for n in nodes for i in range(c)]
        b += sum((real(w) for w, _ in slots), [])
        last = c * K - 1
        b += [last if nan_unused and len(nodes[-1]) < c else 64, 0, 0]
        if nan_unused and len(nodes[-1]) < c:
            b[-(c * K) - 3 + last] = SPECIAL['nan']
        for k, (_, rd) in enumerate(slots):  # column k: pRT, then aSD
            b += sum((real(0.25 * i + k % 4) for i in range(rd)), [])
            b += sum((real(-0.5 * i) for i in range(dim - rd)), [])
        b += [0]  # dim x (c*K)
        rds = {'slots': [rd for _, rd in slots],
               'heap': [n[0][1] if n else 0 for n in nodes],
               'all': [slots[0][1] if slots else 0]}[form]
        f = {'slots': 150, 'heap': 80, 'all': 0}[form]
        bad = bad_rd[1] * c + bad_rd[0] if bad_rd else None
        b += [f] + sum(([244] if k == bad else [0, rd]
                        for k, rd in enumerate(rds)), []) + [0]

        def attribute(v):
            return [f] + real(v) * len(rds) + [0]
        if type_ >= 1:
            b += attribute(3) + attribute(0.5) + attribute(-1) + attribute(2)
        if type_ == 2:
            top = max([rd for j, n in enumerate(nodes) if j != bad_count
                       for _, rd in n], default=0)  # of the used slots
            o = {'columns': 32, 'heap': 100, 'all': 160, 'empty': 0,
                 'short': 240}[offsets]
            cols = {'columns': c * K, 'heap': K, 'all': 1, 'empty': 0,
                    'short': c * K}[offsets]
            rows = {'empty': 0, 'short': max(top - 1, 0)}.get(offsets, top)
            b += [o] + sum((real(i % 16) for i in range(rows * cols)), [])
            b += attribute(4) + attribute(-3) + attribute(3) + attribute(0.75)
        return b

    def many(self, slot, K, nodes, bend=None, **kw):
        """'ExpandMany' from slot on; bend: mutation bytes."""
        self.op(MANY, slot, bend is not None)
        self.out += self.many_args(slot, K, nodes, **kw)
        if bend is not None:
            self.out += bend

    def many_steps(self, slot, calls, **kw):
        """A run of 'ExpandMany' steps: calls is a list of (K, nodes)."""
        self.op(MANYSTEPS, slot)
        self.out += [len(calls) - 1]
        for K, nodes in calls:
            self.out += self.many_args(slot, K, nodes, **kw)

    def clear_many(self, slot, K=None, elements=None, bend=None):
        """'ClearMany' from slot on: K handles of the live heaps in turn
        (a heap twice once K passes their number; elements: each's bytes
        instead, as heapCell reads them), or with no K the slot's handle
        alone; bend: mutation bytes."""
        self.op(MANYSTEPS | BEND, slot | (0x80 if bend is not None else 0))
        if K is None:
            self.out += [0]
        else:
            self.out += [42 + K - 1] + (elements or [0] * K)
        if bend is not None:
            self.out += bend

    def simple(self, cmd, slot, bend=None):
        """A command with no arguments of its own; bend: mutation bytes."""
        self.op(cmd, slot, bend is not None)
        if bend is not None:
            self.out += bend

    def fail(self, nth=None, array=None, budget=None, ends=False):
        """The next call fails at its nth allocation (1 to 32), at the
        array-th array it makes (1 to 16), or past a budget of bytes (a
        multiple of 8 below 512); ends: the host ends the call there (the
        slot byte's top bit) rather than give none back."""
        self.op(FAIL, 0x80 if ends else 0)
        if nth is not None:
            self.out += [nth - 1]
        elif array is not None:
            self.out += [128 + array - 1]
        else:
            self.out += [192 + budget // 8]

    def raw(self, b):
        self.op(RAW, 0)
        self.out += b


def seeds():
    s = {}

    a = Session()  # type 0: a deep heap, removals down to empty
    a.init(0, 3)
    a.burst(0, [(i * 7) % 23 - 11 for i in range(40)], rd=1)
    a.simple(GETMIN, 0)
    for _ in range(12):
        a.simple(DELMIN, 0)
    a.replace(0, 15, rd=3)
    a.replace(0, -15, rd=0)
    a.simple(PRINT, 0)
    a.simple(GETSIZE, 0)
    a.simple(GETMAX, 0)
    a.simple(GETDIM, 0)
    a.simple(CLEAR, 0)
    a.replace(0, 1, rd=2)
    a.simple(DELETE, 0)
    s['type0-deep'] = a

    b = Session()  # type 1 at capacity: the spare slot in use
    b.init(1, 2, size=3, type_=1)
    b.burst(1, [5, 7, 6, 9, 1, 1, 0.5, 8, -2, 3])
    b.simple(GETMIN, 1)
    b.simple(DELMIN, 1)
    b.simple(CLEAR, 1)
    b.insert(1, 4, rd=2)
    b.init(2, 0, size=0, type_=1, refused=True)  # maxSize 0: refused
    b.init(2, 0, size=1, type_=1)  # maxSize 1, dim 0
    b.burst(2, [3, 2, 1])
    b.simple(PRINT, 2)
    s['type1-capacity'] = b

    c = Session()  # type 2: offset buffers grow, shrink, come back
    c.init(2, 4, size=5, type_=2)
    for i, rd in enumerate([0, 1, 2, 3, 4, 2, 0, 4]):
        c.insert(2, 8 - i, rd=rd, offsets='empty' if i == 5 else None)
    c.replace(2, 9, rd=4)
    c.replace(2, 10, rd=4, offsets='empty')
    c.replace(2, 0, rd=1, offsets='long')
    c.insert(2, 3, rd=3, offsets='short')  # refused: too few offsets
    c.simple(GETMIN, 2)
    for _ in range(4):
        c.simple(DELMIN, 2)
    c.simple(PRINT, 2)
    c.simple(CLEAR, 2)
    s['type2-offsets'] = c

    d = Session()  # memory runs out at many points
    d.fail(nth=1)  # the record itself
    d.init(0, 2, type_=2, refused=True)
    d.fail(array=1)  # the handle
    d.init(0, 2, type_=2, refused=True)
    d.init(0, 2, type_=2)
    for k, kw in enumerate([dict(nth=1), dict(nth=2), dict(nth=3),
                            dict(budget=40), dict(budget=80), dict(array=1)]):
        d.fail(**kw)
        d.insert(0, k % 7, rd=1)
    d.fail(nth=2)
    d.replace(0, 1, rd=2)
    d.simple(CLEAR, 0)
    d.fail(nth=3)
    d.replace(0, 1, rd=2)
    for cmd in (GETMIN, DELMIN, GETSIZE, GETMAX, GETDIM):  # no output made
        d.fail(array=1)
        d.simple(cmd, 0)
    d.fail(array=3)
    d.simple(GETMIN, 0)
    s['failures'] = d

    # The host ends the call where memory runs out, as MATLAB's does: 'Init'
    # (the record, the handle), 'Insert' of type 2 at each of its blocks,
    # then the steps, an output and the clear 'Delete' asks for.
    v = Session()
    v.fail(nth=1, ends=True)
    v.init(0, 2, type_=2, refused=True)
    v.fail(array=1, ends=True)
    v.init(0, 2, type_=2, refused=True)
    v.init(0, 2, size=3, type_=2)
    for kw in (dict(nth=1), dict(nth=2), dict(nth=3), dict(budget=16)):
        v.fail(ends=True, **kw)
        v.insert(0, 1, rd=1)
    v.insert(0, 2, rd=2)
    s['ends-call-nodes'] = v

    u = Session()
    u.init(0, 1, size=3, type_=0)
    u.init(1, 1, size=3, type_=0)
    u.burst(0, [3, 1, 2])
    for kw in (dict(nth=2), dict(array=2)):
        u.fail(ends=True, **kw)
        u.expand(0, [(0.5, 1), (4, 0), (1, 1)])
    u.fail(nth=2, ends=True)
    u.many(0, 2, [[(1, 1)], [(2, 1), (1, 0)]])
    u.fail(array=3, ends=True)
    u.simple(GETMIN, 0)
    u.fail(array=1, ends=True)
    u.simple(DELETE, 1)
    s['ends-call-steps'] = u

    e = Session()  # refusals: wrong counts, words, arguments, handles
    e.init(0, 2, type_=0)
    e.init(1, 3, size=4, type_=2)
    e.insert(0, 1, rd=1)
    e.insert(1, 1, rd=2)
    e.simple(GETMIN, 0, bend=[0, 1, 5])          # nlhs 5
    e.simple(GETMIN, 1, bend=[0, 1, 3])          # nlhs 3
    e.simple(DELMIN, 0, bend=[0, 3, 0, 0, 0, 0, 64])  # an extra input
    e.simple(CLEAR, 1, bend=[0, 0, 1, 1])        # 'clear'
    e.simple(PRINT, 0, bend=[0, 0, 1, 3, 1])     # 'Prin'
    e.simple(GETSIZE, 0, bend=[0, 0, 1, 5, 20] + [70] * 20)  # 26 chars
    e.op(INSERT, 0, True)
    e.out += e.node(0, 2, 1) + [0, 4, 1, 0, 0, 6, 2, 72, 80]  # input 2 text
    e.op(INSERT, 1, True)
    e.out += e.node(1, 2, 2) + [0, 4, 3, 1, 2, 10, 64, 64, 64, 64]  # complex
    e.simple(DELETE, 0, bend=[0, 6, 2])          # 'all'
    e.simple(DELETE, 0, bend=[0, 6, 8])          # 'mex'
    e.simple(DELETE, 1, bend=[0, 6, 18])         # 64 characters
    e.op(COPY, 0)
    e.simple(GETMIN, 0, bend=[0, 4, 1, 0, 0, 14, 0, 3, 0])  # a copied handle
    e.simple(GETSIZE, 1, bend=[0, 4, 1, 0, 0, 14, 0, 4])  # a record copy
    e.simple(DELETE, 0)
    e.simple(PRINT, 0, bend=[0, 4, 1, 0, 0, 14, 0, 3, 0])  # copy of deleted
    e.raw([1, 0])  # no input at all
    for k in range(15):  # each class in each place
        e.op(RECAST, 1)
        e.out += [k % 2] + e.node(1, 1, 2) + [k, k]
    e.raw([1, 3, 1, 0, 0, 0, 0, 0, 66, 0, 0, 0, 64])  # 'Init' of anything
    s['refusals'] = e

    f = Session()  # four heaps at once, words in every case
    for slot in range(4):
        f.init(slot, slot + 1, size=SIZES[slot + 3], type_=slot % 3)
        f.burst(slot, [9, 3, 5, 3, 1, 8], rd=slot % 2)
    f.simple(DELETE, 2)
    for slot in (0, 1, 3):
        f.simple(GETMIN, slot)
        f.simple(DELMIN, slot, bend=[0, 0, 1, 1])  # 'delmin'
        f.simple(GETDIM, slot, bend=[0, 0, 1, 2])  # 'GETDIM'
    f.raw([0, 0])
    s['many-heaps'] = f

    g = Session()  # weights that order strangely
    g.init(3, 1, size=8, type_=0)
    g.burst(3, [0, '-0', 'nan', 1, 'nan', '-inf', 'inf', 'huge', 'tiny', 0])
    for _ in range(5):
        g.simple(DELMIN, 3)
    g.replace(3, 'nan', rd=1)
    g.simple(PRINT, 3)
    s['odd-weights'] = g

    h = Session()  # sizes a heap cannot have, then names 'Delete' is given
    for dim, size in [(2, 0), (2, '0.5'), (2, -5), (2, 'nan'), (2, 'inf'),
                      (2, '2^31'), (2, '2^32'), ('nan', 4), ('inf', 4),
                      ('-inf', 4), ('-2.9', 4), ('2^31', 4)]:
        h.init(0, dim, size=size, refused=True)
    h.init(0, '-0.5', size=2.5)  # dimension 0, maxSize 2
    h.init(1, 2, size='2^31-1')
    h.insert(1, 1, rd=1)
    h.simple(DELETE, 1, bend=[0, 6, 1])  # 'nosuch': no variable cleared
    h.insert(1, 2, rd=0)
    h.simple(DELETE, 1, bend=[0, 6, 0])  # 'junk'
    h.simple(DELETE, 1, bend=[0, 6, 20])  # '_x'
    h.simple(DELETE, 1, bend=[0, 6, 24])  # another heap's variable
    h.simple(GETSIZE, 1)
    h.simple(DELETE, 1)
    h.simple(DELETE, 0)
    s['sizes-names'] = h

    x = Session()  # type 0: steps from an empty heap over the capacity rule
    x.init(0, 3, size=8)
    x.expand(0, [(2, 1)])  # an empty heap: an insertion
    x.expand(0, [(3, 0), (1, 3), (1, 2), (1, 3)])  # ties, split breaks them
    x.steps(0, [[(w, w % 4) for w in (5, 4, 6)], [(0, 1), (0, 1)],
                [(i - 4, i % 4) for i in range(8)], [], [(7, 2)]])
    x.expand(0, [(-1, 2)] * 4, shared=True)
    x.simple(PRINT, 0)
    x.init(1, 0, size=1)  # maxSize 1, dimension 0
    x.steps(1, [[(3, 0), (2, 0)], [(1, 0)] * 8, [], [], [(4, 0)]])
    x.steps(0, [[]] * 12)  # down to empty, and once more
    x.simple(GETMIN, 0)
    s['expand-type0'] = x

    y = Session()  # types 1 and 2: attributes and offsets in every form
    y.init(1, 2, size=5, type_=1)
    y.steps(1, [[(1, 1), (2, 2), (3, 0)], [(4, 2)] * 8, [(0, 1), (0, 0)]])
    y.expand(1, [(5, 1), (5, 1)], shared=True)
    y.init(2, 4, size=5, type_=2)
    for offsets in ('columns', 'shared', 'long', 'empty', 'columns'):
        y.expand(2, [(i, (i * 3) % 5) for i in range(4)], offsets=offsets)
    y.expand(2, [(9, 4), (8, 3)], offsets='short')  # refused: too few rows
    y.expand(2, [(0, 4)], offsets='empty')  # the root keeps its offsets
    y.expand(2, [(1, 2), (1, 2), (1, 2)], shared=True, offsets='shared')
    y.steps(2, [[(j, 4) for j in range(8)], [], [(2, 1)] * 2, []])
    y.simple(PRINT, 2)
    s['expand-types12'] = y

    z = Session()  # 'Expand' runs out of memory at every allocation, and of
    z.init(2, 3, size=5, type_=2)  # arrays at every output
    z.burst(2, [6, 5, 4], rd=2)
    nodes = [(1, 3), (2, 1), (0.5, 2), (3, 3)]
    for k in range(1, 16):
        z.fail(nth=k)
        z.expand(2, nodes)
    for k in range(1, 15):
        z.fail(array=k)
        z.expand(2, nodes, offsets='empty')
    z.fail(budget=200)
    z.expand(2, nodes)
    z.init(0, 2, size=3, type_=0)
    for k in range(1, 10):
        z.fail(nth=k)
        z.expand(0, [(1, 0), (2, 1), (3, 2)])
    z.fail(array=2)
    z.expand(0, [])
    s['expand-failures'] = z

    e2 = Session()  # 'Expand' refused: counts, weights, values, split points
    e2.init(0, 2, type_=0)
    e2.init(1, 3, size=4, type_=2)
    e2.insert(0, 1, rd=1)
    e2.insert(1, 1, rd=2)
    two = [(1, 1), (2, 2)]
    e2.expand(0, two, bend=[0, 1, 5])  # nlhs 5
    e2.expand(0, two, bend=[0, 1, 3])  # nlhs 3
    e2.expand(0, two, bend=[0, 2, 4])  # 4 inputs
    e2.expand(1, two, bend=[0, 2, 9])  # type 2 with 9 inputs
    e2.expand(0, two, bend=[0, 4, 1, 0, 0, 14, 0, 3])  # a stale handle
    e2.expand(0, [(1, 1), ('nan', 1)])
    for k in range(2, 5):  # one short, one more, transposed, the first
        for shape in range(4):
            e2.expand(0, two, bend=[0, 8, k - 2, shape] + real(0) * (shape == 1))
    e2.expand(1, two, bend=[0, 8, 7, 0])  # the offsets one value short
    for k in range(2, 13):  # each input of type 2 in another class
        e2.op(RECAST, 1)
        e2.out += [2] + e2.expand_args(1, two) + [k - 2, k]
    e2.expand(0, [(1, 2)] * 2, bend=[0, 5, 4, 0, 0, 0] + real(5))  # rd 5
    e2.simple(PRINT, 0)
    e2.simple(PRINT, 1)
    s['expand-refusals'] = e2

    # 'ExpandMany' on each type: three heaps (one of capacity 2) stepped
    # together, counts with zeros and maxima, NaN in an unused slot, every
    # per-slot form; then a heap twice, and heaps of two types
    for type_, dim in ((0, 3), (1, 2), (2, 3)):
        m = Session()
        m.init(0, dim, 8, type_)
        m.init(1, dim, 2, type_)
        m.init(2, dim, None, type_)
        m.many(0, 3, [[(1, 1), (2, 0)], [(3, 2), (-1, 1)], [(0.5, dim)]])
        m.many(0, 3, [[(1, 1), (1, 0)], [], [(2, 1)]], nan_unused=True)
        m.many_steps(0, [(3, [[(i % 3, 1), (i % 5 - 2, dim)], [(i, 0)],
                              [(2 - i, 1), (i % 4, 2)]]) for i in range(12)])
        for form in ('heap', 'all'):
            m.many(1, 3, [[(1, 1), (2, 1)], [(0, 1), (3, 1)], [(1, 1), (1, 1)]],
                   counts='shared', form=form)
        if type_ == 2:
            for offsets in ('heap', 'all', 'empty'):
                m.many(0, 3, [[(1, 2), (2, 1)], [(0, 1)], [(4, 3)]],
                       offsets=offsets)
        m.many(0, 2, [[(1, 1)], []])
        m.many(0, 2, [[], []])
        m.many(0, 4, [[(1, 1)], [(1, 1)], [(2, 1)], [(3, 1)]])  # a heap twice
        m.fail(nth=3)
        m.many(0, 3, [[(1, 1)], [(2, 1)], [(3, 1)]])
        m.fail(array=2)
        m.many(0, 3, [[(1, 1)], [(2, 1)], [(3, 1)]])
        m.init(3, dim, None, (type_ + 1) % 3)  # heap 4 of another type
        m.many(0, 4, [[(1, 1)], [(2, 1)], [(3, 1)], [(4, 1)]])
        m.simple(PRINT, 0)
        m.simple(PRINT, 1)
        s['many-type%d' % type_] = m

    # 'ClearMany': heaps of three types emptied at once and filled again
    # from the nodes they kept, memory running out where it can take none;
    # one handle alone, a heap twice, stale and forged handles, bent calls
    n = Session()
    n.init(0, 2, 8, 0)
    n.init(1, 3, None, 1)
    n.init(2, 2, 3, 2)
    for slot in range(3):
        n.burst(slot, [5, 3, 8, 1, 2, 9, 4, 7, 6, 0, 1, 2], rd=1)
    n.clear_many(0, 3)
    n.simple(GETSIZE, 1)
    n.fail(budget=8)  # room for the output; the nodes are there
    n.insert(0, 1, rd=1)
    n.fail(nth=1, ends=True)
    n.insert(1, 2, rd=2)
    n.burst(2, [3, 1, 2, 5])
    n.fail(nth=1)
    n.clear_many(2)  # the handle alone
    n.fail(array=1, ends=True)
    n.clear_many(0, 4)  # heap 4 is heap 1 as well
    n.clear_many(1, 3, elements=[0, 224, 2, 4, 0])  # a record copy: forged
    n.op(COPY, 1)
    n.simple(DELETE, 1)
    n.clear_many(0, 2, elements=[0, 224, 0, 3, 0])  # a copy of a deleted heap
    n.clear_many(0, 2, elements=[0, 248])  # an empty element
    n.clear_many(0, 1, bend=[0, 1, 1])  # nlhs 1
    n.clear_many(0, 1, bend=[0, 3, 0, 0, 0, 0, 64])  # a third input
    n.clear_many(0, 2, bend=[0, 0, 1, 4, 8])  # 'ClearMan': 'Clear' of a cell
    n.clear_many(0, 2, bend=[0, 0, 1, 1])  # 'clearmany'
    n.init(1, 2, 4, 0)
    n.burst(1, [2, 1, 3])
    n.many(0, 2, [[(1, 1), (0, 0)], [(2, 1)]])
    n.clear_many(0, 2)
    n.many_steps(0, [(2, [[(i, 1), (i + 1, 0)], [(2 - i, 1)]]) for i in range(4)])
    n.simple(CLEAR, 0)
    n.simple(PRINT, 1)
    s['clear-many'] = n

    # 'ExpandMany' on heaps that hold more than the fuzz tree's 4096 bytes
    # in all, so that their steps walk side by side: removals from heaps of
    # many nodes, three and one, then steps of both kinds
    t = Session()
    for slot in range(3):
        t.init(slot, 3, None, 2)
    t.burst(0, [(i * 5) % 17 - 8 for i in range(20)], rd=2)
    t.burst(1, [4, 2, 6], rd=1)
    t.burst(2, [1], rd=3)
    t.many(0, 3, [[], [], []])
    t.many_steps(0, [(3, [[(i, 1)] * (i % 3), [], [(2 - i, 2), (i, 3)]])
                     for i in range(8)])
    t.many(0, 3, [[], [(1, 1)], []])
    s['many-side-by-side'] = t

    # 'ExpandMany' refused at a count, a used slot's split point and short
    # offsets, each named; a handle alone as a list of one
    r = Session()
    r.init(0, 3, 8, 2)
    r.init(1, 3, 8, 2)
    r.init(2, 3, 8, 2)
    nodes = [[(1, 1), (2, 2)], [(3, 3)], [(0.5, 2), (1, 0)]]
    r.many(0, 3, nodes, bad_count=1)
    r.many(0, 3, nodes, bad_rd=(1, 2))
    r.many(0, 3, nodes, bad_rd=(1, 1))  # unused: accepted
    r.many(0, 3, nodes, offsets='short')  # (1, 2) is the first of 3 rows
    r.many(1, 1, [[(1, 1), (2, 3)]], bend=[0, 4, 1, 0, 0, 14, 1, 0])  # hB
    r.many(1, 1, [[(1, 1)]], bend=[0, 4, 1, 0, 0, 14, 0, 3])  # no heap: 0x0
    r.simple(PRINT, 1)
    s['many-refusals'] = r
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'corpus')
    os.makedirs(out, exist_ok=True)
    for name, session in seeds().items():
        with open(os.path.join(out, 'seed-' + name), 'wb') as fh:
            fh.write(bytes(session.out))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes the seed inputs of fuzz/corpus: whole sessions in the fuzzer's
input language (see heap_fuzz.cpp, Fuzzer::run and buildCall), so the search
starts from full heaps of every type, the capacity rule, replacements,
removals, refusals and allocation failures instead of from nothing.

    fuzz/make-seeds.py [DIR]      (default: fuzz/corpus next to this file)

Inputs found by the fuzzer that once broke a rule (regressions) are kept in
the same folder under names starting with "regress-"; this script leaves
them alone.
"""
import os
import sys

INIT, INSERT, REPLACE, GETMIN, DELMIN, GETSIZE, GETMAX, GETDIM, CLEAR, \
    DELETE, PRINT, RAW, FAIL, BURST, COPY, RECAST = range(16)
BEND = 0x80
SIZES = [1, 2, 3, 4, 5, 7, 8, 16, 0, -1, -5, 100, 2.5, 32768]
SPECIAL = {'nan': 128, 'inf': 129, '-inf': 130, '-0': 131, 'huge': 133,
           'tiny': 137}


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

    def init(self, slot, dim, size=None, type_=0):
        if slot in self.heaps:  # the fuzzer deletes it first
            del self.heaps[slot]
        self.op(INIT, slot)
        m = 0 if size is None else 64 + (SIZES.index(size) - 64 % 14) % 14
        self.out += [dim, m, type_]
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

    def simple(self, cmd, slot, bend=None):
        """A command with no arguments of its own; bend: mutation bytes."""
        self.op(cmd, slot, bend is not None)
        if bend is not None:
            self.out += bend

    def fail(self, k):
        self.op(FAIL, 0)
        self.out += [k]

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
    b.init(2, 0, size=0, type_=1)  # maxSize 0, dim 0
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
    d.fail(0)  # the record itself
    d.init(0, 2, type_=2)
    d.init(0, 2, type_=2)
    for k in (0, 1, 2, 165, 170):
        d.fail(k)
        d.insert(0, k % 7, rd=1)
    d.fail(1)
    d.replace(0, 1, rd=2)
    d.simple(CLEAR, 0)
    d.fail(2)
    d.replace(0, 1, rd=2)
    s['failures'] = d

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

function x = heap_zigzag_next_many(prev, c, lo, hi)
%HEAP_ZIGZAG_NEXT_MANY  HEAP_ZIGZAG_NEXT element by element: x(j) is the
%   integer that follows prev(j) in the zig-zag order of [lo(j), hi(j)]
%   around c(j), for arrays of one size (lo and hi may be scalars), so
%   that one call serves many searches.  The same steps as arithmetic on
%   whole arrays, in as few statements as they take; the decoders of many
%   vectors write these lines out, and the scalar function keeps its
%   branches, which cost less for one value.

  r = round(c);
  s = 1 - 2 * (c < r);              % sign(c - r), 1 where c is r
  d = prev - r;
  % Offsets from r run 0, s, -s, 2s, -2s, ...: from 0 to s, from d on s's
  % side across to -d, from d on the other side back out to -d + s.
  x = r - d + s .* (sign(d) ~= s);
  % Where that side is used up, go on outwards on prev's side (from r
  % itself, to r - s).
  x = x + (x < lo | x > hi) .* (prev + sign(d) - s .* (d == 0) - x);
end

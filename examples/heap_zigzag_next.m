function x = heap_zigzag_next(prev, c, lo, hi)
%HEAP_ZIGZAG_NEXT  The integer that follows prev when the integers of
%   [lo, hi] are visited in zig-zag order around c (nearest first, then
%   alternately on either side, outwards).  The caller knows that one is
%   left.

  r = round(c);
  s = sign(c - r);
  if s == 0
    s = 1;
  end
  d = prev - r;
  % Offsets from r run 0, s, -s, 2s, -2s, ...
  if d == 0
    x = r + s;
  elseif sign(d) == s
    x = r - d;
  else
    x = r - d + s;
  end
  if x < lo || x > hi
    % That side is used up: go on outwards on prev's side.
    if d == 0
      x = r - s;
    else
      x = prev + sign(d);
    end
  end
end

function side_octave(problems, results, type, way, K, minSeconds)
%SIDE_OCTAVE  The Octave contenders of the side-by-side bench: the demo's
%   decoders on heap.
%
%   side_octave(problems, results, type, way, K, minSeconds) reads the
%   problems that side_problems wrote and decodes them with heap type
%   type (0: every child, heap_bfdecode_all; 1: lazy siblings,
%   heap_bfdecode_lazy), way 'one' (a vector at a time, a step one
%   'Expand') or 'many' (K searches side by side, a step of all one
%   'ExpandMany', heap_bfdecode_*_many).  Heaps of maxSize 32768.
%
%   A warm-up on the first vectors goes untimed (it loads the module and
%   parses the m-files); then whole passes over the vectors are timed
%   until minSeconds have gone by, at least one.  The first pass's
%   decisions and node counts go to results (per vector: u, then nodes;
%   NaN for no decision), and one line to the output:
%     SIDE <seconds per vector> <passes>

  P = read_problems(problems);
  m = P.m;
  N = P.N;
  if strcmp(way, 'one')
    hp = heap('Init', m, 32768, type);
    decode = @(range) one_by_one(hp, P, type, range);
  else
    H = cell(1, K);
    for j = 1:K
      H{j} = heap('Init', m, 32768, type);
    end
    decode = @(range) together(H, P, type, range);
  end
  decode(1:min(N, 64));

  [U, nodes] = deal([]);
  passes = 0;
  spent = 0;
  while passes == 0 || spent < minSeconds
    t = tic;
    [U, nodes] = decode(1:N);
    spent = spent + toc(t);
    passes = passes + 1;
  end

  f = fopen(results, 'w', 'ieee-le');
  fwrite(f, [U; nodes], 'double');
  fclose(f);
  printf('SIDE %.9g %d\n', spent / (passes * N), passes);
end

function [U, nodes] = one_by_one(hp, P, type, range)
  U = nan(P.m, numel(range));
  nodes = zeros(1, numel(range));
  lo = P.lo;
  hi = P.hi;
  for i = 1:numel(range)
    n = range(i);
    if type == 0
      [u, nodes(i)] = heap_bfdecode_all(hp, P.R(:, :, n), P.Z(:, n), lo, hi, P.bias(n));
    else
      [u, nodes(i)] = heap_bfdecode_lazy(hp, P.R(:, :, n), P.Z(:, n), lo, hi, P.bias(n));
    end
    if ~isempty(u)
      U(:, i) = u;
    end
  end
end

function [U, nodes] = together(H, P, type, range)
  if type == 0
    [U, nodes] = heap_bfdecode_all_many(H, P.R(:, :, range), P.Z(:, range), P.lo, P.hi, P.bias(range));
  else
    [U, nodes] = heap_bfdecode_lazy_many(H, P.R(:, :, range), P.Z(:, range), P.lo, P.hi, P.bias(range));
  end
end

function P = read_problems(file)
  f = fopen(file, 'r', 'ieee-le');
  if f < 0
    error('side_octave: cannot read %s', file);
  end
  x = fread(f, Inf, 'double');
  fclose(f);
  m = x(1);
  N = x(2);
  P.m = m;
  P.N = N;
  P.lo = x(3:2 + m);
  P.hi = x(3 + m:2 + 2 * m);
  body = reshape(x(3 + 2 * m:end), m * m + m + 1, N);
  P.R = reshape(body(1:m * m, :), m, m, N);
  P.Z = body(m * m + 1:m * m + m, :);
  P.bias = body(end, :);
end

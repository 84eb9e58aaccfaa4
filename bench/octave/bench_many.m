function bench_many(quick)
%BENCH_MANY  Many searches at once in heap.oct: 'ExpandMany' against one
%   'Expand' call a heap, and the decoders that keep many searches going
%   against those that decode one vector at a time.
%
%   bench_many      1. A best-first step in each of K heaps (type 0,
%                   problemDimension 8, about 1,000 live nodes a heap), c
%                   children each: one 'ExpandMany' call, given the heaps
%                   as a cell array and as a row of keys, against an
%                   m-code loop of one 'Expand' call a heap that gathers
%                   the new minima into the same rows and columns, as a
%                   user would write it (for K = 1, the one call); K = 1,
%                   16, 256 and 4096, c = 2 and 4.  Both ways are checked
%                   to make the same steps.
%                   2. The demo's decoders at its 12 dB point, 2,000
%                   vectors: one vector at a time, a step one 'Expand',
%                   against all of them side by side on K = 64, 256 and
%                   1024 heaps, a step of all one 'ExpandMany'; each type,
%                   with the same decisions and nodes (checked).
%   bench_many(1)   the same with fewer runs (a quick look)
%
%   The ways take turns within each run, and each ratio is taken within
%   one run: the tables give the median over the runs and the
%   range.  heap (heap.oct) and the examples must be on the path; make
%   bench-octave puts them there.

  if nargin < 1 || isempty(quick)
    quick = 0;
  end
  if exist('heap') ~= 3 || exist('heap_bfdecode_all_many') ~= 2
    error('bench_many: heap and the examples must be on the path (make bench-octave)');
  end
  reps = 7;
  if quick
    reps = 3;
  end
  rand('state', 5);
  verdicts = {};

  % ---- one step in K heaps
  fprintf(['\nA step in K heaps, us per heap (type 0, problemDimension 8, about 1,000 nodes a heap; ' ...
           '%d runs)\n'], reps);
  fprintf('  %6s %8s | %9s %11s %11s | %9s %15s | %9s %15s %8s\n', '', '', '', 'ExpandMany', 'ExpandMany', ...
          'cells', '', 'keys', '', '');
  fprintf('  %6s %8s | %9s %11s %11s | %9s %15s | %9s %15s %8s\n', 'K', 'children', 'Expand', 'cells', ...
          'keys', 'speed-up', 'range', 'speed-up', 'range', 'target');
  for c = [2 4]
    check_same_steps(16, c);
  end
  for K = [1 16 256 4096]
    for c = [2 4]
      q = many_steps(K, c, reps);
      rc = q.expand ./ q.cells;
      rk = q.expand ./ q.keys;
      [target, word] = step_target(K);
      fprintf('  %6d %8d | %9.3f %11.3f %11.3f | %8.2fx %6.2fx-%6.2fx | %8.2fx %6.2fx-%6.2fx %8s\n', K, c, ...
              1e6 * median(q.expand), 1e6 * median(q.cells), 1e6 * median(q.keys), median(rc), min(rc), ...
              max(rc), median(rk), min(rk), max(rk), word);
      for form = {'cells', rc; 'keys', rk}'
        r = median(form{2});
        if K == 1
          verdicts(end + 1, :) = {sprintf('K = 1, c = %d, %s: ExpandMany at most 1.3x Expand', c, form{1}), ...
                                  1 / r <= target, sprintf('%.2fx', 1 / r)};
        elseif ~isempty(target)
          verdicts(end + 1, :) = {sprintf('K = %d, c = %d, %s: a heap''s step %dx faster through ExpandMany', ...
                                          K, c, form{1}, target), r >= target, sprintf('%.2fx', r)};
        end
      end
    end
  end
  fprintf('  Expand: for K > 1 a loop over the heaps, [W(j), t, d, RD(j)] = heap(''Expand'', H{j}, Wc(:, j), ...\n');
  fprintf('    V(:, :, j), 4) and X(:, j) = [t; d]; for K = 1 the one call, with the arguments of ExpandMany\n');
  fprintf('  ExpandMany: [W, X, RD] = heap(''ExpandMany'', H, c, Wc, V, 4), H the cell array of handles or\n');
  fprintf('    the row of their keys [H{:}]; the same steps as the loop (checked at K = 16)\n');

  % ---- the decoders
  Ks = [64 256 1024];
  chosen = 1024;
  runs = max(2, reps - 4);
  fprintf(['\nThe demo''s decoders at 12 dB, 2,000 vectors: ms per vector, one at a time (Expand) and ' ...
           'K side by side (ExpandMany; %d runs)\n'], runs);
  fprintf('  %4s %5s | %9s %9s | %9s %15s %8s | %s\n', 'type', 'K', 'one', 'many', 'speed-up', 'range', ...
          'target', 'decisions, nodes');
  targets = [25 10 10];
  for type = 0:2
    d = decoders(type, Ks, runs);
    for i = 1:numel(Ks)
      ratio = d.one ./ d.many(i, :);
      verdict = 'identical';
      if ~d.same(i)
        verdict = 'DIFFER';
      end
      word = '';
      if Ks(i) == chosen
        word = sprintf('%dx', targets(type + 1));
        verdicts(end + 1, :) = {sprintf('decoder of type %d: %dx faster a vector on %d heaps, same decisions', ...
                                        type, targets(type + 1), chosen), ...
                                median(ratio) >= targets(type + 1) && d.same(i), ...
                                sprintf('%.2fx, %s', median(ratio), verdict)};
      end
      fprintf('  %4d %5d | %9.3f %9.3f | %8.2fx %6.2fx-%6.2fx %8s | %s\n', type, Ks(i), 1e3 * median(d.one), ...
              1e3 * median(d.many(i, :)), median(ratio), min(ratio), max(ratio), word, verdict);
    end
  end

  bench_targets(verdicts, 66);
  fprintf('  where the time goes: docs/benchmarks.md\n');
end

function [target, word] = step_target(K)
  switch K
    case 1
      target = 1.3;
      word = '<= 1.3x';
    case 256
      target = 15;
      word = '15x';
    otherwise
      target = [];
      word = '';
  end
end

% ---------------------------------------------------------------------

function q = many_steps(K, c, reps)
% S steps in each of K heaps, made each way in turn on the same heaps;
% after each timed run, as many 'ExpandMany' calls with no children (not
% timed) take every heap back to its size.  The heaps start at 1,000 -
% S*(c-1)/2 nodes and grow by c - 1 a step, so they hold 1,000 on
% average; S is as large as that allows, and at most about 16,000 heap
% steps a run.
  dim = 8;
  rd = 4;
  S = min(floor(1000 / (c - 1)), max(8, ceil(16384 / K)));
  [H, W] = filled_heaps(K, 1000 - round(S * (c - 1) / 2), dim, rd);
  keys = [H{:}];
  V = repmat((1:dim)', [1 c K]);
  X = zeros(dim, K);
  RD = zeros(1, K);
  inc = rand(c, K, S);
  ways = {'cells', 'keys', 'expand'};
  for w = ways
    q.(w{1}) = zeros(1, reps);
  end
  for rep = 1:reps
    for w = circshift(ways, [0 rep])
      tic;
      switch w{1}
        case 'cells'
          for s = 1:S
            [W, X, RD] = heap('ExpandMany', H, c, W + inc(:, :, s), V, rd);
          end
        case 'keys'
          for s = 1:S
            [W, X, RD] = heap('ExpandMany', keys, c, W + inc(:, :, s), V, rd);
          end
        otherwise
          if K == 1
            for s = 1:S
              [W, t, d, RD] = heap('Expand', H{1}, W + inc(:, :, s), V, rd);
            end
          else
            for s = 1:S
              Wc = W + inc(:, :, s);
              for j = 1:K
                [W(j), t, d, RD(j)] = heap('Expand', H{j}, Wc(:, j), V(:, :, j), rd);
                X(:, j) = [t; d];
              end
            end
          end
      end
      q.(w{1})(rep) = toc / (S * K);
      for s = 1:S * (c - 1)
        [W, X, RD] = heap('ExpandMany', keys, 0, inc(:, :, 1), V, rd);
      end
    end
  end
  heap_delete_all(H);
end

function [H, W] = filled_heaps(K, n, dim, rd)
% K heaps of n nodes each, weights of their own; W their minima.  One
% 'Expand' on an empty heap inserts every column.
  H = cell(1, K);
  W = zeros(1, K);
  for j = 1:K
    H{j} = heap('Init', dim, 65536, 0);
    [W(j), t, d, r] = heap('Expand', H{j}, rand(1, n), repmat((1:dim)', 1, n), rd);
  end
end

function check_same_steps(K, c)
% The two ways of the timed loops, from twin heaps, give the same minima
% after every step and leave the same nodes.
  dim = 8;
  rd = 4;
  rand('state', K + c);
  state = rand('state');
  [A, WA] = filled_heaps(K, 200, dim, rd);
  rand('state', state);
  [B, WB] = filled_heaps(K, 200, dim, rd);
  V = repmat((1:dim)', [1 c K]) + rand(dim, c, K);
  X = zeros(dim, K);
  RD = zeros(1, K);
  same = isequal(WA, WB);
  for s = 1:50
    inc = rand(c, K);
    [WA, XA, RA] = heap('ExpandMany', A, c, WA + inc, V, rd);
    Wc = WB + inc;
    for j = 1:K
      [WB(j), t, d, RD(j)] = heap('Expand', B{j}, Wc(:, j), V(:, :, j), rd);
      X(:, j) = [t; d];
    end
    same = same && isequal(WA, WB) && isequal(XA, X) && isequal(RA, RD);
  end
  for j = 1:K
    same = same && isequal(evalc('heap(''Print'', A{j})'), evalc('heap(''Print'', B{j})'));
  end
  heap_delete_all(A);
  heap_delete_all(B);
  if ~same
    error('bench_many: ExpandMany and the Expand loop made different steps (K = %d, c = %d)', K, c);
  end
end

% ---------------------------------------------------------------------

function d = decoders(type, Ks, reps)
% The demo's first 200 blocks at 12 dB (its seeds), decoded by
% heap_demo_block one vector at a time and all side by side on each count
% of heaps, in turn; its times are the decoders' alone.
  m = 8;
  if type == 2
    code = heap_demo_code('sphere', m, 10.5);
  else
    code = heap_demo_code('pam', m, 4);
  end
  setup = struct('decoder', [], 'many', [], 'code', code, 'checkMl', false);
  switch type
    case 0
      setup.decoder = @(hp, R, z, code, bias, steps) heap_bfdecode_all(hp, R, z, code.lo, code.hi, bias);
      setup.many = @(H, R, Z, code, bias) heap_bfdecode_all_many(H, R, Z, code.lo, code.hi, bias);
    case 1
      setup.decoder = @(hp, R, z, code, bias, steps) heap_bfdecode_lazy(hp, R, z, code.lo, code.hi, bias);
      setup.many = @(H, R, Z, code, bias) heap_bfdecode_lazy_many(H, R, Z, code.lo, code.hi, bias);
    otherwise
      setup.decoder = @(hp, R, z, code, bias, steps) ...
          heap_bfdecode_sphere(hp, R, z, eye(m), code.center, code.rho2, bias);
      setup.many = @(H, R, Z, code, bias) ...
          heap_bfdecode_sphere_many(H, R, Z, eye(m), code.center, code.rho2, bias);
  end
  one = struct('seed', num2cell(12e6 + (1:200)), 'count', 10, 'snrDb', 12, 'bias', 0, 'steps', 'expand');
  many = one;
  [many.steps] = deal('many');
  hp = heap('Init', m, 32768, type);
  H = cell(1, max(Ks));
  for j = 1:numel(H)
    H{j} = heap('Init', m, 32768, type);
  end
  d.one = zeros(1, reps);
  d.many = zeros(numel(Ks), reps);
  d.same = true(1, numel(Ks));
  for rep = 1:reps
    r1 = heap_demo_block(hp, one, setup);
    d.one(rep) = sum([r1.seconds]) / 2000;
    for i = circshift(1:numel(Ks), [0 rep])
      r2 = heap_demo_block(H(1:Ks(i)), many, setup);
      d.many(i, rep) = sum([r2.seconds]) / 2000;
      d.same(i) = d.same(i) && isequaln([r1.decisions], [r2.decisions]) && isequal([r1.nodes], [r2.nodes]);
    end
  end
  heap('Delete', hp, 'hp');
  heap_delete_all(H);
end

function k = bench_lookup(quick)
%BENCH_LOOKUP  What finding a heap by its handle costs heap.oct, by the number of live heaps.
%
%   bench_lookup     times 'GetSize' with 1, 100,000 and 1,000,000 live
%                    heaps, best of 3 runs: 10,000 calls on one heap's
%                    handle, 10,000 calls on the handles of heaps picked at
%                    random, and the no-op oct-file given the same
%                    arguments; the counts take turns within each run
%   bench_lookup(1)  1 and 100,000 live heaps, one run (a quick look)
%   k = bench_lookup(...)  also returns the figures (us per call)
%
%   The heaps are made with 'Init' and released by unloading the module
%   (clear heap), which releases EVERY live heap of the session, so run it
%   in a session of its own, as make bench-octave does.  heap (heap.oct)
%   and noopoct (bench/noopoct.cc) must be on the path.

  if nargin < 1 || isempty(quick)
    quick = 0;
  end
  for name = {'heap', 'noopoct'}
    if exist(name{1}) ~= 3
      error('bench_lookup: %s must be on the path (make bench-octave builds it)', name{1});
    end
  end
  counts = [1 1e5 1e6];
  reps = 3;
  if quick
    counts = counts(1:2);
    reps = 1;
  end
  n = 10000;
  loop = 'tic; for i = 1:n, s = FN(''GetSize'', hs(i)); end; t = toc / n;';
  one = strrep(loop, 'FN', 'heap');
  noop = strrep(loop, 'FN', 'noopoct');
  best = inf(numel(counts), 3);      % one heap, random heaps, no-op
  clear heap;                        % the runs start from no live heap
  for rep = 1:reps
    live = zeros(1, counts(end), 'uint64');
    made = 0;
    for j = 1:numel(counts)
      for i = made + 1:counts(j)
        live(i) = heap('Init', 2, 0);
      end
      made = counts(j);
      hs = repmat(live(1), 1, n);
      eval(one);
      best(j, 1) = min(best(j, 1), t);
      hs = live(randi(made, 1, n));
      eval(one);
      best(j, 2) = min(best(j, 2), t);
      eval(noop);
      best(j, 3) = min(best(j, 3), t);
      if heap('GetSize', live(made)) ~= 0
        error('bench_lookup: a new heap is not empty');
      end
    end
    clear heap;                      % releases every heap made above
  end

  fprintf('\nHandle lookup in heap.oct: ''GetSize'', us per call (best of %d runs)\n', reps);
  fprintf('  %10s %10s %10s %10s %10s\n', 'live', 'one heap', 'random', 'no-op', 'one heap');
  fprintf('  %10s %10s %10s %10s %10s\n', 'heaps', 'us', 'heaps us', 'us', 'vs 1 heap');
  for j = 1:numel(counts)
    fprintf('  %10s %10.3f %10.3f %10.3f %9.2fx\n', grouped(counts(j)), 1e6 * best(j, :), best(j, 1) / best(1, 1));
  end
  fprintf(['  one heap: 10,000 calls on the handle of the first heap made; random heaps: on the\n' ...
           '  handles of 10,000 live heaps picked at random (their records and table slots are\n' ...
           '  mostly out of the caches); no-op: noopoct given the same arguments\n']);
  same = best(:, 1) / best(1, 1);
  word = 'missed';
  if all(same <= 1.05)
    word = 'met';
  end
  at = arrayfun(@(j) sprintf('%.2fx at %s', same(j), grouped(counts(j))), 2:numel(counts), ...
                'UniformOutput', false);
  fprintf('\nTarget\n  %-6s ''GetSize'' on one heap costs what it costs with 1 live heap (within 5%%): %s\n', ...
          word, strjoin(at, ', '));
  if nargout > 0
    k = struct('counts', counts, 'one', best(:, 1)', 'random', best(:, 2)', 'noop', best(:, 3)');
  end
end

function s = grouped(n)
% 100000 -> "100,000"
  s = sprintf('%d', n);
  for k = numel(s) - 3:-3:1
    s = [s(1:k) ',' s(k + 1:end)];
  end
end

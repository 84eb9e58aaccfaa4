function bench_heap(quick, outDir)
%BENCH_HEAP  Octave figures for the heap module, printed as ratios.
%
%   bench_heap      per-call cost of 'Insert', 'GetMin', 'DelMin' and
%                   'ReplaceMin' for the native function heap.oct and for
%                   the MEX file (here under the name heapmex), each against
%                   a no-op of its own kind given the same arguments; then a
%                   best-first workload for both against their no-op floors,
%                   an m-code binary heap and an unsorted list scanned with
%                   min, each step written two ways: take the minimum,
%                   delete it and insert two children; or take it, replace
%                   it by the first child and insert the second
%                   Then 'Expand' in heap.oct: per call for each heap
%                   type with 2 and 4 children, against a no-op that hands
%                   back GetMin's shapes; and the step in one call against
%                   the calls it stands for ('GetMin', 'ReplaceMin' and one
%                   or three 'Insert')
%   bench_heap(1)   the same with fewer repetitions (a quick look)
%   bench_heap(q, outDir)  also writes the figures as CSV files into outDir
%                   (bench_calls.csv, bench_workload.csv, bench_expand.csv)
%                   and draws them there (bench_figures: bench_calls.png,
%                   bench_workload.png; examples/ must be on the path for
%                   its drawing helpers)
%
%   The cost of finding a heap by its handle is measured apart, by
%   bench_lookup, which needs a session of its own.
%
%   heap (heap.oct), heapmex (heap.mex under another name), noopoct
%   (bench/noopoct.cc), noop (bench/noop.c) and noopcolumns
%   (bench/noopcolumns.cc) must be on the path; make bench-octave puts them
%   there.  Every figure is the best of several runs, the one least
%   disturbed by other load, and the modules take turns within each run.
%   The timed loops are one text per step, run with each module's name put
%   in, so every module runs the very same loop.

  if nargin < 1 || isempty(quick)
    quick = 0;
  end
  if nargin < 2
    outDir = '';
  end
  need = {'heap', 'heapmex', 'noopoct', 'noop', 'noopcolumns'};
  for k = 1:numel(need)
    if exist(need{k}) ~= 3
      error('bench_heap: %s must be on the path (make bench-octave builds it)', need{k});
    end
  end
  reps = 7;
  if quick
    reps = 2;
  end
  rand('state', 7);
  verdicts = {};

  % ---- per call
  c = per_call(reps);
  commands = {'Insert', 'GetMin (4 outputs)', 'DelMin', 'ReplaceMin'};
  octTarget = 1.15;
  mexTargets = [1.5 1.25 1.5 1.25];
  fprintf('\nheap in Octave %s, per call at 5,000 to 6,000 nodes (type 0, best of %d runs)\n', version(), reps);
  fprintf('  %-20s %9s %9s %7s %7s | %9s %9s %7s %7s\n', '', 'heap.oct', 'no-op', '', '', ...
          'heap.mex', 'no-op', '', '');
  fprintf('  %-20s %9s %9s %7s %7s | %9s %9s %7s %7s\n', 'command', 'us', 'oct us', 'ratio', 'target', ...
          'us', 'mex us', 'ratio', 'target');
  for k = 1:4
    o = c.oct(k) / c.nooct(k);
    m = c.mex(k) / c.nomex(k);
    fprintf('  %-20s %9.2f %9.2f %6.2fx %6.2fx | %9.2f %9.2f %6.2fx %6.2fx\n', commands{k}, ...
            1e6 * c.oct(k), 1e6 * c.nooct(k), o, octTarget, 1e6 * c.mex(k), 1e6 * c.nomex(k), m, mexTargets(k));
    verdicts(end + 1, :) = {sprintf('heap.oct %s within %.2fx of its no-op', commands{k}, octTarget), ...
                            o <= octTarget, sprintf('%.2fx', o)};
  end
  for k = 1:4
    m = c.mex(k) / c.nomex(k);
    verdicts(end + 1, :) = {sprintf('heap.mex %s within %.2fx of its no-op', commands{k}, mexTargets(k)), ...
                            m <= mexTargets(k), sprintf('%.2fx', m)};
  end
  fprintf('  GetMin''s outputs alone: an oct-file no-op that returns two 4x1 columns where GetMin\n');
  fprintf('  does takes %.2f us, %.2fx the no-op that returns scalars; heap.oct''s GetMin is %.2fx of it\n', ...
          1e6 * c.columns, c.columns / c.nooct(2), c.oct(2) / c.columns);

  % ---- best-first workload
  fprintf('\nBest-first workload, us per step (type 0, problemDimension 8, residualDimension 4)\n');
  fprintf('  %-8s %-23s %6s %7s %7s | %7s %6s | %7s %7s %7s | %7s %7s %7s\n', '', '', '', '', 'heap.oct', ...
          'no-op', '', 'm-code', '', '', 'min', '', '');
  fprintf('  %-8s %-23s %6s %7s %7s | %7s %6s | %7s %7s %7s | %7s %7s %7s\n', 'module', 'step', 'nodes', 'us', ...
          'speedup', 'us', 'ratio', 'us', 'speedup', 'at most', 'us', 'speedup', 'at most');
  variants = {'take, delete, insert 2', 'delete'; 'take, replace, insert 1', 'replace'};
  rows = {};
  for live = [5000 32768]
    r = workload(live, 4000, max(2, reps - 4));
    for v = 1:2
      q = r(v);
      print_step('heap.oct', variants{v, 1}, live, q.oct, q.mex / q.oct, q.nooct, q.mheap, q.scan);
      print_step('heap.mex', variants{v, 1}, live, q.mex, NaN, q.nomex, q.mheap, q.scan);
      rows(end + 1, :) = {live, variants{v, 2}, q};
      word = sprintf('workload %d, %s', live, variants{v, 2});
      verdicts(end + 1, :) = {sprintf('%s: heap.oct 1.8x heap.mex', word), q.mex / q.oct >= 1.8, ...
                              sprintf('%.2fx', q.mex / q.oct)};
      target = 10 + (live > 10000);
      verdicts(end + 1, :) = {sprintf('%s: heap.oct %dx the m-code heap', word, target), ...
                              q.mheap / q.oct >= target, sprintf('%.2fx (at most %.2fx with no-op calls)', ...
                              q.mheap / q.oct, q.mheap / q.nooct)};
      if live < 10000
        verdicts(end + 1, :) = {sprintf('%s: heap.oct 2.4x the min scan', word), q.scan / q.oct >= 2.4, ...
                                sprintf('%.2fx (at most %.2fx with no-op calls)', q.scan / q.oct, q.scan / q.nooct)};
      end
    end
  end
  fprintf('  speedup of heap.oct: over heap.mex, the same step in the same run\n');
  fprintf('  no-op: the same step with the no-op of the module''s kind, the floor that the host''s calls set\n');
  fprintf('  at most: the speedup a module costing nothing would reach, m-code or min us over no-op us\n');
  fprintf('  every row of a size takes the same nodes in the same order (checked)\n');

  % ---- 'Expand': per call, and the step in one call
  e = expand_calls(reps);
  fprintf(['\n''Expand'' in heap.oct, per call at 5,000 to 6,500 nodes (best of %d runs); ' ...
           'the no-op hands back GetMin''s shapes\n'], reps);
  fprintf('  %-6s %-8s %9s %9s %7s %7s\n', 'type', 'children', 'heap.oct', 'no-op', '', '');
  fprintf('  %-6s %-8s %9s %9s %7s %7s\n', '', '', 'us', 'us', 'ratio', 'target');
  expandTarget = 1.3;
  for type = 0:2
    for j = 1:numel(e.children)
      ratio = e.oct(type + 1, j) / e.noop(type + 1, j);
      fprintf('  %-6d %-8d %9.2f %9.2f %6.2fx %6.2fx\n', type, e.children(j), 1e6 * e.oct(type + 1, j), ...
              1e6 * e.noop(type + 1, j), ratio, expandTarget);
      verdicts(end + 1, :) = {sprintf('heap.oct Expand, type %d, c = %d, within %.1fx of its no-op', ...
                                      type, e.children(j), expandTarget), ratio <= expandTarget, ...
                              sprintf('%.2fx', ratio)};
    end
  end

  fprintf('\nThe best-first step in one call: heap.oct, us per step (type 0, best of %d runs)\n', ...
          max(2, reps - 2));
  fprintf('  %-8s %6s %-34s %7s %7s | %7s %7s | %7s %7s %7s\n', '', '', '', 'calls', 'Expand', ...
          'no-op', 'no-op', '', '', '');
  fprintf('  %-8s %6s %-34s %7s %7s | %7s %7s | %7s %7s %7s\n', 'children', 'nodes', 'calls', 'us', 'us', ...
          'calls', 'Expand', 'speedup', 'target', 'at most');
  stepTargets = [1.95 3.2];
  stepRows = zeros(0, 6);
  for live = [5000 32768]
    q = expand_steps(live, max(2, reps - 2));
    for j = 1:numel(q)
      speedup = q(j).calls / q(j).expand;
      fprintf('  %-8d %6d %-34s %7.2f %7.2f | %7.2f %7.2f | %6.2fx %6.2fx %6.2fx\n', q(j).children, live, ...
              q(j).words, 1e6 * q(j).calls, 1e6 * q(j).expand, 1e6 * q(j).nocalls, 1e6 * q(j).noexpand, ...
              speedup, stepTargets(j), q(j).calls / q(j).noexpand);
      stepRows(end + 1, :) = [live q(j).children 1e6 * [q(j).calls q(j).expand q(j).nocalls q(j).noexpand]];
      verdicts(end + 1, :) = {sprintf('step %d, c = %d: Expand %.2fx faster than the calls', live, ...
                                      q(j).children, stepTargets(j)), speedup >= stepTargets(j), ...
                              sprintf('%.2fx (at most %.2fx with a no-op Expand)', speedup, ...
                                      q(j).calls / q(j).noexpand)};
    end
  end
  fprintf('  calls: the step as separate heap.oct calls; Expand: the same step in one call\n');
  fprintf('  no-op: the same loops with the no-op that hands back GetMin''s shapes\n');
  fprintf('  at most: the speedup an Expand costing nothing would reach, calls us over no-op Expand us\n');
  fprintf('  both heaps of a row end with the same nodes (drained and compared)\n');

  bench_targets(verdicts, 60);
  fprintf(['  at most: what a module costing nothing would reach; where the time goes and\n' ...
           '  why the heap.oct targets are missed: docs/benchmarks.md\n']);

  if ~isempty(outDir)
    write_csv(outDir, c, rows, stepRows);
    % Figures need a toolkit that can draw; the figures in print above do not.
    try
      files = bench_figures(outDir);
      fprintf('\nCSV and PNG files in %s: %s\n', outDir, strjoin(cellfun(@(f) f(numel(outDir) + 2:end), ...
              files, 'UniformOutput', false), ', '));
    catch err
      fprintf(2, 'bench_heap: figures skipped: %s\n', err.message);
    end
  end
end

function print_step(module, step, live, us, speedup, floor, mheap, scan)
  if isnan(speedup)
    sp = '';
  else
    sp = sprintf('%6.2fx', speedup);
  end
  fprintf('  %-8s %-23s %6d %7.2f %7s | %7.2f %5.2fx | %7.1f %6.1fx %6.1fx | %7.1f %6.1fx %6.1fx\n', ...
          module, step, live, 1e6 * us, sp, 1e6 * floor, us / floor, 1e6 * mheap, mheap / us, ...
          mheap / floor, 1e6 * scan, scan / us, scan / floor);
end

function write_csv(outDir, c, rows, stepRows)
  if ~exist(outDir, 'dir')
    mkdir(outDir);
  end
  commands = {'Insert', 'GetMin', 'DelMin', 'ReplaceMin'};
  fid = fopen(fullfile(outDir, 'bench_calls.csv'), 'w');
  fprintf(fid, 'command,heap_oct_us,noop_oct_us,heap_mex_us,noop_mex_us\n');
  for k = 1:4
    fprintf(fid, '%s,%.4f,%.4f,%.4f,%.4f\n', commands{k}, 1e6 * [c.oct(k) c.nooct(k) c.mex(k) c.nomex(k)]);
  end
  fclose(fid);
  fid = fopen(fullfile(outDir, 'bench_workload.csv'), 'w');
  fprintf(fid, 'nodes,step,heap_oct_us,heap_mex_us,noop_oct_us,noop_mex_us,mcode_us,min_us\n');
  for k = 1:size(rows, 1)
    q = rows{k, 3};
    fprintf(fid, '%d,%s,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n', rows{k, 1}, rows{k, 2}, ...
            1e6 * [q.oct q.mex q.nooct q.nomex q.mheap q.scan]);
  end
  fclose(fid);
  fid = fopen(fullfile(outDir, 'bench_expand.csv'), 'w');
  fprintf(fid, 'nodes,children,calls_us,expand_us,noop_calls_us,noop_expand_us\n');
  fprintf(fid, '%d,%d,%.4f,%.4f,%.4f,%.4f\n', stepRows');
  fclose(fid);
end

% ---------------------------------------------------------------------

function c = per_call(reps)
% Each module in turn runs a round: 1,000 calls of each command on a heap
% of 5,000 nodes; the insertions are taken back by as many deletions, so
% the heap stays between 5,000 and 6,000 nodes.  Twenty rounds make a run.
  n = 1000;
  rounds = 20;
  a = (1:4)';
  b = (5:8)';
  w = rand(1, n);
  loop = ['tic; for i = 1:n, s = FN(''Insert'', hp, w(i), a, b, 4); end; t(1) = toc; ' ...
          'tic; for i = 1:n, [x1, x2, x3, x4] = FN(''GetMin'', hp); end; t(2) = toc; ' ...
          'tic; for i = 1:n, s = FN(''DelMin'', hp); end; t(3) = toc; ' ...
          'tic; for i = 1:n, s = FN(''ReplaceMin'', hp, w(i), a, b, 4); end; t(4) = toc;'];
  getmin = 'tic; for i = 1:n, [x1, x2, x3, x4] = FN(''GetMin'', hp); end; t(2) = toc;';
  names = {'heap', 'noopoct', 'heapmex', 'noop', 'noopcolumns'};
  code = cellfun(@(fn) strrep(loop, 'FN', fn), names, 'UniformOutput', false);
  code{5} = strrep(getmin, 'FN', 'noopcolumns');
  heaps = {heap('Init', 8, 65536, 0), [], heapmex('Init', 8, 65536, 0), [], []};
  for i = 1:5000
    s = heap('Insert', heaps{1}, rand(), a, b, 4);
    s = heapmex('Insert', heaps{3}, rand(), a, b, 4);
  end
  heaps{2} = heaps{1};
  heaps{4} = heaps{3};
  heaps{5} = heaps{1};
  best = inf(5, 4);
  for rep = 1:reps
    acc = zeros(5, 4);
    for round = 1:rounds
      for m = 1:5
        hp = heaps{m};
        t = zeros(1, 4);
        eval(code{m});
        acc(m, :) = acc(m, :) + t;
      end
    end
    best = min(best, acc / (n * rounds));
  end
  hp = heaps{1};
  heap('Delete', hp, 'hp');
  hp = heaps{3};
  heapmex('Delete', hp, 'hp');
  c.oct = best(1, :);
  c.nooct = best(2, :);
  c.mex = best(3, :);
  c.nomex = best(4, :);
  c.columns = best(5, 2);
end

function r = workload(live, steps, reps)
% Starts from live - steps/2 nodes and grows by one node a step, so the
% heap holds `live` nodes on average.  r(1) is the step written with a
% deletion and two insertions, r(2) with a replacement and one insertion.
% Every one of them keeps the same nodes and takes them in the same order;
% the checksums (the total weight taken) say so.  The no-op modules run
% the same loop on no heap.
  n0 = live - steps / 2;
  w0 = sort(rand(1, n0));           % a sorted array is already a heap
  inc = rand(2, steps);
  a = (1:4)';
  b = (5:8)';
  q = struct('oct', inf, 'mex', inf, 'nooct', inf, 'nomex', inf, 'mheap', inf, 'scan', inf);
  r = [q q];
  sums = zeros(2, 4);
  for rep = 1:reps
    for v = 1:2
      replace = v == 2;
      [t, sums(v, 1)] = module_steps('heap', w0, inc, a, b, replace);
      r(v).oct = min(r(v).oct, t);
      r(v).nooct = min(r(v).nooct, module_steps('noopoct', [], inc, a, b, replace));
      [t, sums(v, 2)] = module_steps('heapmex', w0, inc, a, b, replace);
      r(v).mex = min(r(v).mex, t);
      r(v).nomex = min(r(v).nomex, module_steps('noop', [], inc, a, b, replace));
      [t, sums(v, 3)] = mheap_steps(w0, inc, [a; b], 4, replace);
      r(v).mheap = min(r(v).mheap, t);
      [t, sums(v, 4)] = scan_steps(w0, inc, [a; b], 4, replace);
      r(v).scan = min(r(v).scan, t);
    end
  end
  if any(abs(sums(:) - sums(1)) > 1e-9 * abs(sums(1)))
    error('bench_heap: the workloads took different nodes (%s)', mat2str(sums));
  end
end

function [t, total] = module_steps(fn, w0, inc, a, b, replace)
% The steps on module fn, timed; the heap is filled with w0 first.
  steps = size(inc, 2);
  total = 0;
  hp = feval(fn, 'Init', 8, 65536, 0);
  for i = 1:numel(w0)
    s = feval(fn, 'Insert', hp, w0(i), a, b, 4);
  end
  if replace
    loop = ['tic; for i = 1:steps, [w, x, y, k] = FN(''GetMin'', hp); ' ...
            's = FN(''ReplaceMin'', hp, w + inc(1, i), a, b, 4); ' ...
            's = FN(''Insert'', hp, w + inc(2, i), a, b, 4); total = total + w; end; t = toc / steps;'];
  else
    loop = ['tic; for i = 1:steps, [w, x, y, k] = FN(''GetMin'', hp); s = FN(''DelMin'', hp); ' ...
            's = FN(''Insert'', hp, w + inc(1, i), a, b, 4); ' ...
            's = FN(''Insert'', hp, w + inc(2, i), a, b, 4); total = total + w; end; t = toc / steps;'];
  end
  eval(strrep(loop, 'FN', fn));
  feval(fn, 'Delete', hp, 'hp');
end

function e = expand_calls(reps)
% 'Expand' at about 5,000 nodes, for each type with 2 and 4 children: the
% per-node inputs are those a search hands over (childOrdinal one per
% node, the rest shared, type 2's offsets one column for all).  Each
% module in turn runs a round of 500 calls for each type and child count;
% as many 'DelMin' calls as nodes were added (not timed) take the heap back
% to 5,000 nodes, so it stays between 5,000 and 6,500.  Ten rounds make a
% run.
  n = 500;
  rounds = 10;
  children = [2 4];
  v = [(1:4)'; (5:8)'];
  live = 5000;
  outputs = {'[x1, x2, x3, x4]', '[x1, x2, x3, x4, x5, x6, x7, x8]', ...
             '[x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11, x12, x13]'};
  tails = {'', ', co, uw, ut, ps', ', co, uw, ut, ps, o, r2, lo, hi, uo'};
  uw = 0.5; ut = 0.25; ps = -1; o = (1:4)'; r2 = 2; lo = -3; hi = 3; uo = 0.125;
  names = {'heap', 'noopcolumns'};
  sharedCount = [0 4 9];            % per-node inputs beyond RD, by type
  outputCount = [4 8 13];
  heaps = cell(1, 3);
  code = cell(2, 3);
  for type = 0:2
    % one call fills the heap: Expand on an empty heap inserts every node
    hp = heap('Init', 8, 65536, type);
    shared = {1, uw, ut, ps, o, r2, lo, hi, uo};
    args = [{rand(1, live), repmat(v, 1, live), 4}, shared(1:sharedCount(type + 1))];
    got = cell(1, outputCount(type + 1));
    [got{:}] = heap('Expand', hp, args{:});
    heaps{type + 1} = hp;
    loop = ['tic; for i = 1:n, ' outputs{type + 1} ' = FN(''Expand'', hp, w(:, i), V, 4' tails{type + 1} ...
            '); end; t = toc; for i = 1:n * (c - 1), s = FN(''DelMin'', hp); end'];
    for m = 1:2
      code{m, type + 1} = strrep(loop, 'FN', names{m});
    end
  end
  best = inf(2, 3, numel(children));
  for rep = 1:reps
    acc = zeros(2, 3, numel(children));
    for round = 1:rounds
      for type = 0:2
        hp = heaps{type + 1};
        for j = 1:numel(children)
          c = children(j);
          w = rand(c, n);
          V = repmat(v, 1, c);
          co = 1:c;
          for m = 1:2
            eval(code{m, type + 1});
            acc(m, type + 1, j) = acc(m, type + 1, j) + t;
          end
        end
      end
    end
    best = min(best, acc / (n * rounds));
  end
  for type = 0:2
    hp = heaps{type + 1};
    heap('Delete', hp, 'hp');
  end
  e.children = children;
  e.oct = squeeze(best(1, :, :));
  e.noop = squeeze(best(2, :, :));
end

function q = expand_steps(live, reps)
% The best-first step of expand_calls, written as the calls it stands for
% ('GetMin', 'ReplaceMin' with the first child, 'Insert' with each other)
% and as one 'Expand', each on heap.oct and on the no-op, in turn.  The
% heap starts from sorted weights and grows by c - 1 nodes a step, so it
% holds `live` nodes on average.  Both heaps of a child count are drained
% after the first run: the same nodes must be left.
  a = (1:4)';
  b = (5:8)';
  children = [2 4];
  expandLoop = ['[w, x, y, k] = FN(''GetMin'', hp); tic; ' ...
                'for i = 1:steps, [w, x, y, k] = FN(''Expand'', hp, w + inc(:, i), V, 4); end; t = toc / steps;'];
  for j = 1:numel(children)
    c = children(j);
    calls = '[w, x, y, k] = FN(''GetMin'', hp); s = FN(''ReplaceMin'', hp, w + inc(1, i), a, b, 4);';
    for k = 2:c
      calls = [calls sprintf(' s = FN(''Insert'', hp, w + inc(%d, i), a, b, 4);', k)];
    end
    callsLoop = ['tic; for i = 1:steps, ' calls ' end; t = toc / steps;'];
    steps = round(4000 / (c - 1));
    w0 = sort(rand(1, live - round(steps * (c - 1) / 2)));
    inc = rand(c, steps);
    V = repmat([a; b], 1, c);
    r = struct('children', c, 'calls', inf, 'expand', inf, 'nocalls', inf, 'noexpand', inf);
    r.words = sprintf('GetMin, ReplaceMin, %d Insert', c - 1);
    for rep = 1:reps
      [t, left1] = step_run('heap', expandLoop, w0, inc, a, b, V, rep == 1);
      r.expand = min(r.expand, t);
      [t, left2] = step_run('heap', callsLoop, w0, inc, a, b, V, rep == 1);
      r.calls = min(r.calls, t);
      if ~isequal(left1, left2)
        error('bench_heap: Expand and the calls left different nodes (%d children)', c);
      end
      r.noexpand = min(r.noexpand, step_run('noopcolumns', expandLoop, [], inc, a, b, V, false));
      r.nocalls = min(r.nocalls, step_run('noopcolumns', callsLoop, [], inc, a, b, V, false));
    end
    q(j) = r;
  end
end

function [t, left] = step_run(fn, loop, w0, inc, a, b, V, drain)
% One timed loop on module fn; heap.oct's heap is filled with w0 in one
% 'Expand' first, and with drain, emptied afterwards into left, its
% weights in the order taken.
  steps = size(inc, 2);
  left = [];
  hp = 0;
  if strcmp(fn, 'heap')
    hp = heap('Init', 8, 65536, 0);
    [w, x, y, k] = heap('Expand', hp, w0, repmat([a; b], 1, numel(w0)), 4);
  end
  eval(strrep(loop, 'FN', fn));
  if strcmp(fn, 'heap')
    if drain
      left = zeros(1, heap('GetSize', hp));
      [w, x, y, k] = heap('GetMin', hp);
      for j = 1:numel(left)
        left(j) = w;
        [w, x, y, k] = heap('Expand', hp, [], [], 4);
      end
    end
    heap('Delete', hp, 'hp');
  end
end

function [t, total] = mheap_steps(w0, inc, v, rd, replace)
% The fastest binary heap we could write in m-code: preallocated arrays,
% the heap order kept on (weight, slot) pairs while the node data stays
% put in its slot, moves by "hole" (one write per level), an Inf past the
% last position instead of a bound test, the parent of every position read
% from a table (floor() costs more than an index), and everything inline
% (a function call costs more than a level of the heap).
% Node data is kept a row per node: Octave hands out a column of a matrix
% as a view that shares the matrix, so reading a node as a column and then
% writing the matrix would copy the whole matrix on every step.
  n = numel(w0);
  steps = size(inc, 2);
  cap = n + steps;
  dim = numel(v);
  hw = inf(1, cap + 1);             % weight at each heap position
  hs = zeros(1, cap);               % slot of the node at each position
  V = zeros(cap, dim);              % node data by slot, a row each
  RD = zeros(1, cap);
  parent = floor((1:cap) / 2);
  hw(1:n) = w0;
  hs(1:n) = 1:n;
  v = v(:)';
  V(1:n, :) = repmat(v, n, 1);
  RD(1:n) = rd;
  free = zeros(1, cap);             % stack of free slots
  nfree = 0;
  next = n + 1;                     % first never-used slot
  total = 0;
  tic;
  for i = 1:steps
    % take the minimum
    s0 = hs(1);
    w = hw(1);
    k = RD(s0);
    x = V(s0, 1:k);
    y = V(s0, k+1:dim);
    total = total + w;
    if replace
      % the first child takes the root's place and its slot
      V(s0, :) = v;
      RD(s0) = rd;
      wl = w + inc(1, i);
      sl = s0;
    else
      % delete: free the slot, the last node moves into the root's place
      nfree = nfree + 1;
      free(nfree) = s0;
      wl = hw(n);
      sl = hs(n);
      n = n - 1;
    end
    hw(n + 1) = inf;                % so that a lone left child needs no test
    j = 1;
    c = 2;
    while c <= n
      if hw(c + 1) < hw(c)
        c = c + 1;
      end
      if hw(c) >= wl
        break;
      end
      hw(j) = hw(c);
      hs(j) = hs(c);
      j = c;
      c = c + c;
    end
    hw(j) = wl;
    hs(j) = sl;
    % insert the children that are left
    for ch = 1 + replace:2
      wc = w + inc(ch, i);
      if nfree > 0
        s = free(nfree);
        nfree = nfree - 1;
      else
        s = next;
        next = next + 1;
      end
      V(s, :) = v;
      RD(s) = rd;
      n = n + 1;
      j = n;
      while j > 1
        p = parent(j);
        if hw(p) <= wc
          break;
        end
        hw(j) = hw(p);
        hs(j) = hs(p);
        j = p;
      end
      hw(j) = wc;
      hs(j) = s;
    end
  end
  t = toc / steps;
end

function [t, total] = scan_steps(w0, inc, v, rd, replace)
% An unsorted list: the minimum is found by min() over the whole array
% (Inf marks free places, so nothing is copied).  With replace, the first
% child takes the minimum's place and the second goes at the end; without,
% the minimum's place is freed and each child takes a free place, as in
% mheap_steps.  Rows per node, as there.
  n = numel(w0);
  steps = size(inc, 2);
  cap = n + steps;
  dim = numel(v);
  W = inf(1, cap);
  W(1:n) = w0;
  v = v(:)';
  V = repmat(v, cap, 1);
  RD = rd * ones(1, cap);
  free = zeros(1, cap);             % stack of free places
  nfree = 0;
  total = 0;
  if replace
    tic;
    for i = 1:steps
      [w, j] = min(W);
      k = RD(j);
      x = V(j, 1:k);
      y = V(j, k+1:dim);
      total = total + w;
      W(j) = w + inc(1, i);
      V(j, :) = v;
      RD(j) = rd;
      n = n + 1;
      W(n) = w + inc(2, i);
      V(n, :) = v;
      RD(n) = rd;
    end
    t = toc / steps;
  else
    tic;
    for i = 1:steps
      [w, j] = min(W);
      k = RD(j);
      x = V(j, 1:k);
      y = V(j, k+1:dim);
      total = total + w;
      W(j) = inf;
      nfree = nfree + 1;
      free(nfree) = j;
      for ch = 1:2
        if nfree > 0
          s = free(nfree);
          nfree = nfree - 1;
        else
          n = n + 1;
          s = n;
        end
        W(s) = w + inc(ch, i);
        V(s, :) = v;
        RD(s) = rd;
      end
    end
    t = toc / steps;
  end
end

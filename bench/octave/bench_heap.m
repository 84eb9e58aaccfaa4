function bench_heap(quick)
%BENCH_HEAP  Octave figures for the heap module, printed as ratios.
%
%   bench_heap      per-call cost of 'Insert', 'GetMin', 'DelMin' and
%                   'ReplaceMin' against a no-op module given the same
%                   arguments, and a best-first workload against the no-op
%                   floor, an m-code binary heap and an unsorted list
%                   scanned with min, each step written two ways: take the
%                   minimum, delete it and insert two children; or take it,
%                   replace it by the first child and insert the second
%   bench_heap(1)   the same with fewer repetitions (a quick look)
%
%   heap and noop (bench/noop.c) must be on the path.  Every figure is the
%   best of several runs, the one least disturbed by other load.

  if nargin < 1
    quick = 0;
  end
  if exist('heap') ~= 3 || exist('noop') ~= 3
    error('bench_heap: heap and noop must be on the path (make bench-octave builds both)');
  end
  reps = 7;
  if quick
    reps = 2;
  end
  rand('state', 7);
  verdicts = {};

  fprintf('\nheap in Octave %s, per call (best of %d runs)\n', version(), reps);
  fprintf('  %-30s %9s %9s %7s %8s\n', 'command (type 0, 5000 nodes)', 'heap us', 'no-op us', 'ratio', 'target');
  c = per_call(reps);
  names = {'Insert', 'GetMin (4 outputs)', 'DelMin', 'ReplaceMin'};
  times = {c.insert, c.getmin, c.delmin, c.replace};
  targets = [1.5 1.25 1.5 1.25];
  for k = 1:4
    t = times{k};
    fprintf('  %-30s %9.2f %9.2f %6.2fx %7.2fx\n', names{k}, 1e6 * t(1), 1e6 * t(2), t(1) / t(2), targets(k));
    verdicts(end + 1, :) = {sprintf('%s within %.2fx of no-op', names{k}, targets(k)), t(1) / t(2) <= targets(k), ...
                            sprintf('%.2fx', t(1) / t(2))};
  end

  fprintf('\nBest-first workload, us per step (type 0, problemDimension 8, residualDimension 4)\n');
  fprintf('  %-23s %6s %7s | %7s %6s | %7s %7s %7s | %7s %7s %7s\n', '', '', 'heap', 'no-op', '', ...
          'm-code', '', '', 'min', '', '');
  fprintf('  %-23s %6s %7s | %7s %6s | %7s %7s %7s | %7s %7s %7s\n', 'step', 'nodes', 'us', 'us', 'ratio', ...
          'us', 'speedup', 'at most', 'us', 'speedup', 'at most');
  steps = 4000;
  variants = {'take, delete, insert 2', 'delete'; 'take, replace, insert 1', 'replace'};
  for live = [5000 32768]
    r = workload(live, steps, max(2, reps - 4));
    target = 8;
    if live > 10000
      target = 12;
    end
    for v = 1:2
      q = r(v);
      fprintf('  %-23s %6d %7.2f | %7.2f %5.2fx | %7.1f %6.1fx %6.1fx | %7.1f %6.1fx %6.1fx\n', variants{v, 1}, ...
              live, 1e6 * q.heap, 1e6 * q.noop, q.heap / q.noop, 1e6 * q.mheap, q.mheap / q.heap, ...
              q.mheap / q.noop, 1e6 * q.scan, q.scan / q.heap, q.scan / q.noop);
      verdicts(end + 1, :) = {sprintf('workload %d, %s: %dx the m-code heap', live, variants{v, 2}, target), ...
                              q.mheap / q.heap >= target, sprintf('%.2fx (at most %.2fx with no-op calls)', ...
                              q.mheap / q.heap, q.mheap / q.noop)};
      verdicts(end + 1, :) = {sprintf('workload %d, %s: 1.5x the min scan', live, variants{v, 2}), ...
                              q.scan / q.heap >= 1.5, sprintf('%.2fx (at most %.2fx with no-op calls)', ...
                              q.scan / q.heap, q.scan / q.noop)};
    end
  end
  fprintf('  no-op: the same step with the no-op module, the floor that the host''s calls set\n');
  fprintf('  at most: the speedup a module costing nothing would reach, m-code or min us over no-op us\n');
  fprintf('  every row of a size takes the same nodes in the same order (checked)\n');

  fprintf('\nTargets\n');
  for k = 1:size(verdicts, 1)
    word = 'missed';
    if verdicts{k, 2}
      word = 'met';
    end
    fprintf('  %-6s %-52s %s\n', word, verdicts{k, 1}, verdicts{k, 3});
  end
end

% ---------------------------------------------------------------------

function c = per_call(reps)
% Calls on a heap of about 5000 nodes: each batch of inserts is taken back
% by as many deletions, so every run sees the same sizes.
  base = 5000;
  n = 20000;
  a = (1:4)';
  b = (5:8)';
  w = rand(1, n);
  hp = heap('Init', 8, 65536, 0);
  for i = 1:base
    s = heap('Insert', hp, rand(), a, b, 4);
  end
  t = inf(4, 2);
  for rep = 1:reps
    tic;
    for i = 1:n
      s = heap('Insert', hp, w(i), a, b, 4);
    end
    t(1, 1) = min(t(1, 1), toc / n);
    tic;
    for i = 1:n
      s = noop('Insert', hp, w(i), a, b, 4);
    end
    t(1, 2) = min(t(1, 2), toc / n);
    tic;
    for i = 1:n
      s = heap('DelMin', hp);
    end
    t(3, 1) = min(t(3, 1), toc / n);
    tic;
    for i = 1:n
      s = noop('DelMin', hp);
    end
    t(3, 2) = min(t(3, 2), toc / n);
    tic;
    for i = 1:n
      [x1, x2, x3, x4] = heap('GetMin', hp);
    end
    t(2, 1) = min(t(2, 1), toc / n);
    tic;
    for i = 1:n
      [x1, x2, x3, x4] = noop('GetMin', hp);
    end
    t(2, 2) = min(t(2, 2), toc / n);
    tic;
    for i = 1:n
      s = heap('ReplaceMin', hp, w(i), a, b, 4);
    end
    t(4, 1) = min(t(4, 1), toc / n);
    tic;
    for i = 1:n
      s = noop('ReplaceMin', hp, w(i), a, b, 4);
    end
    t(4, 2) = min(t(4, 2), toc / n);
  end
  heap('Delete', hp, 'hp');
  c.insert = t(1, :);
  c.getmin = t(2, :);
  c.delmin = t(3, :);
  c.replace = t(4, :);
end

function r = workload(live, steps, reps)
% Starts from live - steps/2 nodes and grows by one node a step, so the
% heap holds `live` nodes on average.  r(1) is the step written with a
% deletion and two insertions, r(2) with a replacement and one insertion.
% Every one of them keeps the same nodes and takes them in the same order;
% the checksums (the total weight taken) say so.
  n0 = live - steps / 2;
  w0 = sort(rand(1, n0));           % a sorted array is already a heap
  inc = rand(2, steps);
  a = (1:4)';
  b = (5:8)';
  q = struct('heap', inf, 'noop', inf, 'mheap', inf, 'scan', inf);
  r = [q q];
  sums = zeros(2, 3);
  for rep = 1:reps
    for v = 1:2
      replace = v == 2;
      r(v).noop = min(r(v).noop, noop_steps(inc, a, b, replace));
      [t, sums(v, 1)] = heap_steps(w0, inc, a, b, replace);
      r(v).heap = min(r(v).heap, t);
      [t, sums(v, 2)] = mheap_steps(w0, inc, [a; b], 4, replace);
      r(v).mheap = min(r(v).mheap, t);
      [t, sums(v, 3)] = scan_steps(w0, inc, [a; b], 4, replace);
      r(v).scan = min(r(v).scan, t);
    end
  end
  if any(abs(sums(:) - sums(1)) > 1e-9 * abs(sums(1)))
    error('bench_heap: the workloads took different nodes (%s)', mat2str(sums));
  end
end

function [t, total] = heap_steps(w0, inc, a, b, replace)
  hp = heap('Init', 8, 65536, 0);
  for i = 1:numel(w0)
    s = heap('Insert', hp, w0(i), a, b, 4);
  end
  steps = size(inc, 2);
  total = 0;
  if replace
    tic;
    for i = 1:steps
      [w, x, y, k] = heap('GetMin', hp);
      s = heap('ReplaceMin', hp, w + inc(1, i), a, b, 4);
      s = heap('Insert', hp, w + inc(2, i), a, b, 4);
      total = total + w;
    end
    t = toc / steps;
  else
    tic;
    for i = 1:steps
      [w, x, y, k] = heap('GetMin', hp);
      s = heap('DelMin', hp);
      s = heap('Insert', hp, w + inc(1, i), a, b, 4);
      s = heap('Insert', hp, w + inc(2, i), a, b, 4);
      total = total + w;
    end
    t = toc / steps;
  end
  heap('Delete', hp, 'hp');
end

function t = noop_steps(inc, a, b, replace)
% heap_steps with every heap call made to the no-op module.
  hp = heap('Init', 8, 16, 0);
  steps = size(inc, 2);
  total = 0;
  if replace
    tic;
    for i = 1:steps
      [w, x, y, k] = noop('GetMin', hp);
      s = noop('ReplaceMin', hp, w + inc(1, i), a, b, 4);
      s = noop('Insert', hp, w + inc(2, i), a, b, 4);
      total = total + w;
    end
    t = toc / steps;
  else
    tic;
    for i = 1:steps
      [w, x, y, k] = noop('GetMin', hp);
      s = noop('DelMin', hp);
      s = noop('Insert', hp, w + inc(1, i), a, b, 4);
      s = noop('Insert', hp, w + inc(2, i), a, b, 4);
      total = total + w;
    end
    t = toc / steps;
  end
  heap('Delete', hp, 'hp');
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

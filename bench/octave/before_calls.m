function before_calls(reps)
%BEFORE_CALLS  The command lines of BENCH_HEAP for heap.oct alone, in a
%   process of its own, so that two builds of the module (which cannot be
%   loaded in one session: they are both `heap`) can be timed in turn.
%
%   before_calls(reps) times, on the heap that `heap` is here:
%     per call at 5,000 to 6,000 nodes (type 0): 'Insert', 'GetMin' with 4
%     outputs, 'DelMin', 'ReplaceMin' (BENCH_HEAP's rounds of 1,000 calls);
%     the best-first step at about 5,000 and 32,768 live nodes, taken as
%     'GetMin', 'DelMin' and two 'Insert' calls, and as 'GetMin',
%     'ReplaceMin' and one 'Insert' (BENCH_HEAP's workload),
%   each the best of reps runs (3 when not given), and prints one line:
%     CALLS <8 figures, us per call or per step, in that order>

  if nargin < 1
    reps = 3;
  end
  rand('state', 7);
  n = 1000;
  rounds = 20;
  a = (1:4)';
  b = (5:8)';
  w = rand(1, n);
  hp = heap('Init', 8, 65536, 0);
  for i = 1:5000
    s = heap('Insert', hp, rand(), a, b, 4);
  end
  best = inf(1, 4);
  for rep = 1:reps
    acc = zeros(1, 4);
    for round = 1:rounds
      tic; for i = 1:n, s = heap('Insert', hp, w(i), a, b, 4); end; acc(1) = acc(1) + toc;
      tic; for i = 1:n, [x1, x2, x3, x4] = heap('GetMin', hp); end; acc(2) = acc(2) + toc;
      tic; for i = 1:n, s = heap('DelMin', hp); end; acc(3) = acc(3) + toc;
      tic; for i = 1:n, s = heap('ReplaceMin', hp, w(i), a, b, 4); end; acc(4) = acc(4) + toc;
    end
    best = min(best, acc / (n * rounds));
  end
  heap('Delete', hp, 'hp');

  steps = 4000;
  figures = best;
  for live = [5000 32768]
    w0 = sort(rand(1, live - steps / 2));   % a sorted array is already a heap
    inc = rand(2, steps);
    t = inf(1, 2);
    for rep = 1:reps
      for v = 1:2
        t(v) = min(t(v), workload_steps(w0, inc, a, b, v == 2));
      end
    end
    figures = [figures t];
  end
  printf('CALLS %s\n', sprintf(' %.6g', 1e6 * figures));
end

function t = workload_steps(w0, inc, a, b, replace)
  steps = size(inc, 2);
  total = 0;
  hp = heap('Init', 8, 65536, 0);
  for i = 1:numel(w0)
    s = heap('Insert', hp, w0(i), a, b, 4);
  end
  tic;
  if replace
    for i = 1:steps
      [w, x, y, k] = heap('GetMin', hp);
      s = heap('ReplaceMin', hp, w + inc(1, i), a, b, 4);
      s = heap('Insert', hp, w + inc(2, i), a, b, 4);
      total = total + w;
    end
  else
    for i = 1:steps
      [w, x, y, k] = heap('GetMin', hp);
      s = heap('DelMin', hp);
      s = heap('Insert', hp, w + inc(1, i), a, b, 4);
      s = heap('Insert', hp, w + inc(2, i), a, b, 4);
      total = total + w;
    end
  end
  t = toc / steps;
  heap('Delete', hp, 'hp');
end

function bench_parallel(reps)
%BENCH_PARALLEL  The demo on worker processes against the demo in one.
%
%   bench_parallel      runs heap_demo on one process (in this session)
%                       and on N = min(8, cores) worker processes, taking
%                       turns, five times each, and prints section 2's wall
%                       time and the whole demo's with their speed-up
%                       (median, and the spread over the runs), against the
%                       targets: section 2 at least 0.6*N times faster, the
%                       whole demo at least 3 times.  Then the whole demo on
%                       every core, as make demo runs it.  Every run's
%                       tables but the times must be the same, which it
%                       checks.
%   bench_parallel(r)   r runs of each instead of five
%
%   heap (heap.oct), the examples and the parallel package must be
%   available; make bench-parallel sees to the first two.

  if nargin < 1 || isempty(reps)
    reps = 5;
  end
  if exist('heap') ~= 3 || exist('heap_demo') ~= 2
    error('bench_parallel: heap and the examples must be on the path (make bench-parallel)');
  end
  pkg('load', 'parallel');
  n8 = min(8, nproc());
  every = nproc();
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove(work));
  % Workers started outside the timed runs, as a session that has run the
  % demo once has them.
  run_demo(work, every);

  sec2 = zeros(reps, 2);
  total = zeros(reps, 2);
  widest = zeros(reps, 1);
  ref = '';
  for r = 1:reps
    order = [1 n8];
    if mod(r, 2) == 0
      order = fliplr(order);        % turns, so drift falls on both alike
    end
    for w = order
      [t, table] = run_demo(work, w);
      col = 1 + (w ~= 1);
      sec2(r, col) = t.sections(2);
      total(r, col) = t.total;
      ref = same_numbers(ref, table);
    end
    [t, table] = run_demo(work, every);
    widest(r) = t.total;
    ref = same_numbers(ref, table);
  end

  fprintf('\nheap_demo on worker processes (parallel package, %d cores; %d runs of each, taking turns)\n', ...
          nproc(), reps);
  fprintf('  %-24s %-22s %-22s %-22s %s\n', '', 'one process', sprintf('%d workers', n8), ...
          'speed-up', 'target');
  line('section 2 (SNR table)', sec2, 0.6 * n8);
  line('whole demo', total, 3);
  fprintf('  %-24s %-22s %s\n', sprintf('whole demo, %d workers', every), '', ...
          spread(widest, 's'));
  fprintf('  seconds and speed-ups: median (min-max); a speed-up is one process over the\n');
  fprintf('  workers within a pair of runs\n');
  fprintf('  every run printed the same tables but for the times (checked)\n');
end

% ---------------------------------------------------------------------

function [t, table] = run_demo(work, workers)
  text = evalc('t = heap_demo(work, ''Workers'', workers);');
  table = fileread(fullfile(work, 'heap_demo.csv'));
  table = regexprep(table, ',[^,\n]*(\n|$)', '$1');  % the time column
  table = [fileread(fullfile(work, 'ml_check.csv')), table];
  if isempty(strfind(text, 'Done in'))
    error('bench_parallel: the demo did not finish:\n%s', text);
  end
end

function ref = same_numbers(ref, table)
  if isempty(ref)
    ref = table;
  elseif ~strcmp(ref, table)
    error('bench_parallel: a run printed other numbers than the first');
  end
end

function line(name, t, target)
  s = t(:, 1) ./ t(:, 2);
  fprintf('  %-24s %-22s %-22s %-22s %.2fx %s\n', name, spread(t(:, 1), 's'), ...
          spread(t(:, 2), 's'), spread(s, 'x'), target, verdict(median(s) >= target));
end

function text = spread(x, unit)
  text = sprintf('%.2f%s (%.2f-%.2f)', median(x), unit, min(x), max(x));
end

function remove(folder)
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

function v = verdict(ok)
  if ok
    v = 'met';
  else
    v = 'MISSED';
  end
end

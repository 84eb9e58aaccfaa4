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
  all = nproc();
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove(work));
  % Workers started outside the timed runs, as a session that has run the
  % demo once has them.
  run_demo(work, all);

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
    [t, table] = run_demo(work, all);
    widest(r) = t.total;
    ref = same_numbers(ref, table);
  end

  fprintf('\nheap_demo on worker processes (parallel package, %d cores; %d runs of each, taking turns)\n', ...
          nproc(), reps);
  fprintf('  %-28s %14s %14s %22s %8s\n', '', '1 process s', ...
          sprintf('%d workers s', n8), 'speed-up (min-max)', 'target');
  line('section 2 (SNR table)', sec2, 0.6 * n8);
  line('whole demo', total, 3);
  fprintf('  %-28s %14s %14.2f   (%.2f-%.2f s)\n', sprintf('whole demo on %d workers', all), '', ...
          median(widest), min(widest), max(widest));
  fprintf('  speed-up: one process over the workers, per pair of runs; median (min-max)\n');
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
  fprintf('  %-28s %8.2f (%.2f-%.2f) %6.2f (%.2f-%.2f) %8.2fx (%.2f-%.2f) %7.2fx %s\n', name, ...
          median(t(:, 1)), min(t(:, 1)), max(t(:, 1)), median(t(:, 2)), min(t(:, 2)), max(t(:, 2)), ...
          median(s), min(s), max(s), target, verdict(median(s) >= target));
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

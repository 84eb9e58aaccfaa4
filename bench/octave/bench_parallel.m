function bench_parallel(reps)
%BENCH_PARALLEL  The demo on worker processes against the demo in one, and
%   a Monte-Carlo ten times the size of the demo's section 2.
%
%   bench_parallel      runs heap_demo on one process (in this session)
%                       and on N = min(8, cores) worker processes, taking
%                       turns, five times each, and prints section 2's wall
%                       time and the whole demo's with their speed-up
%                       (median, and the spread over the runs), against the
%                       targets: each at least 1.5 times faster.  Then the
%                       whole demo on every core, as make demo runs it.
%                       Then section 2 with ten times its vectors (3,000 a
%                       point: 120 groups of 300 vectors instead of 12), on
%                       one process and on every core, taking turns, five
%                       times each, against the target: at least 0.4 times
%                       the number of cores faster.  Every run's tables but
%                       the times must be the same, and the larger run's
%                       first 300 vectors a point must give section 2's
%                       figures, which it checks.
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
  section2 = section2_rows(fullfile(work, 'heap_demo.csv'));

  % Section 2 ten times over: the demo's blocks and groups, 3,000 vectors a
  % point, the workers as the demo leaves them running.
  large = zeros(reps, 2);
  first = [];
  for r = 1:reps
    order = [1 every];
    if mod(r, 2) == 0
      order = fliplr(order);
    end
    for w = order
      [large(r, 1 + (w ~= 1)), out] = monte_carlo(w, 3000);
      first = same_decisions(first, out);
    end
  end
  check_against_demo(first, section2);

  fprintf('\nheap_demo on worker processes (parallel package, %d cores; %d runs of each, taking turns)\n', ...
          nproc(), reps);
  fprintf('  %-24s %-22s %-22s %-22s %s\n', '', 'one process', sprintf('%d workers', n8), ...
          'speed-up', 'target');
  line('section 2 (SNR table)', sec2, 1.5);
  line('whole demo', total, 1.5);
  fprintf('  %-24s %-22s %s\n', sprintf('whole demo, %d workers', every), '', ...
          spread(widest, 's'));
  fprintf('  seconds and speed-ups: median (min-max); a speed-up is one process over the\n');
  fprintf('  workers within a pair of runs\n');
  fprintf('  every run printed the same tables but for the times (checked)\n');

  fprintf('\nSection 2 with 3,000 vectors a point (120 groups of 300; %d runs of each, taking turns)\n', ...
          reps);
  fprintf('  %-24s %-22s %-22s %-22s %s\n', '', 'one process', sprintf('%d workers', every), ...
          'speed-up', 'target');
  line('36,000 vectors', large, 0.4 * every);
  fprintf('  every run made the same decisions, and the first 300 vectors a point those\n');
  fprintf('  of the demo''s section 2 (checked)\n');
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

% Section 2 of heap_demo with nVec vectors a point, on the given number of
% processes: the demo's blocks of ten (block k of a point seeded by the
% point and k), its groups of 30 blocks on 100 heaps and its decoders of
% many vectors, one heap_simulate call a type.  t is the wall time of the
% three calls; out(type + 1, point) holds the decisions, one column a
% vector, and the nodes a vector.
function [t, out] = monte_carlo(workers, nVec)
  m = 8;
  snrs = [8 12 16 20];
  out = struct('decisions', cell(3, numel(snrs)), 'nodes', [], 'errors', []);
  t = 0;
  for type = 0:2
    if type == 2
      code = heap_demo_code('sphere', m, 10.5);
      many = @(H, R, Z, code, bias) ...
          heap_bfdecode_sphere_many(H, R, Z, eye(code.m), code.center, code.rho2, bias);
    elseif type == 1
      code = heap_demo_code('pam', m, 4);
      many = @(H, R, Z, code, bias) heap_bfdecode_lazy_many(H, R, Z, code.lo, code.hi, bias);
    else
      code = heap_demo_code('pam', m, 4);
      many = @(H, R, Z, code, bias) heap_bfdecode_all_many(H, R, Z, code.lo, code.hi, bias);
    end
    setup = struct('decoder', [], 'many', many, 'code', code, 'checkMl', false);
    problems = {};
    point = [];
    for i = 1:numel(snrs)
      blocks = struct('seed', num2cell(1e6 * snrs(i) + (1:nVec / 10)), 'count', 10, ...
                      'snrDb', snrs(i), 'bias', 0, 'steps', 'many');
      for k = 1:30:numel(blocks)
        problems{end + 1} = blocks(k:min(k + 29, end));
        point(end + 1) = i;
      end
    end
    started = tic;
    [r, failed] = heap_simulate(@(H, b) heap_demo_block(H, b, setup), problems, ...
                                {m, 32768, type}, 'Heaps', 100, 'Workers', workers);
    t = t + toc(started);
    if ~isempty(failed)
      error('bench_parallel: type %d, problem %d: %s', type, failed(1).problem, failed(1).message);
    end
    for i = 1:numel(snrs)
      b = [r{point == i}];
      out(type + 1, i).decisions = [b.decisions];
      out(type + 1, i).nodes = [b.nodes];
      out(type + 1, i).errors = [b.errors];
    end
  end
end

function first = same_decisions(first, out)
  if isempty(first)
    first = out;
  elseif ~isequaln({first.decisions}, {out.decisions}) || ~isequal({first.nodes}, {out.nodes})
    error('bench_parallel: a run of the large Monte-Carlo decided otherwise than the first');
  end
end

% The demo's section 2 from its CSV file: type, SNR, SER and nodes a row.
function rows = section2_rows(file)
  lines = strsplit(strtrim(fileread(file)), "\n");
  rows = zeros(0, 4);
  for i = 2:numel(lines)
    f = strsplit(lines{i}, ',');
    if strcmp(f{1}, 'snr')
      rows(end + 1, :) = str2double(f([2 3 7 9]));
    end
  end
end

% The first 30 blocks of each point are the demo's own: the same SER and
% nodes a vector, to the CSV file's six digits.
function check_against_demo(out, rows)
  snrs = [8 12 16 20];
  if size(rows, 1) ~= numel(out)
    error('bench_parallel: the demo''s section 2 has %d rows, not %d', size(rows, 1), numel(out));
  end
  for k = 1:size(rows, 1)
    o = out(rows(k, 1) + 1, snrs == rows(k, 2));
    ser = sum(o.errors(1:30)) / (300 * 8);
    nodes = sum(o.nodes(1:30)) / 300;
    if abs(ser - rows(k, 3)) > 1e-5 * max(ser, 1e-3) || abs(nodes - rows(k, 4)) > 1e-5 * nodes
      error('bench_parallel: type %d at %d dB: SER %g and %g nodes, where the demo has %g and %g', ...
            rows(k, 1), rows(k, 2), ser, nodes, rows(k, 3), rows(k, 4));
    end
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

function files = bench_figures(folder)
%BENCH_FIGURES  Draws the Octave benchmark figures as PNG files.
%
%   files = bench_figures(folder) reads bench_calls.csv and
%   bench_workload.csv, which bench_heap(q, folder) wrote, and draws into
%   the same folder
%     bench_calls.png     microseconds per call of each command: heap.oct,
%                         heap.mex and the no-op of each kind
%     bench_workload.png  microseconds per best-first step, how many
%                         times faster heap.oct is than heap.mex, the
%                         m-code heap and the min scan, and the step in one
%                         'Expand' against the calls it stands for (from
%                         bench_expand.csv)
%   It returns their paths.  Drawing goes through heap_png (examples/),
%   which must be on the path.

  calls = heap_read_csv(fullfile(folder, 'bench_calls.csv'));
  work = heap_read_csv(fullfile(folder, 'bench_workload.csv'));
  expand = heap_read_csv(fullfile(folder, 'bench_expand.csv'));
  files = {heap_png(fullfile(folder, 'bench_calls.png'), 800, 400, @() draw_calls(calls)), ...
           heap_png(fullfile(folder, 'bench_workload.png'), 800, 960, @() draw_workload(work, expand))};
end

function draw_calls(c)
  axes('position', [0.09 0.14 0.88 0.72]);
  bars([c.heap_oct_us c.noop_oct_us c.heap_mex_us c.noop_mex_us], ...
       [0.00 0.45 0.74; 0.55 0.75 0.90; 0.85 0.33 0.10; 0.95 0.70 0.55], c.command, ...
       {'heap.oct', 'no-op oct-file', 'heap.mex', 'no-op MEX file'});
  ylabel('microseconds per call');
  title('One call at 5,000 to 6,000 nodes (type 0, 8 values a node)');
end

function draw_workload(w, e)
  labels = arrayfun(@(k) sprintf('%s, %s', grouped(w.nodes(k)), w.step{k}), ...
                    1:numel(w.nodes), 'UniformOutput', false);
  axes('position', [0.09 0.74 0.88 0.22]);
  bars([w.heap_oct_us w.noop_oct_us w.heap_mex_us], ...
       [0.00 0.45 0.74; 0.55 0.75 0.90; 0.85 0.33 0.10], labels, ...
       {'heap.oct', 'no-op oct-file', 'heap.mex'});
  ylabel('us per step');
  title('A best-first step at 5,000 and 32,768 live nodes');

  axes('position', [0.09 0.415 0.88 0.21]);
  bars([w.heap_mex_us w.mcode_us w.min_us] ./ w.heap_oct_us, ...
       [0.85 0.33 0.10; 0.47 0.67 0.19; 0.49 0.18 0.56], labels, ...
       {'heap.mex', 'the m-code heap', 'the min scan'});
  ylabel('times faster');
  title('How many times faster heap.oct takes the step than');
  xlabel('delete: take, delete, insert 2;   replace: take, replace, insert 1');

  % The step in one call: each group says how many times faster it is.
  labels = arrayfun(@(k) sprintf('%s, c = %d', grouped(e.nodes(k)), e.children(k)), ...
                    1:numel(e.nodes), 'UniformOutput', false);
  axes('position', [0.09 0.07 0.88 0.22]);
  y = [e.calls_us e.expand_us e.noop_expand_us];
  bars(y, [0.00 0.45 0.74; 0.93 0.69 0.13; 0.55 0.75 0.90], labels, ...
       {'heap.oct, the calls', 'heap.oct, Expand', 'no-op, Expand'});
  for k = 1:numel(e.nodes)
    text(k, max(y(k, :)) * 1.08, sprintf('%.2fx', e.calls_us(k) / e.expand_us(k)), ...
         'horizontalalignment', 'center', 'fontsize', 12);
  end
  ylabel('us per step');
  title('The step in one call (heap.oct): ''Expand'' against the calls it stands for');
  xlabel('c children;  the calls: GetMin, ReplaceMin, c - 1 Insert;  over a group: the speedup');
end

% Grouped bars, one colour a series, the legend in a row above them.
function bars(y, colours, labels, names)
  h = bar(y, 'grouped');
  for k = 1:numel(h)
    set(h(k), 'facecolor', colours(k, :), 'edgecolor', 'none');
  end
  set(gca, 'xtick', 1:numel(labels), 'xticklabel', labels, 'fontsize', 12);
  legend(names, 'location', 'north', 'orientation', 'horizontal');
  ylim([0 1.45 * max(y(:))]);
  grid on;
  box on;
end

function s = grouped(n)
% 32768 -> "32,768"
  s = sprintf('%d', n);
  if n >= 1000
    s = sprintf('%d,%03d', floor(n / 1000), mod(n, 1000));
  end
end

function files = heap_demo_figures(folder)
%HEAP_DEMO_FIGURES  Draws the results of HEAP_DEMO as PNG files.
%
%   files = heap_demo_figures(folder) reads heap_demo.csv and ml_check.csv,
%   which heap_demo wrote into folder, draws into the same folder
%     heap_demo_ser.png      symbol error rate against SNR, heap types 0-2
%     heap_demo_effort.png   nodes expanded and heap calls against SNR
%     heap_demo_bias.png     error rates and nodes against the bias
%     heap_demo_maxsize.png  error rates and nodes against maxSize
%   and returns their paths.  It needs nothing but the CSV files, so saved
%   results can be drawn again without decoding them anew.  The figures
%   are drawn off screen, in Octave by gnuplot, which needs no display; an
%   error means that nothing here can draw.

  t = heap_read_csv(fullfile(folder, 'heap_demo.csv'));
  check = fullfile(folder, 'ml_check.csv');
  if exist(check, 'file')
    check = heap_read_csv(check);
  else
    check = [];
  end
  files = {heap_png(fullfile(folder, 'heap_demo_ser.png'), 800, 520, @() draw_ser(t, check)), ...
           heap_png(fullfile(folder, 'heap_demo_effort.png'), 800, 420, @() draw_effort(t)), ...
           heap_png(fullfile(folder, 'heap_demo_bias.png'), 800, 420, @() draw_bias(t)), ...
           heap_png(fullfile(folder, 'heap_demo_maxsize.png'), 800, 420, @() draw_maxsize(t))};
end

% ---------------------------------------------------------------------

function draw_ser(t, check)
  axes('position', [0.1 0.12 0.86 0.8]);
  hold on;
  s = snr_traces(t, 'ser');
  set(gca, 'yscale', 'log');
  grid on;
  box on;
  ylabel('symbol error rate (share of symbols)');
  title(sprintf('Symbol error rate against SNR, %d vectors per point', s.vectors(1)));
  legend(strcat(type_names(0:2), ': ML'), 'location', 'southwest');
  % Every point is an ML decision; say why, with the exhaustive check's
  % count.  One text per line: gnuplot breaks on multi-line text.
  note = {sprintf('bias 0 and maxSize %d, which never fills:', s.max_size(1)), ...
          'every point is the ML (maximum-likelihood) decision'};
  if ~isempty(check)
    note{end + 1} = sprintf('exhaustive ML search agreed on %d of %d', ...
                            sum(check.identical_to_ml), sum(check.problems));
    note{end + 1} = 'smaller problems';
  end
  for i = 1:numel(note)
    text(0.97, 0.95 - 0.065 * (i - 1), note{i}, 'units', 'normalized', ...
         'horizontalalignment', 'right', 'verticalalignment', 'top');
  end
end

function draw_effort(t)
  panel(1, 'nodes expanded per vector', 'Nodes expanded (bias 0)');
  snr_traces(t, 'nodes_expanded');
  legend(short_names(0:2), 'location', 'northeast');
  % The same colours and markers as on the left: one legend serves both.
  panel(2, 'heap calls per vector', 'Heap calls (bias 0)');
  snr_traces(t, 'heap_ops');
end

% One column of the SNR section against SNR, a trace per heap type; gives
% the last type's rows.
function s = snr_traces(t, column)
  for type = 0:2
    s = pick(t, 'snr', type);
    trace(s.snr_db, s.(column), type);
  end
  xlabel('SNR (dB)');
  xlim(padded(s.snr_db));
end

function draw_bias(t)
  s = pick(t, 'bias', 1);
  where = sprintf(' (type 1, SNR %g dB)', s.snr_db(1));
  panel(1, 'SER, non-ML share (%)', ['Errors' where]);
  trace(s.bias, 100 * s.ser, 1);
  trace(s.bias, 100 * non_ml(s), 1, '--');
  bias_axis(s.bias);
  legend({'symbol error rate (SER)', 'non-ML share of vectors'}, 'location', 'northwest');
  headroom(100 * [s.ser; non_ml(s)], 1.5);
  panel(2, 'nodes expanded per vector', ['Effort' where]);
  trace(s.bias, s.nodes_expanded, 1);
  bias_axis(s.bias);
end

function draw_maxsize(t)
  % maxSize runs from a few nodes to "never full": evenly spaced ticks read
  % better than a log axis squeezed at its small end.
  s = pick(t, 'maxsize', 0);
  sizes = unique(s.max_size);
  where = sprintf(' (SNR %g dB, bias 0)', s.snr_db(1));
  panel(1, 'SER, non-ML share (%)', ['Errors' where]);
  names = {};
  shares = [];
  for type = 0:1
    [s, x] = by_size(t, type, sizes);
    trace(x, 100 * s.ser, type);
    trace(x, 100 * non_ml(s), type, '--');
    names = [names, {sprintf('type %d: SER', type), sprintf('type %d: non-ML', type)}];
    shares = [shares; 100 * s.ser; 100 * non_ml(s)];
  end
  size_axis(sizes);
  legend(names, 'location', 'northeast');
  headroom(shares, 1.6);
  panel(2, 'nodes expanded per vector', ['Effort' where]);
  for type = 0:1
    [s, x] = by_size(t, type, sizes);
    trace(x, s.nodes_expanded, type);
  end
  size_axis(sizes);
  legend(short_names(0:1), 'location', 'southeast');
end

function [s, x] = by_size(t, type, sizes)
% The maxSize rows of one type in rising maxSize, and their tick numbers.
  s = pick(t, 'maxsize', type);
  [~, k] = sort(s.max_size);
  s = rows_of(s, k);
  [~, x] = ismember(s.max_size, sizes);
end

% ---------------------------------------------------------------------

function panel(i, yLabel, heading)
% Two panels side by side.  Their places are fixed here rather than by
% subplot: gnuplot leaves no room for labels in 13-point type otherwise.
  places = [0.085 0.155 0.37 0.745; 0.595 0.155 0.37 0.745];
  axes('position', places(i, :));
  hold on;
  grid on;
  box on;
  ylabel(yLabel);
  title(heading);
end

function bias_axis(bias)
  xlim(padded(bias));
  xlabel('bias per level (units of \sigma^2)');
end

function size_axis(sizes)
  set(gca, 'xtick', 1:numel(sizes), 'xticklabel', cellstr(num2str(sizes(:))));
  xlim([0.7, numel(sizes) + 0.3]);
  xlabel('maxSize (nodes the heap holds)');
end

function trace(x, y, type, lineStyle)
% One colour and marker per heap type in every figure; type 1's crosses
% sit inside type 0's circles where the two decide alike.
  colours = [0 0.447 0.741; 0.85 0.325 0.098; 0.466 0.674 0.188];
  markers = {'o', 'x', 's'};
  sizes = [9 9 7];
  if nargin < 4
    lineStyle = '-';
  end
  plot(x, y, 'linestyle', lineStyle, 'color', colours(type + 1, :), ...
       'marker', markers{type + 1}, 'markersize', sizes(type + 1), 'linewidth', 1.5);
end

function names = type_names(types)
  every = {'type 0, all children', 'type 1, lazy siblings', 'type 2, shaping sphere'};
  names = every(types + 1);
end

function names = short_names(types)
% For the narrow panels of two-panel figures.
  every = {'type 0 (all)', 'type 1 (lazy)', 'type 2 (sphere)'};
  names = every(types + 1);
end

function d = non_ml(s)
% An empty field marks the ML reference row itself: no vector differs.
  d = s.differs_from_ml;
  d(isnan(d)) = 0;
end

function headroom(y, factor)
% Room above the curves for the legend.
  ylim([0, factor * max(y(:))]);
end

function r = padded(x)
  pad = 0.05 * (max(x) - min(x));
  r = [min(x) - pad, max(x) + pad];
end

% ---------------------------------------------------------------------

% ---------------------------------------------------------------------

function s = pick(t, section, type)
% The rows of one section and heap type, as a struct of columns.
  keep = strcmp(t.section, section) & t.type == type;
  s = rows_of(t, find(keep));
end

function s = rows_of(t, rows)
  names = fieldnames(t);
  for j = 1:numel(names)
    s.(names{j}) = t.(names{j})(rows);
  end
end


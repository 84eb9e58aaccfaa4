function file = side_figure(file, csv)
%SIDE_FIGURE  Draws the side-by-side bench's table.
%
%   side_figure(file, csv) reads the table side_bench wrote (side.csv) and
%   draws into the PNG file the ms per vector of each contender, a bar a
%   heap type, with the range over the rounds as a line through the bar
%   and the median above it, on a log scale (the contenders span two
%   hundredfold).  Drawing goes through heap_png (examples/).

  t = heap_read_csv(csv);
  file = heap_png(file, 1100, 520, @() draw(t));
end

function draw(t)
  zero = t.type == 0;
  labels = arrayfun(@(i) label(t.language{i}, t.heaps(i)), find(zero), 'UniformOutput', false);
  nodes = [t.nodes_per_vector(find(zero, 1)), t.nodes_per_vector(find(~zero, 1))];
  colours = [0.00 0.45 0.74; 0.85 0.33 0.10];
  axes('position', [0.07 0.12 0.91 0.78]);
  hold on;
  width = 0.38;
  h = zeros(1, 2);
  bottom = 10^floor(log10(min(t.ms_min)));
  for type = 0:1
    r = t.type == type;
    lo = t.ms_min(r);
    hi = t.ms_max(r);
    y = t.ms_per_vector(r);
    x = (1:numel(y)) + (type - 0.5) * width;
    h(type + 1) = bar(x, y, width / 1.1, 'facecolor', colours(type + 1, :), 'edgecolor', 'none', ...
                      'basevalue', bottom);
    for i = 1:numel(y)
      plot([x(i) x(i)], [lo(i) hi(i)], 'k-', 'linewidth', 1.5);
      text(x(i), hi(i) * 1.25, figure3(y(i)), 'horizontalalignment', 'center', 'fontsize', 7);
    end
  end
  hold off;
  set(gca, 'yscale', 'log', 'xtick', 1:numel(labels), 'xticklabel', labels, 'fontsize', 10);
  xlim([0.4, numel(labels) + 0.6]);
  top = 10 * 10^ceil(log10(1.5 * max(t.ms_max)));     % room for the legend
  ylim([bottom, top]);
  % The languages' groups, as the runs' kinds follow one another.
  kinds = t.language(zero);
  first = [1; find(~strcmp(kinds(2:end), kinds(1:end - 1))) + 1];
  last = [first(2:end) - 1; numel(kinds)];
  names = struct('octave', 'Octave on heap', 'python', 'Python', 'numpy', 'NumPy', 'cpp', 'C++');
  hold on;
  for g = 1:numel(first)
    if g > 1
      plot((first(g) - 0.5) * [1 1], [bottom top], 'k:');
    end
    text((first(g) + last(g)) / 2, 5 * max(t.ms_max(first(g):last(g))), names.(kinds{first(g)}), ...
         'horizontalalignment', 'center', ...
         'fontsize', 11, 'fontweight', 'bold');
  end
  hold off;
  ylabel('ms per vector (log scale)');
  legend(h, {sprintf('type 0, every child (%.1f nodes a vector)', nodes(1)), ...
             sprintf('type 1, lazy siblings (%.1f nodes a vector)', nodes(2))}, ...
         'location', 'northeast');
  title('The demo''s best-first search at 12 dB, the same 2,000 vectors: median over the rounds, and range');
  grid on;
  box on;
end

function s = label(language, K)
% Two lines under a bar; gnuplot reads the backslash-n of a label as a
% line break (a real one would break its command).
  br = '\n';
  switch language
    case 'octave'
      if K == 1
        s = ['Expand' br 'one'];
      else
        s = sprintf('ExpandMany%s%d', br, K);
      end
    case 'numpy'
      if K == 1
        s = ['NumPy' br 'one'];
      else
        s = sprintf('NumPy%smany %d', br, K);
      end
    case 'python'
      s = 'Python';
    otherwise
      s = 'C++';
  end
end

function s = figure3(x)
% Three significant digits, no exponent.
  s = sprintf('%.*f', max(0, 2 - floor(log10(x))), x);
end

function file = side_figure(file, rows, nodes)
%SIDE_FIGURE  Draws the side-by-side bench's table: ms per vector of each
%   contender, a bar a heap type, the range over the rounds as a line
%   through the bar's top, on a log scale (the contenders span two
%   hundredfold).  rows and nodes are side_bench's; heap_png (examples/)
%   draws.

  file = heap_png(file, 1100, 520, @() draw(rows, nodes));
end

function draw(rows, nodes)
  names = {rows([rows.type] == 0).contender};
  labels = cellfun(@label, names, 'UniformOutput', false);
  colours = [0.00 0.45 0.74; 0.85 0.33 0.10];
  axes('position', [0.07 0.14 0.91 0.72]);
  hold on;
  width = 0.38;
  h = zeros(1, 2);
  top = 0;
  bottom = Inf;
  for type = 0:1
    r = rows([rows.type] == type);
    x = (1:numel(r)) + (type - 0.5) * width;
    y = [r.ms];
    h(type + 1) = bar(x, y, width / 1.1, 'facecolor', colours(type + 1, :), 'edgecolor', 'none', ...
                      'basevalue', 1e-3);
    for i = 1:numel(r)
      plot([x(i) x(i)], [r(i).lo r(i).hi], 'k-', 'linewidth', 1.5);
      text(x(i), r(i).hi * 1.25, figure3(y(i)), 'horizontalalignment', 'center', 'fontsize', 8);
    end
    top = max(top, max([r.hi]));
    bottom = min(bottom, min([r.lo]));
  end
  hold off;
  set(gca, 'yscale', 'log', 'xtick', 1:numel(labels), 'xticklabel', labels, 'fontsize', 10);
  xlim([0.4, numel(labels) + 0.6]);
  ylim([10^floor(log10(bottom)), 10^ceil(log10(top * 3))]);
  ylabel('ms per vector (log scale)');
  legend(h, {sprintf('type 0, every child (%.1f nodes a vector)', nodes(1)), ...
             sprintf('type 1, lazy siblings (%.1f nodes a vector)', nodes(2))}, ...
         'location', 'northeast');
  title({'The demo''s best-first search at 12 dB, the same 2,000 vectors, side by side', ...
         'Octave on heap (a vector at a time, or K at once), Python, NumPy, C++: median over the rounds and range'});
  grid on;
  box on;
end

function s = label(name)
% Two lines under a bar; gnuplot reads the backslash-n of a label as a
% line break (a real one would break its command).
  K = regexp(name, 'K = (\d+)$', 'tokens', 'once');
  br = '\n';
  if strncmp(name, 'Octave, ''ExpandMany''', 20)
    s = ['ExpandMany' br K{1}];
  elseif strncmp(name, 'Octave', 6)
    s = ['Expand' br 'one'];
  elseif strncmp(name, 'NumPy, many', 11)
    s = ['NumPy' br 'many ' K{1}];
  elseif strcmp(name, 'NumPy, one')
    s = ['NumPy' br 'one'];
  else
    s = name;
  end
end

function s = figure3(x)
% Three significant digits, no exponent.
  s = sprintf('%.*f', max(0, 2 - floor(log10(x))), x);
end

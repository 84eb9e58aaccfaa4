function file = heap_png(file, width, height, draw)
%HEAP_PNG  Draws one figure off screen into a PNG file.
%
%   heap_png(file, width, height, draw) calls draw() on a hidden figure of
%   width x height pixels and prints it to file, which it returns.  In
%   Octave gnuplot draws, which needs no display; an error means that
%   nothing here can draw.  The demo's and the benchmarks' figures are all
%   drawn through this, so they look alike.

  out = drawing_setup();
  % The warnings that gnuplot and a missing Ghostscript raise say nothing
  % about PNG files drawn by gnuplot's cairo terminal.
  quiet = warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  try
    file = render(out, file, width, height, draw);
  catch err
    warning(quiet);
    rethrow(err);
  end
  warning(quiet);
end

function out = drawing_setup()
% gnuplot draws without a display, the OpenGL toolkits only with one.
  out.octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  out.toolkit = '';
  out.device = '-dpng';
  if ~out.octave
    return;                         % MATLAB draws hidden figures itself
  end
  if any(strcmp(available_graphics_toolkits(), 'gnuplot')) ...
     && system(sprintf('"%s" --version > /dev/null 2>&1', gnuplot_binary())) == 0
    out.toolkit = 'gnuplot';
    out.device = '-dpngcairo';      % needs no Ghostscript
  elseif have_window_system()
    out.toolkit = graphics_toolkit();
  else
    error('no graphics toolkit can draw here (gnuplot is not installed)');
  end
end

function file = render(out, file, width, height, draw)
% Draws one hidden figure of width-by-height pixels into file; the figure
% is closed whatever happens, so a failed drawing leaves nothing open.
% The size goes through the paper, not print's -S, which would scale the
% fonts with it; gnuplot's cairo terminal draws 72 pixels per inch.
  if out.octave
    h = figure('visible', 'off', '__graphics_toolkit__', out.toolkit);
    ppi = 72;
  else
    h = figure('visible', 'off');
    ppi = 100;
  end
  set(h, 'paperunits', 'inches', 'paperposition', [0 0 width height] / ppi, ...
      'defaultaxesfontsize', 13, 'defaulttextfontsize', 13);
  resolution = sprintf('-r%d', ppi);
  try
    draw();
    if exist(file, 'file')
      delete(file);                 % so that a stale file is not taken for a new one
    end
    print(h, file, out.device, resolution);
  catch err
    close(h);
    rethrow(err);
  end
  close(h);
  info = dir(file);
  if isempty(info) || info.bytes == 0
    error('printing %s wrote nothing', file);
  end
end

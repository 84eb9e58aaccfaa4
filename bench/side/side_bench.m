function rows = side_bench(folder, varargin)
%SIDE_BENCH  The demo's best-first search at 12 dB, side by side: Octave
%   on heap against plain Python, NumPy and C++ on the same vectors.
%
%   side_bench(folder) writes the demo's 2,000 vectors at 12 dB into
%   folder (side_problems), then times every contender on them, each run a
%   process of its own, in rounds: each contender once a round, the order
%   turned by one each round.  Per heap type (0: every child; 1: lazy
%   siblings):
%     Octave, 'Expand'           heap_bfdecode_all / _lazy, a vector at a time
%     Octave, 'ExpandMany' K     heap_bfdecode_all_many / _lazy_many on K heaps
%     Python                     side.py: lists, tuples, heapq
%     NumPy, one                 side_numpy.py: a vector at a time, heapq
%     NumPy, many K              side_numpy.py: K searches side by side
%     C++                        side.cpp: std::priority_queue (-O2)
%   Every run's decisions and node counts, vector by vector, must be those
%   of Octave's 'Expand' of its type (and the decisions of the two types
%   the same, both being ML here): any difference is an error.
%
%   The table (median ms per vector over the rounds, the range, and the
%   speed against the type's fastest Octave line, taken within each round)
%   is printed in markdown, written to folder/side.csv and drawn into
%   folder/side.png.  rows = side_bench(...) also returns it.
%
%   Options, name-value:
%     'Rounds'      5               rounds
%     'MinSeconds'  0.5             a run times whole passes over the
%                                   vectors until this much has gone by
%     'Octave'      'octave-cli'    the Octave that runs the Octave lines
%     'Python'      '/usr/bin/python3' (Debian's, with NumPy)
%     'Cpp'         folder/side_cpp (make bench-side builds it)
%   heap (heap.oct) and the examples must be on the path: their folders
%   are handed to the Octave contenders.

  opt = struct('rounds', 5, 'minseconds', 0.5, 'octave', 'octave-cli', ...
               'python', '/usr/bin/python3', 'cpp', fullfile(folder, 'side_cpp'));
  for i = 1:2:numel(varargin)
    if ~ischar(varargin{i}) || ~isfield(opt, lower(varargin{i})) || i == numel(varargin)
      error('side_bench: the options are ''Rounds'', ''MinSeconds'', ''Octave'', ''Python'' and ''Cpp'', each with a value');
    end
    opt.(lower(varargin{i})) = varargin{i + 1};
  end
  if exist('heap') ~= 3 || exist('heap_bfdecode_all') ~= 2
    error('side_bench: heap and the examples must be on the path (make bench-side)');
  end
  here = fileparts(mfilename('fullpath'));
  if ~exist(folder, 'dir')
    mkdir(folder);
  end
  problems = fullfile(folder, 'problems.bin');
  P = side_problems(problems);

  octave = sprintf('%s --no-gui --norc --no-history --no-window-system --path %s --path %s --path %s', ...
                   opt.octave, fileparts(which('heap')), fileparts(which('heap_bfdecode_all')), here);
  lines = {};
  for type = 0:1
    lines(end + 1, :) = {type, 'Octave, ''Expand''', 'octave', 1};
    for K = [64 256 1024]
      lines(end + 1, :) = {type, sprintf('Octave, ''ExpandMany'' K = %d', K), 'octave', K};
    end
    lines(end + 1, :) = {type, 'Python', 'python', 1};
    lines(end + 1, :) = {type, 'NumPy, one', 'numpy', 1};
    for K = [64 256 1024]
      lines(end + 1, :) = {type, sprintf('NumPy, many K = %d', K), 'numpy', K};
    end
    lines(end + 1, :) = {type, 'C++', 'cpp', 1};
  end
  n = size(lines, 1);
  cmds = cell(n, 1);
  for i = 1:n
    [type, kind, K] = lines{i, [1 3 4]};
    out = fullfile(folder, sprintf('result%d.bin', i));
    switch kind
      case 'octave'
        way = 'many';
        if K == 1
          way = 'one';
        end
        cmds{i} = sprintf('%s --eval "side_octave(''%s'', ''%s'', %d, ''%s'', %d, %g)"', octave, ...
                          problems, out, type, way, K, opt.minseconds);
      case 'python'
        cmds{i} = sprintf('%s %s %s %s %d %g', opt.python, fullfile(here, 'side.py'), problems, ...
                          out, type, opt.minseconds);
      case 'numpy'
        way = 'many';
        if K == 1
          way = 'one';
        end
        cmds{i} = sprintf('%s %s %s %s %d %s %d %g', opt.python, fullfile(here, 'side_numpy.py'), ...
                          problems, out, type, way, K, opt.minseconds);
      case 'cpp'
        cmds{i} = sprintf('%s %s %s %d %g', opt.cpp, problems, out, type, opt.minseconds);
    end
  end

  fprintf('\nSide by side: the demo''s best-first search, %d vectors at 12 dB (8x8 real Gaussian H, 4-PAM, bias 0)\n', P.N);
  fprintf('  %d contenders, %d rounds, each contender once a round (a process of its own), order turned each round\n', ...
          n, opt.rounds);
  ms = nan(n, opt.rounds);
  ref = cell(1, 2);
  mostOpen = 0;
  for r = 1:opt.rounds
    t = tic;
    for i = circshift(1:n, [0, -(r - 1)])
      [status, text] = system(cmds{i});
      at = strfind(text, 'SIDE ');
      got = [];
      if ~isempty(at)
        got = sscanf(text(at(end):end), 'SIDE %f %d %d %d');
      end
      if status ~= 0 || numel(got) < 2
        error('side_bench: %s (type %d) failed:\n%s\n%s', lines{i, 2}, lines{i, 1}, cmds{i}, text);
      end
      ms(i, r) = 1e3 * got(1);
      if numel(got) == 4
        % The C++ contender's word on the model: the most open nodes of
        % any search, and the minima tied in both keys.
        mostOpen = max(mostOpen, got(3));
        if mostOpen >= 32768
          error('side_bench: a search held %d open nodes: heaps of maxSize 32768 would have dropped some', ...
                mostOpen);
        end
        if got(4) > 0
          fprintf(2, '  note: %s (type %d) met %d minima tied in weight and residualDimension\n', ...
                  lines{i, 2}, lines{i, 1}, got(4));
        end
      end
      ref = check(lines(i, :), fullfile(folder, sprintf('result%d.bin', i)), P, ref);
    end
    fprintf('  round %d: %.0f s\n', r, toc(t));
  end
  if ~isequaln(ref{1}.U, ref{2}.U)
    error('side_bench: types 0 and 1 decided otherwise on some vectors (both should be ML here)');
  end

  rows = tabulate(lines, ms);
  nodes = [mean(ref{1}.nodes), mean(ref{2}.nodes)];
  print_table(rows, nodes, opt.rounds, mostOpen);
  print_verdicts(rows, ms);
  write_csv(fullfile(folder, 'side.csv'), rows, nodes);
  fprintf('CSV: %s\n', fullfile(folder, 'side.csv'));
  try
    png = side_figure(fullfile(folder, 'side.png'), fullfile(folder, 'side.csv'));
    fprintf('PNG: %s\n', png);
  catch err
    fprintf(2, 'side_bench: figure skipped: %s\n', err.message);
  end
  if nargout == 0
    clear rows;
  end
end

% ---------------------------------------------------------------------

function ref = check(line, file, P, ref)
% A run's decisions and node counts against Octave's 'Expand' of its type,
% whose first run sets them (round 1 starts with the lines in order).
  f = fopen(file, 'r', 'ieee-le');
  x = fread(f, Inf, 'double');
  fclose(f);
  type = line{1};
  if numel(x) ~= (P.m + 1) * P.N
    error('side_bench: %s (type %d) gave %d numbers, not %d', line{2}, type, numel(x), (P.m + 1) * P.N);
  end
  x = reshape(x, P.m + 1, P.N);
  got = struct('U', x(1:P.m, :), 'nodes', x(end, :));
  if strcmp(line{3}, 'octave') && line{4} == 1 && isempty(ref{type + 1})
    ref{type + 1} = got;
    return;
  end
  if isempty(ref{type + 1})
    error('side_bench: no reference for type %d yet', type);
  end
  bad = find(any(got.U ~= ref{type + 1}.U & ~(isnan(got.U) & isnan(ref{type + 1}.U)), 1) ...
             | got.nodes ~= ref{type + 1}.nodes);
  if ~isempty(bad)
    v = bad(1);
    error(['side_bench: %s (type %d) differs from Octave''s ''Expand'' on %d of %d vectors; ' ...
           'vector %d: decision [%s] with %d nodes against [%s] with %d'], line{2}, type, numel(bad), ...
          P.N, v, num2str(got.U(:, v)'), got.nodes(v), num2str(ref{type + 1}.U(:, v)'), ...
          ref{type + 1}.nodes(v));
  end
end

function rows = tabulate(lines, ms)
% Per line: the median and range of ms per vector over the rounds, and
% how many times faster than the fastest Octave line of its type, the
% ratio taken within each round (the machine drifts between rounds).
  n = size(lines, 1);
  rows = struct('type', lines(:, 1), 'contender', lines(:, 2), 'kind', lines(:, 3), 'K', lines(:, 4), ...
                'ms', num2cell(median(ms, 2)), 'lo', num2cell(min(ms, [], 2)), ...
                'hi', num2cell(max(ms, [], 2)), 'speed', 0, 'best', false);
  for type = 0:1
    mine = find([rows.type] == type);
    oct = mine(strcmp({rows(mine).kind}, 'octave'));
    [~, b] = min([rows(oct).ms]);
    best = oct(b);
    rows(best).best = true;
    for i = mine
      rows(i).speed = median(ms(best, :) ./ ms(i, :));
    end
  end
end

function print_table(rows, nodes, rounds, mostOpen)
  fprintf('\nms per vector: median over %d rounds and range; speed: times as fast as the type''s fastest Octave line (*), within each round\n', rounds);
  fprintf('nodes expanded a vector: %.1f (type 0), %.1f (type 1); at most %d open nodes in any search (maxSize 32768 drops none)\n', ...
          nodes(1), nodes(2), mostOpen);
  fprintf('decisions and node counts: identical for every contender, vector by vector\n\n');
  fprintf('| type | contender | ms per vector | range | speed |\n');
  fprintf('|---|---|---|---|---|\n');
  for r = rows'
    star = '';
    if r.best
      star = ' *';
    end
    fprintf('| %d | %s%s | %s | %s–%s | %s× |\n', r.type, strrep(r.contender, '''', '`'), star, ...
            num(r.ms), num(r.lo), num(r.hi), num(r.speed));
  end
  % The same, a row a contender: the short form.
  fprintf('\n| contender | type 0: ms per vector | speed | type 1: ms per vector | speed |\n');
  fprintf('|---|---|---|---|---|\n');
  zero = rows([rows.type] == 0);
  one = rows([rows.type] == 1);
  for i = 1:numel(zero)
    fprintf('| %s | %s | %s× | %s | %s× |\n', strrep(zero(i).contender, '''', '`'), num(zero(i).ms), ...
            num(zero(i).speed), num(one(i).ms), num(one(i).speed));
  end
  fprintf('\n');
end

function print_verdicts(rows, ms)
% The targets of the type-0 decoder of many vectors at its best K (the
% type's fastest Octave line): twice as fast a vector as plain Python and
% as NumPy's many searches at their best K, each ratio taken within a
% round; and how far it stays from C++.  Type 1 the same, for comparison.
  fprintf('Targets (type 0; type 1 for comparison)\n');
  for type = 0:1
    mine = find([rows.type] == type);
    best = mine([rows(mine).best]);
    numpy = mine(strcmp({rows(mine).kind}, 'numpy') & [rows(mine).K] > 1);
    [~, b] = min([rows(numpy).ms]);
    numpy = numpy(b);
    python = mine(strcmp({rows(mine).kind}, 'python'));
    cpp = mine(strcmp({rows(mine).kind}, 'cpp'));
    for other = [python numpy]
      r = ms(other, :) ./ ms(best, :);
      word = 'missed';
      if median(r) >= 2
        word = 'met';
      end
      if type == 1
        word = '';
      end
      fprintf('  %-6s type %d, %s 2x faster a vector than %s: %.2fx (%.2fx-%.2fx)\n', word, type, ...
              strrep(rows(best).contender, '''', ''), strrep(rows(other).contender, '''', ''), median(r), ...
              min(r), max(r));
    end
    r = ms(best, :) ./ ms(cpp, :);
    fprintf('  %-6s type %d, C++ is %.1fx (%.1fx-%.1fx) as fast\n', '', type, median(r), min(r), max(r));
  end
  fprintf('\n');
end

function s = num(x)
% Three significant digits, no exponent.
  digits = max(0, 2 - floor(log10(abs(x))));
  s = sprintf('%.*f', digits, x);
end

function write_csv(file, rows, nodes)
  f = fopen(file, 'w');
  if f < 0
    error('side_bench: cannot write %s', file);
  end
  fprintf(f, ['type,contender,language,heaps,ms_per_vector,ms_min,ms_max,speed_vs_best_octave,' ...
              'best_octave,nodes_per_vector\n']);
  for r = rows'
    fprintf(f, '%d,%s,%s,%d,%.6g,%.6g,%.6g,%.4g,%d,%.4f\n', r.type, strrep(r.contender, ',', ''), ...
            r.kind, r.K, r.ms, r.lo, r.hi, r.speed, r.best, nodes(r.type + 1));
  end
  fclose(f);
end

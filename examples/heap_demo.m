function timing = heap_demo(csvDir, varargin)
%HEAP_DEMO  Best-first tree-search decoding on top of the heap module.
%
%   heap_demo          prints the check against exhaustive ML search and
%                      the tables, writes them as CSV under build/demo and
%                      draws them there as PNG files (heap_demo_figures)
%   heap_demo(csvDir)  writes the CSV and PNG files into csvDir instead
%   heap_demo(csvDir, name, value, ...) with the options
%     'Workers'  N  worker processes for the Monte-Carlo (default: the
%                   number of cores); 1 decodes in this session
%     'Vectors'  n  random vectors per point of sections 2 to 4 (300)
%     'Checks'   n  problems per heap type in section 1 (200)
%     'Cluster'  c  connections made by pconnect: the Monte-Carlo runs on
%                   the cluster's servers instead (docs/parallel.md)
%   timing = heap_demo(...) also gives the wall times: timing.sections (s,
%   one per section), timing.total and timing.workers (processes used).
%
%   The channel is y = H*x + noise with H an 8-by-8 real Gaussian matrix;
%   SNR is E||H*x||^2 / E||noise||^2.  Types 0 and 1 decode 4-PAM symbols,
%   type 2 the points of a spherically shaped lattice code (Z^8 + 1/2 in a
%   sphere, about the same rate).  The decoders are heap_bfdecode_all
%   (type 0), heap_bfdecode_lazy (type 1) and heap_bfdecode_sphere (type 2),
%   or rather their kin heap_bfdecode_all_many, heap_bfdecode_lazy_many and
%   heap_bfdecode_sphere_many, which make the same searches, a hundred side
%   by side, each step of all of them one 'ExpandMany'; section 5 times
%   both ways.
%
%   The random vectors come in blocks of ten, each drawn from a stream
%   seeded by its point and its place (heap_demo_block), and HEAP_SIMULATE
%   spreads the blocks of each table row over the workers when Octave's
%   parallel package can be loaded.  So every number but the times is the
%   same for any number of workers, in this session or not.

  if nargin < 1 || isempty(csvDir)
    csvDir = fullfile('build', 'demo');
  end
  if exist('heap') ~= 3
    error('heap_demo: heap is not on the path (pkg load heap, or make oct and addpath build/oct)');
  end
  opt = demo_options(varargin);
  started = tic;
  run.options = {};
  if ~isempty(opt.cluster)
    run.options = {'Cluster', opt.cluster};
  elseif ~isempty(opt.workers)
    run.options = {'Workers', opt.workers};
  end
  run.used = 0;                     % the most workers any row ran on
  run.most = 0;                     % the blocks of the largest call
  run.why = '';
  run.route = '';
  % The many-vector decoders take groups of 30 blocks (300 vectors, a
  % point of the tables) on 100 heaps.  A group's run lasts at least as
  % many steps as its hardest vector takes nodes, so the larger the group,
  % the less that weighs.
  run.group = 30;
  run.heaps = 100;

  m = 8;
  M = 4;
  fprintf('\nBest-first tree-search decoding with heap\n');
  fprintf('  y = H*x + noise, H %dx%d real Gaussian, QR-decomposed; SNR = E||Hx||^2 / E||noise||^2\n', m, m);
  fprintf('  a node with k undecided levels: weight = partial squared distance + bias*k\n');
  pam = heap_demo_code('pam', m, M);
  sph = heap_demo_code('sphere', m, 10.5);
  fprintf('  types 0, 1: x in %d-PAM^%d (%.2f bits per dimension)\n', M, m, log2(M));
  fprintf('  type 2:     x in Z^%d + 1/2 inside a sphere of squared radius %.1f (%d points, %.2f bits per dimension)\n', ...
          m, sph.rho2, sph.count, log2(sph.count) / m);

  if ~exist(csvDir, 'dir')
    mkdir(csvDir);
  end

  % 1. Exhaustive check on small problems.
  nCheck = opt.checks;
  mc = 4;
  timing.sections = zeros(1, 5);
  t = tic;
  fprintf('\n1. Check against exhaustive ML search (m = %d, SNR 8 dB, bias 0, maxSize 32768)\n', mc);
  rows = {};
  pam4 = heap_demo_code('pam', mc, M);
  sph4 = heap_demo_code('sphere', mc, 7.5);
  names = {'all children  ', 'lazy siblings ', 'shaping sphere'};
  codes = {pam4, pam4, sph4};
  for type = 0:2
    code = codes{type + 1};
    [b, run] = decode_blocks(run, type, code, 32768, 8, 0, nCheck, 100 + type, true);
    same = sum([b{1}.sameAsMl]);
    notSent = sum([b{1}.mlNotSent]);
    fprintf('   type %d  %s  %d problems over %4d points: %d decisions identical to ML (ML ~= sent in %d)\n', ...
            type, names{type + 1}, nCheck, size(code.all, 2), same, notSent);
    rows(end + 1, :) = {type, size(code.all, 2), nCheck, same, notSent};
  end
  write_csv(fullfile(csvDir, 'ml_check.csv'), ...
            'type,codewords,problems,identical_to_ml,ml_not_sent', rows);

  timing.sections(1) = toc(t);

  % 2. Error rate and complexity against SNR.  Every variant at one SNR sees
  % the same vectors, so the rows of sections 3 and 4 that repeat a row of
  % this one are taken from it, and its decisions (ML, by section 1) are
  % what the variants are compared with.
  t = tic;
  nVec = opt.vectors;
  snrs = [8 12 16 20];
  fprintf('\n2. Error rate and complexity (bias 0, maxSize 32768, %d vectors per point)\n', nVec);
  fprintf('   SER: symbol error rate; non-ML: share of vectors decided otherwise than by ML;\n');
  fprintf('   nodes: nodes expanded; heap ops: heap steps (with ''Expand'', one call each); ms/vector: decoding time\n');
  header();
  results = {};
  base = cell(3, numel(snrs));
  for type = 0:2
    code = pam;
    if type == 2
      code = sph;
    end
    [r, run] = simulate(run, type, code, snrs, zeros(size(snrs)), 32768, nVec, {});
    for i = 1:numel(snrs)
      base{type + 1, i} = r(i);
      row('', type, snrs(i), r(i));
      results(end + 1, :) = result_row('snr', type, snrs(i), 0, 32768, r(i));
    end
  end

  timing.sections(2) = toc(t);

  % 3. The bias: fewer nodes, more errors.
  t = tic;
  snr = 16;
  ml = base{2, snrs == snr};
  fprintf('\n3. Effect of the bias (type 1, SNR %d dB, %d vectors; bias in units of the noise variance)\n', snr, nVec);
  header('bias');
  biases = [0.5 1 2];
  [r, run] = simulate(run, 1, pam, snr + 0 * biases, biases, 32768, nVec, ...
                      repmat({ml.decisions}, size(biases)));
  r = [ml, r];
  biases = [0, biases];
  for i = 1:numel(biases)
    row(sprintf('%4.1f', biases(i)), 1, snr, r(i));
    results(end + 1, :) = result_row('bias', 1, snr, biases(i), 32768, r(i));
  end

  timing.sections(3) = toc(t);

  % 4. A small maxSize: bounded memory, lost optimality.
  t = tic;
  snr = 12;
  fprintf('\n4. Effect of a small maxSize (SNR %d dB, bias 0, %d vectors): a full heap drops\n', snr, nVec);
  fprintf('   the node in its last position, so memory stays bounded and optimality is lost\n');
  header('maxSize');
  for type = 0:1
    ml = base{type + 1, snrs == snr};
    for ms = [32768 32 8 4]
      if ms == 32768
        r = ml;
      else
        [r, run] = simulate(run, type, pam, snr, 0, ms, nVec, {ml.decisions});
      end
      row(sprintf('%5d', ms), type, snr, r);
      results(end + 1, :) = result_row('maxsize', type, snr, 0, ms, r);
    end
  end

  timing.sections(4) = toc(t);

  % 5. One search at a time, its steps made with the commands or with one
  % 'Expand' each, against many searches side by side, one 'ExpandMany' a
  % step of all: the same vectors, the same decisions.
  t = tic;
  snr = 12;
  fprintf('\n5. One search at a time against many side by side (SNR %d dB, bias 0, %d vectors)\n', ...
          snr, nVec);
  fprintf(['   ms/vector, one vector at a time with ''ReplaceMin'', ''Insert'' and ''GetMin'' or with ' ...
           '''Expand'',\n   and %d at a time on %d heaps with ''ExpandMany''; speed-up: many over ' ...
           '''Expand''; the decisions must agree\n'], min(nVec, 10 * run.group), run.heaps);
  fprintf('            type   commands     Expand       many   speed-up   decisions\n');
  for type = 0:2
    code = pam;
    if type == 2
      code = sph;
    end
    [r, run] = simulate(run, type, code, snr + [0 0 0], [0 0 0], 32768, nVec, {}, ...
                        {'commands', 'expand', 'many'});
    verdict = 'identical';
    if ~isequaln(r(1).decisions, r(2).decisions) || ~isequaln(r(2).decisions, r(3).decisions)
      verdict = 'DIFFER';
    end
    fprintf('   %13d %10.2f %10.2f %10.2f %9.2fx   %s\n', type, r(1).ms, r(2).ms, r(3).ms, ...
            r(2).ms / r(3).ms, verdict);
    results(end + 1, :) = result_row('commands', type, snr, 0, 32768, r(1));
    results(end + 1, :) = result_row('expand', type, snr, 0, 32768, r(2));
    results(end + 1, :) = result_row('many', type, snr, 0, 32768, r(3));
  end

  timing.sections(5) = toc(t);

  file = fullfile(csvDir, 'heap_demo.csv');
  write_csv(file, ['section,type,snr_db,bias,max_size,vectors,ser,differs_from_ml,' ...
                   'nodes_expanded,heap_ops,ms_per_vector'], results);
  fprintf('\nCSV: %s, %s\n', file, fullfile(csvDir, 'ml_check.csv'));
  draw_figures(csvDir);
  timing.total = toc(started);
  timing.workers = max(run.used, 1);
  fprintf('Done in %.1f s %s.\n', timing.total, where(run));
  if nargout == 0
    clear timing;
  end
end

% ---------------------------------------------------------------------

function draw_figures(folder)
% The tables and CSV files stand without the figures, so a machine that
% cannot draw still gets them.
  flush_console();
  try
    files = heap_demo_figures(folder);
  catch err
    fprintf(2, 'heap_demo: figures skipped: %s\n', err.message);
    return;
  end
  fprintf('PNG: %s\n', strjoin(files, ', '));
end

% ---------------------------------------------------------------------

function [r, run] = simulate(run, type, code, snrDbs, biases, maxSize, nVec, ml, steps)
% Decodes nVec random vectors at each point (snrDbs(i), biases(i)), the same
% vectors for every call with that SNR; ml{i}, when given, holds the ML
% decisions for them, one a column.  steps{i}, when given, is how the
% vectors of point i are decoded ('many', the default: side by side;
% 'expand' or 'commands': one at a time, and the steps so).  One
% heap_simulate call for every point, since all share the heap's Init
% arguments.
  if nargin < 9
    steps = repmat({'many'}, size(snrDbs));
  end
  [b, run] = decode_blocks(run, type, code, maxSize, snrDbs, biases, nVec, snrDbs, false, steps);
  for i = numel(b):-1:1
    p = b{i};
    r(i).vectors = nVec;
    r(i).decisions = [p.decisions];
    r(i).ser = sum([p.errors]) / (nVec * code.m);
    if isempty(ml)
      r(i).differs = NaN;           % ML by construction (section 1)
    else
      same = all(r(i).decisions == ml{i}, 1);   % no decision (NaN) differs
      r(i).differs = sum(~same) / nVec;
    end
    r(i).nodes = sum([p.nodes]) / nVec;
    r(i).ops = sum([p.ops]) / nVec;
    r(i).ms = 1e3 * sum([p.seconds]) / nVec;
  end
end

function [b, run] = decode_blocks(run, type, code, maxSize, snrDbs, biases, nVec, streams, checkMl, steps)
% nVec vectors at each point in blocks of ten, block k of point i seeded by
% (streams(i), k) alone, all decoded by heap_demo_block on heaps of the
% workers.  By default a problem for heap_simulate is a group of blocks,
% whose vectors are decoded side by side, a search on each heap; where
% steps{i} says 'expand' or 'commands', it is one block, decoded a vector
% at a time on one heap with the one-vector decoder, which makes its
% steps so.  run.group and run.heaps are the blocks of a group and the
% heaps its decoder gets.  b{i} holds point i's blocks.
  if nargin < 10
    steps = repmat({'many'}, size(snrDbs));
  end
  setup = struct('decoder', decoder_of(type), 'many', many_decoder_of(type), 'code', code, ...
                 'checkMl', checkMl);
  first = 1:10:nVec;
  problems = {};
  point = [];
  for i = 1:numel(snrDbs)
    blocks = struct('seed', num2cell(1e6 * streams(i) + (1:numel(first))), ...
                    'count', num2cell(min(10, nVec - first + 1)), 'snrDb', snrDbs(i), ...
                    'bias', biases(i), 'steps', steps{i});
    size1 = 1;
    if strcmp(steps{i}, 'many')
      size1 = run.group;
    end
    for k = 1:size1:numel(blocks)
      problems{end + 1} = blocks(k:min(k + size1 - 1, end));
      point(end + 1) = i;
    end
  end
  [out, failed, info] = heap_simulate(@(H, blocks) heap_demo_block(H, blocks, setup), problems, ...
                                      {code.m, maxSize, type}, 'Heaps', run.heaps, run.options{:});
  if ~isempty(failed)
    error('heap_demo: type %d, problem %d: %s', type, failed(1).problem, failed(1).message);
  end
  b = cell(1, numel(snrDbs));
  for i = 1:numel(snrDbs)
    b{i} = [out{point == i}];
  end
  % The largest call tells best why a run stayed in this session.
  run.used = max(run.used, info.workers);
  if numel(problems) > run.most
    run.most = numel(problems);
    run.why = info.why;
    run.route = info.route;
  end
end

function decode = decoder_of(type)
% The decoder of each heap type, one signature for all: the one place
% that chooses them.  Only functions on the path: it runs in the workers.
  switch type
    case 0
      decode = @(hp, R, z, code, bias, steps) ...
          heap_bfdecode_all(hp, R, z, code.lo, code.hi, bias, steps);
    case 1
      decode = @(hp, R, z, code, bias, steps) ...
          heap_bfdecode_lazy(hp, R, z, code.lo, code.hi, bias, steps);
    otherwise
      decode = @(hp, R, z, code, bias, steps) ...
          heap_bfdecode_sphere(hp, R, z, eye(code.m), code.center, code.rho2, bias, steps);
  end
end

function decode = many_decoder_of(type)
% The same for the decoders that take a row of problems and many heaps.
  switch type
    case 0
      decode = @(H, R, Z, code, bias) heap_bfdecode_all_many(H, R, Z, code.lo, code.hi, bias);
    case 1
      decode = @(H, R, Z, code, bias) heap_bfdecode_lazy_many(H, R, Z, code.lo, code.hi, bias);
    otherwise
      decode = @(H, R, Z, code, bias) ...
          heap_bfdecode_sphere_many(H, R, Z, eye(code.m), code.center, code.rho2, bias);
  end
end

function text = where(run)
  if strcmp(run.route, 'cluster')
    text = sprintf('on the cluster''s %d worker processes', run.used);
  elseif run.used > 1
    text = sprintf('on %d worker processes', run.used);
  else
    text = sprintf('in this session (%s)', run.why);
  end
end

function opt = demo_options(args)
  opt = struct('workers', [], 'vectors', 300, 'checks', 200, 'cluster', []);
  if mod(numel(args), 2) ~= 0
    error('heap_demo: options come as name-value pairs');
  end
  for i = 1:2:numel(args)
    name = args{i};
    value = args{i + 1};
    if ~ischar(name) || ~any(strcmpi(name, fieldnames(opt)))
      error('heap_demo: the options are ''Workers'', ''Vectors'', ''Checks'' and ''Cluster''');
    end
    key = lower(name);
    if ~strcmp(key, 'cluster') && (~isnumeric(value) || ~isscalar(value) || ~isreal(value) ...
                                   || value < 1 || value ~= fix(value))
      error('heap_demo: ''%s'' must be a whole number of at least 1', name);
    elseif ~strcmp(key, 'cluster')
      value = double(value);
    end
    opt.(key) = value;
  end
end

function header(first)
  if nargin < 1
    first = '';
  end
  fprintf('   %-7s  type  SNR dB     SER   non-ML   nodes  heap ops  ms/vector\n', first);
end

function row(label, type, snr, r)
  if isnan(r.differs)
    nonMl = '-';
  else
    nonMl = sprintf('%.1f%%', 100 * r.differs);
  end
  fprintf('   %-7s   %d    %5.1f   %7.4f  %6s  %6.1f  %8.1f  %9.2f\n', ...
          label, type, snr, r.ser, nonMl, r.nodes, r.ops, r.ms);
  flush_console();
end

function c = result_row(section, type, snr, bias, maxSize, r)
  c = {section, type, snr, bias, maxSize, r.vectors, r.ser, r.differs, r.nodes, r.ops, r.ms};
end

function write_csv(file, header, rows)
  f = fopen(file, 'w');
  if f < 0
    error('heap_demo: cannot write %s', file);
  end
  fprintf(f, '%s\n', header);
  for i = 1:size(rows, 1)
    for j = 1:size(rows, 2)
      if j > 1
        fprintf(f, ',');
      end
      x = rows{i, j};
      if ischar(x)
        fprintf(f, '%s', x);
      elseif isnan(x)
        % unknown or not applicable: an empty field
      else
        fprintf(f, '%.6g', x);
      end
    end
    fprintf(f, '\n');
  end
  fclose(f);
end

function flush_console()
% Octave buffers the console; MATLAB's command window does not.
  if exist('OCTAVE_VERSION', 'builtin')
    fflush(stdout);
  end
end

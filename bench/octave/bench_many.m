function bench_many(quick, before)
%BENCH_MANY  Many searches at once in heap.oct: 'ExpandMany' against one
%   'Expand' call a heap, and the decoders that keep many searches going
%   against those that decode one vector at a time.
%
%   bench_many      1. A best-first step in each of K heaps (type 0,
%                   problemDimension 8), c children each, at about 35 and
%                   about 1,000 live nodes a heap: one 'ExpandMany' call,
%                   given the heaps as a cell array and as a row of keys,
%                   against an m-code loop of one 'Expand' call a heap that
%                   gathers the new minima into the same rows and columns,
%                   as a user would write it (for K = 1, the one call);
%                   K = 1, 16 and 256 at 35 nodes, and 4096 too at 1,000;
%                   c = 2 and 4.  Both ways are checked to make the same
%                   steps.
%                   2. The demo's decoders at its 12 dB point, 2,000
%                   vectors: one vector at a time, a step one 'Expand',
%                   against all of them side by side on K = 64 to 1024
%                   heaps, a step of all one 'ExpandMany'; each type, with
%                   the same decisions and nodes (checked), and the host
%                   blocks heap.oct holds against the nodes its heaps hold
%                   once the decoders of many have run.
%   bench_many(1)   the same with fewer runs (a quick look)
%   bench_many(q, before)  3. also heap.oct as it is against an earlier
%                   build: before is the root of a tree of that version
%                   with its module built (make oct: before/build/oct) and
%                   its examples.  Processes of each take turns: the
%                   command lines of BENCH_HEAP (BEFORE_CALLS), the
%                   decoders of many on 256 heaps, each tree's own
%                   (BEFORE_DECODERS), and the demo in one process
%                   (heap_demo(dir, 'Workers', 1)), whose peak resident
%                   memory /usr/bin/time -v reports.
%
%   The ways take turns within each run, and each ratio is taken within
%   one run: the tables give the median over the runs and the range.  The
%   verdicts close the output.  heap (heap.oct) and the examples must be
%   on the path; make bench-octave puts them there (and passes BEFORE=dir
%   as before).

  if nargin < 1 || isempty(quick)
    quick = 0;
  end
  if nargin < 2
    before = '';
  end
  if exist('heap') ~= 3 || exist('heap_bfdecode_all_many') ~= 2
    error('bench_many: heap and the examples must be on the path (make bench-octave)');
  end
  if ~isempty(before) && ~exist(fullfile(before, 'build', 'oct', 'heap.oct'), 'file')
    error('bench_many: %s holds no build/oct/heap.oct (make oct there first)', before);
  end
  reps = 7;
  if quick
    reps = 3;
  end
  rand('state', 5);
  verdicts = {};

  % ---- one step in K heaps
  for c = [2 4]
    check_same_steps(16, c);
  end
  for live = [35 1000]
    Ks = [1 16 256 4096];
    if live < 100
      Ks = Ks(1:3);
    end
    fprintf(['\nA step in K heaps, us per heap (type 0, problemDimension 8, about %d nodes a heap; ' ...
             '%d runs)\n'], live, reps);
    fprintf('  %6s %8s | %9s %11s %11s | %9s %15s | %9s %15s %8s\n', '', '', '', 'ExpandMany', ...
            'ExpandMany', 'cells', '', 'keys', '', '');
    fprintf('  %6s %8s | %9s %11s %11s | %9s %15s | %9s %15s %8s\n', 'K', 'children', 'Expand', 'cells', ...
            'keys', 'speed-up', 'range', 'speed-up', 'range', 'target');
    for K = Ks
      for c = [2 4]
        q = many_steps(K, c, live, reps);
        rc = q.expand ./ q.cells;
        rk = q.expand ./ q.keys;
        [target, word] = step_target(K, live);
        fprintf('  %6d %8d | %9.3f %11.3f %11.3f | %8.2fx %6.2fx-%6.2fx | %8.2fx %6.2fx-%6.2fx %8s\n', K, ...
                c, 1e6 * median(q.expand), 1e6 * median(q.cells), 1e6 * median(q.keys), median(rc), ...
                min(rc), max(rc), median(rk), min(rk), max(rk), word);
        for form = {'cells', rc; 'keys', rk}'
          r = median(form{2});
          if K == 1
            verdicts(end + 1, :) = {sprintf('%d nodes, K = 1, c = %d, %s: ExpandMany no slower than Expand', ...
                                            live, c, form{1}), r >= 1, ...
                                    sprintf('ExpandMany %.2fx the time of Expand', 1 / r)};
          elseif ~isempty(target)
            verdicts(end + 1, :) = {sprintf('%d nodes, K = %d, c = %d, %s: a heap''s step %dx faster', ...
                                            live, K, c, form{1}, target), r >= target, ...
                                    sprintf('%.2fx (%.2fx-%.2fx)', r, min(form{2}), max(form{2}))};
          end
        end
      end
    end
  end
  fprintf('  Expand: for K > 1 a loop over the heaps, [W(j), t, d, RD(j)] = heap(''Expand'', H{j}, Wc(:, j), ...\n');
  fprintf('    V(:, :, j), 4) and X(:, j) = [t; d]; for K = 1 the one call, with the arguments of ExpandMany\n');
  fprintf('  ExpandMany: [W, X, RD] = heap(''ExpandMany'', H, c, Wc, V, 4), H the cell array of handles or\n');
  fprintf('    the row of their keys [H{:}]; the same steps as the loop (checked at K = 16)\n');

  % ---- the decoders
  Ks = [64 128 256 512 1024];
  runs = max(2, reps - 4);
  target = 30;
  fprintf(['\nThe demo''s decoders at 12 dB, 2,000 vectors: ms per vector, one at a time (Expand) and ' ...
           'K side by side (ExpandMany; %d runs)\n'], runs);
  fprintf('  %4s %5s | %9s %9s | %9s %15s %8s | %s\n', 'type', 'K', 'one', 'many', 'speed-up', 'range', ...
          'target', 'decisions, nodes');
  autoload('__heap_blocks__', which('heap'));
  blocks = [0 0 0];
  for type = 0:2
    d = decoders(type, Ks, runs);
    ratio = d.one ./ d.many;
    [~, best] = max(median(ratio, 2));
    for i = 1:numel(Ks)
      verdict = 'identical';
      if ~d.same(i)
        verdict = 'DIFFER';
      end
      word = '';
      if i == best
        word = sprintf('%dx *', target);
      end
      fprintf('  %4d %5d | %9.3f %9.3f | %8.2fx %6.2fx-%6.2fx %8s | %s\n', type, Ks(i), 1e3 * median(d.one(i, :)), ...
              1e3 * median(d.many(i, :)), median(ratio(i, :)), min(ratio(i, :)), max(ratio(i, :)), word, verdict);
    end
    verdicts(end + 1, :) = {sprintf('decoder of type %d at its best K: %dx faster a vector, same decisions', ...
                                    type, target), median(ratio(best, :)) >= target && all(d.same), ...
                            sprintf('%.2fx on %d heaps (%.2fx-%.2fx)', median(ratio(best, :)), Ks(best), ...
                                    min(ratio(best, :)), max(ratio(best, :)))};
    blocks(type + 1, :) = [d.blocks d.nodes d.blocks / d.nodes];
  end
  fprintf('  * the best K of the type: the largest median speed-up\n');
  fprintf('\nHost blocks heap.oct holds once the decoders of many have run (heaps of maxSize 32768, the\n');
  fprintf('searches that closed last still in them; __heap_blocks__ against the nodes of every heap)\n');
  fprintf('  %4s %9s %11s %15s\n', 'type', 'blocks', 'live nodes', 'blocks a node');
  for type = 0:2
    fprintf('  %4d %9d %11d %15.3f\n', type, blocks(type + 1, 1), blocks(type + 1, 2), blocks(type + 1, 3));
  end
  verdicts(end + 1, :) = {'heap.oct holds at most 0.25 host blocks a live node', all(blocks(:, 3) <= 0.25), ...
                          sprintf('at most %.3f (types 0 to 2)', max(blocks(:, 3)))};

  % ---- before and now
  if ~isempty(before)
    verdicts = [verdicts; before_and_now(before, max(3, reps - 2))];
  end

  bench_targets(verdicts, 72);
  fprintf('  where the time goes: docs/benchmarks.md\n');
end

function [target, word] = step_target(K, live)
  target = [];
  word = '';
  if K == 1
    word = '<= 1x';
  elseif live < 100 && K == 256
    target = 25;
  elseif live >= 100 && (K == 256 || K == 4096)
    target = 15;
  end
  if ~isempty(target)
    word = sprintf('%dx', target);
  end
end

% ---------------------------------------------------------------------

function q = many_steps(K, c, live, reps)
% Cycles of S steps in each of K heaps, made each way in turn on the same
% heaps; after each cycle, as many 'ExpandMany' calls with no children
% (not timed) take every heap back to its size.  The heaps start at live
% - S*(c-1)/2 nodes and grow by c - 1 a step, so they hold `live` on
% average; S is as large as that allows, and a run makes at least 16,384
% heap steps (more cycles for fewer heaps).
  dim = 8;
  rd = 4;
  S = max(1, min(floor(live / (c - 1)), max(8, ceil(16384 / K))));
  cycles = max(1, ceil(16384 / (S * K)));
  [H, W] = filled_heaps(K, live - round(S * (c - 1) / 2), dim, rd);
  keys = [H{:}];
  V = repmat((1:dim)', [1 c K]);
  X = zeros(dim, K);
  RD = zeros(1, K);
  inc = rand(c, K, S);
  ways = {'cells', 'keys', 'expand'};
  for w = ways
    q.(w{1}) = zeros(1, reps);
  end
  for rep = 1:reps
    for w = circshift(ways, [0 rep])
      spent = 0;
      for cycle = 1:cycles
        tic;
        switch w{1}
          case 'cells'
            for s = 1:S
              [W, X, RD] = heap('ExpandMany', H, c, W + inc(:, :, s), V, rd);
            end
          case 'keys'
            for s = 1:S
              [W, X, RD] = heap('ExpandMany', keys, c, W + inc(:, :, s), V, rd);
            end
          otherwise
            if K == 1
              for s = 1:S
                [W, t, d, RD] = heap('Expand', H{1}, W + inc(:, :, s), V, rd);
              end
            else
              for s = 1:S
                Wc = W + inc(:, :, s);
                for j = 1:K
                  [W(j), t, d, RD(j)] = heap('Expand', H{j}, Wc(:, j), V(:, :, j), rd);
                  X(:, j) = [t; d];
                end
              end
            end
        end
        spent = spent + toc;
        for s = 1:S * (c - 1)
          [W, X, RD] = heap('ExpandMany', keys, 0, inc(:, :, 1), V, rd);
        end
      end
      q.(w{1})(rep) = spent / (cycles * S * K);
    end
  end
  heap_delete_all(H);
end

function [H, W] = filled_heaps(K, n, dim, rd)
% K heaps of n nodes each, weights of their own; W their minima.  One
% 'Expand' on an empty heap inserts every column.
  H = cell(1, K);
  W = zeros(1, K);
  for j = 1:K
    H{j} = heap('Init', dim, 65536, 0);
    [W(j), t, d, r] = heap('Expand', H{j}, rand(1, n), repmat((1:dim)', 1, n), rd);
  end
end

function check_same_steps(K, c)
% The two ways of the timed loops, from twin heaps, give the same minima
% after every step and leave the same nodes.
  dim = 8;
  rd = 4;
  rand('state', K + c);
  state = rand('state');
  [A, WA] = filled_heaps(K, 200, dim, rd);
  rand('state', state);
  [B, WB] = filled_heaps(K, 200, dim, rd);
  V = repmat((1:dim)', [1 c K]) + rand(dim, c, K);
  X = zeros(dim, K);
  RD = zeros(1, K);
  same = isequal(WA, WB);
  for s = 1:50
    inc = rand(c, K);
    [WA, XA, RA] = heap('ExpandMany', A, c, WA + inc, V, rd);
    Wc = WB + inc;
    for j = 1:K
      [WB(j), t, d, RD(j)] = heap('Expand', B{j}, Wc(:, j), V(:, :, j), rd);
      X(:, j) = [t; d];
    end
    same = same && isequal(WA, WB) && isequal(XA, X) && isequal(RA, RD);
  end
  for j = 1:K
    same = same && isequal(evalc('heap(''Print'', A{j})'), evalc('heap(''Print'', B{j})'));
  end
  heap_delete_all(A);
  heap_delete_all(B);
  if ~same
    error('bench_many: ExpandMany and the Expand loop made different steps (K = %d, c = %d)', K, c);
  end
end

% ---------------------------------------------------------------------

function d = decoders(type, Ks, reps)
% The demo's first 200 blocks at 12 dB (its seeds), decoded by
% heap_demo_block one vector at a time and all side by side on each count
% of heaps, in turn; its times are the decoders' alone.  d.blocks and
% d.nodes: the module's host blocks and its heaps' nodes at the end, the
% one-vector heap deleted.
  m = 8;
  if type == 2
    code = heap_demo_code('sphere', m, 10.5);
  else
    code = heap_demo_code('pam', m, 4);
  end
  setup = struct('decoder', [], 'many', [], 'code', code, 'checkMl', false);
  switch type
    case 0
      setup.decoder = @(hp, R, z, code, bias, steps) heap_bfdecode_all(hp, R, z, code.lo, code.hi, bias);
      setup.many = @(H, R, Z, code, bias) heap_bfdecode_all_many(H, R, Z, code.lo, code.hi, bias);
    case 1
      setup.decoder = @(hp, R, z, code, bias, steps) heap_bfdecode_lazy(hp, R, z, code.lo, code.hi, bias);
      setup.many = @(H, R, Z, code, bias) heap_bfdecode_lazy_many(H, R, Z, code.lo, code.hi, bias);
    otherwise
      setup.decoder = @(hp, R, z, code, bias, steps) ...
          heap_bfdecode_sphere(hp, R, z, eye(m), code.center, code.rho2, bias);
      setup.many = @(H, R, Z, code, bias) ...
          heap_bfdecode_sphere_many(H, R, Z, eye(m), code.center, code.rho2, bias);
  end
  one = struct('seed', num2cell(12e6 + (1:200)), 'count', 10, 'snrDb', 12, 'bias', 0, 'steps', 'expand');
  many = one;
  [many.steps] = deal('many');
  hp = heap('Init', m, 32768, type);
  H = cell(1, max(Ks));
  for j = 1:numel(H)
    H{j} = heap('Init', m, 32768, type);
  end
  d.one = zeros(1, reps);
  d.many = zeros(numel(Ks), reps);
  d.same = true(1, numel(Ks));
  for rep = 1:reps
    r1 = heap_demo_block(hp, one, setup);
    d.one(rep) = sum([r1.seconds]) / 2000;
    for i = circshift(1:numel(Ks), [0 rep])
      r2 = heap_demo_block(H(1:Ks(i)), many, setup);
      d.many(i, rep) = sum([r2.seconds]) / 2000;
      d.same(i) = d.same(i) && isequaln([r1.decisions], [r2.decisions]) && isequal([r1.nodes], [r2.nodes]);
    end
  end
  d.one = ones(numel(Ks), 1) * d.one;
  heap('Delete', hp, 'hp');
  d.blocks = double(__heap_blocks__());
  d.nodes = sum(cellfun(@(h) heap('GetSize', h), H));
  heap_delete_all(H);
end

% ---------------------------------------------------------------------

function verdicts = before_and_now(before, rounds)
% heap.oct and its examples as they are here against those of the tree
% `before`, in processes that take turns, the order turned each round:
% BENCH_HEAP's command lines (BEFORE_CALLS), and the demo in one process
% under /usr/bin/time -v for its peak resident memory.  A figure is no
% worse than before when the median of its ratios, now over before, lies
% within the spread of its runs before (their range over their median).
  here = fileparts(mfilename('fullpath'));
  octave = 'octave-cli --no-gui --norc --no-history --no-window-system';
  trees = {fullfile(before, 'build', 'oct'), fullfile(before, 'examples'); ...
           fileparts(which('heap')), fileparts(which('heap_demo'))};
  names = {'before', 'now'};
  lines = {'Insert', 'GetMin (4 outputs)', 'DelMin', 'ReplaceMin', 'step at 5,000, delete', ...
           'step at 5,000, replace', 'step at 32,768, delete', 'step at 32,768, replace'};
  calls = zeros(2, numel(lines), rounds);
  decoders = zeros(2, 3, rounds);
  rss = zeros(2, rounds);
  same = zeros(2, 6);
  demoDir = tempname();
  mkdir(demoDir);
  cleanup = onCleanup(@() remove_dir(demoDir));
  fprintf('\nheap.oct now against %s (%d rounds, the two in turn)\n', before, rounds);
  for r = 1:rounds
    for w = circshift(1:2, [0 r])
      cmd = sprintf('OPENBLAS_NUM_THREADS=1 %s --path %s --path %s --eval "before_calls()" 2>&1', octave, ...
                    trees{w, 1}, here);
      [status, text] = system(cmd);
      at = strfind(text, 'CALLS ');
      if status ~= 0 || isempty(at)
        error('bench_many: the command lines %s failed:\n%s\n%s', names{w}, cmd, text);
      end
      calls(w, :, r) = sscanf(text(at(end) + 6:end), '%f', numel(lines))';
      cmd = sprintf('OPENBLAS_NUM_THREADS=1 %s --path %s --path %s --path %s --eval "before_decoders(256)" 2>&1', ...
                    octave, trees{w, 1}, trees{w, 2}, here);
      [status, text] = system(cmd);
      at = strfind(text, 'DECODERS ');
      if status ~= 0 || isempty(at)
        error('bench_many: the decoders %s failed:\n%s\n%s', names{w}, cmd, text);
      end
      got = sscanf(text(at(end) + 9:end), '%f', 9)';
      decoders(w, :, r) = got(1:3);
      same(w, :) = got(4:9);
      cmd = sprintf(['OPENBLAS_NUM_THREADS=1 /usr/bin/time -v %s --path %s --path %s --eval ' ...
                     '"heap_demo(''%s'', ''Workers'', 1)" 2>&1'], octave, trees{w, 1}, trees{w, 2}, ...
                    fullfile(demoDir, names{w}));
      [status, text] = system(cmd);
      at = strfind(text, 'Maximum resident set size (kbytes):');
      if status ~= 0 || isempty(at)
        error('bench_many: the demo %s failed:\n%s\n%s', names{w}, cmd, text);
      end
      rss(w, r) = sscanf(text(at(end) + 35:end), '%f', 1);
    end
  end
  verdicts = {};
  fprintf('  %-26s %10s %10s %9s %15s %9s\n', '', 'before', 'now', 'now over', '', 'spread');
  fprintf('  %-26s %10s %10s %9s %15s %9s\n', 'BENCH_HEAP''s line', 'us', 'us', 'before', 'range', 'before');
  for i = 1:numel(lines)
    was = squeeze(calls(1, i, :))';
    now = squeeze(calls(2, i, :))';
    [verdicts(end + 1, :), r, spread] = no_worse(sprintf('%s no slower than before', lines{i}), was, now);
    fprintf('  %-26s %10.3f %10.3f %8.3fx %6.3fx-%6.3fx %8.1f%%\n', lines{i}, median(was), median(now), ...
            median(r), min(r), max(r), 100 * spread);
  end
  for type = 0:2
    was = squeeze(decoders(1, type + 1, :))';
    now = squeeze(decoders(2, type + 1, :))';
    r = now ./ was;
    fprintf('  %-26s %10.4f %10.4f %8.3fx %6.3fx-%6.3fx %8.1f%%\n', sprintf('decoder of many, type %d', type), ...
            median(was), median(now), median(r), min(r), max(r), 100 * (max(was) - min(was)) / median(was));
  end
  if ~isequal(same(1, :), same(2, :))
    error('bench_many: the decoders of many made other searches before (nodes and decisions: %s against %s)', ...
          mat2str(same(1, :)), mat2str(same(2, :)));
  end
  [verdicts(end + 1, :), r, spread] = no_worse('the demo''s peak memory no more than 10% above before', ...
                                               rss(1, :), rss(2, :), 0.10);
  fprintf('  %-26s %10.1f %10.1f %8.3fx %6.3fx-%6.3fx %8.1f%%\n', 'demo, peak RSS (MB)', median(rss(1, :)) / 1024, ...
          median(rss(2, :)) / 1024, median(r), min(r), max(r), 100 * spread);
  fprintf('  now over before: the ratio within each round; spread: the range of the runs before over their median\n');
  fprintf('  decoder of many: ms per vector, the demo''s 2,000 vectors at 12 dB on 256 heaps, each tree''s own\n');
  fprintf('    examples; the same nodes and decisions (checked)\n');
end

function [verdict, r, spread] = no_worse(text, was, now, allowed)
% Met when the median ratio now/before is at most 1 + the spread of the
% runs before, or 1 + allowed where that is given.
  r = now ./ was;
  spread = (max(was) - min(was)) / median(was);
  if nargin < 4
    allowed = spread;
  end
  verdict = {text, median(r) <= 1 + allowed, sprintf('%.3fx (%.3fx-%.3fx; allowed %.3fx)', median(r), min(r), ...
                                                     max(r), 1 + allowed)};
end

function remove_dir(d)
  confirm_recursive_rmdir(false, 'local');
  rmdir(d, 's');
end

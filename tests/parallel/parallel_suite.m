function parallel_suite(octDir)
% heap and heap_simulate on worker processes of Octave's parallel package,
% and the demo's numbers on any number of them.  Ends Octave with status 1
% when a check failed; the last line is "N passed, N failed", counting
% checks.  Every parallel call here asks for W = min(4, cores) workers at
% the most, so the audits below reach every process of the pool.
here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
addpath(octDir, fullfile(root, 'examples'), fullfile(root, 'tests', 'octave'), here);
setappdata(0, 'heapTestCounts', [0 0]);
pkg load parallel
if nproc() < 2
  printf('parallel: SKIPPED: one core, so no worker processes\n');
  exit(0);
end
tests = {@demo_numbers, @heaps_in_workers, @handles_across_processes, @worker_errors, ...
         @without_the_package, @bad_calls};
for i = 1:numel(tests)
  name = func2str(tests{i});
  printf('%s\n', name);
  try
    tests{i}(octDir, root);
  catch err
    check(false, [name ' ran to its end'], err.message);
  end
end
c = getappdata(0, 'heapTestCounts');
printf('%d passed, %d failed\n', c(1), c(2));
exit(c(2) > 0);
end

% ---------------------------------------------------------------------

function demo_numbers(~, ~)
% A small demo prints, writes and draws the same in this session and on
% two and W workers.
  opts = {'Vectors', 40, 'Checks', 20};
  base = tempname();
  serial = demo_outputs([base '-1'], 'Workers', 1, opts{:});
  check_eq(serial.where, 'in this session (one worker asked for)', 'the serial demo says so');
  check(all(~cellfun('isempty', serial.png)), 'the demo draws its figures');
  for w = unique([2, most()])
    par = demo_outputs(sprintf('%s-%d', base, w), 'Workers', w, opts{:});
    name = sprintf('on %d workers', w);
    check_eq(par.where, sprintf('on %d worker processes', w), [name ': the demo says where it ran']);
    check_text(par.text, serial.text, [name ': the printed tables']);
    check_text(par.csv, serial.csv, [name ': heap_demo.csv']);
    check_text(par.check, serial.check, [name ': ml_check.csv']);
    check(isequal(par.png, serial.png), [name ': the figures, byte for byte']);
  end
  confirm_recursive_rmdir(false, 'local');
  for d = glob([base '-*'])'
    rmdir(d{1}, 's');
  end
end

function heaps_in_workers(~, ~)
% Every worker makes its own heap and uses it; the results are those of a
% run in this session.
  problems = use_problems(8);
  [r, f, info] = heap_simulate(@parallel_probe, problems, {3, 0}, 'Workers', most(), 'ChunkSize', 1);
  check(isempty(f), 'no failures');
  check(strcmp(info.route, 'parcellfun') && info.workers == most() && info.chunks == 8, ...
        'eight chunks on W workers', disp_text(info));
  [s, ~, sinfo] = heap_simulate(@parallel_probe, problems, {3, 0}, 'Workers', 1);
  check(strcmp(sinfo.route, 'session'), 'Workers 1 decodes in this session');
  good = true;
  for i = 1:numel(problems)
    want = sort(problems{i}.weights);
    good = good && r{i}.id == i && r{i}.size == numel(want) && isequal(r{i}.order, want) ...
           && r{i}.left == 0 && isequal(r{i}.order, s{i}.order) && s{i}.pid == getpid();
  end
  check(good, 'each worker''s heap gives back its nodes by weight, as in this session');
  pids = cellfun(@(x) x.pid, r);
  check(numel(unique(pids)) == most() && ~any(pids == getpid()), 'the chunks ran in W other processes', ...
        mat2str(pids));
  keys = cellfun(@(x) x.handle, r);
  check(numel(unique(keys)) == numel(keys), 'heaps made at once in W processes have eight keys');
end

function handles_across_processes(~, ~)
% A handle names a heap in the process that made it and nowhere else.
  T = heap_texts();
  h = heap('Init', 2, 0);
  s = heap('Insert', h, 0.5, [1; 2], [], 2);
  ask = repmat({struct('do', 'size', 'handle', h)}, 1, most());
  [r, f] = heap_simulate(@parallel_probe, ask, {3, 0}, 'Workers', most(), 'ChunkSize', 1);
  check(isempty(f), 'no failures');
  refused = cellfun(@(x) ~x.ok && strcmp(x.text, T.invalidHandle) && x.pid ~= getpid(), r);
  check(all(refused), 'a parent''s handle is refused in every worker, with the invalid-handle text');
  check_eq(heap('GetSize', h), 1, 'the parent''s heap is untouched');

  r = heap_simulate(@parallel_probe, use_problems(most()), {3, 0}, 'Workers', most(), 'ChunkSize', 1);
  for i = 1:numel(r)
    [txt, ~, ok] = hcall(1, 'GetSize', r{i}.handle);
    check(~ok && strcmp(txt, T.invalidHandle), sprintf('worker %d''s handle is refused here', i));
  end
  check_eq(heap('GetSize', h), 1, 'the parent''s heap is still untouched');
  heap('Delete', h, 'h');
end

function worker_errors(~, ~)
% A decoder that errors in one worker: its message comes back, every other
% result is kept, and the worker deletes its heap.
  audit();                              % forget the earlier tests' heaps
  problems = use_problems(12);
  problems{7} = struct('do', 'fail', 'id', 7);
  [r, f] = heap_simulate(@parallel_probe, problems, {3, 0}, 'Workers', most(), 'ChunkSize', 3);
  check(numel(f) == 1 && f.problem == 7, 'one failure, on problem 7');
  check_eq(f(1).message, 'problem 7 fails on purpose', 'the worker''s own message');
  check_eq(f(1).identifier, 'parallel_probe:fail', 'the worker''s own identifier');
  check(isempty(r{7}), 'the failed problem has no result');
  kept = true;
  for i = [1:6, 8:12]
    kept = kept && isstruct(r{i}) && isequal(r{i}.order, sort(problems{i}.weights));
  end
  check(kept, 'every other result is kept, the rest of the failed chunk too');
  [pids, live] = audit();
  check(numel(live) == 12 && ~any(live), 'every heap the decoder was given is deleted', ...
        sprintf('%d of %d live', sum(live), numel(live)));
  ran = cellfun(@(x) x.pid, r([1:6, 8:12]));
  check(all(ismember(ran, pids)), 'the audit reached every worker that decoded');

  try
    heap_simulate(@parallel_probe, problems, {3, 0}, 'Workers', most());
    check(false, 'one output: the failure is raised');
  catch err
    check_eq(err.message, 'heap_simulate: problem 7: problem 7 fails on purpose', ...
             'one output: the failure is raised with the worker''s message');
    check_eq(err.identifier, 'parallel_probe:fail', 'one output: and its identifier');
  end
  check_eq(heap('GetSize', heap('Init', 1, 0)), 0, 'the session goes on');
end

function without_the_package(octDir, root)
% With the parallel package on no package list, heap_simulate and the demo
% decode in the session and say so.
  lists = tempname();
  code = ['pkg(''global_list'', ''%s-g''); pkg(''local_list'', ''%s-l''); ' ...
          'addpath(''%s'', ''%s''); ' ...
          '[r, f, info] = heap_simulate(@(hp, p) 2 * p, {1, 2, 3}, {3, 0}, ''Workers'', 4); ' ...
          'printf(''<%%s|%%s|%%d>\\n'', info.route, info.why, isequal(r, {2, 4, 6})); ' ...
          'heap_demo(''%s-d'', ''Vectors'', 10, ''Checks'', 10);'];
  code = sprintf(code, lists, lists, octDir, fullfile(root, 'examples'), lists);
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  [status, out] = system(sprintf('%s --no-gui --norc --no-history --no-window-system --eval "%s" 2>&1', ...
                                 octave, code));
  check(status == 0, 'the run without the package ends well', out);
  check_released(out, 'the run without the package');
  check(~isempty(strfind(out, '<session|the parallel package cannot be loaded|1>')), ...
        'heap_simulate decodes in the session and says why', out);
  check(numel(strfind(out, 'heap_simulate: the parallel package cannot be loaded; decoding in this session')) == 1, ...
        'it warns once', out);
  check(~isempty(regexp(out, 'Done in [0-9.]+ s in this session \(the parallel package cannot be loaded\)\.', 'once')), ...
        'the demo says so', out);
  confirm_recursive_rmdir(false, 'local');
  if exist([lists '-d'], 'dir')
    rmdir([lists '-d'], 's');
  end
end

function bad_calls(~, ~)
% A wrong call says what is wrong before any process starts.
  dec = @(hp, p) p;
  cases = {
    {dec, {1}},                           'needs a decoder, a cell array of problems and the Init arguments'
    {'parallel_probe', {1}, {3, 0}},      'decoder must be a function handle'
    {dec, [1 2], {3, 0}},                 'problems and initArgs must be cell arrays'
    {dec, {1}, {3, 0}, 'Workers'},        'options come as name-value pairs'
    {dec, {1}, {3, 0}, 'Workers', 0},     '''Workers'' must be a whole number of at least 1'
    {dec, {1}, {3, 0}, 'ChunkSize', 1.5}, '''ChunkSize'' must be a whole number of at least 1'
    {dec, {1}, {3, 0}, 'Speed', 2},       'unknown option ''Speed'''
    {dec, {1}, {3, 9}},                   'heap(''Init'', initArgs{:}) made no heap: value on right hand side of assignment is undefined'
  };
  for i = 1:rows(cases)
    args = cases{i, 1};
    msg = '';
    evalc('try, heap_simulate(args{:}); catch err, msg = err.message; end');
    check_eq(msg, ['heap_simulate: ' cases{i, 2}], sprintf('bad call %d', i));
  end
end

% ---------------------------------------------------------------------

function problems = use_problems(n)
% Problem i inserts six distinct weights in a scrambled order.
  problems = cell(1, n);
  for i = 1:n
    problems{i} = struct('do', 'use', 'id', i, 'weights', mod((1:6) * (i + 4), 13) + i / 100);
  end
end

function [pids, live] = audit()
  a = parcellfun(most(), @parallel_audit, num2cell(1:most()), 'UniformOutput', false);
  pids = cellfun(@(x) x.pid, a);
  live = [cellfun(@(x) x.live, a, 'UniformOutput', false){:}];
end

function w = most()
% The most workers any call here asks for.
  w = min(4, nproc());
end

function t = disp_text(x)
  t = strtrim(evalc('disp(x)'));
end

function [results, failures, info] = heap_simulate(decoder, problems, initArgs, varargin)
%HEAP_SIMULATE  Decodes a list of problems on worker processes, each with
%   heaps of its own.
%
%   results = heap_simulate(decoder, problems, initArgs) calls
%   decoder(hp, problems{i}) for every problem and gives its output in
%   results{i}, a cell of the size of problems.  The problems are split
%   into chunks of consecutive ones; each chunk is decoded in one process
%   on a heap made there by heap('Init', initArgs{:}) and deleted when the
%   chunk is done, also when the decoder errors.  Heaps belong to the
%   process that made them: a handle means nothing in another one.
%
%   With Octave's parallel package (pkg load parallel) the chunks run on
%   worker processes of this machine (parcellfun), or on the servers of a
%   cluster (netcellfun); without it, or with one worker, in this session.
%   The results are the same either way.  A chunk starts on a fresh heap,
%   so a decoder must not count on what an earlier problem left in it.
%   decoder must be a function on the path in every process, or an
%   anonymous function that calls only such functions (values it captures
%   travel with it).
%
%   Options, as name-value pairs:
%     'Workers'    N  processes on this machine; the default is the number
%                     of cores, and never more than there are chunks.
%                     1 decodes in this session.
%     'Cluster'    c  connections made by pconnect: the chunks go to the
%                     servers instead (see docs/parallel.md).
%     'ChunkSize'  k  problems per chunk; the default gives each process
%                     about four chunks.
%     'Heaps'      K  K heaps a chunk instead of one, all made by
%                     heap('Init', initArgs{:}): decoder(H, problems{i})
%                     then gets them as a 1-by-K cell array H, for a
%                     decoder that keeps many searches going, one on each
%                     heap (as HEAP_BFDECODE_ALL_MANY).
%
%   [results, failures] = heap_simulate(...) also returns the problems on
%   which the decoder raised an error, as a struct array with fields
%   problem (its index), message and identifier (the worker's own).
%   Their results are left empty; the chunk goes on with its next problem
%   and every other result is kept.  Called with one output, heap_simulate
%   raises the first failure as an error instead.
%
%   [results, failures, info] = heap_simulate(...) also says how the run
%   went: info.workers (processes that decoded; 1 in this session),
%   info.route ('session', 'parcellfun' or 'cluster'), info.why (why in
%   this session, else empty) and info.chunks.

  if nargin < 3
    error('heap_simulate: needs a decoder, a cell array of problems and the Init arguments');
  end
  if ~isa(decoder, 'function_handle')
    error('heap_simulate: decoder must be a function handle');
  end
  if ~iscell(problems) || ~iscell(initArgs)
    error('heap_simulate: problems and initArgs must be cell arrays');
  end
  opt = options(varargin);
  % The Init arguments are tried here first, so that a wrong one is
  % reported once, with heap's own usage text, before any process starts.
  try
    hp = heap('Init', initArgs{:});
  catch err
    error('heap_simulate: heap(''Init'', initArgs{:}) made no heap: %s', err.message);
  end
  heap('Delete', hp, 'hp');

  n = numel(problems);
  [route, workers, why] = choose_route(opt, n);
  if isempty(opt.chunkSize)
    chunkSize = max(1, ceil(n / (4 * workers)));
  else
    chunkSize = opt.chunkSize;
  end
  first = 1:chunkSize:n;
  chunks = cell(1, numel(first));
  for c = 1:numel(first)
    chunks{c} = problems(first(c):min(first(c) + chunkSize - 1, n));
  end
  if strcmp(route, 'parcellfun')
    workers = min(workers, numel(chunks));
    if workers == 1
      route = 'session';
      why = 'one chunk';
    end
  end

  % Everything a chunk needs travels with it: a worker sees only the
  % functions on its path, not this file's subfunctions by name.
  decoders = repmat({decoder}, size(chunks));
  inits = repmat({initArgs}, size(chunks));
  heaps = repmat({opt.heaps}, size(chunks));
  try
    switch route
      case 'session'
        outs = cellfun(@decode_chunk, decoders, inits, heaps, chunks, 'UniformOutput', false);
      case 'parcellfun'
        outs = parcellfun(workers, @decode_chunk, decoders, inits, heaps, chunks, ...
                          'UniformOutput', false);
      case 'cluster'
        outs = netcellfun(opt.cluster, @decode_chunk, decoders, inits, heaps, chunks, ...
                          'UniformOutput', false);
    end
  catch err
    % decode_chunk raises nothing, so this is a worker that died or a
    % connection that broke: the parallel package's text, with no results.
    error('heap_simulate: the %s run failed: %s', route, err.message);
  end

  results = cell(size(problems));
  failures = struct('problem', {}, 'message', {}, 'identifier', {});
  for c = 1:numel(chunks)
    results(first(c):first(c) + numel(chunks{c}) - 1) = outs{c}.results;
    f = outs{c}.failures;
    for j = 1:numel(f)
      f(j).problem = f(j).problem + first(c) - 1;
    end
    failures = [failures, f];
  end
  info = struct('workers', workers, 'route', route, 'why', why, 'chunks', numel(chunks));
  if nargout < 2 && ~isempty(failures)
    f = failures(1);
    error(struct('message', sprintf('heap_simulate: problem %d: %s', f.problem, f.message), ...
                 'identifier', f.identifier));
  end
end

% ---------------------------------------------------------------------

function out = decode_chunk(decoder, initArgs, heaps, problems)
% Runs in the worker.  An error stays a value here: raised in a worker it
% would come back as the parallel package's own text, without the
% worker's message.  heaps is [] for one heap handed over as it is, else
% the count of heaps handed over in a cell array.
  out.results = cell(size(problems));
  out.failures = struct('problem', {}, 'message', {}, 'identifier', {});
  H = cell(1, max([heaps, 1]));
  try
    for j = 1:numel(H)
      H{j} = heap('Init', initArgs{:});
    end
  catch err
    heap_delete_all(H(1:j - 1));
    for i = 1:numel(problems)
      out.failures(i) = failure(i, err);
    end
    return;
  end
  hp = H;
  if isempty(heaps)
    hp = H{1};
  end
  for i = 1:numel(problems)
    try
      out.results{i} = decoder(hp, problems{i});
    catch err
      out.failures(end + 1) = failure(i, err);
    end
  end
  heap_delete_all(H);
end

function f = failure(problem, err)
  f = struct('problem', problem, 'message', err.message, 'identifier', err.identifier);
end

function [route, workers, why] = choose_route(opt, n)
  route = 'session';
  workers = 1;
  why = '';
  if ~isempty(opt.cluster)
    if ~parallel_loaded()
      error('heap_simulate: ''Cluster'' needs the parallel package (pkg load parallel)');
    end
    route = 'cluster';
    nodes = network_get_info(opt.cluster);
    nodes = nodes(~[nodes.local_machine]);
    local = [nodes.nlocaljobs];
    local(local == 0) = [nodes(local == 0).nproc];
    workers = max(1, sum(local));
    return;
  end
  if isempty(opt.workers)
    wanted = cores();
  else
    wanted = opt.workers;
  end
  % parcellfun itself never starts more processes than there are cores.
  wanted = min([wanted, n, cores()]);
  if wanted > 1 && ~parallel_loaded()
    why = 'the parallel package cannot be loaded';
    warn_once();
  elseif wanted > 1
    route = 'parcellfun';
    workers = wanted;
  elseif isequal(opt.workers, 1)
    why = 'one worker asked for';
  elseif cores() == 1
    why = 'one core';
  else
    why = 'one problem';
  end
end

function yes = parallel_loaded()
  yes = false;
  if ~exist('OCTAVE_VERSION', 'builtin')
    return;                         % MATLAB: its own toolbox, not this one
  end
  if exist('parcellfun') ~= 2
    try
      pkg('load', 'parallel');
    catch
      return;
    end
  end
  yes = exist('parcellfun') == 2;
end

function warn_once()
  persistent warned
  if isempty(warned)
    warned = true;
    warning('heap_simulate:serial', ...
            'heap_simulate: the parallel package cannot be loaded; decoding in this session');
  end
end

function n = cores()
  if exist('OCTAVE_VERSION', 'builtin')
    n = nproc();
  else
    n = 1;
  end
end

function opt = options(args)
  opt = struct('workers', [], 'cluster', [], 'chunkSize', [], 'heaps', []);
  if mod(numel(args), 2) ~= 0
    error('heap_simulate: options come as name-value pairs');
  end
  for i = 1:2:numel(args)
    name = args{i};
    value = args{i + 1};
    if ~ischar(name)
      error('heap_simulate: an option name must be text');
    end
    switch lower(name)
      case 'workers'
        opt.workers = count(value, name);
      case 'chunksize'
        opt.chunkSize = count(value, name);
      case 'cluster'
        opt.cluster = value;
      case 'heaps'
        opt.heaps = count(value, name);
      otherwise
        error('heap_simulate: unknown option ''%s''', name);
    end
  end
end

function n = count(value, name)
  if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || value < 1 || value ~= fix(value)
    error('heap_simulate: ''%s'' must be a whole number of at least 1', name);
  end
  n = double(value);
end

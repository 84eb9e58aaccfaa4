function cluster_suite(octDir)
% The cluster route against one server of the parallel package on this
% machine, which tests/parallel/run has started (without TLS, on the
% package's fixed ports): netcellfun gives the serial run's numbers.  Ends
% Octave with status 1 when a check failed; the last line is
% "N passed, N failed".
here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
examples = fullfile(root, 'examples');
addpath(octDir, examples, fullfile(root, 'tests', 'octave'), here);
setappdata(0, 'heapTestCounts', [0 0]);
pkg load parallel
T = heap_texts();
c = pconnect({'localhost'}, struct('use_tls', false));
try
  % The server's processes have their own path.
  reval(sprintf('addpath(''%s'', ''%s'', ''%s'');', octDir, examples, here), c);

  opts = {'Vectors', 40, 'Checks', 20};
  base = tempname();
  serial = demo_outputs([base '-session'], 'Workers', 1, opts{:});
  net = demo_outputs([base '-cluster'], 'Cluster', c, opts{:});
  check(~isempty(regexp(net.where, '^on the cluster''s [0-9]+ worker processes$', 'once')), ...
        'the demo says it ran on the cluster', net.where);
  check_text(net.text, serial.text, 'on the cluster: the printed tables');
  check_text(net.csv, serial.csv, 'on the cluster: heap_demo.csv');
  check_text(net.check, serial.check, 'on the cluster: ml_check.csv');
  check(isequal(net.png, serial.png), 'on the cluster: the figures, byte for byte');
  confirm_recursive_rmdir(false, 'local');
  for d = glob([base '-*'])'
    rmdir(d{1}, 's');
  end

  % Heaps on the server are the server's own.
  h = heap('Init', 3, 0);
  problems = {struct('do', 'use', 'id', 1, 'weights', [3 1 2]), ...
              struct('do', 'size', 'handle', h)};
  [r, f, info] = heap_simulate(@parallel_probe, problems, {3, 0}, 'Cluster', c);
  check(isempty(f) && strcmp(info.route, 'cluster'), 'no failures, on the cluster');
  check(isequal(r{1}.order, [1 2 3]) && r{1}.pid ~= getpid(), 'a heap made and used on the server');
  check(~r{2}.ok && strcmp(r{2}.text, T.invalidHandle), 'the client''s handle is refused there');
  [txt, ~, ok] = hcall(1, 'GetSize', r{1}.handle);
  check(~ok && strcmp(txt, T.invalidHandle), 'a server''s handle is refused here');
  heap('Delete', h, 'h');
catch err
  check(false, 'the cluster checks ran to their end', err.message);
end
sclose(c);
check_eq(heap('GetSize', heap('Init', 1, 0)), 0, 'the session goes on after sclose');
n = getappdata(0, 'heapTestCounts');
printf('%d passed, %d failed\n', n(1), n(2));
exit(n(2) > 0);
end

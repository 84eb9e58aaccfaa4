function out = parallel_audit(~)
% Run by parcellfun, one job per worker: this process's id and, for every
% heap handle parallel_probe was handed here, whether it still names a
% heap.  Clears the record.
  global heapProbeHandles
  live = false(1, numel(heapProbeHandles));
  for k = 1:numel(heapProbeHandles)
    h = heapProbeHandles{k};
    evalc('try, n = heap(''GetSize'', h); live(k) = true; catch, end');
  end
  heapProbeHandles = {};
  out = struct('pid', getpid(), 'live', live);
end

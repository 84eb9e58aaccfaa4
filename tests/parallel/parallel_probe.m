function out = parallel_probe(hp, p)
% The suite's decoder for heap_simulate, run in the workers; p.do names
% what it does.  Every heap it is handed is recorded in the process, so
% that parallel_audit can tell later whether heap_simulate deleted it.
  global heapProbeHandles
  heapProbeHandles{end + 1} = hp;
  switch p.do
    case 'use'
      % Nodes in, in the order given, and out again by weight.
      for w = p.weights
        s = heap('Insert', hp, w, [w; -w], p.id, 2);
      end
      n = heap('GetSize', hp);
      order = zeros(1, n);
      for k = 1:n
        [order(k), target, decided, rd] = heap('GetMin', hp);
        s = heap('DelMin', hp);
      end
      out = struct('id', p.id, 'size', n, 'order', order, 'left', heap('GetSize', hp), ...
                   'pid', getpid(), 'handle', hp);
    case 'size'
      % A handle made elsewhere: it must name no heap here.
      [out.text, out.ok] = size_of(p.handle);
      out.pid = getpid();
    case 'fail'
      error('parallel_probe:fail', 'problem %d fails on purpose', p.id);
  end
end

function [text, ok] = size_of(h)
  ok = true;
  text = evalc('try, n = heap(''GetSize'', h); catch, ok = false; end');
end

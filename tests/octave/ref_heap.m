function varargout = ref_heap(op, R, node)
% A small m-code model of the module's heap, to check a run of commands
% step by step.  The nodes sit in tree positions (the children of position
% j are 2j and 2j + 1); exchanging two positions is what the module's
% relinking does, so the model gives the same swap counts, the same minimum
% and the same capacity drops.  A node is a struct with w (weight), rd
% (residualDimension) and out (what GetMin must hand back for it).
%
%   R = ref_heap('new', maxSize)
%   [R, nSwaps] = ref_heap('insert', R, node)
%   [R, nSwaps] = ref_heap('replacemin', R, node)
%   [R, nSwaps] = ref_heap('delmin', R)
switch op
  case 'new'
    varargout = {struct('maxSize', R, 'nodes', {{}})};
  case 'insert'
    [varargout{1:2}] = insert(R, node);
  case 'replacemin'
    if isempty(R.nodes)
      [varargout{1:2}] = insert(R, node);
    else
      R.nodes{1} = node;
      [varargout{1:2}] = sink(R);
    end
  case 'delmin'
    n = numel(R.nodes);
    if n <= 1
      R.nodes = {};
      varargout = {R, 0};
    else
      R.nodes{1} = R.nodes{n};
      R.nodes(n) = [];
      [varargout{1:2}] = sink(R);
    end
end
end

function [R, swaps] = insert(R, node)
k = numel(R.nodes) + 1;
last = k;
R.nodes{k} = node;
swaps = 0;
while k > 1 && precedes(R.nodes{k}, R.nodes{floor(k / 2)})
  R.nodes([k, floor(k / 2)]) = R.nodes([floor(k / 2), k]);
  k = floor(k / 2);
  swaps = swaps + 1;
end
% The capacity rule drops whatever now holds the last position; the first
% node is always kept.
if last > 1 && last > R.maxSize
  R.nodes(last) = [];
end
end

function [R, swaps] = sink(R)
n = numel(R.nodes);
k = 1;
swaps = 0;
while true
  l = 2 * k;
  r = l + 1;
  lq = l <= n && precedes(R.nodes{l}, R.nodes{k});
  rq = r <= n && precedes(R.nodes{r}, R.nodes{k});
  if ~lq && ~rq
    return;
  end
  if lq && rq
    y = l + precedes(R.nodes{r}, R.nodes{l});
  elseif lq
    y = l;
  else
    y = r;
  end
  R.nodes([k, y]) = R.nodes([y, k]);
  k = y;
  swaps = swaps + 1;
end
end

function p = precedes(a, b)
% Ordered comparisons: a NaN weight precedes nothing and nothing precedes it.
p = a.w < b.w || (a.w == b.w && a.rd < b.rd);
end

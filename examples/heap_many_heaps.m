function [H, cleanup] = heap_many_heaps(H, m, type)
%HEAP_MANY_HEAPS  The heaps of a decoder that runs many searches at once.
%
%   [H, cleanup] = heap_many_heaps(H, m, type) gives H back when it is a
%   cell array of heaps.  Given a number K instead, it makes K heaps of
%   problemDimension m, maxSize 32768 and the given type, one a cell, and
%   cleanup deletes them when it is cleared: keep it in a variable of the
%   decoder, and the heaps go when the decoder returns or fails.

  cleanup = [];
  if iscell(H)
    return;
  end
  K = H;
  H = cell(1, K);
  for j = 1:K
    H{j} = heap('Init', m, 32768, type);
  end
  cleanup = onCleanup(@() delete_heaps(H));
end

function delete_heaps(H)
  for j = 1:numel(H)
    hp = H{j};
    heap('Delete', hp, 'hp');
  end
end

function [H, cleanup] = heap_many_heaps(H, m, type)
%HEAP_MANY_HEAPS  The heaps of a decoder that runs many searches at once.
%
%   [H, cleanup] = heap_many_heaps(H, m, type) takes H, a cell array of
%   heaps, or a number K: then it makes K heaps of problemDimension m,
%   maxSize 32768 and the given type, and cleanup deletes them when it is
%   cleared (keep it in a variable of the decoder, and the heaps go when
%   the decoder returns or fails).  Where handles are keys (Octave), H
%   comes back as one row of keys, which 'ExpandMany' reads faster than a
%   cell array; else as the cell array.  H(:, j) is heap j either way.

  cleanup = [];
  if ~iscell(H)
    K = H;
    H = cell(1, K);
    for j = 1:K
      H{j} = heap('Init', m, 32768, type);
    end
    cleanup = onCleanup(@() heap_delete_all(H));
  end
  % A key is a number; MATLAB's handle is an empty matrix, which is not.
  if all(cellfun(@isnumeric, H) & cellfun(@numel, H) == 1)
    H = [H{:}];
  end
end

function heap_delete_all(H)
%HEAP_DELETE_ALL  Deletes every heap of H, a cell array of handles.
%   'Delete' clears the variable that holds the handle, so each one is
%   taken out of the cell array into a variable of its own first.

  for j = 1:numel(H)
    hp = H{j};
    heap('Delete', hp, 'hp');
  end
end

function varargout = heap_many_keep(open, varargin)
%HEAP_MANY_KEEP  Drops the columns of closed searches.
%
%   [A, B, ...] = heap_many_keep(open, A, B, ...) gives A(:, open),
%   B(:, open), ...: each input holds a column per search (a row of
%   values, a matrix of node columns, a cell array of heaps).

  varargout = cell(1, numel(varargin));
  for i = 1:numel(varargin)
    varargout{i} = varargin{i}(:, open);
  end
end

function varargout = heap_many_keep(closed, varargin)
%HEAP_MANY_KEEP  Drops the columns of closed searches.
%
%   [A, B, ...] = heap_many_keep(closed, A, B, ...) gives A, B, ... without
%   their columns closed: each input holds a column per search (a row of
%   values, a matrix of node columns, the heaps).

  varargout = varargin;
  for i = 1:numel(varargin)
    varargout{i}(:, closed) = [];
  end
end

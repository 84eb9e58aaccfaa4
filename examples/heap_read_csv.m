function t = heap_read_csv(file)
%HEAP_READ_CSV  A CSV file as a struct of columns named by its header.
%
%   t = heap_read_csv(file): a column is numeric when every field reads as
%   a number or is empty (NaN), text (a cell) otherwise.  Reads what
%   heap_demo and bench_heap write, to draw them again.
  f = fopen(file, 'r');
  if f < 0
    error('cannot read %s', file);
  end
  names = strsplit(fgetl(f), ',', 'CollapseDelimiters', false);
  fields = cell(0, numel(names));
  row = fgetl(f);
  while ischar(row)
    if ~isempty(row)
      fields(end + 1, :) = strsplit(row, ',', 'CollapseDelimiters', false);
    end
    row = fgetl(f);
  end
  fclose(f);
  for j = 1:numel(names)
    x = str2double(fields(:, j));
    if all(~isnan(x) | cellfun('isempty', fields(:, j)))
      t.(names{j}) = x;
    else
      t.(names{j}) = fields(:, j);
    end
  end
end

function ok = check_eq(got, want, name)
% Values must agree in class, shape, complexity and every element (NaN
% equal to NaN).
same = strcmp(class(got), class(want)) && isequal(size(got), size(want)) ...
       && (isnumeric(got) || islogical(got) || ischar(got)) ...
       && iscomplex(got) == iscomplex(want) && issparse(got) == issparse(want) ...
       && isequaln(got, want);
if same
  ok = check(true, name);
else
  ok = check(false, name, sprintf('got %s, want %s', show(got), show(want)));
end
end

function s = show(v)
if isnumeric(v) || islogical(v)
  s = sprintf('%s %s [%s]', class(v), mat2str(size(v)), num2str(v(:).', '%.17g '));
else
  s = sprintf('%s %s', class(v), mat2str(size(v)));
end
end

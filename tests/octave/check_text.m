function ok = check_text(got, want, name)
% Console text must match byte for byte; a failure shows where it parts.
if ischar(got) && ischar(want) && strcmp(got, want)
  ok = check(true, name);
  return;
end
if ~ischar(got)
  ok = check(false, name, sprintf('console text is a %s', class(got)));
  return;
end
n = min(numel(got), numel(want));
d = find(got(1:n) ~= want(1:n), 1);
if isempty(d)
  d = n + 1;
end
lo = max(1, d - 20);
ok = check(false, name, sprintf('differs at byte %d of %d (want %d)\n    got:  "%s"\n    want: "%s"', ...
  d, numel(got), numel(want), escape(got(lo:min(end, d + 40))), ...
  escape(want(lo:min(end, d + 40)))));
end

function s = escape(s)
s = strrep(s, "\n", '\n');
end

function heap_help_header(mFile, hFile)
%HEAP_HELP_HEADER  Write heap.oct's doc string as a C header.
%
%   heap_help_header(mFile, hFile) takes the help text of mFile (its first
%   block of comment lines, each without its leading '%') and writes it to
%   hFile as the string HEAP_HELP_TEXT, so that the oct-file's help and
%   heap.m's have one source.  The Makefile, build_heap and the package
%   build all use this.
lines = strsplit(fileread(mFile), "\n", "CollapseDelimiters", false);
out = {'/* The help text of heap.oct, made from matlab/heap.m; do not edit. */', ...
       '#define HEAP_HELP_TEXT \'};
started = false;
for i = 1:numel(lines)
  line = regexprep(lines{i}, '\r$', '');
  if isempty(line) || line(1) ~= '%'
    if started
      break;
    end
    continue;
  end
  started = true;
  text = strrep(strrep(line(2:end), '\', '\\'), '"', '\"');
  out{end + 1} = ['    "' text '\n" \'];
end
out{end + 1} = '    ""';
tmp = [hFile '.tmp'];
fid = fopen(tmp, 'w');
if fid < 0
  error('heap_help_header: cannot write %s', tmp);
end
fprintf(fid, '%s\n', out{:});
fclose(fid);
movefile(tmp, hFile, 'f');
end

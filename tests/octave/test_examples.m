function test_examples()
% Every example a user reads runs as shown: the Example of `help heap`,
% each ```matlab block of the README and of docs/, and the commands of
% each Octave session shown there (lines that begin with ">> " in a block
% with no language), whose printed refusals and errors must be the ones
% shown, and whose handles are keys a heap could have.  The package's own
% commands (pkg, test heap, the demo) are left to the package test; a
% ```text block is a session of another host (MATLAB on Windows), which
% cannot run here.
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
addpath(fullfile(root, 'examples'));   % the examples call the demo's functions
txt = evalc('help heap');
at = strfind(txt, 'Example:');
check(~isempty(at), 'help heap has an example');
if ~isempty(at)
  lines = strsplit(txt(at(1):end), "\n", "CollapseDelimiters", false);
  code = {};
  for i = 2:numel(lines)
    if isempty(strtrim(lines{i}))
      break;
    end
    code{end + 1} = strtrim(lines{i});
  end
  run_code(strjoin(code, "\n"), 'the example of help heap');
end

sanitized = ~isempty(getenv('HEAP_TEST_SANITIZED'));
files = [{fullfile(root, 'README.md')}, ...
         cellfun(@(f) fullfile(root, 'docs', f), {dir(fullfile(root, 'docs', '*.md')).name}, ...
                 'UniformOutput', false)];
for f = 1:numel(files)
  [~, name] = fileparts(files{f});
  blocks = fenced_blocks(fileread(files{f}));
  for b = 1:numel(blocks)
    where = sprintf('%s.md, block %d', name, b);
    code = strjoin(blocks{b}.lines, "\n");
    if strcmp(blocks{b}.language, 'matlab') && sanitized && ~isempty(strfind(code, 'heap_simulate'))
      % Its workers are Octaves of their own, which the preloaded sanitizer
      % runtime would watch too; tests/parallel runs it.
      continue;
    elseif strcmp(blocks{b}.language, 'matlab')
      run_code(code, where);
    elseif isempty(blocks{b}.language) && any(strncmp(blocks{b}.lines, '>> ', 3))
      run_session(blocks{b}.lines, where);
    end
  end
end
end

% Fenced blocks of a markdown text: their language word and their lines.
function blocks = fenced_blocks(text)
blocks = {};
lines = strsplit(strrep(text, "\r", ''), "\n", "CollapseDelimiters", false);
open = false;
for i = 1:numel(lines)
  line = lines{i};
  if strncmp(line, '```', 3)
    if open
      blocks{end + 1} = current;
    else
      current = struct('language', strtrim(line(4:end)), 'lines', {{}});
    end
    open = ~open;
  elseif open
    current.lines{end + 1} = line;
  end
end
end

% A block runs in a workspace of its own, with no error and no usage block.
function run_code(code__, where__)
rand('state', 1);
randn('state', 1);
try
  out__ = evalc(code__);
  ok__ = isempty(strfind(out__, 'Invalid heap operation'));
  detail__ = out__;
catch err__
  ok__ = false;
  detail__ = err__.message;
end
check(ok__, [where__ ' runs as shown'], detail__);
end

% The commands of a session, in order in one workspace; a command prints a
% refusal, or fails, only where the session shows it.
function run_session(lines__, where__)
skip__ = {'pkg ', 'test ', 'heap_demo', 'help '};
ok__ = true;
detail__ = '';
for i__ = 1:numel(lines__)
  if ~strncmp(lines__{i__}, '>> ', 3)
    continue;
  end
  cmd__ = strtrim(regexprep(lines__{i__}(4:end), '%.*$', ''));
  if isempty(cmd__) || any(cellfun(@(s) strncmp(cmd__, s, numel(s)), skip__))
    continue;
  end
  shown__ = {};
  for j__ = i__ + 1:numel(lines__)
    if strncmp(lines__{j__}, '>> ', 3)
      break;
    end
    shown__{end + 1} = lines__{j__};
  end
  shown__ = strjoin(shown__, "\n");
  % The try inside keeps what was printed before an error.
  failed__ = false;
  out__ = evalc(sprintf("try\n%s\ncatch\nfailed__ = true;\nend", cmd__));
  refused__ = ~isempty(strfind(out__, 'Invalid heap operation'));
  if refused__ ~= ~isempty(strfind(shown__, 'Invalid heap operation')) ...
     || failed__ ~= ~isempty(strfind(shown__, 'error:'))
    ok__ = false;
    detail__ = sprintf('%s printed "%s"', cmd__, out__);
    break;
  end
  % A handle shown is one a real heap could have: a whole number below 2^53.
  key__ = regexp(shown__, '^\w+ = (\d+)$', 'tokens', 'once');
  if ~isempty(regexp(cmd__, '^\w+ = heap\(''Init''', 'once')) && ~isempty(key__) ...
     && ~(str2double(key__{1}) < 2^53)
    ok__ = false;
    detail__ = sprintf('%s shows the key %s, above 2^53', cmd__, key__{1});
    break;
  end
end
check(ok__, [where__ ' runs as shown'], detail__);
end

function test_handles()
% Anything but the handle of a live heap, given to any command that reads
% a handle, prints the invalid-handle block and sets no output; the live
% heaps stay as they were and Octave goes on.
T = heap_texts();
live = heap('Init', 3, 1);
nSwaps = heap('Insert', live, 1, [1 2], 3, 2, 1, 2, 3, 4);
other = heap('Init', 3, 0);
check(isa(live, 'uint64') && isequal(size(live), [1 1]), 'a handle is a 1x1 uint64');
check(live ~= other, 'two heaps have two keys');
before = heap_state(live, 1);

% A live key below 2^52, where a double still holds halves.
low = heap('Init', 3, 0);
while low >= 2^52
  heap('Delete', low, 'low');
  low = heap('Init', 3, 0);
end
gone = heap('Init', 3, 0);
goneCopy = gone;
heap('Delete', gone, 'gone');
forged = live;
for k = uint64(1):uint64(3)
  forged(end + 1) = live + k;
  forged(end + 1) = live - k;
end
forged(forged == live | forged == other) = [];
bad = {
  'a number',                 5
  'the key as a single',      single(live)
  'the key as a double, less one', double(live) - 1
  'the key as int64',         int64(live)
  'an empty matrix',          []
  'an empty uint64',          zeros(0, 0, 'uint64')
  'a text',                   'myHeap'
  'a matrix',                 zeros(2)
  'two keys in a row',        [live other]
  'a cell holding the key',   {live}
  'a struct',                 struct('key', live)
  'a logical',                true
  'a complex number',         1 + 2i
  'a sparse double',          sparse(double(live))
  'a sparse logical',         sparse(true)
  'a sparse complex',         sparse(1 + 2i)
  'zero',                     uint64(0)
  'the largest key',          intmax('uint64')
  'a copy of a deleted handle', goneCopy
  'a live key plus a half',   double(low) + 0.5
};
for k = 1:numel(forged)
  bad(end + 1, :) = {sprintf('a forged key %d', k), forged(k)};
end

% Every command with counts it accepts, so that only the handle is wrong.
calls = {
  'GetSize',    1, {}
  'GetMaxSize', 1, {}
  'GetDim',     1, {}
  'Insert',     1, {1, [1 2], 3, 2}
  'ReplaceMin', 1, {1, [1 2], 3, 2}
  'GetMin',     4, {}
  'DelMin',     1, {}
  'Clear',      0, {}
  'Print',      0, {}
  'Delete',     0, {'bystander'}
};
for i = 1:rows(bad)
  allGood = true;
  for j = 1:rows(calls)
    [cmd, nout, rest] = calls{j, :};
    [txt, ~, ok] = hcall(nout, cmd, bad{i, 2}, rest{:});
    good = strcmp(txt, T.invalidHandle) && (nout == 0 || ~ok);
    if ~good
      check_text(txt, T.invalidHandle, sprintf('%s given %s', cmd, bad{i, 1}));
    end
    allGood = allGood && good;
  end
  check(allGood, sprintf('every command refuses %s', bad{i, 1}));
end
% heap.oct hands back outputs up to the first one not set, so a cs-list
% asking for more is Octave's error rather than cells left undefined (the
% MEX interface leaves them so).
moduleFile = getappdata(0, 'heapModuleFile');
if numel(moduleFile) > 4 && strcmp(moduleFile(end - 3:end), '.oct')
  c = cell(1, 4);
  try
    evalc('[c{1:4}] = heap(''GetMin'', 5);');
    msg = '';
  catch err
    msg = err.message;
  end
  check(~isempty(strfind(msg, 'undefined')), 'a cs-list of unset outputs is an error', msg);
end
bystander = 7;
evalc('heap(''Delete'', goneCopy, ''bystander'');');
check(exist('bystander', 'var') && bystander == 7, ...
      'Delete with a bad handle clears no variable');
check(isequal(heap_state(live, 1), before), 'the live heap is unchanged');

% Keys are whole numbers below 2^53, so a handle kept in a double array
% names its heap exactly: used there, and deleted from there.
hs = zeros(1, 3);
hs(2) = heap('Init', 2, 0);
check(isa(hs, 'double') && hs(2) < 2^53 && hs(2) == fix(hs(2)), 'a key fits a double exactly');
nSwaps = heap('Insert', hs(2), 4, 1, 2, 1);
check(heap('GetSize', hs(2)) == 1, 'a handle in a double array is used');
txt = evalc('heap(''Delete'', hs(2), ''hs'');');
check(exist('hs', 'var') == 1, 'an array of handles is never cleared');
check_text(txt, "\nNote: 'hs' does not hold this heap's handle, so no variable was cleared.\n\n", ...
           'Delete of a handle in an array says so');
check_text(hcall(1, 'GetSize', hs(2)), T.invalidHandle, 'a handle in a double array is deleted');
check(heap('GetSize', other) == 0, 'the other heap still answers');
heap('Delete', live, 'live');
heap('Delete', other, 'other');
heap('Delete', low, 'low');

% A stale handle looked up with 1 to 70 heaps alive, in a fresh load of
% the module (its table of live heaps grows from 16 slots by doubling):
% refused at every count, a full table included.  In a child Octave, so
% that a lookup that never ends is stopped and fails.
script = sprintf(['addpath(''%s''); s = heap(''Init'', 1, 0); stale = s; ' ...
                  'heap(''Delete'', s, ''s''); hs = {}; n = 0; ' ...
                  'while n < 70 && ~isempty(strfind(evalc(''try, m = heap(''''GetSize'''', stale); catch, end''), ' ...
                  '''not a valid heap handle'')), n = n + 1; hs{n} = heap(''Init'', 1, 0); end; ' ...
                  'printf(''refused with up to %%d live heaps\\n'', n); exit(0);'], ...
                 getappdata(0, 'heapModuleDir'));
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
[status, txt] = system(sprintf('timeout -s KILL 60 "%s" --no-gui --norc --no-history --eval "%s" 2>&1', ...
                               octave, script));
check(status == 0 && ~isempty(strfind(txt, 'refused with up to 70 live heaps')), ...
      'a stale handle is refused however many heaps live', sprintf('status %d: %s', status, txt));
check_released(txt, 'the session of 70 heaps');
end

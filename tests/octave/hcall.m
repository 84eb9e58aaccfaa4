function [txt, outs, ok, msg] = hcall(nout, varargin)
% Calls heap as a user's program would, with nout outputs, and gives back
% the console text, the outputs, whether the call ran without an Octave
% error, and that error's message.  Octave raises an error when the module
% leaves a requested output unset (named outputs are needed for that: a
% cs-list like [c{1:2}] takes unset outputs silently); outs is then empty.
outs = cell(1, nout);
ok = true;
msg = '';
if nout == 0
  lhs = '';
else
  lhs = ['[' strjoin(arrayfun(@(k) sprintf('out_%d', k), 1:nout, 'UniformOutput', false), ', ') '] = '];
end
txt = evalc(['try, ' lhs 'heap(varargin{:}); catch err_, ok = false; msg = err_.message; end']);
if ok
  for k = 1:nout
    outs{k} = eval(sprintf('out_%d', k));
  end
else
  outs = {};
end
end

function [txt, outs, ok, msg] = hcall(nout, varargin)
% Calls heap as a user's program would, with nout outputs, and gives back
% the console text, the outputs, whether the call ran without an Octave
% error, and that error's message.  Octave raises an error when the module
% leaves a requested output unset (named outputs are needed for that: a
% cs-list like [c{1:2}] takes unset outputs silently); outs is then empty.
[txt, outs, ok, msg] = module_call('heap', nout, varargin{:});
end

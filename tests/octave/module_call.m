function [txt, outs, ok, msg] = module_call(module, nout, varargin)
% hcall for the module of the given name (heap, or the MEX file loaded
% under another name beside it).
outs = cell(1, nout);
ok = true;
msg = '';
if nout == 0
  lhs = '';
else
  lhs = ['[' strjoin(arrayfun(@(k) sprintf('out_%d', k), 1:nout, 'UniformOutput', false), ', ') '] = '];
end
txt = evalc(['try, ' lhs 'feval(module, varargin{:}); catch err_, ok = false; msg = err_.message; end']);
if ok
  for k = 1:nout
    outs{k} = eval(sprintf('out_%d', k));
  end
else
  outs = {};
end
end

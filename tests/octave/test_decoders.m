function test_decoders()
% The demo's decoders make each step with one 'Expand' or, given
% 'commands', with the commands it stands for: the same search either way
% (decisions and nodes expanded), one heap call per expanded node with
% 'Expand', and with no bias and room for every node the ML decision.
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
addpath(fullfile(root, 'examples'));
m = 4;
lo = zeros(m, 1);
hi = 3 * ones(m, 1);
all = zeros(m, 0);
for v = 0:4^m - 1
  all(:, end + 1) = mod(floor(v ./ 4.^(0:m - 1)'), 4);
end
center = 0.5 * ones(m, 1);
rho2 = 7.5;
randn('state', 3);
for t = 0:2
  for maxSize = [32768 6]
    hp = heap('Init', m, maxSize, t);
    same = true;
    ml = true;
    oneCall = true;
    for trial = 1:25
      R = triu(randn(m), 1) + diag(1 + rand(m, 1));
      z = R * (lo + 1) + randn(m, 1);
      bias = (trial > 20) * 0.5;
      switch t
        case 0
          [u1, e1, n1] = heap_bfdecode_all(hp, R, z, lo, hi, bias);
          [u2, e2] = heap_bfdecode_all(hp, R, z, lo, hi, bias, 'commands');
        case 1
          [u1, e1, n1] = heap_bfdecode_lazy(hp, R, z, lo, hi, bias);
          [u2, e2] = heap_bfdecode_lazy(hp, R, z, lo, hi, bias, 'commands');
        otherwise
          [u1, e1, n1] = heap_bfdecode_sphere(hp, R, z, eye(m), center, rho2, bias);
          [u2, e2] = heap_bfdecode_sphere(hp, R, z, eye(m), center, rho2, bias, 'commands');
      end
      same = same && isequal(u1, u2) && e1 == e2;
      oneCall = oneCall && n1 == e1;
      if t < 2 && bias == 0 && maxSize == 32768
        [~, best] = min(sum((z - R * all).^2, 1));
        ml = ml && isequal(u1, all(:, best));
      end
    end
    name = sprintf('decoder of type %d, maxSize %d', t, maxSize);
    check(same, [name ': Expand and the commands make the same search']);
    check(oneCall, [name ': one heap call per expanded node']);
    check(ml, [name ': the ML decision']);
    heap('Delete', hp, 'hp');
  end
end
dimension_zero();
end

% At problem dimension 0 the root is a leaf: every decoder, of one vector
% or of many, gives the empty decision after as many nodes as
% heap_bfdecode_all expands there.
function dimension_zero()
R = zeros(0, 0);
z = zeros(0, 1);
e = zeros(0, 1);
N = 3;
Rs = zeros(0, 0, N);
Zs = zeros(0, N);
hp = heap('Init', 0, 100, 0);
[~, want] = heap_bfdecode_all(hp, R, z, e, e, 0);
heap('Delete', hp, 'hp');
cases = {
  'heap_bfdecode_all',            0, @(h) heap_bfdecode_all(h, R, z, e, e, 0)
  'heap_bfdecode_all commands',   0, @(h) heap_bfdecode_all(h, R, z, e, e, 0, 'commands')
  'heap_bfdecode_lazy',           1, @(h) heap_bfdecode_lazy(h, R, z, e, e, 0)
  'heap_bfdecode_lazy commands',  1, @(h) heap_bfdecode_lazy(h, R, z, e, e, 0, 'commands')
  'heap_bfdecode_sphere',         2, @(h) heap_bfdecode_sphere(h, R, z, R, e, 1, 0)
  'heap_bfdecode_sphere commands', 2, @(h) heap_bfdecode_sphere(h, R, z, R, e, 1, 0, 'commands')
  'heap_bfdecode_all_many',       0, @(H) heap_bfdecode_all_many(H, Rs, Zs, e, e, 0)
  'heap_bfdecode_lazy_many',      1, @(H) heap_bfdecode_lazy_many(H, Rs, Zs, e, e, 0)
  'heap_bfdecode_sphere_many',    2, @(H) heap_bfdecode_sphere_many(H, Rs, Zs, R, e, 1, 0)
};
for i = 1:size(cases, 1)
  [name, type, decode] = cases{i, :};
  many = ~isempty(strfind(name, 'many'));
  if many
    H = {heap('Init', 0, 100, type), heap('Init', 0, 100, type)};
    shape = [0 N];
    nodes = want * ones(1, N);
  else
    H = heap('Init', 0, 100, type);
    shape = [0 1];
    nodes = want;
  end
  try
    [u, n] = decode(H);
    check(isequal(size(u), shape) && isequal(n, nodes), ...
          [name ' at dimension 0: the empty decision, heap_bfdecode_all''s nodes'], ...
          sprintf('a %s decision, %s nodes', mat2str(size(u)), mat2str(n)));
    if many
      check(isequal(decode(2), zeros(0, N)), [name ' at dimension 0 on heaps of its own']);
    end
  catch err
    check(false, [name ' at dimension 0 decodes'], err.message);
  end
  if many
    H = [H{:}];
  end
  for j = 1:numel(H)
    hj = H(j);
    heap('Delete', hj, 'hj');
  end
end
end

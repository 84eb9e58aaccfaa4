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
end

function before_decoders(K, reps)
%BEFORE_DECODERS  The demo's decoders of many vectors as the examples on
%   the path write them, in a process of its own (see BEFORE_CALLS).
%
%   before_decoders(K, reps) draws the demo's 2,000 vectors at 12 dB for
%   each heap type as HEAP_DEMO_BLOCK does (its seeds), decodes them with
%   heap_bfdecode_all_many, _lazy_many and _sphere_many on K heaps of
%   maxSize 32768 (256 and 3 when not given), reps times after one pass
%   that goes untimed, and prints one line:
%     DECODERS <ms per vector of types 0, 1, 2: the median of the runs>
%              <for each type: the nodes expanded, and the sum of the
%               decisions, NaN for none counted as 0>
%   so that two trees' lines say whether they made the same searches.

  if nargin < 1
    K = 256;
  end
  if nargin < 2
    reps = 3;
  end
  m = 8;
  figures = zeros(1, 3);
  checks = zeros(1, 6);
  for type = 0:2
    if type == 2
      code = heap_demo_code('sphere', m, 10.5);
    else
      code = heap_demo_code('pam', m, 4);
    end
    setup = struct('decoder', [], 'many', @drawn, 'code', code, 'checkMl', false);
    blocks = struct('seed', num2cell(12e6 + (1:200)), 'count', 10, 'snrDb', 12, 'bias', 0, 'steps', 'many');
    H = {heap('Init', m, 10, type)};
    heap_demo_block(H, blocks, setup);
    heap_delete_all(H);
    P = drawn();
    H = cell(1, K);
    for j = 1:K
      H{j} = heap('Init', m, 32768, type);
    end
    t = zeros(1, reps);
    for rep = 0:reps
      tic;
      switch type
        case 0
          [U, nodes] = heap_bfdecode_all_many(H, P.R, P.Z, code.lo, code.hi, P.bias);
        case 1
          [U, nodes] = heap_bfdecode_lazy_many(H, P.R, P.Z, code.lo, code.hi, P.bias);
        otherwise
          [U, nodes] = heap_bfdecode_sphere_many(H, P.R, P.Z, eye(m), code.center, code.rho2, P.bias);
      end
      if rep > 0
        t(rep) = toc;
      end
    end
    heap_delete_all(H);
    figures(type + 1) = 1e3 * median(t) / size(P.Z, 2);
    U(isnan(U)) = 0;
    checks(2 * type + (1:2)) = [sum(nodes), sum(U(:))];
  end
  printf('DECODERS %s\n', sprintf(' %.9g', [figures checks]));
end

% setup.many for heap_demo_block: keeps the problems it is handed; called
% with no inputs, gives them back.
function [U, nodes] = drawn(H, R, Z, code, bias)
  persistent P
  if nargin == 0
    U = P;
    return;
  end
  P = struct('R', R, 'Z', Z, 'bias', bias);
  U = nan(size(Z));
  nodes = ones(1, size(Z, 2));
end

function r = heap_demo_block(hp, block, setup)
%HEAP_DEMO_BLOCK  Decodes one block of HEAP_DEMO's random vectors.
%
%   r = heap_demo_block(hp, block, setup) draws block.count transmissions
%   at block.snrDb from the random stream seeded with block.seed, decodes
%   each with setup.decoder on the heap hp (with block.bias, in units of
%   the noise variance, and, where the block has the field steps, that as
%   the decoder's last input), and returns what HEAP_DEMO tallies:
%   r.decisions (one column per vector, NaN where no decision was made),
%   r.errors (symbol errors), r.nodes, r.ops, r.seconds (decoding time)
%   and, with setup.checkMl, r.sameAsMl and r.mlNotSent against exhaustive
%   ML search over setup.code.all.  A block depends on nothing but its
%   seed and settings, so any process decodes it alike: that is what lets
%   the demo spread its blocks over worker processes (HEAP_SIMULATE) and
%   still print the same numbers.

  seed(block.seed);
  code = setup.code;
  m = code.m;
  r.decisions = zeros(m, block.count);
  r.errors = 0; r.nodes = 0; r.ops = 0; r.seconds = 0;
  r.sameAsMl = 0; r.mlNotSent = 0;
  for v = 1:block.count
    [R, z, u0, sigma2] = channel(code, block.snrDb);
    t = tic;
    if isfield(block, 'steps')
      [u, ne, no] = setup.decoder(hp, R, z, code, block.bias * sigma2, block.steps);
    else
      [u, ne, no] = setup.decoder(hp, R, z, code, block.bias * sigma2);
    end
    r.seconds = r.seconds + toc(t);
    r.nodes = r.nodes + ne;
    r.ops = r.ops + no;
    if isempty(u)
      u = nan(m, 1);                % no decision: every symbol wrong
    end
    r.decisions(:, v) = u;
    r.errors = r.errors + sum(u ~= u0);
    if setup.checkMl
      uml = heap_mldecode(R, z, code.all);
      r.sameAsMl = r.sameAsMl + isequal(u, uml);
      r.mlNotSent = r.mlNotSent + ~isequal(uml, u0);
    end
  end
end

% ---------------------------------------------------------------------

function [R, z, u0, sigma2] = channel(code, snrDb)
% One transmission in integer coordinates: x = code.scale*u - code.shift.
  m = code.m;
  H = randn(m);
  u0 = draw(code);
  sigma2 = m * code.energy / 10^(snrDb / 10);
  y = H * (code.scale * u0 - code.shift) + sqrt(sigma2) * randn(m, 1);
  % ||y - H*x|| = ||Q'*(y + H*shift) - R*u|| with Q*R = code.scale*H.
  [Q, R] = qr(code.scale * H);
  z = Q' * (y + H * code.shift);
end

function u = draw(code)
% A uniform draw from the code: M-PAM per dimension, or the sphere code by
% rejection from its enclosing box.
  m = code.m;
  if strcmp(code.kind, 'pam')
    u = floor(code.M * rand(m, 1));
    return;
  end
  r = code.r;
  u = zeros(m, 0);
  while isempty(u)
    c = floor(2 * r * rand(m, 64)) - r + 1;
    u = c(:, sum((c - 0.5).^2, 1) <= code.rho2);
  end
  u = u(:, 1);
end

function seed(s)
  if exist('OCTAVE_VERSION', 'builtin')
    rand('state', s);
    randn('state', s);
  else
    rng(s);
  end
end

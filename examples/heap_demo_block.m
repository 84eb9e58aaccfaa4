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
%
%   block may also be a row of blocks, each drawn from its own seed, and
%   hp a cell array of heaps (the first serves the one-vector decoder);
%   r is then a row, one result a block.  Blocks whose steps is 'many' are
%   decoded all together, their vectors side by side, by
%   setup.many(H, R, Z, code, bias), a decoder that keeps one search
%   going on each heap of H (HEAP_BFDECODE_ALL_MANY and its kin).  Each
%   such block is given a share of the time of that one call, in
%   proportion to the nodes its vectors took; a heap op is a node's step
%   on its heap, as with 'Expand'.

  H = hp;
  if iscell(hp)
    hp = hp{1};
  end
  many = arrayfun(@(b) isfield(b, 'steps') && strcmp(b.steps, 'many'), block);
  r = repmat(empty_result(setup.code.m, 0), size(block));
  for i = find(~many)
    r(i) = decode_one_by_one(hp, block(i), setup);
  end
  if any(many)
    r(many) = decode_together(H, block(many), setup);
  end
end

function r = decode_one_by_one(hp, block, setup)
  seed(block.seed);
  code = setup.code;
  m = code.m;
  r = empty_result(m, block.count);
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
    r = tally(r, v, u, u0, R, z, setup);
  end
end

function r = decode_together(H, blocks, setup)
% Every vector of the blocks, drawn as decode_one_by_one draws them, then
% one call for all.
  code = setup.code;
  m = code.m;
  n = sum([blocks.count]);
  R = zeros(m, m, n);
  Z = zeros(m, n);
  U0 = zeros(m, n);
  bias = zeros(1, n);
  v = 0;
  for i = 1:numel(blocks)
    seed(blocks(i).seed);
    for j = 1:blocks(i).count
      v = v + 1;
      [R(:, :, v), Z(:, v), U0(:, v), sigma2] = channel(code, blocks(i).snrDb);
      bias(v) = blocks(i).bias * sigma2;
    end
  end
  t = tic;
  [U, nodes] = setup.many(H, R, Z, code, bias);
  seconds = toc(t);
  v = 0;
  for i = numel(blocks):-1:1
    r(i) = empty_result(m, blocks(i).count);
  end
  for i = 1:numel(blocks)
    for j = 1:blocks(i).count
      v = v + 1;
      r(i).nodes = r(i).nodes + nodes(v);
      r(i) = tally(r(i), j, U(:, v), U0(:, v), R(:, :, v), Z(:, v), setup);
    end
    r(i).ops = r(i).nodes;
    r(i).seconds = seconds * r(i).nodes / sum(nodes);
  end
end

function r = empty_result(m, count)
  r.decisions = zeros(m, count);
  r.errors = 0; r.nodes = 0; r.ops = 0; r.seconds = 0;
  r.sameAsMl = 0; r.mlNotSent = 0;
end

function r = tally(r, v, u, u0, R, z, setup)
  r.decisions(:, v) = u;
  r.errors = r.errors + sum(u ~= u0);
  if setup.checkMl
    uml = heap_mldecode(R, z, setup.code.all);
    r.sameAsMl = r.sameAsMl + isequal(u, uml);
    r.mlNotSent = r.mlNotSent + ~isequal(uml, u0);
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

function P = side_problems(file, blocks)
%SIDE_PROBLEMS  The side-by-side bench's problems: the demo's vectors at
%   12 dB, written once for every contender to read.
%
%   P = side_problems(file) draws the demo's first 200 blocks of ten
%   vectors at 12 dB (its seeds and its channel: 8x8 real Gaussian H,
%   4-PAM, bias 0), writes them to file and returns them as a struct
%   (m, N, lo, hi, R (m x m x N), Z (m x N), bias (1 x N)).
%   side_problems(file, blocks) takes that many blocks instead.
%
%   The file is little-endian doubles, so that a reader needs no more
%   than fread:  m, N, lo(1:m), hi(1:m), then per vector R(:) (column
%   order), z, bias.
%
%   The draw copies the demo's own (heap_demo_block keeps it private), so
%   the vectors are checked against the demo: its decoder of many on the
%   demo's blocks must give the decisions and node counts that the same
%   decoder gives here.

  if nargin < 2
    blocks = 200;
  end
  m = 8;
  snrDb = 12;
  code = heap_demo_code('pam', m, 4);
  seeds = 12e6 + (1:blocks);        % the demo's streams at 12 dB
  N = 10 * blocks;
  P = struct('m', m, 'N', N, 'lo', code.lo, 'hi', code.hi, 'R', zeros(m, m, N), ...
             'Z', zeros(m, N), 'bias', zeros(1, N));
  v = 0;
  for s = seeds
    rand('state', s);
    randn('state', s);
    for j = 1:10
      v = v + 1;
      H = randn(m);
      u0 = floor(code.M * rand(m, 1));
      sigma2 = m * code.energy / 10^(snrDb / 10);
      y = H * (code.scale * u0 - code.shift) + sqrt(sigma2) * randn(m, 1);
      [Q, R] = qr(code.scale * H);
      P.R(:, :, v) = R;
      P.Z(:, v) = Q' * (y + H * code.shift);
      P.bias(v) = 0 * sigma2;
    end
  end
  check_against_demo(P, seeds, code);

  f = fopen(file, 'w', 'ieee-le');
  if f < 0
    error('side_problems: cannot write %s', file);
  end
  body = [reshape(P.R, m * m, N); P.Z; P.bias];
  fwrite(f, [m; N; P.lo(:); P.hi(:); body(:)], 'double');
  fclose(f);
end

function check_against_demo(P, seeds, code)
  setup = struct('decoder', [], 'code', code, 'checkMl', false, ...
                 'many', @(H, R, Z, code, bias) heap_bfdecode_all_many(H, R, Z, code.lo, code.hi, bias));
  blocks = struct('seed', num2cell(seeds), 'count', 10, 'snrDb', 12, 'bias', 0, 'steps', 'many');
  H = cell(1, 256);
  for j = 1:numel(H)
    H{j} = heap('Init', P.m, 32768, 0);
  end
  cleanup = onCleanup(@() heap_delete_all(H));
  r = heap_demo_block(H, blocks, setup);
  [U, nodes] = heap_bfdecode_all_many(H, P.R, P.Z, P.lo, P.hi, P.bias);
  % The demo tallies nodes a block, not a vector.
  mine = sum(reshape(nodes, 10, []), 1);
  if ~isequaln([r.decisions], U) || ~isequal([r.nodes], mine)
    error('side_problems: these vectors are not the demo''s (its decisions or node counts differ)');
  end
end

function code = heap_demo_code(kind, m, param)
%HEAP_DEMO_CODE  The codes of HEAP_DEMO, as HEAP_DEMO_BLOCK takes them.
%
%   code = heap_demo_code('pam', m, M) is M-PAM in each of m dimensions,
%   x = 2u - (M-1) with u in 0..M-1 (code.lo, code.hi the range of u).
%   code = heap_demo_code('sphere', m, rho2) holds the points x of
%   Z^m + 1/2 with ||x||^2 <= rho2, x = u - 1/2 with u integer: for the
%   search, ||u - center||^2 <= rho2 with center = 1/2 (code.center,
%   code.rho2); code.count is their number.
%   Both give code.scale and code.shift (x = scale*u - shift), code.energy
%   (the mean energy a dimension) and, for at most 4096 points, code.all,
%   every u, one a column (for exhaustive ML search).

  switch kind
    case 'pam'
      code = pam_code(m, param);
    case 'sphere'
      code = sphere_code(m, param);
    otherwise
      error('heap_demo_code: the kinds are ''pam'' and ''sphere''');
  end
end

function code = pam_code(m, M)
  code.m = m;
  code.lo = zeros(m, 1);
  code.hi = (M - 1) * ones(m, 1);
  code.scale = 2;
  code.shift = (M - 1) * ones(m, 1);
  code.energy = (M^2 - 1) / 3;
  code.kind = 'pam';
  code.M = M;
  if M^m <= 4096
    code.all = all_points(m, M);
  end
end

function code = sphere_code(m, rho2)
  code.m = m;
  code.scale = 1;
  code.shift = 0.5 * ones(m, 1);
  code.center = code.shift;
  code.rho2 = rho2;
  % Counting and energy: 4*||x||^2 is a sum of m odd squares.
  n4 = floor(4 * rho2);
  one = zeros(1, n4 + 1);
  for a = 1:2:floor(sqrt(n4))
    one(a^2 + 1) = 2;
  end
  dist = 1;
  for i = 1:m
    dist = conv(dist, one);
    dist = dist(1:n4 + 1);
  end
  code.count = sum(dist);
  code.energy = sum((0:n4) .* dist) / (4 * code.count * m);
  r = floor(sqrt(rho2) + 0.5);                  % |x_i| <= r - 1/2
  code.kind = 'sphere';
  code.r = r;
  if code.count <= 4096
    box = all_points(m, 2 * r) - r + 1;        % u in -r+1 .. r
    keep = sum((box - 0.5).^2, 1) <= rho2;
    code.all = box(:, keep);
  end
end

function P = all_points(m, M)
% Every vector of 0..M-1 in m dimensions, one a column.
  P = zeros(m, M^m);
  idx = 0:M^m - 1;
  for i = 1:m
    P(i, :) = mod(idx, M);
    idx = floor(idx / M);
  end
end

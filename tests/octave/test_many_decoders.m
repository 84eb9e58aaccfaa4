function test_many_decoders()
% The decoders that keep many searches going on many heaps make, problem
% for problem, the search of the one-problem decoders: the same decisions
% (none where the heap runs dry) and the same count of expanded nodes, for
% every type, with fewer heaps than problems (slots are reused) and more,
% with heaps given or made by the decoder, with room for every node and
% with a small maxSize that drops some.  Levels have ranges of their own,
% problems an R and a bias of their own.
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
addpath(fullfile(root, 'examples'));
zigzag_cases();
tie_cases();
m = 5;
N = 23;
randn('state', 11);
rand('state', 11);
lo = [0; -1; 0; 0; -2];                 % ranges that differ by level
hi = [3; 1; 3; 2; 1];
R = zeros(m, m, N);
Z = zeros(m, N);
for n = 1:N
  R(:, :, n) = triu(randn(m), 1) + diag(0.8 + rand(m, 1));
  Z(:, n) = R(:, :, n) * (lo + 1) + 1.2 * randn(m, 1);
end
bias = 0.4 * (mod(1:N, 3) == 0);        % one value per problem, some 0
% A sphere that is not axis-aligned, so that every column of G counts,
% and small enough that some nodes are dead ends and, with room for one
% node, some searches run dry.
G = triu(0.3 * randn(m), 1) + diag(1 + 0.2 * rand(m, 1));
center = 0.5 * ones(m, 1);
rho2 = 3.5;
for type = 0:2
  for maxSize = [32768 5 1]
    [want, wantNodes] = one_at_a_time(type, maxSize, R, Z, lo, hi, G, center, rho2, bias);
    for K = [1 4 N + 9]
      H = cell(1, K);
      for j = 1:K
        H{j} = heap('Init', m, maxSize, type);
      end
      [U, nodes, calls] = many(type, H, R, Z, lo, hi, G, center, rho2, bias);
      name = sprintf('many-problem decoder of type %d, maxSize %d, %d heaps', type, maxSize, K);
      check(isequaln(U, want), [name ': the decisions of the one-problem decoder'], ...
            sprintf('%d of %d columns differ', sum(any(U ~= want & ~(isnan(U) & isnan(want)), 1)), N));
      check(isequal(nodes, wantNodes), [name ': the same nodes expanded'], ...
            mat2str(nodes - wantNodes));
      check(calls >= max(nodes) && calls <= sum(nodes) && (K == 1) == (calls == sum(nodes)), ...
            [name ': one call a step of all open searches'], sprintf('%d calls', calls));
      check(all(cellfun(@(h) heap('GetDim', h), H) == m), [name ': the heaps given stay']);
      [~, made] = heap_blocks();
      if maxSize == 32768 && K == 4 && ~isempty(made)
        % The same problems again on the same heaps: each heap's searches
        % repeat, so its pool, which 'ClearMany' kept, serves every node.
        many(type, H, R, Z, lo, hi, G, center, rho2, bias);
        [~, again] = heap_blocks();
        check(again == made, [name ': run again on its heaps, it takes no block'], ...
              sprintf('%d blocks', again - made));
      end
      for j = 1:K
        hp = H{j};
        heap('Delete', hp, 'hp');
      end
    end
    if maxSize == 32768
      % Given a count, the decoder makes its heaps and deletes them (the
      % suite counts the module's blocks after each test).
      U = many(type, 6, R, Z, lo, hi, G, center, rho2, bias);
      check(isequaln(U, want), sprintf('many-problem decoder of type %d on 6 heaps of its own', type));
    end
    if type == 2 && maxSize == 1
      check(any(isnan(want(1, :))), 'type 2, maxSize 1: some searches run dry');
    end
  end
end
end

function [U, nodes] = one_at_a_time(type, maxSize, R, Z, lo, hi, G, center, rho2, bias)
[m, N] = size(Z);
hp = heap('Init', m, maxSize, type);
U = nan(m, N);
nodes = zeros(1, N);
for n = 1:N
  switch type
    case 0
      [u, nodes(n)] = heap_bfdecode_all(hp, R(:, :, n), Z(:, n), lo, hi, bias(n));
    case 1
      [u, nodes(n)] = heap_bfdecode_lazy(hp, R(:, :, n), Z(:, n), lo, hi, bias(n));
    otherwise
      [u, nodes(n)] = heap_bfdecode_sphere(hp, R(:, :, n), Z(:, n), G, center, rho2, bias(n));
  end
  if ~isempty(u)
    U(:, n) = u;
  end
end
heap('Delete', hp, 'hp');
end

function [U, nodes, calls] = many(type, H, R, Z, lo, hi, G, center, rho2, bias)
switch type
  case 0
    [U, nodes, calls] = heap_bfdecode_all_many(H, R, Z, lo, hi, bias);
  case 1
    [U, nodes, calls] = heap_bfdecode_lazy_many(H, R, Z, lo, hi, bias);
  otherwise
    [U, nodes, calls] = heap_bfdecode_sphere_many(H, R, Z, G, center, rho2, bias);
end
end

% Problems whose targets fall on halves and whole numbers, so that
% children tie in distance and in weight, and where the heaps' order of
% equal nodes decides which comes out first (and, with a small maxSize,
% which is dropped); targets far outside the ranges; and, for type 0, a
% zero on R's diagonal, whose target is not finite.  The decoders of many
% order the children as the one-problem decoders do, tie for tie.
function tie_cases()
m = 4;
N = 12;
lo = [0; -1; -2; 0];
hi = [3; 2; 1; 1];
rand('state', 5);
R = zeros(m, m, N);
Z = zeros(m, N);
for n = 1:N
  R(:, :, n) = triu(round(2 * rand(m) - 1), 1) + diag(1 + (rand(m, 1) > 0.5));
  Z(:, n) = (round(12 * rand(m, 1)) - 4) / 2;
end
Z(:, 2) = [40; -30; 25; -60];             % far outside every range
Z(:, 3) = [-40; 30; -25; 60];
bias = 0.5 * (mod(1:N, 4) == 0);
G = eye(m);
center = 0.5 * ones(m, 1);
rho2 = 6;
for type = 0:2
  Rt = R;
  if type == 0
    Rt(3, 3, 5) = 0;                      % a target of +-Inf or NaN
    Rt(2, 2, 6) = 0;
  end
  for maxSize = [32768 3]
    [want, wantNodes] = one_at_a_time(type, maxSize, Rt, Z, lo, hi, G, center, rho2, bias);
    for K = [1 5]
      H = cell(1, K);
      for j = 1:K
        H{j} = heap('Init', m, maxSize, type);
      end
      [U, nodes] = many(type, H, Rt, Z, lo, hi, G, center, rho2, bias);
      name = sprintf('many-problem decoder of type %d on ties, maxSize %d, %d heaps', type, maxSize, K);
      check(isequaln(U, want) && isequal(nodes, wantNodes), ...
            [name ': the decisions and nodes of the one-problem decoder'], ...
            sprintf('%d of %d columns differ, nodes %s', ...
                    sum(any(U ~= want & ~(isnan(U) & isnan(want)), 1)), N, mat2str(nodes - wantNodes)));
      heap_delete_all(H);
    end
  end
end
end

% The zig-zag step element by element against the scalar one, over whole
% walks: every start, ranges of one to six integers, targets inside, at
% the edges, outside, on an integer and on a half (where round goes away
% from zero).
function zigzag_cases()
prev = [];
c = [];
lo = [];
hi = [];
want = [];
for span = 0:5
  for target = [-2.5 -1 -0.5 0 0.2 0.5 1.7 2.5 3 4.6 8]
    l = -1;
    h = l + span;
    x = min(max(round(target), l), h);
    for step = 1:span
      y = heap_zigzag_next(x, target, l, h);
      prev(end + 1) = x;
      c(end + 1) = target;
      lo(end + 1) = l;
      hi(end + 1) = h;
      want(end + 1) = y;
      x = y;
    end
  end
end
check_eq(heap_zigzag_next_many(prev, c, lo, hi), want, 'zig-zag step element by element');
end

function u = heap_mldecode(R, z, C)
%HEAP_MLDECODE  Exhaustive maximum-likelihood search: the column of the
%   candidate matrix C that minimises ||z - R*c||^2.

  [~, best] = min(sum((z(:) - R * C).^2, 1));
  u = C(:, best);
end

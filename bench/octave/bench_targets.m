function bench_targets(verdicts, width)
%BENCH_TARGETS  Prints a bench's verdicts, one row a target: met or
%   missed, what (in a column width wide) and the figure.  verdicts has a
%   row per target: {text, met (true or false), figure as text}.

  fprintf('\nTargets\n');
  for k = 1:size(verdicts, 1)
    word = 'missed';
    if verdicts{k, 2}
      word = 'met';
    end
    fprintf('  %-6s %-*s %s\n', word, width, verdicts{k, 1}, verdicts{k, 3});
  end
end

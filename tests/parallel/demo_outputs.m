function out = demo_outputs(folder, varargin)
% Runs heap_demo into folder with the given options and gives back what
% must not depend on where it ran: the printed text without the times and
% the folder, the CSV files without the time column, the PNG files'
% bytes; and the last line, which says where it ran.
  % The drawing's warnings (a log axis with a zero in a small run) are not
  % the demo's output.
  quiet = warning('off', 'all');
  text = evalc('heap_demo(folder, varargin{:});');
  warning(quiet);
  done = regexp(text, 'Done in [0-9.]+ s ([^\n]*)\.\n', 'tokens', 'once');
  if isempty(done)
    out.where = '';
  else
    out.where = done{1};
  end
  text = regexprep(text, 'Done in [^\n]*\n', '');
  text = strrep(text, folder, '<folder>');
  % ms/vector and the speed-ups of section 5: the only figures with two
  % decimals but the bits per dimension, which do not change.  The spaces
  % before go too: a time right-aligned in its column has as many fewer as
  % it has more digits, and a loaded machine may add a digit.
  out.text = regexprep(text, ' *[0-9]+\.[0-9]{2}(?![0-9])', ' #');
  out.csv = regexprep(fileread(fullfile(folder, 'heap_demo.csv')), ',[^,\n]*\n', '\n');
  out.check = fileread(fullfile(folder, 'ml_check.csv'));
  out.png = {};
  for f = {'ser', 'effort', 'bias', 'maxsize'}
    fid = fopen(fullfile(folder, ['heap_demo_' f{1} '.png']), 'r');
    if fid < 0
      out.png{end + 1} = [];
    else
      out.png{end + 1} = fread(fid, Inf, 'uint8=>uint8');
      fclose(fid);
    end
  end
end

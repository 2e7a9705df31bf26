% replay(cases, results): makes the calls of a cases file written by the runner of the MATLAB
% plug-ins (tests/mexglx/random.cpp) through the plug-ins on Octave's path, and writes their
% results in the runner's form: per call a line "name:error" (the error without Octave's
% "plugin: " prefix, empty when the call succeeds), then every double of every output, column by
% column, as the 16 hexadecimal digits of its bits.
function replay(cases, results)
  in = fopen(cases, 'r');
  out = fopen(results, 'w');
  while true
    name = fgetl(in);
    if (! ischar(name))
      break;
    end
    [plugin, rest] = strtok(fgetl(in));
    counts = sscanf(rest, '%d');
    inputs = cell(1, counts(2));
    for i = 1:counts(2)
      numbers = sscanf(fgetl(in), '%f');
      inputs{i} = reshape(numbers(3:end), numbers(1), numbers(2));
    end
    outputs = cell(1, counts(1));
    error_text = '';
    try
      [outputs{:}] = feval(plugin, inputs{:});
    catch err
      error_text = regexprep(err.message, ['^' plugin ': '], '');
      outputs = {};
    end
    fprintf(out, '%s:%s\n', name, error_text);
    for o = 1:numel(outputs)
      if (! isempty(outputs{o}))
        bits = cellstr(num2hex(outputs{o}(:)));
        fprintf(out, '%s\n', bits{:});
      end
    end
  end
  fclose(in);
  fclose(out);
end

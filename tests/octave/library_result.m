% [ids, centroids] = library_result(program, name, data, k, seed): the library called directly
% (library_reference) with the arguments that the plug-in name passes to it.
function [ids, centroids] = library_result(program, name, data, k, seed)
  infile = [tempname() ".txt"];
  outfile = [tempname() ".txt"];
  f = fopen(infile, "w");
  fprintf(f, "%d %d\n", rows(data), columns(data));
  fprintf(f, "%.17g\n", data');
  fclose(f);
  status = system(sprintf("%s %s %d %d %s %s", program, name, k, seed, infile, outfile));
  if (status != 0)
    error("library_reference failed for %s", name);
  end
  values = sscanf(fileread(outfile), "%f")';
  delete(infile);
  delete(outfile);
  n = rows(data);
  ids = values(1:n)';
  centroids = reshape(values(n+1:end), columns(data), [])';
end

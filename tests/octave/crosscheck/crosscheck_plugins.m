% Replays the random cases that plugin_cases wrote (inputs and the plain reference's outputs)
% through avgpart, reppart and frontrank and demands the same results exactly: the same shapes,
% the same ids, fronts and sizes, centroids equal bit for bit (any NaN equal to any NaN), and on
% failure the same message. Expects the variable `cases` to name the file.
1;

function same = same_doubles(a, b)
  same = isequal(size(a), size(b)) && isa(a, "double") && isreal(a) && ~issparse(a);
  if same
    a = a(:); b = b(:);
    nan_a = isnan(a);
    same = isequal(nan_a, isnan(b)) ...
           && isequal(typecast(a(~nan_a), "uint64"), typecast(b(~nan_a), "uint64"));
  end
end

fid = fopen(cases, "r");
assert(fid >= 0, "cannot open %s", cases);
count = fread(fid, 1, "double");
failures = 0;
checked = zeros(1, 3);
names = {"avgpart", "reppart", "frontrank"};
for number = 1:count
  kind = fread(fid, 1, "double");
  checked(kind)++;
  if kind == 3
    nobjectives = fread(fid, 1, "double");
    ncandidates = fread(fid, 1, "double");
    objectives = reshape(fread(fid, nobjectives * ncandidates, "double"), ...
                         nobjectives, ncandidates);
    want_fronts = reshape(fread(fid, ncandidates * ncandidates, "double"), ...
                          ncandidates, ncandidates);
    want_sizes = reshape(fread(fid, ncandidates, "double"), ncandidates, 1);
    % Only the shape of the labels counts: give them arbitrary values.
    labels = rand(1, ncandidates) * 100 - 50;
    [fronts, frontsizes] = frontrank(labels, objectives);
    if ~same_doubles(fronts, want_fronts) || ~same_doubles(frontsizes, want_sizes)
      failures++;
      printf("frontrank case %d differs\n", number);
      objectives, want_fronts, fronts, want_sizes, frontsizes
    end
    continue;
  end

  nrows = fread(fid, 1, "double");
  ncols = fread(fid, 1, "double");
  data = reshape(fread(fid, nrows * ncols, "double"), nrows, ncols);
  k = fread(fid, 1, "double");
  seed = fread(fid, 1, "double");
  errorlength = fread(fid, 1, "double");
  if errorlength > 0
    want_error = [names{kind} ": " char(fread(fid, errorlength, "double")')];
  else
    want_error = "";
    want_ids = reshape(fread(fid, nrows, "double"), nrows, 1);
    if kind == 1
      crows = fread(fid, 1, "double");
      ccols = fread(fid, 1, "double");
      want_centroids = reshape(fread(fid, crows * ccols, "double"), crows, ccols);
    end
  end

  message = "";
  try
    if kind == 1
      [ids, centroids] = avgpart(data, k, seed);
    else
      ids = reppart(data, k, seed);
    end
  catch err
    message = err.message;
  end

  detail = "";
  if ~strcmp(message, want_error)
    detail = sprintf("message [%s], expected [%s]", message, want_error);
  elseif isempty(want_error)
    if ~same_doubles(ids, want_ids)
      detail = "ids";
    elseif kind == 1 && ~same_doubles(centroids, want_centroids)
      detail = "centroids";
    end
  end
  if ~isempty(detail)
    failures++;
    printf("%s case %d differs: %s\n", names{kind}, number, detail);
    printf("k = %.17g, seed = %.17g, data (%d x %d) =\n", k, seed, nrows, ncols);
    disp(data);
    if isempty(message) && isempty(want_error)
      printf("ids (plug-in, reference):\n");
      disp([ids, want_ids]);
      if kind == 1
        centroids, want_centroids
      end
    end
  end
  if failures >= 20
    break;
  end
end
fclose(fid);
printf("plug-ins against the reference: %d avgpart, %d reppart, %d frontrank cases, %d differ\n",
       checked(1), checked(2), checked(3), failures);
if failures > 0
  error("the plug-ins differ from the reference in %d cases", failures);
end

% The three plug-ins from Octave under hostile input: every count of inputs and outputs, every
% input replaced in turn by arrays of each class, shape, sparse and complex flag and edge value,
% k and seed at the ends of the number line. Each call must end with one of the plug-in's own
% messages or with outputs that keep the plug-in's promises, and Octave must keep running.
1;

% The outputs of a call, or the message it raised ("" when none).
function [out, message] = invoke(f, nout, args)
  out = cell(1, nout);
  message = "";
  try
    if (nout == 0)
      f(args{:});
    else
      [out{1:nout}] = f(args{:});
    end
  catch err
    message = err.message;
  end
end

% An array of class cls and shape [r c] whose first element is first and the others small
% integers, made sparse or complex if asked; ok is false where Octave has no such array.
function [a, ok] = hostile(cls, r, c, first, issparse, iscomplex)
  ok = true;
  a = [];
  try
    v = reshape(mod(0:r * c - 1, 4) + 2, r, c);
    if (r * c > 0)
      v(1) = first;
    end
    switch (cls)
      case "char"
        a = char(min(max(v, 0), 26) + 96);  % letters; the edge values at the ends
      case "logical"
        a = v != 0;
      otherwise
        a = cast(v, cls);
    end
    if (iscomplex)
      a = complex(a, ones(r, c, cls));
    end
    if (issparse)
      a = sparse(a);
    end
  catch
    ok = false;
  end
end

% Whether the outputs of a call that raised nothing keep the plug-in's promises.
function why = broken(name, args, out)
  why = "";
  switch (name)
    case "avgpart"
      [ids, c] = deal(out{:});
      n = rows(args{1});
      if (! isequal(size(ids), [n 1]) || any(ids != fix(ids)) || any(ids < 1 | ids > rows(c)) ...
          || columns(c) != columns(args{1}))
        why = "ids or centroids of the wrong shape or range";
      end
    case "reppart"
      ids = out{1};
      n = rows(args{1});
      if (! isequal(size(ids), [n 1]) || any(ids < 1 | ids > n | ids != fix(ids)) ...
          || (n > 0 && any(ids(ids) != ids)))
        why = "ids that are not medoid rows";
      end
    case "frontrank"
      [fronts, sizes] = deal(out{:});
      n = columns(args{1});
      members = [];
      for f = 1:n
        members = [members; fronts(1:sizes(f), f)];
        if (any(fronts(sizes(f) + 1:end, f) != -1))
          why = "fronts not padded with -1";
        end
      end
      if (! isequal(size(fronts), [n n]) || ! isequal(sort(members), (0:n - 1)'))
        why = "fronts that do not hold every candidate once";
      end
  end
end

plugins = {
  % name, function, inputs that work, outputs, the plug-in's messages
  "avgpart", @avgpart, {[0 0; 0.1 0; 5 5; 5.1 5; 9 0; 9.1 0.2; 4.9 5.2], 3, 7}, 2, ...
    {"Three Inputs are required (data, k, seed).", "Two Outputs are returned (ids, centroids).", ...
     "First input must a double array.", "Second input must be a scalar.", ...
     "Third input must be a scalar.", "error in cluster", "Out of memory."};
  "reppart", @reppart, {[0 0; 0.1 0; 5 5; 5.1 5; 9 0; 9.1 0.2; 4.9 5.2], 3, 7}, 1, ...
    {"Three inputs are required. (data, k, seed)", "One output is returned. (ids)", ...
     "First input must a double array.", "Second input must be a scalar.", ...
     "Third input must be a scalar.", "Error in cluster:distancematrix", ...
     "Error in cluster:kmedoids", "Out of memory."};
  "frontrank", @frontrank, {ones(1, 4), [1 2 2 3; 2 1 2 3]}, 2, ...
    {"Two Inputs are required.", "Two outputs are returned (fronts, frontsizes).", ...
     "First input must be a column array of integers.", ...
     "Second input must be an array of doubles.", "Out of memory."};
};
classes = {"double", "single", "int32", "logical", "char"};
shapes = {[0 0], [1 1], [1 5], [5 1], [5 2], [0 3]};
values = {2, NaN, Inf, -Inf, 2^31, -2^31 - 1, 1e300};
flags = {[false false], [true false], [false true]};  % plain, sparse, complex

tried = 0;
failures = {};
function failures = judge(failures, name, what, args, out, message, messages)
  if (isempty(message))
    why = broken(name, args, out);
  elseif (! any(strcmp(message, cellfun(@(m) [name ": " m], messages, "UniformOutput", false))))
    why = ["unclear error '" message "'"];
  else
    why = "";
  end
  if (! isempty(why))
    failures{end + 1} = sprintf("%s %s: %s", name, what, why);
  end
end

for p = 1:rows(plugins)
  [name, f, good, nout, messages] = deal(plugins{p, :});

  % Every count of inputs and outputs, the inputs padded with scalars.
  for nin = 0:4
    for n = 0:3
      args = [good, {1, 1}](1:nin);
      [out, message] = invoke(f, n, args);
      failures = judge(failures, name, sprintf("%d inputs, %d outputs", nin, n), args, out, ...
                       message, messages);
      tried++;
    end
  end

  % Each input in turn replaced by every hostile array.
  for position = 1:numel(good)
    for ci = 1:numel(classes)
      for si = 1:numel(shapes)
        for vi = 1:numel(values)
          for fi = 1:numel(flags)
            shape = shapes{si};
            [a, ok] = hostile(classes{ci}, shape(1), shape(2), values{vi}, flags{fi}(1), flags{fi}(2));
            if (! ok)
              continue;
            end
            args = good;
            args{position} = a;
            [out, message] = invoke(f, nout, args);
            what = sprintf("input %d %s %dx%d first %g sparse %d complex %d", position, ...
                           classes{ci}, shape(1), shape(2), values{vi}, flags{fi}(1), flags{fi}(2));
            failures = judge(failures, name, what, args, out, message, messages);
            tried++;
          end
        end
      end
    end
  end
end

% Octave still runs and the plug-ins still answer as before.
[ids, c] = avgpart([0 0; 0.1 0; 5 5; 5.1 5], 2, 7);
if (! isequal(sort(ids)', [1 1 2 2]))
  failures{end + 1} = "avgpart no longer clusters after the hostile calls";
end
[fronts, sizes] = frontrank(ones(1, 4), [1 2 2 3; 2 1 2 3]);
if (! isequal(sizes', [2 1 1 0]))
  failures{end + 1} = "frontrank no longer sorts after the hostile calls";
end

printf("%d hostile inputs tried\n", tried);
if (! isempty(failures))
  error("%d of %d hostile inputs mishandled:\n%s", numel(failures), tried, strjoin(failures, "\n"));
end

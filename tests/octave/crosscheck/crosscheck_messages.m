% The checks of the three entry points, in their order: each row of the table breaks one or more
% rules, and the message is that of the first rule in the entry point's order (input count, output
% count, first input, second input, then the third input once k is above 1, then the clustering);
% an empty message means that the call succeeds. Octave prefixes the message with the name.
1;

function outputs = call(name, nout, args)
  outputs = cell(1, nout);
  [outputs{1:nout}] = feval(name, args{:});
end

X = [0 0; 1 0; 10 10; 11 10; 5 5];
C = [1 2 2 3; 2 1 2 3];
S = struct("a", 1);
avg = {"Three Inputs are required (data, k, seed).", ...
       "Two Outputs are returned (ids, centroids).", ...
       "First input must a double array.", "Second input must be a scalar.", ...
       "Third input must be a scalar.", "error in cluster"};
rep = {"Three inputs are required. (data, k, seed)", "One output is returned. (ids)", ...
       "First input must a double array.", "Second input must be a scalar.", ...
       "Third input must be a scalar.", "Error in cluster:distancematrix", ...
       "Error in cluster:kmedoids"};
fr = {"Two Inputs are required.", "Two outputs are returned (fronts, frontsizes).", ...
      "First input must be a column array of integers.", ...
      "Second input must be an array of doubles."};

% name, outputs requested, inputs, message (0: none)
cases = {
  % avgpart: counts first, inputs before outputs
  "avgpart", 1, {X, 2},                  avg{1}
  "avgpart", 2, {X, 2, 7, 1},            avg{1}
  "avgpart", 2, {},                      avg{1}
  "avgpart", 0, {X, 2, 7},               avg{2}
  "avgpart", 1, {int32(X), [1 2], []},   avg{2}
  "avgpart", 3, {X, 2, 7},               avg{2}
  % the first input before the second
  "avgpart", 2, {int32(X), [1 2], 7},    avg{3}
  "avgpart", 2, {single(X), 2, 7},       avg{3}
  "avgpart", 2, {X > 2, 2, 7},           avg{3}
  "avgpart", 2, {"abc", 2, 7},           avg{3}
  "avgpart", 2, {{X}, 2, 7},             avg{3}
  "avgpart", 2, {sparse(X), 2, 7},       avg{3}
  "avgpart", 2, {X, [2 2], 7},           avg{4}
  "avgpart", 2, {X, [2; 2], []},         avg{4}
  "avgpart", 2, {X, [], 7},              avg{4}
  "avgpart", 2, {X, "a", 7},             avg{4}
  "avgpart", 2, {X, {2}, 7},             avg{4}
  "avgpart", 2, {X, S, 7},               avg{4}
  % the third input is read only when k is above 1, and before the clustering fails
  "avgpart", 2, {X, 1, []},              0
  "avgpart", 2, {X, 1.7, "seed"},        0
  "avgpart", 2, {X, -3, {}},             0
  "avgpart", 2, {X, NaN, S},             0
  "avgpart", 2, {X, 2, []},              avg{5}
  "avgpart", 2, {X, 2, "a"},             avg{5}
  "avgpart", 2, {X, 2, {7}},             avg{5}
  "avgpart", 2, {X, 2, S},               avg{5}
  "avgpart", 2, {X, 9, []},              avg{5}
  "avgpart", 2, {X, 6, 7},               avg{6}
  "avgpart", 2, {X, 2147483647.5, 7},    avg{6}
  "avgpart", 2, {zeros(0, 2), 2, 7},     avg{6}
  "avgpart", 2, {zeros(5, 0), 6, 7},     avg{6}
  "avgpart", 2, {X, 5, 7},               0
  "avgpart", 2, {zeros(5, 0), 3, 7},     0
  % reppart: the same order with its own texts and one output
  "reppart", 1, {X, 2},                  rep{1}
  "reppart", 0, {X, 2, 7, 1},            rep{1}
  "reppart", 0, {X, 2, 7},               rep{2}
  "reppart", 2, {"abc", 2, 7},           rep{2}
  "reppart", 1, {int8(X), {}, 7},        rep{3}
  "reppart", 1, {sparse(X), 2, 7},       rep{3}
  "reppart", 1, {X, ones(1, 2), []},     rep{4}
  "reppart", 1, {X, "b", 7},             rep{4}
  "reppart", 1, {X, 0, []},              0
  "reppart", 1, {X, 2, zeros(1, 0)},     rep{5}
  "reppart", 1, {X, 2, "7"},             rep{5}
  "reppart", 1, {X(1, :), 2, 7},         rep{6}
  "reppart", 1, {zeros(0, 2), 2, 7},     rep{6}
  "reppart", 1, {X(1, :), 2, []},        rep{5}
  "reppart", 1, {X, 6, 7},               rep{7}
  "reppart", 1, {X(1:2, :), 3, 7},       rep{7}
  "reppart", 1, {X, 5, 7},               0
  % frontrank: input count, output count, labels, objectives
  "frontrank", 1, {C},                   fr{1}
  "frontrank", 2, {1:4, C, 1},           fr{1}
  "frontrank", 1, {1:4, C},              fr{2}
  "frontrank", 0, {1:4, C},              fr{2}
  "frontrank", 3, {ones(2, 4), C},       fr{2}
  "frontrank", 2, {ones(2, 4), C},       fr{3}
  "frontrank", 2, {(1:4)', C},           fr{3}
  "frontrank", 2, {int32(1:4), C},       fr{3}
  "frontrank", 2, {"abcd", C},           fr{3}
  "frontrank", 2, {zeros(0, 4), C},      fr{3}
  "frontrank", 2, {1:3, C},              fr{4}
  "frontrank", 2, {1:4, single(C)},      fr{4}
  "frontrank", 2, {1:4, sparse(C)},      fr{4}
  "frontrank", 2, {1:4, int32(C)},       fr{4}
  "frontrank", 2, {zeros(1, 0), C},      fr{4}
  "frontrank", 2, {1:4, zeros(0, 4)},    0
  "frontrank", 2, {zeros(1, 0), zeros(3, 0)}, 0
};

failures = 0;
for row = 1:rows(cases)
  [name, nout, args, want] = cases{row, :};
  message = "";
  try
    call(name, nout, args);
  catch err
    message = err.message;
  end
  if ischar(want)
    want = [name ": " want];
  else
    want = "";
  end
  if ~strcmp(message, want)
    failures++;
    printf("row %d (%s with %d inputs, %d outputs): [%s], expected [%s]\n", row, name, ...
           numel(args), nout, message, want);
  end
end

% Inputs that are read by value or as their real parts give the results of the plain doubles.
same = @(a, b) isequaln(a, b) && isequal(class(a), class(b));
equivalents = {
  % what, the inputs, the same inputs as plain doubles
  "int32 k",              {X, int32(3), 7},        {X, 3, 7}
  "logical seed",         {X, 3, true},            {X, 3, 1}
  "fractions",            {X, 3.999, -7.5},        {X, 3, -7}
  "a row as the seed",    {X, 3, [7 1 2]},         {X, 3, 7}
  "single k, int8 seed",  {X, single(3), int8(7)}, {X, 3, 7}
  "complex data",         {complex(X, X + 1), 3, 7}, {X, 3, 7}
  "3-d data",             {reshape(0:11, 3, 2, 2), 2, 4}, {reshape(0:11, 3, 4), 2, 4}
};
for row = 1:rows(equivalents)
  [what, args, plain] = equivalents{row, :};
  got = call("avgpart", 2, args);
  want = call("avgpart", 2, plain);
  if ~same(got{1}, want{1}) || ~same(got{2}, want{2}) ...
     || ~same(call("reppart", 1, args){1}, call("reppart", 1, plain){1})
    failures++;
    printf("%s: the result differs from that of the plain doubles\n", what);
  end
end
if failures > 0
  error("%d checks of the entry points differ from their documented order and texts", failures);
end
printf("entry point checks: %d calls as documented\n", rows(cases) + 2 * rows(equivalents));

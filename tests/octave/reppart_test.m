% reppart from Octave: every error message, the k and seed edge cases, and results equal to the
% library called directly. Expects the variable reference (the library_reference program).
X = [0 0; 0.1 0; 5 5; 5.1 5; 9 0; 9.1 0.2; 4.9 5.2];
one = @(varargin) reppart(varargin{:});

errors = {
  @() reppart(X, 3),                  "Three inputs are required. (data, k, seed)";
  @() nthargout(1:2, @reppart),       "Three inputs are required. (data, k, seed)";
  @() reppart(X, 3, 7),               "One output is returned. (ids)";
  @() nthargout(1:2, @reppart, X, 3, 7), "One output is returned. (ids)";
  @() one(int32(X), 3, 7) + 0,        "First input must a double array.";
  @() one(sparse(X), 3, 7) + 0,       "First input must a double array.";
  @() one(X > 1, 3, 7) + 0,           "First input must a double array.";
  @() one(X, [3; 4], 7) + 0,          "Second input must be a scalar.";
  @() one(X, "k", 7) + 0,             "Second input must be a scalar.";
  @() one(X, {3}, 7) + 0,             "Second input must be a scalar.";
  @() one(X, 3, zeros(0, 1)) + 0,     "Third input must be a scalar.";
  @() one(X, 3, "s") + 0,             "Third input must be a scalar.";
  @() one(X(1, :), 2, 7) + 0,         "Error in cluster:distancematrix";
  @() one(zeros(0, 2), 2, 7) + 0,     "Error in cluster:distancematrix";
  @() one(X, 8, 7) + 0,               "Error in cluster:kmedoids";
  @() one(X, 2^31 - 1, 7) + 0,        "Error in cluster:kmedoids";
};
for i = 1:rows(errors)
  expect_error(errors{i, 1}, ["reppart: " errors{i, 2}]);
end

for k = {1, 0, -3, 1.7, NaN, 2^31, false, int8(1)}
  expect_equal(reppart(X, k{1}, "not read"), ones(7, 1), sprintf("k = %g", double(k{1})));
end

want = reppart(X, 2, 9);
for k = {2.999, int32(2), single(2.2)}
  expect_equal(reppart(X, k{1}, 9), want, sprintf("k = %g", double(k{1})));
end
expect_equal(reppart(X, 2, int8(9)), want, "seed read from int8");
expect_equal(reppart(X - 2i, 2, 9), want, "complex data are read by their real parts");
expect_equal(reppart(X, 7, 1), (1:7)', "k equal to the rows makes every row its own medoid");
expect_equal(reppart(X(1:2, :), 2, 1), [1; 2], "two rows, two clusters");

% Only medoid rows are named, each medoid names itself, at most k of them.
ids = reppart(X, 3, 4);
expect_equal(ids(ids), ids, "a medoid row holds its own number");
if (numel(unique(ids)) > 3)
  error("more than k medoids");
end
expect_equal(reppart(X, 3, 4), ids, "same data, k and seed give the same ids");
ids = reppart([X; NaN 0; Inf 1], 3, 4);
expect_equal(size(ids), [9 1], "NaN and infinite data");

rand("seed", 23);
for trial = 1:25
  n = 2 + floor(rand() * 50);
  data = round(rand(n, 1 + floor(rand() * 4)) * 12) / 3;
  k = 2 + floor(rand() * min(n - 1, 6));
  seed = floor(rand() * 2e9) - 1e9;
  expect_equal(reppart(data, k, seed), library_result(reference, "reppart", data, k, seed),
               sprintf("trial %d", trial));
end
if (isempty(strfind(evalc("help reppart"), "ids = reppart(data, k, seed)")))
  error("help reppart does not show the call");
end
disp("reppart: all checks passed");

% avgpart from Octave: every error message, the k and seed edge cases, and results equal to the
% library called directly. Expects the variable reference (the library_reference program).
X = [0 0; 0.1 0; 5 5; 5.1 5; 9 0; 9.1 0.2; 4.9 5.2];
id2 = @(varargin) nthargout(1:2, @avgpart, varargin{:});

% Every error message, one table row per failing check; only the first failing check is reported.
errors = {
  @() avgpart(X, 3),                  "Three Inputs are required (data, k, seed).";
  @() avgpart(),                      "Three Inputs are required (data, k, seed).";
  @() nthargout(1:2, @avgpart, X, 3, 7, 1), "Three Inputs are required (data, k, seed).";
  @() avgpart(X, 3, 7),               "Two Outputs are returned (ids, centroids).";
  @() nthargout(1:3, @avgpart, X, 3, 7), "Two Outputs are returned (ids, centroids).";
  @() id2(int32(X), 3, 7),            "First input must a double array.";
  @() id2("abc", 3, 7),               "First input must a double array.";
  @() id2(sparse(X), 3, 7),           "First input must a double array.";
  @() id2({X}, 3, 7),                 "First input must a double array.";
  @() id2(X, [2 3], 7),               "Second input must be a scalar.";
  @() id2(X, [], 7),                  "Second input must be a scalar.";
  @() id2(X, "a", 7),                 "Second input must be a scalar.";
  @() id2(X, {3}, 7),                 "Second input must be a scalar.";
  @() id2(X, struct("k", 3), 7),      "Second input must be a scalar.";
  @() id2(X, 3, []),                  "Third input must be a scalar.";
  @() id2(X, 3, "7"),                 "Third input must be a scalar.";
  @() id2(X, 3, {7}),                 "Third input must be a scalar.";
  @() id2(X, 8, 7),                   "error in cluster";
  @() id2(zeros(0, 2), 2, 7),         "error in cluster";
  @() id2(X, 2^31 - 1, 7),            "error in cluster";
};
for i = 1:rows(errors)
  expect_error(errors{i, 1}, ["avgpart: " errors{i, 2}]);
end

% k of 1 or less: every row in cluster 1 and a row of zeros, whatever the third input is. A value
% that is not a number or lies outside the range of an int counts as the smallest int.
for k = {1, 0, -3, 1.7, -0.5, NaN, Inf, 2^31, -2^40, true, int8(-4)}
  [ids, c] = avgpart(X, k{1}, "not read");
  expect_equal(ids, ones(7, 1), sprintf("ids for k = %g", double(k{1})));
  expect_equal(c, zeros(1, 2), sprintf("centroids for k = %g", double(k{1})));
end
[ids, c] = avgpart(zeros(0, 3), 1, 0);
expect_equal(size(ids), [0 1], "ids of empty data");
expect_equal(c, zeros(1, 3), "centroids of empty data");

% k is truncated toward zero and read by value from any numeric type.
[ids2, c2] = avgpart(X, 2, 5);
for k = {2.999, int32(2), single(2.5), uint8(2)}
  [ids, c] = avgpart(X, k{1}, 5);
  expect_equal(ids, ids2, sprintf("ids for k = %g", double(k{1})));
  expect_equal(c, c2, sprintf("centroids for k = %g", double(k{1})));
end
[ids, c] = avgpart(X, 2, int16(5));
expect_equal(ids, ids2, "seed read from int16");
[ids, c] = avgpart(X, 2, [5.9 1 2]);
expect_equal(ids, ids2, "seed is the first element, truncated");
[ids, c] = avgpart(X + 3i, 2, 5);
expect_equal(ids, ids2, "complex data are read by their real parts");
expect_equal(c, c2, "complex data are read by their real parts");

% k equal to the number of rows puts every row in a cluster of its own.
[ids, c] = avgpart(X, 7, 3);
expect_equal(sort(ids)', 1:7, "one row per cluster");
expect_equal(c(ids, :), X, "each centroid is its row");

% Same data, k and seed give the same result; every cluster number occurs.
[a1, b1] = avgpart(X, 3, 11);
[a2, b2] = avgpart(X, 3, 11);
expect_equal(a2, a1, "reproducible ids");
expect_equal(b2, b1, "reproducible centroids");
expect_equal(unique(a1)', 1:3, "no empty cluster");

% NaN or infinite data do not crash; the result has the documented shapes.
[ids, c] = avgpart([X; NaN 1; Inf -Inf], 3, 2);
expect_equal(size(ids), [9 1], "ids with NaN data");
expect_equal(size(c), [3 2], "centroids with NaN data");

% The plug-in gives exactly what the library gives when called directly.
rand("seed", 17);
for trial = 1:25
  n = 5 + floor(rand() * 60);
  d = 1 + floor(rand() * 4);
  data = round(rand(n, d) * 20) / 4 + (trial > 12) * randn(n, d);
  k = 2 + floor(rand() * 5);
  seed = floor(rand() * 2e9) - 1e9;
  [ids, c] = avgpart(data, k, seed);
  [want_ids, want_c] = library_result(reference, "avgpart", data, k, seed);
  expect_equal(ids, want_ids, sprintf("ids of trial %d", trial));
  expect_equal(c, want_c, sprintf("centroids of trial %d", trial));
end
if (isempty(strfind(evalc("help avgpart"), "[ids, centroids] = avgpart(data, k, seed)")))
  error("help avgpart does not show the call");
end
disp("avgpart: all checks passed");

% frontrank from Octave: every error message, the documented examples and edge cases, and random
% candidates compared with a plain implementation (frontrank_reference).
two = @(varargin) nthargout(1:2, @frontrank, varargin{:});
L = ones(1, 4);
O = [1 2 2 3; 2 1 2 3];

errors = {
  @() frontrank(L),                       "Two Inputs are required.";
  @() nthargout(1:2, @frontrank, L, O, 1), "Two Inputs are required.";
  @() frontrank(L, O),                    "Two outputs are returned (fronts, frontsizes).";
  @() nthargout(1:3, @frontrank, L, O),   "Two outputs are returned (fronts, frontsizes).";
  @() two(L', O),                         "First input must be a column array of integers.";
  @() two(int32(L), O),                   "First input must be a column array of integers.";
  @() two("abcd", O),                     "First input must be a column array of integers.";
  @() two(zeros(0, 4), O),                "First input must be a column array of integers.";
  @() two(L, O(:, 1:3)),                  "Second input must be an array of doubles.";
  @() two(L, int8(O)),                    "Second input must be an array of doubles.";
  @() two(L, sparse(O)),                  "Second input must be an array of doubles.";
  @() two(L, O > 1),                      "Second input must be an array of doubles.";
};
for i = 1:rows(errors)
  expect_error(errors{i, 1}, ["frontrank: " errors{i, 2}]);
end

[f, s] = frontrank(L, O);
expect_equal(f, [0 2 3 -1; 1 -1 -1 -1; -ones(2, 4)], "fronts of the example");
expect_equal(s, [2; 1; 1; 0], "sizes of the example");
[f2, s2] = frontrank([0.5 -7 pi 1e9], O);
expect_equal({f2, s2}, {f, s}, "the values of the first input do not matter");

[f, s] = frontrank(zeros(1, 0), zeros(2, 0));
expect_equal(size(f), [0 0], "no candidates: fronts");
expect_equal(size(s), [0 1], "no candidates: frontsizes");
[f, s] = frontrank(zeros(1, 0), []);
expect_equal({size(f), size(s)}, {[0 0], [0 1]}, "no candidates, 0 x 0 objectives");
[f, s] = frontrank(1, [4; 5]);
expect_equal({f, s}, {0, 1}, "one candidate");
[f, s] = frontrank(ones(1, 3), zeros(0, 3));
expect_equal({f, s}, {[(0:2)', -ones(3, 2)], [3; 0; 0]}, "no objectives: one front");
[f, s] = frontrank(ones(1, 3), [1 2 3; 3 2 1]);
expect_equal({f, s}, {[(0:2)', -ones(3, 2)], [3; 0; 0]}, "a trade-off: one front");
[f, s] = frontrank(ones(1, 3), [3 2 1]);
expect_equal({f, s}, {[2 1 0; -ones(2, 3)], [1; 1; 1]}, "a chain");
[f, s] = frontrank(ones(1, 3), [2 1 1; 2 1 1]);
expect_equal({f, s}, {[1 0 -1; 2 -1 -1; -1 -1 -1], [2; 1; 0]}, "identical vectors share a front");
[f, s] = frontrank(ones(1, 3), [1 NaN 2; 1 0 2]);
expect_equal({f, s}, {[0 2 -1; 1 -1 -1; -1 -1 -1], [2; 1; 0]}, "a NaN candidate frees nobody");

rand("seed", 31);
for trial = 1:40
  n = floor(rand() * 90);
  objectives = floor(rand(floor(rand() * 4), n) * (1 + mod(trial, 6)));
  [f, s] = frontrank(ones(1, n), objectives);
  [wf, ws] = frontrank_reference(objectives);
  expect_equal({f, s}, {wf, ws}, sprintf("trial %d", trial));
end
if (isempty(strfind(evalc("help frontrank"), "[fronts, frontsizes] = frontrank(labels, objectives)")))
  error("help frontrank does not show the call");
end
disp("frontrank: all checks passed");

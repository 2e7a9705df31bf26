% Work past the memory limit of the process (the variable limit, in bytes) ends in the plug-in's
% out-of-memory error, assigns no output and leaves Octave running; work that fits still runs.
% The sizes are the smallest whose n-squared structures exceed limit.
matrixbytes = @(n) 8 * n + 8 * n .* (n - 1) / 2;   % row pointers and n(n-1)/2 doubles
frontrankbytes = @(n, m) 8 * (n .^ 2 + n) + 8 * n .* ceil(n / 64) + 8 * 64 * ceil(n / 64) * m + 4 * n;
n = 2:100000;
past = n(find(matrixbytes(n) > limit, 1));
clear ids;
expect_error(@() reppart(rand(past, 2), 3, 1) + 0, "reppart: Error in cluster:distancematrix");
try
  ids = reppart(rand(past, 2), 2, 5);
end
assert(! exist("ids", "var"), "reppart assigned an output past the limit");

past = n(find(frontrankbytes(n, 2) > limit, 1));
two = @(varargin) nthargout(1:2, @frontrank, varargin{:});
expect_error(@() two(ones(1, past), rand(2, past)), "frontrank: Out of memory.");
try
  [fronts, frontsizes] = frontrank(ones(1, past), rand(2, past));
end
assert(! exist("fronts", "var") && ! exist("frontsizes", "var"),
       "frontrank assigned an output past the limit");

% The process lives on, and work that fits is done.
ids = reppart([rand(1500, 2); rand(1500, 2) + 5], 2, 1);
expect_equal(size(ids), [3000 1], "reppart that fits");
expect_equal(numel(unique(ids)), 2, "two medoids");
[fronts, frontsizes] = frontrank(ones(1, 3000), rand(2, 3000));
expect_equal(sum(frontsizes), 3000, "frontrank that fits");
[ids, centroids] = avgpart(rand(30000, 2), 3, 1);
expect_equal(size(ids), [30000 1], "avgpart needs no n x n matrix");

% The calls that the package test makes, once with the plug-ins of the build and once with the
% installed package: the struct results holds every output.
X = [0 0; 0.1 0; 5 5; 5.1 5; 9 0; 9.1 0.2; 4.9 5.2];
Y = mod((1:60)' * [7 13 29], 17) / 4;   % 60 rows on a grid, with ties
[ids, centroids] = avgpart(X, 3, 7);
results.avgpart_small = {ids, centroids};
[ids, centroids] = avgpart(Y, 4, 11);
results.avgpart = {ids, centroids};
results.reppart_small = reppart(X, 3, 7);
results.reppart = reppart(Y, 4, 11);
[fronts, frontsizes] = frontrank(ones(1, 4), [1 2 2 3; 2 1 2 3]);
results.frontrank_small = {fronts, frontsizes};
[fronts, frontsizes] = frontrank(ones(1, 30), Y(1:30, 1:2)');
results.frontrank = {fronts, frontsizes};

% The product demo: clusters a reproducible set of points with avgpart (k-means) and reppart
% (k-medoids), sorts a set of candidates with two objectives into Pareto fronts with frontrank,
% prints a short summary and draws two pictures into the current directory.
% Run it with the plug-ins on the path: make demo.

% A few hundred points in three groups, and 150 candidates on and behind a trade-off curve.
randn("seed", 2024);
rand("seed", 2024);
centres = [0 0; 6 1; 2 6];
points = [];
for g = 1:rows(centres)
  points = [points; centres(g, :) + randn(100, 2)];
end
t = rand(1, 150);
candidates = [t; (1 - t) .^ 2] + abs(randn(2, 150)) .* [0.3; 0.3];

k = 3;
seed = 7;
[ids, centroids] = avgpart(points, k, seed);
medoid_of = reppart(points, k, seed);
[fronts, frontsizes] = frontrank(ones(1, columns(candidates)), candidates);
medoids = unique(medoid_of);

printf("avgpart: %d points in %d clusters (seed %d)\n", rows(points), k, seed);
for c = 1:k
  printf("  cluster %d: %3d points, centroid (%6.3f, %6.3f)\n", c, sum(ids == c), centroids(c, :));
end
printf("reppart: medoid rows and their cluster sizes\n");
for m = medoids'
  printf("  row %3d at (%6.3f, %6.3f): %3d points\n", m, points(m, :), sum(medoid_of == m));
end
nfronts = sum(frontsizes > 0);
printf("frontrank: %d candidates in %d fronts; the first fronts hold %s candidates\n", ...
       columns(candidates), nfronts, mat2str(frontsizes(1:min(5, nfronts))'));
printf("  front 0 (0-based candidates): %s\n", mat2str(fronts(1:frontsizes(1), 1)'));

warning("off", "Octave:gnuplot-graphics");
graphics_toolkit("gnuplot");
colours = lines(k);
h = figure("visible", "off");
hold on;
for c = 1:k
  members = ids == c;
  plot(points(members, 1), points(members, 2), ".", "color", colours(c, :), "markersize", 10);
end
plot(centroids(:, 1), centroids(:, 2), "kx", "markersize", 14, "linewidth", 3);
plot(points(medoids, 1), points(medoids, 2), "ks", "markersize", 14, "linewidth", 2);
% Two lines, so that the title fits the width of the picture (gnuplot reads \n as a line break).
title('avgpart: centroids (x)\nreppart: medoids (squares)');
xlabel("x");
ylabel("y");
axis equal;
print(h, "demo_clusters.png", "-dpngcairo", "-S900,700");
close(h);

h = figure("visible", "off");
hold on;
shades = jet(nfronts);
rank = zeros(1, columns(candidates));
for f = 1:nfronts
  rank(fronts(1:frontsizes(f), f) + 1) = f;
end
for f = 1:nfronts
  members = rank == f;
  plot(candidates(1, members), candidates(2, members), "o", "color", shades(f, :), ...
       "markerfacecolor", shades(f, :), "markersize", 5);
end
front0 = fronts(1:frontsizes(1), 1) + 1;
[~, order] = sort(candidates(1, front0));
plot(candidates(1, front0(order)), candidates(2, front0(order)), "k-", "linewidth", 2);
title(sprintf('frontrank: %d fronts%sfront 0 joined by the line', nfronts, '\n'));
xlabel("objective 1");
ylabel("objective 2");
% The key: a colour bar with one band per front, labelled with the 0-based front numbers.
colormap(shades);
caxis([-0.5, nfronts - 0.5]);
bar = colorbar();
set(bar, "ytick", 0:nfronts - 1);
ylabel(bar, "front");
% With the bar beside it the plot keeps room for its title and the label below it.
set(gca, "position", [0.15 0.15 0.58 0.68]);
print(h, "demo_fronts.png", "-dpngcairo", "-S900,700");
close(h);

printf("pictures: %s and %s\n", fullfile(pwd, "demo_clusters.png"), fullfile(pwd, "demo_fronts.png"));

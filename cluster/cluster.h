/*
 * cluster.h: the public interface of the clustering library.
 *
 * Conventions shared by every function below.
 *
 * Data matrix: nrows rows of ncols doubles, held as an array of nrows row pointers. Rows need not
 *   be contiguous; the library reaches elements only through the row pointers. The caller owns it.
 * Mask matrix: ints of the same shape and layout. 0 marks the value at that place as missing, any
 *   other value as present. A missing value is never read and never enters a result.
 * Items: with transpose 0 the items are the rows and their dimensions the columns; with transpose
 *   nonzero the items are the columns and their dimensions the rows.
 * Weights: one double per dimension (ncols entries when rows are compared, nrows when columns are).
 *   Zero and negative weights are accepted as they are.
 * Metric codes (char): 'e' weighted mean squared difference (no square root), 'b' weighted mean
 *   absolute difference, 'c' one minus the weighted Pearson correlation, 'a' one minus its absolute
 *   value, 'u' one minus the uncentred correlation, 'x' one minus its absolute value, 's' one minus
 *   Spearman's rank correlation, 'k' one minus Kendall's tau-b. Any other code selects 'e'.
 *   Two items that share no dimension are at distance 0 under every metric.
 * Distance matrix: a ragged lower triangle for nitems >= 2 items: an array of nitems row pointers,
 *   row 0 null, row i an array of i doubles whose entry j is the distance between items i and j.
 *   Every row is an allocation of its own; the owner frees rows 1 .. nitems-1, then the array.
 * Memory handed to the caller comes from malloc and is released with free. The library never
 *   prints, never throws and never ends the process; it reports failure by the signal documented
 *   for each function. It keeps one piece of state, the random generator (see set_seed), and is
 *   not re-entrant: call it from one thread at a time.
 */
#ifndef CLUSTER_H
#define CLUSTER_H

#if defined(__GNUC__)
#define CLUSTER_EXPORT __attribute__((visibility("default")))
#else
#define CLUSTER_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * sort: orders an index array by the values it points to.
 *
 * values: n doubles, only read. index: the caller's array of n ints. On return index holds
 * 0 .. n-1 permuted so that values[index[0]] <= values[index[1]] <= ... . The relative order of
 * equal values is unspecified (the C library's qsort decides). NaN values sort after every number.
 * n of 0 or less reads and writes nothing. Cost: one qsort of n ints, O(n log n); no allocation.
 * Not re-entrant: the comparison reads the values through library state.
 */
CLUSTER_EXPORT void sort(int n, const double values[], int index[]);

/*
 * set_seed: starts the random sequence of seed.
 *
 * Every random draw of the library (the initial partitions of the k-means and k-medoids passes,
 * the map's initial nodes) continues one sequence; after set_seed(s) that sequence is the one that
 * s determines, so a call preceded by set_seed(s) gives the same result on every run with the same
 * C library. Any int is accepted. The first draw after it reseeds the C library's rand() with s,
 * which the whole process shares. Before any set_seed the seed is 1.
 */
CLUSTER_EXPORT void set_seed(int seed);

/*
 * distancematrix: the distances between every pair of items.
 *
 * nrows, ncols, data, mask: the data matrix and its mask. weight: one weight per dimension.
 * dist: metric code. transpose: 0 compares rows, nonzero compares columns.
 * Returns a newly allocated distance matrix of nitems items (nitems = nrows, or ncols when
 * transpose is nonzero) that the caller frees, or null when nitems is less than 2 (nothing is
 * allocated) or when memory runs out (everything allocated has been freed).
 * Entry j of row i is the measure applied to item i as the first item and item j as the second.
 * Cost: nitems*(nitems-1)/2 distances and as many doubles; with metric 'e' or 'b', a full mask and
 * unit weights, a faster loop with identical results and a scratch copy of the data.
 */
CLUSTER_EXPORT double** distancematrix(int nrows, int ncols, double** data, int** mask,
                                       const double weight[], char dist, int transpose);

/*
 * mean: the sum of x[0] .. x[n-1], added in index order, divided by n.
 * For n less than 1 nothing is read and the result is 0.0/n (NaN for n of 0).
 */
CLUSTER_EXPORT double mean(int n, const double x[]);

/*
 * median: the median of x[0] .. x[n-1] by in-place selection (expected linear time, no allocation).
 *
 * For odd n the value of rank (n-1)/2, for even n the mean of the values of ranks n/2-1 and n/2;
 * 0.0 for n less than 1, when nothing is read. For n of 3 or more x is permuted in place: the set of
 * values is kept and the order left behind is fixed by the algorithm, so it is reproducible.
 * Callers that need their order keep a copy.
 */
CLUSTER_EXPORT double median(int n, double x[]);

/*
 * getclustercentroids: the centroid of every cluster of a partition.
 *
 * nclusters: number of clusters. nrows, ncols, data, mask, transpose: the data (see above).
 * clusterid: nitems cluster numbers in 0 .. nclusters-1. method: 'a' arithmetic mean, 'm' median.
 * cdata, cmask: caller-allocated matrices oriented like the data: nclusters rows of ncols values
 * when transpose is 0 (row c is cluster c), nrows rows of nclusters values otherwise (column c).
 * Every cell is written: the mean or median over the members of the cluster that have that
 * dimension, with mask 1; or 0.0 with mask 0 where no member has it (an empty cluster included).
 * Returns 1 on success. Returns 0, having written nothing, when method is neither 'a' nor 'm',
 * when nclusters, nrows or ncols is negative, when a cluster number lies outside 0 .. nclusters-1,
 * or when memory for the medians' scratch array (nitems doubles) runs out.
 * Cost: one pass over the data for means; one median per cell for medians.
 */
CLUSTER_EXPORT int getclustercentroids(int nclusters, int nrows, int ncols, double** data,
                                       int** mask, const int clusterid[], double** cdata,
                                       int** cmask, int transpose, char method);

/*
 * kcluster: k-means or k-medians clustering of the items of a data matrix.
 *
 * nclusters: number of clusters. nrows, ncols, data, mask, weight, transpose: the data (see above);
 * weight has one entry per dimension. npass: 0 runs one pass from the partition the caller put in
 * ids; 1 runs one pass from a random partition; n > 1 runs n passes from random partitions and
 * keeps the best (a negative npass behaves as 1). method: 'm' medians, any other code arithmetic
 * means. metric: metric code (see above). ids: the caller's array of nitems ints (nitems = nrows,
 * or ncols when transpose is nonzero): input only with npass 0, output always (cluster numbers
 * 0 .. nclusters-1, every cluster non-empty when the passes started from random partitions).
 * error: out, the total distance of every item to its centroid in the last sweep of the returned
 * pass (an item alone in its cluster adds nothing). nfound: out, the number of passes that gave
 * the returned partition, up to a renumbering of the clusters.
 *
 * A pass alternates between computing centroids and moving every item that is not alone in its
 * cluster to a strictly nearer centroid (ties stay, then go to the lower cluster number), until
 * the total stops falling or the partition repeats a snapshot. The passes continue the random
 * sequence of set_seed, so one seed gives one result.
 * Failure signals, with nothing else written: nfound 0 when nclusters is less than 1 or greater
 * than nitems, or when npass is 0 and ids holds a number outside 0 .. nclusters-1; nfound -1 when
 * memory runs out (everything allocated has been freed). ids and error hold a result only when
 * nfound is at least 1.
 * Cost: per sweep nclusters distances for every item not alone in its cluster; memory for one
 * centroid matrix and a few arrays of nitems ints, allocated once per call.
 */
CLUSTER_EXPORT void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask,
                             const double weight[], int transpose, int npass, char method,
                             char metric, int ids[], double* error, int* nfound);

/*
 * getclustermedoids: the medoid of every cluster of a partition, from a distance matrix.
 *
 * nclusters, nitems: sizes. distmatrix: the distance matrix of the nitems items (only read).
 * ids: nitems cluster numbers in 0 .. nclusters-1. medoids, costs: the caller's arrays of
 * nclusters entries. For every cluster with members, medoids[c] becomes the member whose summed
 * distance to the other members is smallest (the lowest item number among equal sums) and
 * costs[c] that sum; a cluster of one member has it as medoid with cost 0. A summation stops as
 * soon as it exceeds the best sum of its cluster. A cluster none of whose sums is below the
 * largest double (NaN or infinite distances) has its first member as medoid. A cluster without
 * members keeps its medoids entry; every cluster's cost starts at the largest double.
 * No allocation; cost at most nitems*nitems distance reads.
 */
CLUSTER_EXPORT void getclustermedoids(int nclusters, int nitems, double** distmatrix,
                                      const int ids[], int medoids[], double costs[]);

/*
 * kmedoids: k-medoids clustering of nitems items given only their distance matrix.
 *
 * distmatrix: the distance matrix of the items (only read; see above). npass: 0 runs one pass from
 * the partition the caller put in ids (cluster numbers 0 .. nclusters-1, every cluster non-empty);
 * 1 one pass from a random partition; n > 1 n passes from random partitions, keeping the solution
 * of least total (a negative npass behaves as 1). ids: on output, for every item the item number
 * of the medoid of its cluster (a medoid holds its own number). error: out, the sum over all items
 * of the distance to their medoid. nfound: out, the number of passes that gave the returned
 * solution.
 *
 * A pass alternates between getclustermedoids and moving every item to its nearest medoid (ties to
 * the lower cluster number) until the total stops falling or the partition repeats a snapshot.
 * The passes continue the random sequence of set_seed, so one seed gives one result.
 * Failure signals, with nothing else written: nfound 0 when nclusters is less than 1 or greater
 * than nitems, or when npass is 0 and ids holds a number outside 0 .. nclusters-1 or leaves a
 * cluster empty; nfound -1 when memory runs out (everything allocated has been freed).
 * Cost: per iteration at most nitems*nitems distance reads; no distance is computed.
 */
CLUSTER_EXPORT void kmedoids(int nclusters, int nitems, double** distmatrix, int npass, int ids[],
                             double* error, int* nfound);

#ifdef __cplusplus
}
#endif

#endif

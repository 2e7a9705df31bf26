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
 * calculate_weights: item weights that fall with the density of each item's neighbourhood.
 *
 * nrows, ncols, data, mask, transpose: the data (see above); the items are the rows, or the
 * columns when transpose is nonzero. weight: one weight per dimension, handed to the measure.
 * dist: metric code. cutoff: only neighbours closer than cutoff count (a NaN distance never does).
 * exponent: the power that shapes a neighbour's contribution.
 * Returns a newly allocated array of nitems doubles that the caller frees: entry i is
 * 1 / (1 + sum of (1 - d(i, j) / cutoff) ^ exponent over the items j != i with d(i, j) < cutoff),
 * the power computed as exp(exponent * log(1 - d / cutoff)). An item alone gets 1.0.
 * With 0 items it returns an empty allocation (still to be freed). Returns null only when memory
 * runs out or when nitems is negative.
 * Cost: nitems*(nitems-1)/2 distances; no memory beyond the result.
 */
CLUSTER_EXPORT double* calculate_weights(int nrows, int ncols, double** data, int** mask,
                                         const double weight[], int transpose, char dist,
                                         double cutoff, double exponent);

/*
 * somcluster: trains a self-organizing map on the items and assigns every item to a node.
 *
 * nrows, ncols, data, mask, transpose: the data (see above). weight: one weight per dimension.
 * nxnodes, nynodes: the grid size. initrate: the learning rate at the first iteration.
 * niterations: training iterations (0 or less: the nodes keep their random initial vectors).
 * metric: metric code of the distance between an item and a node (the node is the second item
 * and has no missing values).
 * mapdata: null, or nxnodes pointers to nynodes pointers to ndims doubles (ndims = ncols, or nrows
 * when transpose is nonzero), owned by the caller; mapdata[x][y] receives the trained vector of
 * node (x, y). When null the map is private to the call.
 * nodepos: null, or nitems pairs that receive (x, y) of the node nearest to each item.
 * Node vectors start as random components 2u - 1 and are scaled to a mean square of 1 after the
 * draw and after every change. Iteration t presents one item of a random order (reused from its
 * start when niterations exceeds nitems) with f = 1 - t / niterations: every node whose grid
 * distance to the nearest node is below f * sqrt(nxnodes^2 + nynodes^2) moves each component
 * with a present item value v by rate * (v / scale - component), rate = initrate * f, scale the
 * root mean square of the item's present values (1 when that is 0). Ties go to the node with the
 * smaller x, then the smaller y; for columns the assignment of an item starts from the previous
 * item's node and keeps it on a tie.
 * It draws nxnodes*nynodes*ndims + nitems numbers of the random generator (see set_seed).
 * With fewer than 2 items, with nxnodes or nynodes below 1, or when memory runs out it returns
 * having written nothing to mapdata and nodepos and drawn nothing; it has no failure signal.
 * Cost: (nxnodes*nynodes + 1) distances and at most nxnodes*nynodes node updates per iteration,
 * as many distances per item for the assignment; memory for 2*nitems numbers, ndims ints and a
 * row-pointer array, plus the map itself when mapdata is null.
 */
CLUSTER_EXPORT void somcluster(int nrows, int ncols, double** data, int** mask,
                               const double weight[], int transpose, int nxnodes, int nynodes,
                               double initrate, int niterations, char metric, double*** mapdata,
                               int nodepos[][2]);

/*
 * svd: the singular value decomposition A = U diag(w) V^T of an nrows x ncols matrix A,
 * nrows >= ncols, by Householder bidiagonalization and implicitly shifted QR sweeps.
 *
 * u: nrows row pointers to at least ncols doubles; holds A on entry and U on return (left singular
 * vector j in column j). w: ncols doubles, receives the singular values, not negative once
 * converged and not sorted. v: ncols row pointers to ncols doubles, every entry written; right
 * singular vector j in column j. All owned by the caller.
 * ierr receives 0 on success; -1 when scratch memory runs out (u, w, v untouched); -2 when nrows
 * is less than ncols (u, w, v untouched); k >= 1 when singular value k did not converge within
 * 30 QR sweeps (the lowest such k; the other values are still computed, w[k] may be negative and
 * its vectors are not final). ncols of 0 or less computes nothing and gives 0.
 * Entries that are NaN or infinite do not stop the call from ending (at most 30 sweeps per value);
 * the results are then not meaningful, and ierr reports only the values that failed to converge.
 * Cost: O(nrows * ncols^2) time; scratch memory of about (nrows + ncols + 14) * ncols doubles
 * (the QR sweeps work on a copy of U and V laid out four rows at a time).
 */
CLUSTER_EXPORT void svd(int nrows, int ncols, double** u, double w[], double** v, int* ierr);

#ifdef __cplusplus
}
#endif

#endif

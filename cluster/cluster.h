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
 *   Two items that share no dimension are at distance 0 under every metric. 's' and 'k' ignore
 *   the weights. No measure tests for NaN: a present NaN makes the distances that involve it NaN
 *   (and a present infinity gives infinite or NaN distances); each function says what it does
 *   with such distances.
 * Cost of one distance over ndims dimensions: linear in ndims and no allocation for 'e', 'b', 'c',
 *   'a', 'u', 'x'; quadratic in ndims for 'k'; for 's' two sorts of the shared values and four
 *   small allocations, freed at once. When those allocations fail, the 's' distance is 0 and no
 *   function reports it (distancematrix and treecluster 's' with a full mask rank every item once
 *   instead, and report a failure of that memory like any other).
 * Distance matrix: a ragged lower triangle for nitems >= 2 items: an array of nitems row pointers,
 *   row 0 null, row i an array of i doubles whose entry j is the distance between items i and j.
 *   Every row is an allocation of its own; the owner frees rows 1 .. nitems-1, then the array.
 * Memory handed to the caller comes from malloc and is released with free. The library never
 *   prints, never throws and never ends the process; it reports failure by the signal documented
 *   for each function.
 * Usable memory: the least of the physical memory, the limit of the process's memory cgroup and
 *   of its ancestors (cgroup v1 memory.limit_in_bytes, v2 memory.max), and the soft limits
 *   RLIMIT_AS and RLIMIT_DATA; a limit that is absent or cannot be read is no limit. It is read at
 *   every call that needs it (a few system calls). A structure that grows with the square of the
 *   items (the distance matrix) and is larger than the usable memory is refused before anything is
 *   allocated: the system would grant its rows and end the process while they are filled. Only
 *   what cannot fit even with nothing else in memory is refused; structures up to 1 MiB are not
 *   checked. Sizes are ints; a negative size never leads to a read or write outside
 *   the arrays: each function below says whether it reports it or treats it as no items.
 * Reproducibility: the same arguments give the same result bits on every build (for the functions
 *   that draw random numbers, with the same C library, see set_seed). Only kcluster and
 *   kmedoids (with npass other than 0) and somcluster draw random numbers; their results are fixed
 *   by the seed of the last set_seed and the draws made since. Every other function is
 *   deterministic and draws nothing.
 * Threads: one call may run its heavy loops on several threads (distancematrix, the matrix
 *   that treecluster builds and, for 'm', 'a', 'c' from 1024 items, its joins, single linkage's
 *   distances, kmedoids and getclustermedoids,
 *   calculate_weights, clusterdistance's rules 's', 'x', 'v', somcluster's final assignment, and
 *   those of kcluster and svd). The count: the processors of the process's CPU affinity, capped
 *   by the environment variable CLUSTER_NUM_THREADS when it holds a positive integer, else by
 *   OMP_NUM_THREADS. It is read at every call, so setenv("CLUSTER_NUM_THREADS", "2", 1) (or
 *   setenv in Octave) takes effect at the next call. A count of 1 runs every call on the calling
 *   thread, and so do small inputs: a thread starts only where it has enough work to pay for its
 *   start. These variables change speed and never a result: every output value is computed by the
 *   same operations in the same order at every thread count (clusterdistance's 's' and 'x' pick
 *   the plain scan's distance to the bit, see there), decisions that depend on earlier items are
 *   taken in item order, and random numbers are drawn on the calling thread only. A
 *   thread that the system refuses to start means fewer threads, never a failure. Memory that
 *   runs out on any thread gives the call's documented failure signal. The threads of one call
 *   wait for each other by spinning and yielding, never sleeping, between the steps of
 *   treecluster's joins, single linkage and svd: on a machine whose processors are all busy
 *   with other work such a call can be slower than on one thread, so set CLUSTER_NUM_THREADS to
 *   the processors that are free. The threads outlive a call: the next call takes them over
 *   instead of starting its own, and they sleep after about a millisecond without work; they end
 *   when the library is unloaded or the process exits. The 32-bit build (the 32-bit MATLAB
 *   plug-ins) starts no thread and reads no variable.
 * State: the library keeps the random generator's state (see set_seed) in process-wide variables
 *   and is not re-entrant: do not make two calls at once from two threads. (A running sort, for
 *   sort and metric 's', passes the values it compares with the call, not through this state.)
 *
 * Names without a prefix.
 *   The public names carry no prefix: sort, mean, median, svd, kcluster, ... are global C names,
 *   and the first four are common words that another library or the program itself may also
 *   define. The names are fixed: they are the library's interface and will neither change nor
 *   gain a prefix. A program avoids a clash in one of two ways:
 *   - Static linking with hidden symbols: link libcluster.a into the program's own shared object
 *     and keep the library's names local to it (-Wl,--exclude-libs,libcluster.a, or a linker
 *     version script that exports only the object's own names, as the plug-ins do), or compile
 *     the library's sources into it with -fvisibility=hidden and CLUSTER_EXPORT defined empty
 *     (-DCLUSTER_EXPORT=). Nothing outside that object then sees or interposes the names;
 *     inside it they must still be the only ones of their kind.
 *   - A wrapper file: one source file that alone includes cluster.h and offers the calls the
 *     program needs under names of its own (my_sort calling sort, ...), built with the library
 *     into a shared object as above; the rest of the program includes only the wrapper's header.
 */
#ifndef CLUSTER_H
#define CLUSTER_H

/* The version of the library; the build checks that these numbers are the project's version.
 * CLUSTER_VERSION is one number that orders releases: major * 10000 + minor * 100 + patch. */
#define CLUSTER_VERSION_MAJOR 1
#define CLUSTER_VERSION_MINOR 0
#define CLUSTER_VERSION_PATCH 0
#define CLUSTER_VERSION \
  (CLUSTER_VERSION_MAJOR * 10000 + CLUSTER_VERSION_MINOR * 100 + CLUSTER_VERSION_PATCH)

/* Marks the public functions that the shared library exports. A program that compiles the
 * library into itself may define it first (for example empty, to keep every name hidden). */
#ifndef CLUSTER_EXPORT
#if defined(__GNUC__)
#define CLUSTER_EXPORT __attribute__((visibility("default")))
#else
#define CLUSTER_EXPORT
#endif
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
 * The values go to the comparison with the call: threads may sort at once (in the 32-bit build,
 * which has no threads, they are reached through library state).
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
 * allocated), when the matrix (nitems row pointers and nitems*(nitems-1)/2 doubles) is larger
 * than the usable memory (see above; nothing is allocated), or when memory runs out (everything
 * allocated has been freed).
 * Entry j of row i is the measure applied to item i as the first item and item j as the second.
 * Cost: nitems*(nitems-1)/2 distances and as many doubles, the rows shared among the threads.
 * Faster loops with identical results, using a scratch copy of the data: with metric 'e', 'b',
 * 'c', 'a', 'u' or 'x', a full mask and unit weights; with 's' and a full mask (any weights), the
 * ranks of every item computed once.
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
 * 0.0 for n less than 1, when nothing is read. For n of 3 or more x is permuted in place: the set
 * of values is kept and the order left behind is fixed by the algorithm, so it is reproducible.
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
 * Cost: nitems*(nitems-1)/2 distances, measured a block of rows at a time on the threads and
 * added row after row in the order above; scratch for one row of nitems pairs (two blocks of
 * rows of about 4 MB each on several threads).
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
 * It draws nxnodes*nynodes*ndims + nitems numbers of the random generator (see set_seed), so a
 * call preceded by set_seed(s) gives the same map and node positions on every run.
 * With fewer than 2 items, with nxnodes or nynodes below 1, or when memory runs out it returns
 * having written nothing to mapdata and nodepos and drawn nothing; it has no failure signal.
 * Cost: (nxnodes*nynodes + 1) distances and at most nxnodes*nynodes node updates per iteration,
 * as many distances per item for the assignment, which runs on the threads (for columns the
 * previous item's node is then compared on the calling thread); memory for 2*nitems numbers,
 * ndims ints and a row-pointer array (for columns, nxnodes*nynodes*ndims pointers), plus the map
 * itself when mapdata is null.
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
 * A column or row remainder of the reduction whose entries sum in magnitude to less than 2^-990
 * (about 1e-298) is treated as zero, so that rank-deficient matrices keep finite, orthonormal U
 * and V.
 * Entries that are NaN or infinite do not stop the call from ending (at most 30 sweeps per value);
 * the results are then not meaningful, and ierr reports only the values that failed to converge.
 * Cost: O(nrows * ncols^2) time; scratch memory of about (2 * (nrows + ncols) + 140) * ncols +
 * 2 * nrows doubles (the accumulations work on copies of U and V laid out four columns at a
 * time, the QR sweeps on copies laid out four rows at a time). The Householder reduction (on at
 * most eight threads, each keeping a range of rows), the accumulations and the QR sweeps run on
 * several threads when the matrix has more than about 32000 entries; the results are the same
 * bits at every thread count.
 */
CLUSTER_EXPORT void svd(int nrows, int ncols, double** u, double w[], double** v, int* ierr);

/*
 * TreeNode: one join of a hierarchical clustering tree.
 *
 * left, right: the two clusters joined, each an item number 0 .. nitems-1 or a node reference:
 * node k of a tree (index k of its array) is named -(k+1). distance: the linkage distance at which
 * they were joined. A tree of nitems items is one malloc block of nitems-1 nodes that the caller
 * releases with free. In every tree that treecluster returns, node k refers only to items and to
 * nodes of index below k, every item occurs exactly once as a left or right value, so does every
 * node reference but that of the last node, and the last node (index nitems-2) is the root.
 */
typedef struct {
  int left;
  int right;
  double distance;
} TreeNode;

/*
 * treecluster: a hierarchical clustering tree of the items, by one of four linkage methods.
 *
 * nrows, ncols, data, mask, weight, transpose: the data (see above); nitems is ncols when transpose
 * is nonzero, else nrows. dist: metric code. method: 's' single linkage (the shortest distance
 * between members), 'm' maximum (the longest), 'a' average (the mean over all pairs of members),
 * 'c' centroid (the measure between the clusters' mean centroids). distmatrix: null, or a distance
 * matrix of the nitems items supplied by the caller.
 *   's' reads distmatrix when given, else applies the measure once per pair; distmatrix is only
 *       read. Nodes are in increasing order of distance; equal distances keep the order of the
 *       items whose join they record, so the tree does not depend on the C library's sort.
 *   'm', 'a', 'c' work on distmatrix when given (it is then overwritten: any entry of rows
 *       1 .. nitems-1 may change; it is not released), else on a matrix that distancematrix builds
 *       and that is released before the return. Node k is the k-th join. 'c' takes its first join
 *       from the matrix and every later distance of a joined cluster from the measure between
 *       centroids over data, mask and weight; under 'c' distances may fall from node to node.
 *   Of equal smallest distances, the pair with the lowest row, then the lowest column, of the
 *   working matrix is joined first ('m', 'a': left is the row's cluster; 'c': the column's).
 * data, mask and weight are never changed.
 * Returns a newly allocated tree of nitems-1 nodes, or null when nitems is less than 2 (nothing is
 * allocated), when method is none of the four letters, when 'm', 'a' or 'c' would build a matrix
 * larger than the usable memory (as distancematrix; nothing is allocated), or when memory runs
 * out (everything allocated has been released; a supplied matrix may already have been changed).
 * NaN or infinite distances never make the call fail or read out of bounds: the result is still a
 * tree with every property listed under TreeNode (its shape is then whatever the comparisons,
 * which are false for NaN, give).
 * Cost: 's' time quadratic in nitems plus one distance per pair, memory otherwise linear in
 * nitems (with metric 'e', 'b', 'c', 'a', 'u' or 'x', a full mask and unit weights, or 's' and a
 * full mask, a packed copy of the data or of its ranks and faster loops with identical results).
 * From the data, the rows of distances are measured on other threads ahead of the sequential join
 * step, on as many threads as keep up with it (four rows of nitems-1 doubles per thread); from a
 * supplied matrix, whose rows cost little beside the step, on one thread. 'm', 'a', 'c'
 * need the matrix (nitems*(nitems-1)/2 doubles) and typically quadratic time: the smallest entry
 * of every row is kept up to date, so finding the closest pair takes one pass over the rows. 'c'
 * also holds a copy of the data and applies the measure to every other current cluster after each
 * join (with metric 'e' or 'b', every mask entry above 0 and unit weights, by a faster loop with
 * identical results).
 */
CLUSTER_EXPORT TreeNode* treecluster(int nrows, int ncols, double** data, int** mask,
                                     const double weight[], int transpose, char dist, char method,
                                     double** distmatrix);

/*
 * cuttree: the flat partition into nclusters clusters that a tree gives when its last
 * nclusters-1 joins are undone.
 *
 * nitems: number of items. tree: the nitems-1 nodes of a tree as treecluster returns it, only read
 * (distance is not used). nclusters: 1 .. nitems. ids: the caller's array of nitems ints; entry i
 * receives the cluster number, 0 .. nclusters-1, of item i. Numbers go first to the single items
 * that undone nodes leave, node by node from the root down (left child before right), then to the
 * clusters under kept nodes, in decreasing index of their top node.
 * Failure: every entry of ids is -1 (for nitems of 1 or more) when nitems is less than 2, nclusters
 * is below 1 or above nitems, a node refers to something other than an item 0 .. nitems-1 or a node
 * of lower index, an item or a node occurs more than once in the tree (so each occurs exactly
 * once), or memory for the node-number list (nitems-nclusters ints) runs out. Nothing outside ids
 * and that list is ever written, and every item gets a number below nclusters.
 * Cost: linear in nitems.
 */
CLUSTER_EXPORT void cuttree(int nitems, const TreeNode* tree, int nclusters, int ids[]);

/*
 * clusterdistance: the distance between two groups of items by one of five rules.
 *
 * nrows, ncols, data, mask, weight, transpose: the data (see above); nitems is ncols when transpose
 * is nonzero, else nrows. nitems1, items1 and nitems2, items2: the two groups as lists of item
 * numbers, only read; they may overlap and repeat items (a repeated item counts as often as named).
 * dist: metric code. method:
 *   'a' the measure between the groups' arithmetic-mean centroids,
 *   'm' the measure between their median centroids,
 *   's' the shortest distance between a member of one and a member of the other,
 *   'x' the longest such distance (never below 0),
 *   'v' the sum of the distances of all nitems1*nitems2 pairs divided by nitems1*nitems2.
 * A centroid leaves out a dimension that no member of its group has.
 * Returns the distance; -1 for bad input or no memory: nitems1 or nitems2 below 1, an item number
 * outside 0 .. nitems-1, or (rules 'a' and 'm' only) working memory that cannot be allocated;
 * -2 for a method letter that is none of the five, once the lists have passed the checks.
 * Cost: 's', 'x', 'v' apply the measure nitems1*nitems2 times. On several threads 's' and 'x'
 *   scan chunks of 4096 pairs on the threads and then the chunks' results in order, with one
 *   double of scratch per chunk, which gives the plain scan's result to the bit (of equal
 *   extremes, zeros of both signs among them, the first in pair order); 'v' measures blocks of
 *   up to 256K pairs on the threads into two scratch buffers (4 MB at most) while one thread
 *   adds up the block before in pair order. Without that scratch, when it cannot be allocated,
 *   every rule runs on the calling thread alone, with the same result. 'a' and 'm'
 * apply it once after a pass over both groups, with a centroid matrix of two items ('m' also a
 * scratch list as long as the longer group and a median per dimension).
 */
CLUSTER_EXPORT double clusterdistance(int nrows, int ncols, double** data, int** mask,
                                      const double weight[], int nitems1, int nitems2,
                                      const int items1[], const int items2[], char dist,
                                      char method, int transpose);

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
 * sequence of set_seed, so one seed gives one result (ids, error and nfound); npass 0 draws
 * nothing, and its result does not depend on the seed.
 * Failure signals, with nothing else written: nfound 0 when nclusters is less than 1 or greater
 * than nitems, or when npass is 0 and ids holds a number outside 0 .. nclusters-1; nfound -1 when
 * memory runs out (everything allocated has been freed). ids and error hold a result only when
 * nfound is at least 1.
 * Cost: per sweep one centroid computation and, for every item not alone in its cluster, the
 * distance to its own centroid and, unless bounds prove that no other centroid is strictly nearer,
 * to every centroid; a pass ends after the first sweep whose total does not fall. Bounds serve
 * metric 'e' with a full mask, every value finite and at most 2^256 in magnitude and every weight
 * within 2^-256 .. 2^256; they never change a result. With means, rows as items and unit weights,
 * only the centroids of the clusters whose members changed are formed again (the same members
 * give the same centroid to the bit). The distances of a sweep, and in that case the centroid
 * sums too, run on several threads, where the total of a sweep is summed while the next sweep's
 * distances are computed and, when no cluster can come down to one member, the moves are made
 * from a list of the items that move; the results are the same at every thread count. Memory,
 * allocated once per call before the first pass: the centroid matrix and its mask (nclusters x
 * ndims), at most three arrays of nitems ints and one of nitems doubles (five and two on several
 * threads, and one int per 512 items) and four of nclusters numbers, with method 'm' nitems
 * doubles for the medians; with bounds nitems doubles and a second centroid matrix; with metric
 * 'e', rows as items, a full mask and unit weights a packed copy of the data (nitems x ndims
 * doubles, rounded up) and three tables of about nclusters x ndims doubles.
 */
CLUSTER_EXPORT void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask,
                             const double weight[], int transpose, int npass, char method,
                             char metric, int ids[], double* error, int* nfound);

/*
 * getclustermedoids: the medoid of every cluster of a partition, from a distance matrix.
 *
 * nclusters, nitems: sizes. distmatrix: the distance matrix of the nitems items (only read).
 * ids: nitems cluster numbers in 0 .. nclusters-1. medoids, costs: the caller's arrays of
 * nclusters entries. Every number of ids is checked first: when one lies outside 0 .. nclusters-1,
 * or when nclusters or nitems is negative, the call returns having written nothing to medoids and
 * costs (it has no other failure signal). Otherwise, for every cluster with members, medoids[c]
 * becomes the member whose summed distance to the other members is smallest (the lowest item
 * number among equal sums) and costs[c] that sum; a cluster of one member has it as medoid with
 * cost 0. The result is that of the scan that takes the items in increasing order and stops an
 * item's summation as soon as its running sum exceeds the best sum of its cluster so far, also
 * with negative, infinite or NaN distances: every member's summation is carried to its end
 * (its sum and its highest running sum), on several threads for large clusters, and the medoids
 * are then chosen item by item in increasing order, an item only when none of its running sums
 * exceeded the best sum at its turn. A cluster none of whose sums is below the largest double
 * (NaN or infinite distances) has its first member as medoid. A cluster without members keeps
 * its medoids entry; every cluster's cost starts at the largest double.
 * Cost: the sum over the clusters of their squared sizes in distance reads (nitems*nitems / k
 * for k clusters of equal size). Memory: two arrays of nitems doubles and nitems + 2*nclusters + 2
 * ints; when they cannot be allocated the medoids come from the stopping scan itself, on the
 * calling thread, with the same result.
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
 * The passes continue the random sequence of set_seed, so one seed gives one result (ids, error
 * and nfound); npass 0 draws nothing, and its result does not depend on the seed. NaN or infinite
 * distances still give a solution (nfound at least 1), whose error may then be NaN or infinite.
 * Failure signals, with nothing else written: nfound 0 when nclusters is less than 1 or greater
 * than nitems, or when npass is 0 and ids holds a number outside 0 .. nclusters-1 or leaves a
 * cluster empty; nfound -1 when memory runs out (everything allocated has been freed).
 * Cost: per iteration the reads of getclustermedoids and nitems*nclusters for the nearest
 * medoids, both on the threads when large; no distance is computed. Memory, allocated once per
 * call: two arrays of nitems ints (one when npass is 1 or less), the memory of getclustermedoids,
 * nitems doubles when the nearest medoids run on several threads, and two arrays of nclusters
 * numbers; the distance matrix (nitems*(nitems-1)/2 doubles) is the caller's.
 */
CLUSTER_EXPORT void kmedoids(int nclusters, int nitems, double** distmatrix, int npass, int ids[],
                             double* error, int* nfound);

#ifdef __cplusplus
}
#endif

#endif

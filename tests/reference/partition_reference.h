// Plain reference implementation of the partitioning methods: kcluster (k-means and k-medians),
// getclustermedoids and kmedoids. Test-only, written on the reference foundation
// (foundation_reference.h) with its own random generator, one statement per documented step, so
// that the library and the plug-ins can be compared with it exactly on random inputs.
#ifndef CLUSTER_TESTS_REFERENCE_PARTITION_REFERENCE_H
#define CLUSTER_TESTS_REFERENCE_PARTITION_REFERENCE_H

namespace reference {

// The library's kcluster, argument for argument. nclusters below 1, more clusters than items, or
// (npass 0) a cluster number outside 0 .. nclusters-1 in ids: nfound 0 and nothing else written.
// Draws from reference::uniform, so it follows reference::set_seed.
void kcluster(int nclusters, int nrows, int ncols, double** data, int** mask, const double weight[],
              int transpose, int npass, char method, char metric, int ids[], double* error,
              int* nfound);

// The library's getclustermedoids. A cluster with members none of whose summed distances is below
// the largest finite double (all NaN or infinite) gets its lowest-numbered member as medoid and
// keeps the largest finite double as cost; a cluster without members keeps its medoids entry.
void getclustermedoids(int nclusters, int nitems, double** distmatrix, const int ids[],
                       int medoids[], double costs[]);

// The library's kmedoids. nclusters below 1, more clusters than items, or (npass 0) an initial
// partition with a number out of range or an empty cluster: nfound 0 and nothing else written.
// The first pass becomes the best even when its total is NaN or not below the largest finite
// double, so a call that ran has nfound of at least 1.
void kmedoids(int nclusters, int nitems, double** distmatrix, int npass, int ids[], double* error,
              int* nfound);

}  // namespace reference

#endif

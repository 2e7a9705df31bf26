// Plain reference implementation of the library's documented core algorithms: the distance
// measures, metric selection, ranking, the random generator and random partitions, the distance
// matrix, averages and cluster centroids. Test-only. Every function is written the simple way,
// one statement per documented step and every sum in its documented order, so that the library's
// faster code can be compared with it bit for bit on random inputs.
#ifndef CLUSTER_TESTS_REFERENCE_FOUNDATION_REFERENCE_H
#define CLUSTER_TESTS_REFERENCE_FOUNDATION_REFERENCE_H

namespace reference {

// ---- distance measures ------------------------------------------------------------------------
// Item index1 of data1 against item index2 of data2 over the dimensions present in both masks;
// transpose 0: items are rows, otherwise columns. ndims of 0 or less reads nothing and gives 0.
using Measure = double (*)(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                           const double weight[], int index1, int index2, int transpose);

double euclid(int ndims, double** data1, double** data2, int** mask1, int** mask2,
              const double weight[], int index1, int index2, int transpose);
double cityblock(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                 const double weight[], int index1, int index2, int transpose);
double correlation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                   const double weight[], int index1, int index2, int transpose);
double acorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose);
double ucorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                    const double weight[], int index1, int index2, int transpose);
double uacorrelation(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                     const double weight[], int index1, int index2, int transpose);
double spearman(int ndims, double** data1, double** data2, int** mask1, int** mask2,
                const double weight[], int index1, int index2, int transpose);
double kendall(int ndims, double** data1, double** data2, int** mask1, int** mask2,
               const double weight[], int index1, int index2, int transpose);

// 'e' 'b' 'c' 'a' 'u' 'x' 's' 'k'; every other code gives euclid.
Measure setmetric(char metric);

// ---- ranking ----------------------------------------------------------------------------------
// qsort comparison of two entries of the index array being sorted: by the values they index,
// NaN after every number and equal to NaN.
int compare(const void* a, const void* b);
// index = 0 .. n-1 ordered by values, through the C library's qsort. n <= 0 touches nothing.
void sort(int n, const double values[], int index[]);
// malloc'd 0-based ranks with ties averaged (caller frees), or null when memory runs out.
double* getrank(int n, const double values[]);

// ---- data matrix with mask --------------------------------------------------------------------
int makedatamask(int nrows, int ncols, double*** pdata, int*** pmask);
void freedatamask(int nrows, double** data, int** mask);

// ---- random numbers ---------------------------------------------------------------------------
// The reference keeps its own generator state; like the library's, the first draw after set_seed
// reseeds the C library's rand() and takes the two state words from it.
void set_seed(int seed);
double uniform();
// b from n trials with success probability p (0 < p <= 1/2): inversion below n*p = 30, BTPE above.
int binomial(int n, double p);
void randomassign(int nclusters, int nitems, int ids[]);

// How often each way through the binomial draw was taken since the last reset, so that a test can
// see that its random inputs reached every branch.
struct BinomialPaths {
  long inversion = 0;
  long triangle = 0;
  long parallelogram = 0;
  long parallelogram_reject = 0;
  long right_tail = 0;
  long right_tail_reject = 0;
  long left_tail = 0;
  long left_tail_reject = 0;
  long explicit_up = 0;    // explicit evaluation with m < x
  long explicit_down = 0;  // explicit evaluation with m > x
  long explicit_reject = 0;
  long squeeze_accept = 0;
  long squeeze_reject = 0;
  long bound_accept = 0;
  long bound_reject = 0;
};
BinomialPaths& binomial_paths();

// ---- distance matrix --------------------------------------------------------------------------
// malloc'd ragged lower triangle (row 0 null), or null for fewer than two items.
double** distancematrix(int nrows, int ncols, double** data, int** mask, const double weight[],
                        char metric, int transpose);
void freedistancematrix(double** matrix, int nitems);

// ---- averages and centroids -------------------------------------------------------------------
double mean(int n, const double x[]);
double median(int n, double x[]);
void getclustermeans(int nclusters, int nrows, int ncols, double** data, int** mask,
                     const int ids[], double** cdata, int** cmask, int transpose);
void getclustermedians(int nclusters, int nrows, int ncols, double** data, int** mask,
                       const int ids[], double** cdata, int** cmask, int transpose,
                       double scratch[]);
int getclustercentroids(int nclusters, int nrows, int ncols, double** data, int** mask,
                        const int ids[], double** cdata, int** cmask, int transpose, char method);

}  // namespace reference

#endif

/* Compiled as strict C99 with warnings as errors: the public header must stay valid C. */
#include "cluster.h"

double (*const header_c99_mean)(int, const double[]) = mean;

/* The version is usable where a program chooses code by it: in the preprocessor. */
#if !defined(CLUSTER_VERSION) || CLUSTER_VERSION < 10000
#error "CLUSTER_VERSION is missing or not a number of the preprocessor"
#endif

/* Compiled as strict C99 with warnings as errors: the public header must stay valid C. */
#include "cluster.h"

double (*const header_c99_mean)(int, const double[]) = mean;

/* A small C program that links the clustering library: the distance matrix of six points in the
 * plane under two metrics, printed as a lower triangle. */
#include <stdio.h>
#include <stdlib.h>

#include "cluster.h"

enum { NPOINTS = 6, NDIMS = 2 };

/* Reads only entries with j < i, so row 0 is never touched, and the column header stops at n - 2
   because the last point has no entry below the diagonal. */
static void print_matrix(const char* title, double** matrix, int n) {
  /* The six spaces match the %6d row labels, keeping the %9 columns aligned. */
  printf("%s\n      ", title);
  for (int j = 0; j < n - 1; j++) printf("%9d", j);
  printf("\n");
  for (int i = 1; i < n; i++) {
    printf("%6d", i);
    for (int j = 0; j < i; j++) printf("%9.3f", matrix[i][j]);
    printf("\n");
  }
  printf("\n");
}

/* Rows are separate allocations, released before the pointer array that reaches them. */
static void free_matrix(double** matrix, int n) {
  for (int i = 1; i < n; i++) free(matrix[i]);
  free(matrix);
}

int main(void) {
  double values[NPOINTS][NDIMS] = {{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}, {5, 7}};
  int ones[NPOINTS][NDIMS];
  double* data[NPOINTS];
  int* mask[NPOINTS];
  const double weight[NDIMS] = {1, 1};
  for (int i = 0; i < NPOINTS; i++) {
    for (int d = 0; d < NDIMS; d++) ones[i][d] = 1;
    /* A two-dimensional array does not convert to double**, hence the row pointers. */
    data[i] = values[i];
    mask[i] = ones[i];
  }

  printf("Six points in the plane:\n");
  for (int i = 0; i < NPOINTS; i++) printf("  %d: (%g, %g)\n", i, values[i][0], values[i][1]);
  printf("\n");

  const struct { char code; const char* title; } metrics[] = {
      {'e', "Mean squared difference (metric 'e'):"},
      {'b', "Mean absolute difference (metric 'b'):"},
  };
  for (size_t m = 0; m < sizeof metrics / sizeof metrics[0]; m++) {
    /* Points 0 and 3 differ by 5 in both coordinates: 'e' gives (25 + 25) / 2 = 25, 'b' gives 5. */
    double** matrix = distancematrix(NPOINTS, NDIMS, data, mask, weight, metrics[m].code, 0);
    if (!matrix) {
      fprintf(stderr, "distancematrix: out of memory\n");
      return 1;
    }
    print_matrix(metrics[m].title, matrix, NPOINTS);
    free_matrix(matrix, NPOINTS);
  }
  return 0;
}

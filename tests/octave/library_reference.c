/* Runs the library the way the plug-ins do, for the Octave tests to compare with:
 *   library_reference avgpart|reppart k seed data.txt out.txt
 * data.txt: nrows ncols, then the values row by row. out.txt: the 1-based ids, one per line, and
 * for avgpart then the k x ncols centroids row by row, every double with 17 significant digits, which reads back exactly. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cluster.h"

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  const int k = atoi(argv[2]);
  FILE* in = fopen(argv[4], "r");
  int nrows, ncols;
  if (!in || fscanf(in, "%d %d", &nrows, &ncols) != 2) return 2;
  double** data = malloc(sizeof(double*) * nrows);
  int** mask = malloc(sizeof(int*) * nrows);
  double* weight = malloc(sizeof(double) * ncols);
  for (int j = 0; j < ncols; j++) weight[j] = 1.0;
  for (int i = 0; i < nrows; i++) {
    data[i] = malloc(sizeof(double) * ncols);
    mask[i] = malloc(sizeof(int) * ncols);
    for (int j = 0; j < ncols; j++) {
      if (fscanf(in, "%lf", &data[i][j]) != 1) return 2;
      mask[i][j] = 1;
    }
  }
  fclose(in);
  int* ids = malloc(sizeof(int) * nrows);
  double error;
  int nfound;
  FILE* out = fopen(argv[5], "w");
  set_seed(atoi(argv[3]));
  if (strcmp(argv[1], "avgpart") == 0) {
    kcluster(k, nrows, ncols, data, mask, weight, 0, 3, 'a', 'e', ids, &error, &nfound);
    if (nfound < 1) return 1;
    double** cdata = malloc(sizeof(double*) * k);
    int** cmask = malloc(sizeof(int*) * k);
    for (int c = 0; c < k; c++) {
      cdata[c] = malloc(sizeof(double) * ncols);
      cmask[c] = malloc(sizeof(int) * ncols);
    }
    getclustercentroids(k, nrows, ncols, data, mask, ids, cdata, cmask, 0, 'a');
    for (int i = 0; i < nrows; i++) fprintf(out, "%d\n", ids[i] + 1);
    for (int c = 0; c < k; c++)
      for (int j = 0; j < ncols; j++) fprintf(out, "%.17g\n", cdata[c][j]);
  } else {
    double** distances = distancematrix(nrows, ncols, data, mask, weight, 'e', 0);
    if (!distances) return 1;
    kmedoids(k, nrows, distances, 3, ids, &error, &nfound);
    if (nfound < 1) return 1;
    for (int i = 0; i < nrows; i++) fprintf(out, "%d\n", ids[i] + 1);
  }
  fclose(out);
  return 0;
}

// A data matrix with its mask: all rows or nothing.
#include "testing.h"

namespace {

TEST(Makedatamask, AllocatesEveryRowAndFreesThemAll) {
  double** data = nullptr;
  int** mask = nullptr;
  ASSERT_EQ(cluster::makedatamask(3, 4, &data, &mask), 1);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) {
      data[r][c] = r + c;
      mask[r][c] = 1;
    }
  cluster::freedatamask(3, data, mask);
}

TEST(Makedatamask, ExhaustedMemoryLeavesNothing) {
  double** data;
  int** mask;
  int result = -1;
  const long total = testing_support::sweep_allocations(
      [&] {
        // A non-null pattern is put back before each run, so the check below can tell an
        // out-parameter left alone from one set to null.
        data = reinterpret_cast<double**>(0x1);
        mask = reinterpret_cast<int**>(0x1);
        result = cluster::makedatamask(4, 3, &data, &mask);
        // A run with a failed allocation leaves the caller nothing to free; a non-zero result
        // hands over both matrices.
        if (result) cluster::freedatamask(4, data, mask);
      },
      [&](long k) {
        EXPECT_EQ(result, 0);
        // A failing row-pointer array leaves the out-parameters untouched; a failing row nulls them.
        if (k <= 2) {
          EXPECT_EQ(data, reinterpret_cast<double**>(0x1));
          EXPECT_EQ(mask, reinterpret_cast<int**>(0x1));
        } else {
          EXPECT_EQ(data, nullptr);
          EXPECT_EQ(mask, nullptr);
        }
      });
  // Two row-pointer arrays, then a data row and a mask row for each of the 4 rows, make 10
  // allocations, so failures 3 to 10 are those of the rows.
  EXPECT_EQ(total, 2 + 2 * 4);
}

TEST(Makedatamask, NegativeSizesAllocateNothing) {
  double** data = nullptr;
  int** mask = nullptr;
  EXPECT_EQ(cluster::makedatamask(-1, 3, &data, &mask), 0);
  EXPECT_EQ(cluster::makedatamask(3, -1, &data, &mask), 0);
}

}  // namespace

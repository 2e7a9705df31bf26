// The allocation layer: sizes that overflow are failures, not short blocks.
#include <cstdint>

#include "testing.h"

namespace {

TEST(Allocate, OverflowingSizesFail) {
  EXPECT_EQ(cluster::allocate(SIZE_MAX / 2, 8), nullptr);
  EXPECT_EQ(cluster::allocate(SIZE_MAX, 2), nullptr);
  EXPECT_EQ(cluster::allocatezeroed(SIZE_MAX / 4 + 1, 4), nullptr);
  void* empty = cluster::allocate(0, 8);
  EXPECT_NE(empty, nullptr) << "a zero-byte request still gives a block that free accepts";
  cluster::release(empty);
}

}  // namespace

// How the library's loops use the team of threads of parallel.h: how many threads a piece of work
// is worth, and the two shapes of loop that the distance functions share. Every output value is
// still computed by the operations that one thread would use, in the same order; only which
// thread computes it, and when, depends on the thread count.
#ifndef CLUSTER_THREADS_H
#define CLUSTER_THREADS_H

#include <cstddef>

#include "internal.h"
#include "parallel.h"

namespace cluster {

// The threads for work of nterms distance terms (pairs times dimensions, or reads of a distance
// matrix): one thread for every common::kThreadWork of them.
inline int threadsforwork(double nterms) {
  const double useful = nterms / static_cast<double>(common::kThreadWork);
  return common::threadsfor(useful < 1           ? 1
                            : useful > (1 << 20) ? 1 << 20
                                                 : static_cast<std::size_t>(useful),
                            1);
}

// Calls row(i) once for every i in first .. n-1 on the team's threads, in blocks of consecutive
// rows handed out from the last row down: in a triangle the later rows are the longer ones, so
// the blocks that run last are short and no thread is left alone with a long one.
template <class Row>
void fortriangle(common::Team& team, int first, int n, const Row& row) {
  if (n <= first) return;
  const std::size_t count = n - first;
  const std::size_t grain = count / (8 * static_cast<std::size_t>(team.size())) + 1;
  team.run(count, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t b = begin; b < end; b++) row(n - 1 - static_cast<int>(b));
  });
}

// For a step that reads rows of per-pair values in order (calculate_weights): make(i, out)
// fills row i (at most rowsize values of T) and use(i, row) consumes it, for i = 0 .. nrows-1,
// on one thread at a time and in that order, so use sees exactly the rows and the order of the
// plain loop. With several threads the rows are made a block at a time into one of two buffers,
// while one thread uses the block made before from the other: each job of the team is the use of
// one block and the making of the next block's rows. work counts the terms of all rows (see
// threadsforwork). Returns false, having used nothing, when the buffers cannot be allocated.
template <class T, class Make, class Use>
bool rowsinorder(int nrows, std::size_t rowsize, double work, const Make& make, const Use& use) {
  common::Team team(threadsforwork(work));
  if (team.size() == 1) {
    Scratch<T> row(rowsize);
    if (!row) return false;
    for (int i = 0; i < nrows; i++) {
      make(i, row.get());
      use(i, row.get());
    }
    return true;
  }
  // Blocks of about 4 MB each, at least 8 rows per thread: few jobs, each long enough for its
  // threads to start.
  const std::size_t threads = team.size();
  const std::size_t fit = ((std::size_t{4} << 20) / sizeof(T)) / (rowsize ? rowsize : 1);
  const std::size_t block = fit > 8 * threads ? fit : 8 * threads;
  const std::size_t n = nrows > 0 ? nrows : 0;
  Scratch<T> buffers(2 * block * rowsize);
  if (!buffers) return false;
  const auto buffer = [&](std::size_t b) { return buffers.get() + b % 2 * block * rowsize; };
  const auto rowsof = [&](std::size_t b) {
    return b * block >= n ? 0 : n - b * block < block ? n - b * block : block;
  };
  // Job b uses block b - 1 (item 0 of the job) and makes the rows of block b (items 1 ..).
  for (std::size_t b = 0; b <= (n + block - 1) / block; b++) {
    const std::size_t used = b == 0 ? 0 : rowsof(b - 1), made = rowsof(b);
    team.run((b > 0) + made, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t x = begin; x < end; x++) {
        if (b > 0 && x == 0) {
          for (std::size_t r = 0; r < used; r++)
            use(static_cast<int>((b - 1) * block + r), buffer(b - 1) + r * rowsize);
        } else {
          const std::size_t r = x - (b > 0);
          make(static_cast<int>(b * block + r), buffer(b) + r * rowsize);
        }
      }
    });
  }
  return true;
}

}  // namespace cluster

#endif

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
// matrix): one thread for every kThreadWork of them, so that small inputs stay on the calling
// thread and a thread starts only where it has enough to do to pay for its start. Under
// ThreadSanitizer, whose tests need threads on small inputs to stay quick, far less work starts one.
#ifdef __SANITIZE_THREAD__
constexpr double kThreadWork = 1 << 12;
#else
constexpr double kThreadWork = 1 << 18;
#endif
inline int threadsforwork(double nterms) {
  const double useful = nterms / kThreadWork;
  return common::threadsfor(useful < 1 ? 1 : useful > (1 << 20) ? 1 << 20 : static_cast<std::size_t>(useful), 1);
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

// For a step that reads rows of per-pair values in order (single linkage, weights): make(i, out)
// fills row i (at most rowsize values of T) and use(i, row) consumes it, for i = 0 .. nrows-1.
// The rows are made a block at a time on the team's threads, and each block is used row after
// row on the calling thread, so use sees exactly the rows and the order of the plain loop. On one
// thread a block is one row. work counts the terms of all rows (see threadsforwork). Returns
// false, having used nothing, when the block cannot be allocated.
template <class T, class Make, class Use>
bool rowsinorder(int nrows, std::size_t rowsize, double work, const Make& make, const Use& use) {
  common::Team team(threadsforwork(work));
  const std::size_t threads = team.size();
  // Several rows per thread, within about 32 MB of block but never fewer rows than threads.
  const std::size_t budget = ((std::size_t{32} << 20) / sizeof(T)) / (rowsize ? rowsize : 1);
  std::size_t block = threads == 1 ? 1 : 8 * threads;
  if (block > budget) block = budget > threads ? budget : threads;
  Scratch<T> rows(block * rowsize);
  if (!rows) return false;
  for (std::size_t start = 0; start < static_cast<std::size_t>(nrows); start += block) {
    const std::size_t end = nrows - start < block ? nrows : start + block;
    T* const first = rows.get();
    team.run(end - start, 1, [&](std::size_t begin, std::size_t stop) {
      for (std::size_t r = begin; r < stop; r++) make(static_cast<int>(start + r), first + r * rowsize);
    });
    for (std::size_t r = 0; r < end - start; r++) use(static_cast<int>(start + r), first + r * rowsize);
  }
  return true;
}

}  // namespace cluster

#endif

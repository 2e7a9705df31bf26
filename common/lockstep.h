// The participants of one job of a common::Team working through a sequence of steps together:
// run the job as team.run(team.size(), 1, body), and participant p (the block that body gets)
// does its share of every step, with wait() between steps that depend on each other. Every
// participant has a thread of its own (a block cannot end before all have arrived, so no thread
// takes two), and the split of a step among participants decides only who computes an output
// value, never how: results do not depend on the number of participants.
//
// wait() spins briefly before it yields the processor: the steps of a factorisation are tens of
// microseconds long, too short to put threads to sleep and wake them for each one.
#ifndef COMMON_LOCKSTEP_H
#define COMMON_LOCKSTEP_H

#include <atomic>

#include "parallel.h"

namespace common {

// A count that participants wait on, on a cache line of its own, so that no two counts that
// different participants write share one; it starts at start.
template <class T, T start = 0>
struct alignas(64) LineCount {
  std::atomic<T> value{start};
};

class Lockstep {
 public:
  explicit Lockstep(int size) : size_(size) {}
  Lockstep(const Lockstep&) = delete;
  Lockstep& operator=(const Lockstep&) = delete;

  int size() const { return size_; }

  // Returns once every participant has called it as often as this one; what a participant wrote
  // before it is visible to every participant after it.
  void wait() {
    if (size_ == 1) return;
#ifndef CLUSTER_SINGLE_THREAD
    const unsigned generation = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == size_) {
      arrived_.store(0, std::memory_order_relaxed);
      generation_.store(generation + 1, std::memory_order_release);
      return;
    }
    for (int turn = 0; generation_.load(std::memory_order_acquire) == generation;) relax(turn);
#endif
  }

 private:
  const int size_;
  std::atomic<int> arrived_{0};
  std::atomic<unsigned> generation_{0};
};

// Part p of parts of the items first .. last-1: consecutive pieces of (nearly) equal size.
struct Share {
  int begin, end;
};

inline Share share(int first, int last, int p, int parts) {
  if (p >= parts || last <= first) return {first, first};
  const long long n = last - first;
  return {first + static_cast<int>(n * p / parts), first + static_cast<int>(n * (p + 1) / parts)};
}

}  // namespace common

#endif

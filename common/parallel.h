// The threads of the library and of the frontrank plug-in: a team of workers for one call, over
// POSIX threads, taken from the workers that the process keeps between calls. Work is handed out
// as blocks of consecutive items; every block runs exactly the code that one thread would run on
// those items, so a result never depends on how many threads there are or which ran what.
// Nothing is summed across blocks: a body writes only the outputs of its own items.
//
// No C++ runtime library is needed (no std::thread, no exceptions, memory from malloc): the
// plug-ins must not depend on libstdc++. Built with CLUSTER_SINGLE_THREAD (the 32-bit MATLAB
// plug-ins) the team never starts a thread and no environment variable is read.
#ifndef COMMON_PARALLEL_H
#define COMMON_PARALLEL_H

#include <cstddef>
#include <type_traits>

namespace common {

// The threads a call may use now: the processors of the process's CPU affinity, capped by the
// environment variable CLUSTER_NUM_THREADS when it holds a positive integer, else by
// OMP_NUM_THREADS (its first number) when that holds one. Read at every call; at least 1.
int threadcount();

// Threads for work of nitems items when one thread should have at least minitems of them: 1 for
// small work, never more than threadcount().
int threadsfor(std::size_t nitems, std::size_t minitems);

// The elementary steps (distance terms, comparisons) that pay for one thread's start, so that
// small inputs stay on the calling thread. Under ThreadSanitizer, whose tests need threads on
// small inputs to stay quick, far less work starts one.
#ifdef __SANITIZE_THREAD__
constexpr std::size_t kThreadWork = std::size_t{1} << 12;
#else
constexpr std::size_t kThreadWork = std::size_t{1} << 18;
#endif

// One turn of a thread that waits for another, counted in turn (start it at 0; it stops at
// kTurns): the processor's pause hint for the first kPauses turns, then giving the processor
// away at every turn, so that a waiting thread answers within a fraction of a microsecond at
// first and stays out of the way of threads that have work after.
constexpr int kPauses = 2000, kTurns = 2 * kPauses;
void relax(int& turn);

struct Workers;  // the threads of a team and its current job (parallel.cpp)

// The calling thread and up to nthreads - 1 workers that wait between jobs. A worker that the
// system refuses to start is simply missing: the team then has fewer threads, down to the calling
// thread alone. The workers outlive the team: the next team takes them over, so that a call does
// not wait for threads to start; a team that finds them taken (another call at the same time)
// starts workers of its own and ends them with itself. One team serves one call of the library
// at a time; a body must not start a team of its own.
class Team {
 public:
  explicit Team(int nthreads);
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // The threads that run a job, the calling thread included.
  int size() const { return 1 + nworkers_; }

  // Calls body(begin, end) for the blocks [begin, end) of grain consecutive items (the last one
  // shorter) that cover 0 .. n-1, each block once, in no fixed order, on the team's threads, and
  // returns when all have run. A body returns void, or bool with false for a failure (memory of
  // its own that ran out); run then returns false, after every block has run all the same.
  template <class Body>
  bool run(std::size_t n, std::size_t grain, const Body& body) {
    return dispatch(n, grain == 0 ? 1 : grain, &call<Body>, &body);
  }

 private:
  using Function = bool (*)(const void* body, std::size_t begin, std::size_t end);

  template <class Body>
  static bool call(const void* body, std::size_t begin, std::size_t end) {
    const Body& b = *static_cast<const Body*>(body);
    if constexpr (std::is_void_v<decltype(b(begin, end))>) {
      b(begin, end);
      return true;
    } else {
      return b(begin, end);
    }
  }

  bool dispatch(std::size_t n, std::size_t grain, Function function, const void* body);

  Workers* workers_ = nullptr;  // null without workers
  bool pooled_ = false;         // the workers are the process's, handed back at the end
  int nworkers_ = 0;
};

// One job on a team of its own, sized by threadsfor(n, minitems): for the calls that need only
// one parallel loop. With a single thread the blocks run on the calling thread in increasing
// order and no thread is started.
template <class Body>
bool parallel_for(std::size_t n, std::size_t grain, std::size_t minitems, const Body& body) {
  Team team(threadsfor(n, minitems));
  return team.run(n, grain, body);
}

}  // namespace common

#endif

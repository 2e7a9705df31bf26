// The team of threads of parallel.h. A job is a counter of blocks that every thread, the calling
// one included, takes from until it runs out. The calls of the library run many short jobs one
// after another (a k-means sweep is two of a fraction of a millisecond), so a worker that has
// finished one spins for a while, watching for the next, before it sleeps on a condition
// variable: waking a sleeping thread costs tens of microseconds.
//
// Joining a job: a worker counts itself busy, then checks that the job is open; the calling
// thread closes the job when it finds no block left, then waits until no worker is busy. Both
// steps are sequentially consistent, so either the worker sees the job closed and leaves, or the
// calling thread sees it busy and waits for it: the calling thread never waits for a worker that
// has not woken yet, and the fields of a job change only while no worker is inside work().
#include "parallel.h"

#include <cstdlib>
#include <new>

#ifndef CLUSTER_SINGLE_THREAD
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace common {

#ifdef CLUSTER_SINGLE_THREAD

int threadcount() { return 1; }

struct Team::State {};

Team::Team(int) {}

Team::~Team() {}

void* Team::worker(void*) { return nullptr; }

#else

namespace {

// The positive integer at the start of an environment variable's value ("4", or "4,2" as
// OMP_NUM_THREADS allows), or 0 when it is unset or holds none.
long threadsetting(const char* name) {
  const char* value = std::getenv(name);
  if (!value || *value < '0' || *value > '9') return 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  if (*end != '\0' && *end != ',') return 0;
  return n > 0 ? n : 0;
}

int affinitycount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 && online < 1 << 16 ? static_cast<int>(online) : 1;
}

}  // namespace

int threadcount() {
  long n = affinitycount();
  long cap = threadsetting("CLUSTER_NUM_THREADS");
  if (cap == 0) cap = threadsetting("OMP_NUM_THREADS");
  if (cap > 0 && cap < n) n = cap;
  return static_cast<int>(n);
}

struct Team::State {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // a new job, or the end
  std::atomic<unsigned long> generation{0};        // counts the jobs handed out
  std::atomic<bool> open{false};                   // the current job may still be joined
  std::atomic<int> busy{0};                        // workers that may be inside the current job
  std::atomic<int> sleeping{0};                    // workers asleep or about to be (under mutex)
  std::atomic<bool> stop{false};
  pthread_t* threads = nullptr;
};

Team::Team(int nthreads) {
  if (nthreads <= 1) return;
  State* state = static_cast<State*>(std::malloc(sizeof(State)));
  if (!state) return;
  state_ = new (state) State;
  state_->threads =
      static_cast<pthread_t*>(std::malloc(sizeof(pthread_t) * static_cast<std::size_t>(nthreads - 1)));
  if (!state_->threads) return;
  // Workers block every signal, so that the host's handlers (Ctrl-C in Octave) keep running on
  // the threads that the host knows.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  for (int t = 0; t < nthreads - 1; t++) {
    if (pthread_create(&state_->threads[t], nullptr, &Team::worker, this) != 0) break;
    nworkers_++;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

Team::~Team() {
  if (!state_) return;
  pthread_mutex_lock(&state_->mutex);
  state_->stop.store(true);
  pthread_cond_broadcast(&state_->wake);
  pthread_mutex_unlock(&state_->mutex);
  for (int t = 0; t < nworkers_; t++) pthread_join(state_->threads[t], nullptr);
  std::free(state_->threads);
  pthread_mutex_destroy(&state_->mutex);
  pthread_cond_destroy(&state_->wake);
  state_->~State();
  std::free(state_);
}

void* Team::worker(void* argument) {
  Team& team = *static_cast<Team*>(argument);
  State& state = *team.state_;
  unsigned long seen = 0;
  for (;;) {
    // Watch for a job after the one last seen through kTurns turns of relax() (about a
    // millisecond); sleep when none comes. A worker registers as sleeping under the mutex before
    // it checks the generation again, so it either sees a job handed out meanwhile or is woken
    // by dispatch().
    for (int turn = 0; turn < kTurns && state.generation.load() == seen && !state.stop.load();)
      relax(turn);
    if (state.generation.load() == seen && !state.stop.load()) {
      pthread_mutex_lock(&state.mutex);
      state.sleeping.fetch_add(1);
      while (state.generation.load() == seen && !state.stop.load())
        pthread_cond_wait(&state.wake, &state.mutex);
      state.sleeping.fetch_sub(1);
      pthread_mutex_unlock(&state.mutex);
    }
    if (state.stop.load()) break;
    seen = state.generation.load();
    state.busy.fetch_add(1);
    if (state.open.load()) team.work();
    state.busy.fetch_sub(1);
  }
  return nullptr;
}

#endif

void relax(int& turn) {
  if (turn < kPauses) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
#ifndef CLUSTER_SINGLE_THREAD
    sched_yield();
#endif
  }
  if (turn < kTurns) turn++;
}

int threadsfor(std::size_t nitems, std::size_t minitems) {
  const int available = threadcount();
  if (available <= 1 || minitems == 0) return available;
  const std::size_t useful = nitems / minitems;
  return useful < static_cast<std::size_t>(available) ? (useful < 1 ? 1 : static_cast<int>(useful))
                                                      : available;
}

void Team::work() {
  for (;;) {
    const std::size_t begin = next_.fetch_add(grain_, std::memory_order_relaxed);
    if (begin >= n_) return;
    const std::size_t end = n_ - begin < grain_ ? n_ : begin + grain_;
    if (!function_(body_, begin, end)) failed_.store(true, std::memory_order_relaxed);
  }
}

bool Team::dispatch(std::size_t n, std::size_t grain, Function function, const void* body) {
  function_ = function;
  body_ = body;
  n_ = n;
  grain_ = grain;
  next_.store(0, std::memory_order_relaxed);
  failed_.store(false, std::memory_order_relaxed);
#ifndef CLUSTER_SINGLE_THREAD
  // Workers are called only when there is more than one block for them to share.
  const bool shared = nworkers_ > 0 && n > grain;
  if (shared) {
    state_->open.store(true);
    state_->generation.fetch_add(1);
    if (state_->sleeping.load() > 0) {
      pthread_mutex_lock(&state_->mutex);
      pthread_cond_broadcast(&state_->wake);
      pthread_mutex_unlock(&state_->mutex);
    }
  }
  work();
  if (shared) {
    // Every block is taken; the busy workers are inside their last ones.
    state_->open.store(false);
    for (int turn = 0; state_->busy.load() > 0;) relax(turn);
  }
#else
  work();
#endif
  return !failed_.load(std::memory_order_relaxed);
}

}  // namespace common

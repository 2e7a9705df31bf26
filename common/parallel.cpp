// The team of threads of parallel.h. Workers sleep on a condition variable between jobs; a job is
// a counter of blocks that every thread, the calling one included, takes from until it runs out.
// A worker joins a job only while it is open and counts itself busy as it joins, under the mutex;
// the calling thread closes the job when it finds no block left and then waits only for the busy
// workers, never for one that has not woken yet (that one finds the job closed and sleeps on).
// Invariant: the fields of the current job change only while no worker is inside work().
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
  pthread_cond_t done = PTHREAD_COND_INITIALIZER;  // the last busy worker finished
  unsigned long generation = 0;                    // counts the jobs handed out
  bool open = false;                               // the current job may still be joined
  int busy = 0;                                    // workers inside the current job
  bool stop = false;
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
  state_->stop = true;
  pthread_cond_broadcast(&state_->wake);
  pthread_mutex_unlock(&state_->mutex);
  for (int t = 0; t < nworkers_; t++) pthread_join(state_->threads[t], nullptr);
  std::free(state_->threads);
  pthread_mutex_destroy(&state_->mutex);
  pthread_cond_destroy(&state_->wake);
  pthread_cond_destroy(&state_->done);
  state_->~State();
  std::free(state_);
}

void* Team::worker(void* argument) {
  Team& team = *static_cast<Team*>(argument);
  State& state = *team.state_;
  unsigned long seen = 0;
  pthread_mutex_lock(&state.mutex);
  for (;;) {
    while (!state.stop && (state.generation == seen || !state.open))
      pthread_cond_wait(&state.wake, &state.mutex);
    if (state.stop) break;
    seen = state.generation;
    state.busy++;
    pthread_mutex_unlock(&state.mutex);
    team.work();
    pthread_mutex_lock(&state.mutex);
    if (--state.busy == 0) pthread_cond_signal(&state.done);
  }
  pthread_mutex_unlock(&state.mutex);
  return nullptr;
}

#endif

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
  // Workers are woken only when there is more than one block for them to share.
  const bool shared = nworkers_ > 0 && n > grain;
  if (shared) {
    pthread_mutex_lock(&state_->mutex);
    state_->generation++;
    state_->open = true;
    pthread_cond_broadcast(&state_->wake);
    pthread_mutex_unlock(&state_->mutex);
  }
  work();
  if (shared) {
    pthread_mutex_lock(&state_->mutex);
    state_->open = false;
    while (state_->busy > 0) pthread_cond_wait(&state_->done, &state_->mutex);
    pthread_mutex_unlock(&state_->mutex);
  }
#else
  work();
#endif
  return !failed_.load(std::memory_order_relaxed);
}

}  // namespace common

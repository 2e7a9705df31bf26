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
//
// Starting a thread costs tens of microseconds, a team of 8 about a third of a millisecond, so the
// workers belong to a pool of the process (of each copy of the library: every plug-in has its
// own) that one team at a time takes over. Workers 0 .. active-1 serve the team that holds them;
// the others park on a condition variable of their own until a larger team comes. The pool ends
// its workers when the library is unloaded or the process exits; a child process after fork(),
// which has none of them, starts a pool of its own.
#include "parallel.h"

#include <atomic>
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

Team::Team(int) {}

Team::~Team() {}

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

// The threads of a team and its current job.
struct Workers {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;    // a new job, or the end
  pthread_cond_t resume = PTHREAD_COND_INITIALIZER;  // a team that takes parked workers, or the end
  std::atomic<unsigned long> generation{0};          // counts the jobs handed out
  std::atomic<bool> open{false};                     // the current job may still be joined
  std::atomic<int> busy{0};                          // workers that may be inside the current job
  std::atomic<int> sleeping{0};  // workers asleep on wake or about to be (under mutex)
  std::atomic<int> active{0};    // the workers that serve the team
  std::atomic<bool> stop{false};
  pid_t process = 0;             // the process that started the workers

  // The current job; written by the calling thread only while no worker is inside it.
  bool (*function)(const void*, std::size_t, std::size_t) = nullptr;
  const void* body = nullptr;
  std::size_t n = 0, grain = 1;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};

  struct Slot {
    Workers* workers;
    int index;
    pthread_t thread;
  };
  Slot* slots = nullptr;  // room for capacity workers, of which started run
  int capacity = 0, started = 0;
};

namespace {

// Takes blocks of the current job until none is left.
void work(Workers& w) {
  for (;;) {
    const std::size_t begin = w.next.fetch_add(w.grain, std::memory_order_relaxed);
    if (begin >= w.n) return;
    const std::size_t end = w.n - begin < w.grain ? w.n : begin + w.grain;
    if (!w.function(w.body, begin, end)) w.failed.store(true, std::memory_order_relaxed);
  }
}

void* worker(void* argument) {
  const Workers::Slot& slot = *static_cast<const Workers::Slot*>(argument);
  Workers& w = *slot.workers;
  const int index = slot.index;
  unsigned long seen = 0;
  for (;;) {
    if (index >= w.active.load()) {
      pthread_mutex_lock(&w.mutex);
      while (index >= w.active.load() && !w.stop.load()) pthread_cond_wait(&w.resume, &w.mutex);
      pthread_mutex_unlock(&w.mutex);
      if (w.stop.load()) break;
    }
    // Watch for a job after the one last seen through kTurns turns of relax() (about a
    // millisecond); sleep when none comes. A worker registers as sleeping under the mutex before
    // it checks the generation again, so it either sees a job handed out meanwhile or is woken
    // by dispatch().
    for (int turn = 0; turn < kTurns && w.generation.load() == seen && !w.stop.load();)
      relax(turn);
    if (w.generation.load() == seen && !w.stop.load()) {
      pthread_mutex_lock(&w.mutex);
      w.sleeping.fetch_add(1);
      while (w.generation.load() == seen && !w.stop.load()) pthread_cond_wait(&w.wake, &w.mutex);
      w.sleeping.fetch_sub(1);
      pthread_mutex_unlock(&w.mutex);
    }
    if (w.stop.load()) break;
    seen = w.generation.load();
    // A worker that the team no longer counts parks at the top of the loop.
    if (index >= w.active.load()) continue;
    w.busy.fetch_add(1);
    if (w.open.load()) work(w);
    w.busy.fetch_sub(1);
  }
  return nullptr;
}

// Room for capacity workers, none started yet; null when memory runs out.
Workers* newworkers(int capacity) {
  void* memory = std::malloc(sizeof(Workers));
  if (!memory) return nullptr;
  Workers* w = new (memory) Workers;
  w->slots = static_cast<Workers::Slot*>(
      std::malloc(sizeof(Workers::Slot) * static_cast<std::size_t>(capacity)));
  if (!w->slots) {
    w->~Workers();
    std::free(w);
    return nullptr;
  }
  w->capacity = capacity;
  w->process = getpid();
  return w;
}

// Starts workers up to count of them (at most the capacity) and makes the first count active;
// returns how many there are. Workers block every signal, so that the host's handlers (Ctrl-C in
// Octave) keep running on the threads that the host knows.
int serve(Workers& w, int count) {
  if (count > w.capacity) count = w.capacity;
  if (w.started < count) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    for (; w.started < count; w.started++) {
      Workers::Slot& slot = w.slots[w.started];
      slot.workers = &w;
      slot.index = w.started;
      if (pthread_create(&slot.thread, nullptr, &worker, &slot) != 0) break;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  if (count > w.started) count = w.started;
  pthread_mutex_lock(&w.mutex);
  w.active.store(count);
  pthread_cond_broadcast(&w.resume);
  pthread_mutex_unlock(&w.mutex);
  return count;
}

// Ends and joins every worker, and releases w.
void endworkers(Workers* w) {
  pthread_mutex_lock(&w->mutex);
  w->stop.store(true);
  pthread_cond_broadcast(&w->wake);
  pthread_cond_broadcast(&w->resume);
  pthread_mutex_unlock(&w->mutex);
  for (int t = 0; t < w->started; t++) pthread_join(w->slots[t].thread, nullptr);
  std::free(w->slots);
  pthread_mutex_destroy(&w->mutex);
  pthread_cond_destroy(&w->wake);
  pthread_cond_destroy(&w->resume);
  w->~Workers();
  std::free(w);
}

// The process's workers. Whoever sets taken owns the other fields until it clears it.
struct Pool {
  std::atomic<bool> taken{false};
  bool closed = false;  // the library is going away: teams start workers of their own
  Workers* workers = nullptr;
  ~Pool() {
    if (taken.exchange(true)) return;  // a team still holds them: the process is ending anyway
    closed = true;
    if (workers && workers->process == getpid()) endworkers(workers);
  }
};
Pool pool;

// The workers of the pool for a team that wants count of them, or null when the pool is taken,
// closed, or cannot have them.
Workers* takepool(int count) {
  if (pool.taken.exchange(true, std::memory_order_acquire)) return nullptr;
  // After fork() the child has none of the parent's threads; their memory is left alone, since
  // its mutex may have been held by one of them.
  if (pool.workers && pool.workers->process != getpid()) pool.workers = nullptr;
  if (!pool.closed && !pool.workers) {
    const int processors = affinitycount();
    pool.workers = newworkers(count > processors - 1 ? count : processors - 1);
  }
  if (pool.closed || !pool.workers) {
    pool.taken.store(false, std::memory_order_release);
    return nullptr;
  }
  return pool.workers;
}

}  // namespace

Team::Team(int nthreads) {
  if (nthreads <= 1) return;
  workers_ = takepool(nthreads - 1);
  pooled_ = workers_ != nullptr;
  if (!workers_) workers_ = newworkers(nthreads - 1);
  if (workers_) nworkers_ = serve(*workers_, nthreads - 1);
}

Team::~Team() {
  if (!workers_) return;
  if (pooled_)
    pool.taken.store(false, std::memory_order_release);
  else
    endworkers(workers_);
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

bool Team::dispatch(std::size_t n, std::size_t grain, Function function, const void* body) {
#ifndef CLUSTER_SINGLE_THREAD
  // Workers are called only when there is more than one block for them to share.
  if (nworkers_ > 0 && n > grain) {
    Workers& w = *workers_;
    w.function = function;
    w.body = body;
    w.n = n;
    w.grain = grain;
    w.next.store(0, std::memory_order_relaxed);
    w.failed.store(false, std::memory_order_relaxed);
    w.open.store(true);
    w.generation.fetch_add(1);
    if (w.sleeping.load() > 0) {
      pthread_mutex_lock(&w.mutex);
      pthread_cond_broadcast(&w.wake);
      pthread_mutex_unlock(&w.mutex);
    }
    work(w);
    // Every block is taken; the busy workers are inside their last ones.
    w.open.store(false);
    for (int turn = 0; w.busy.load() > 0;) relax(turn);
    return !w.failed.load(std::memory_order_relaxed);
  }
#endif
  // On the calling thread alone, the blocks in increasing order.
  bool ok = true;
  for (std::size_t begin = 0; begin < n; begin += grain)
    if (!function(body, begin, n - begin < grain ? n : begin + grain)) ok = false;
  return ok;
}

}  // namespace common

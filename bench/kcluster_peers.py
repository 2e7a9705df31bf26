#!/usr/bin/python3
"""kcluster next to scikit-learn's KMeans on the same data and thread counts, in one command.

Times kcluster (through the build's libcluster.so, in this process) and scikit-learn's KMeans
(Lloyd, init='random', n_init=3) on the same 100000 x 16 data, both on one thread, on eight and on
every thread the process may use, their calls taken in turn so that a change in the machine's
load meets both, and prints the best and the median whole call of each and their ratios. It also
runs bench/kcluster_bench for the speed-up over threads of a sweep of kcluster (the reassignment
of every row plus the centroid update, averaged over the sweeps of a pass, without the set-up of
a call).
Usage: kcluster_peers.py BUILD_DIR
"""
import ctypes
import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np
from sklearn.cluster import KMeans
from threadpoolctl import threadpool_limits

ROWS, COLUMNS, CLUSTERS = 100000, 16, 10
ROUNDS = 5


def data():
    """The generator of kcluster_bench.cpp: row i around centre i % 10, LCG noise in [0, 4)."""
    mask = (1 << 64) - 1
    state = 12345
    values = np.empty(ROWS * COLUMNS)
    for n in range(ROWS * COLUMNS):
        state = (state * 6364136223846793005 + 1442695040888963407) & mask
        values[n] = (state >> 11) * 2.0**-53 * 4.0
    i = np.arange(ROWS)[:, None]
    d = np.arange(COLUMNS)[None, :]
    return values.reshape(ROWS, COLUMNS) + ((i % CLUSTERS) * 37 + d * 11) % 17


class Library:
    """kcluster of the shared library on x, one whole call per run()."""

    def __init__(self, build, x):
        self.lib = ctypes.CDLL(os.path.join(build, "libcluster.so"))
        self.x = x
        self.ones = np.ones(x.shape, dtype=np.intc)
        n, d = x.shape
        self.rows = (ctypes.c_void_p * n)(*[x.ctypes.data + i * x.strides[0] for i in range(n)])
        self.masks = (ctypes.c_void_p * n)(*[self.ones.ctypes.data + i * self.ones.strides[0]
                                             for i in range(n)])
        self.weight = np.ones(d)
        self.ids = np.zeros(n, dtype=np.intc)

    def run(self, threads):
        os.environ["CLUSTER_NUM_THREADS"] = str(threads)
        error, nfound = ctypes.c_double(), ctypes.c_int()
        self.lib.set_seed(7)
        start = time.perf_counter()
        self.lib.kcluster(CLUSTERS, self.x.shape[0], self.x.shape[1], self.rows, self.masks,
                          self.weight.ctypes.data_as(ctypes.c_void_p), 0, 3, ctypes.c_char(b"a"),
                          ctypes.c_char(b"e"), self.ids.ctypes.data_as(ctypes.c_void_p),
                          ctypes.byref(error), ctypes.byref(nfound))
        seconds = time.perf_counter() - start
        if nfound.value < 1:
            sys.exit("kcluster failed")
        return seconds


def sklearn_fit(x, threads):
    with threadpool_limits(threads):
        start = time.perf_counter()
        KMeans(CLUSTERS, init="random", n_init=3, algorithm="lloyd", random_state=0).fit(x)
        return time.perf_counter() - start


def sweeps(build):
    """Seconds of one sweep per thread argument of kcluster_bench (0: every thread), each the
    median of its repetitions."""
    env = {k: v for k, v in os.environ.items() if k not in ("CLUSTER_NUM_THREADS", "OMP_NUM_THREADS")}
    out = subprocess.run([os.path.join(build, "bench", "kcluster_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=3", "--benchmark_filter=BM_KclusterSweep"],
                         check=True, capture_output=True, text=True, env=env).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        argument = int(b["run_name"].split("/")[1])
        runs.setdefault(argument, []).append(b["real_time"] / 1000.0 / b["sweeps"])
    return {t: statistics.median(times) for t, times in runs.items()}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    x = np.ascontiguousarray(data())
    library = Library(build, x)
    everything = len(os.sched_getaffinity(0))
    print(f"kcluster whole call (100000 x 16, k 10, npass 3, 'a', 'e') vs scikit-learn KMeans "
          f"(lloyd, init random, n_init 3), {ROUNDS} calls of each in turn: best and median")
    for t, label in ((1, "1 thread"), (8, "8 threads"), (everything, f"all ({everything}) threads")):
        library.run(t), sklearn_fit(x, t)  # warm up
        ours, theirs = [], []
        for _ in range(ROUNDS):
            ours.append(library.run(t))
            theirs.append(sklearn_fit(x, t))
        a, b = min(ours), min(theirs)
        ma, mb = statistics.median(ours), statistics.median(theirs)
        print(f"  {label:18s} kcluster {a:6.3f} s (median {ma:6.3f})   scikit-learn {b:6.3f} s "
              f"(median {mb:6.3f})   ratio {a / b:5.2f} (medians {ma / mb:5.2f})")
    sweep = sweeps(build)
    print(f"kcluster sweep: 1 thread {sweep[1] * 1e3:.2f} ms, 8 threads {sweep[8] * 1e3:.2f} ms "
          f"(speed-up x{sweep[1] / sweep[8]:.1f}), all {sweep[0] * 1e3:.2f} ms "
          f"(x{sweep[1] / sweep[0]:.1f})")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""kcluster next to scikit-learn's KMeans on the same data and thread counts, in one command.

Runs bench/kcluster_bench and times scikit-learn's KMeans (Lloyd, init='random', n_init=3) on the
same 100000 x 16 data, both on one thread, on eight and on every thread the process may use, and
prints the whole calls and their ratio. It also prints the speed-up over threads of a sweep of
kcluster (the reassignment of every row plus the centroid update, averaged over the sweeps of a
pass, without the set-up of a call).
Usage: kcluster_peers.py BUILD_DIR
"""
import json
import os
import subprocess
import sys

import numpy as np
from sklearn.cluster import KMeans
from threadpoolctl import threadpool_limits

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import best_of  # noqa: E402

ROWS, COLUMNS, CLUSTERS = 100000, 16, 10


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


def ours(build):
    """Seconds of the whole call and of one sweep per thread argument (0: every thread), each the
    median of its repetitions, and the thread count that argument 0 stood for."""
    env = {k: v for k, v in os.environ.items() if k not in ("CLUSTER_NUM_THREADS", "OMP_NUM_THREADS")}
    out = subprocess.run([os.path.join(build, "bench", "kcluster_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=3"],
                         check=True, capture_output=True, text=True, env=env).stdout
    runs, everything = {}, 0
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name, argument = b["run_name"].split("/")[:2]
        seconds = b["real_time"] / 1000.0
        if name == "BM_KclusterSweep":
            seconds /= b["sweeps"]
        runs.setdefault((name, int(argument)), []).append(seconds)
        if int(argument) == 0:
            everything = int(b["threads"])
    median = {key: sorted(times)[len(times) // 2] for key, times in runs.items()}
    whole = {t: median[("BM_KclusterThreePasses", t)] for t in (1, 8, 0)}
    sweep = {t: median[("BM_KclusterSweep", t)] for t in (1, 8, 0)}
    return whole, sweep, everything


def sklearn_fit(x, threads):
    def fit():
        with threadpool_limits(threads):
            KMeans(CLUSTERS, init="random", n_init=3, algorithm="lloyd", random_state=0).fit(x)
    fit()  # warm up
    _, median = best_of(fit, 3)
    return median


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    x = data()
    whole, sweep, everything = ours(build)
    print(f"kcluster whole call (100000 x 16, k 10, npass 3, 'a', 'e') vs scikit-learn KMeans "
          f"(lloyd, init random, n_init 3), median seconds")
    for t, label in ((1, "1 thread"), (8, "8 threads"), (0, f"all ({everything}) threads")):
        peer = sklearn_fit(x, t if t else everything)
        print(f"  {label:18s} kcluster {whole[t]:7.3f} s   scikit-learn {peer:7.3f} s   "
              f"ratio {whole[t] / peer:5.2f}")
    print(f"kcluster sweep: 1 thread {sweep[1] * 1e3:.2f} ms, 8 threads {sweep[8] * 1e3:.2f} ms "
          f"(speed-up x{sweep[1] / sweep[8]:.1f}), all {sweep[0] * 1e3:.2f} ms "
          f"(x{sweep[1] / sweep[0]:.1f})")


if __name__ == "__main__":
    main()

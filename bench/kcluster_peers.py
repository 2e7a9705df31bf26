#!/usr/bin/python3
"""kcluster next to scikit-learn's KMeans on the same data, in one command.

Runs bench/kcluster_bench (seconds per sweep: one reassignment of every row to its nearest
centroid plus the centroid update, without the set-up of a call) and times scikit-learn's Lloyd iterations on the same
100000 x 16 data on one thread (init='random', n_init=3), then prints both and their ratio.
Usage: kcluster_peers.py BUILD_DIR
"""
import json
import os
import subprocess
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402
from sklearn.cluster import KMeans  # noqa: E402
from threadpoolctl import threadpool_limits  # noqa: E402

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
    """Seconds per sweep: (three sweeps - one sweep) / 2 from the two Sweep benchmarks, each the
    median of its repetitions, so that the set-up of a call is not counted."""
    out = subprocess.run([os.path.join(build, "bench", "kcluster_bench"), "--benchmark_format=json",
                          "--benchmark_filter=Sweep", "--benchmark_repetitions=5"],
                         check=True, capture_output=True, text=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b["real_time"] / 1000.0)
    median = {name: sorted(times)[len(times) // 2] for name, times in runs.items()}
    return (median["BM_KclusterSweep/1"] - median["BM_KclusterSweep/0"]) / 2


def sklearn_per_iteration(x):
    best = float("inf")
    with threadpool_limits(1):
        for seed in range(3):
            model = KMeans(CLUSTERS, init="random", n_init=3, algorithm="lloyd", random_state=seed)
            start = time.perf_counter()
            model.fit(x)
            elapsed = time.perf_counter() - start
            # n_iter_ counts the best initialisation only; time one run per initialisation instead.
            single = KMeans(CLUSTERS, init="random", n_init=1, algorithm="lloyd", random_state=seed,
                            max_iter=model.n_iter_, tol=0.0)
            start = time.perf_counter()
            single.fit(x)
            best = min(best, (time.perf_counter() - start) / single.n_iter_)
    return best, elapsed


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    x = data()
    sweep = ours(build)
    iteration, fit = sklearn_per_iteration(x)
    print(f"kcluster     {sweep * 1e3:8.2f} ms per sweep")
    print(f"scikit-learn {iteration * 1e3:8.2f} ms per Lloyd iteration (one thread; fit of 3 inits {fit:.2f} s)")
    print(f"ratio kcluster / scikit-learn: {sweep / iteration:.2f}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times treecluster and fastcluster on the same data in one process and checks that their merge
heights agree: 'm', 'a', 'c' from a supplied distance matrix against fastcluster.linkage on the same
condensed matrix ('complete', 'average', 'centroid'), and 's' from the data against
fastcluster.linkage_vector(X, 'single'). Points are uniform in 16 dimensions.
The library runs on one thread and on all (fastcluster has one thread); 'a' is also timed from the
data, where the library builds the distance matrix on its threads.
Usage: hierarchical_peers.py LIBCLUSTER_SO [n ...]   (default n: 1000 2000 4000)
Needs Debian's python3-numpy, python3-scipy and python3-fastcluster (run with /usr/bin/python3)."""
import ctypes
import os
import sys
import time

import numpy as np
from scipy.spatial.distance import pdist

try:
    import fastcluster
except ImportError:
    sys.exit("fastcluster is missing: apt-get install python3-fastcluster, then run with /usr/bin/python3")

NDIMS = 16
PEER = {"m": "complete", "a": "average", "c": "centroid"}


class TreeNode(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int), ("right", ctypes.c_int), ("distance", ctypes.c_double)]


libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]


def load(path):
    lib = ctypes.CDLL(path)
    lib.treecluster.restype = ctypes.POINTER(TreeNode)
    lib.treecluster.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                                ctypes.c_void_p, ctypes.c_int, ctypes.c_char, ctypes.c_char,
                                ctypes.c_void_p]
    return lib


def row_pointers(array, ctype):
    rows = (ctypes.POINTER(ctype) * array.shape[0])()
    for i in range(array.shape[0]):
        rows[i] = array[i].ctypes.data_as(ctypes.POINTER(ctype))
    return rows


class Problem:
    """The points, their mask and weights, the condensed matrix of the library's metric 'e' (mean
    squared difference) and the same distances as a ragged triangle over one buffer."""

    def __init__(self, n):
        self.n = n
        self.X = np.ascontiguousarray(np.random.default_rng(42).random((n, NDIMS)))
        self.ones = np.ones((n, NDIMS), dtype=np.intc)
        self.weight = np.ones(NDIMS)
        self.data = row_pointers(self.X, ctypes.c_double)
        self.mask = row_pointers(self.ones, ctypes.c_int)
        self.condensed = pdist(self.X, "sqeuclidean") / NDIMS
        # Row i of the triangle holds pairs (i, 0) .. (i, i-1); pdist lists (0, 1), (0, 2), ...
        i, j = np.tril_indices(n, -1)
        self.triangle_order = n * j - j * (j + 1) // 2 + (i - j - 1)
        self.pristine = self.condensed[self.triangle_order]
        self.buffer = self.pristine.copy()
        self.rows = (ctypes.POINTER(ctypes.c_double) * n)()
        base = self.buffer.ctypes.data
        for r in range(1, n):
            self.rows[r] = ctypes.cast(base + 8 * (r * (r - 1) // 2), ctypes.POINTER(ctypes.c_double))

    def treecluster(self, lib, method, supplied):
        tree = lib.treecluster(self.n, NDIMS, self.data, self.mask, self.weight.ctypes.data, 0, b"e",
                               method.encode(), self.rows if supplied else None)
        if not tree:
            raise RuntimeError("treecluster returned null")
        heights = np.array([tree[k].distance for k in range(self.n - 1)])
        libc.free(ctypes.cast(tree, ctypes.c_void_p))
        return heights


def best_time(run, prepare, repeats):
    best = float("inf")
    result = None
    for _ in range(repeats):
        prepare()
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def compare(problem, lib, method, repeats):
    if method in ("s", "a data"):
        linkage = method[0]
        ours, heights = best_time(lambda: problem.treecluster(lib, linkage, False), lambda: None, repeats)
        if linkage == "s":
            peer, Z = best_time(lambda: fastcluster.linkage_vector(problem.X, "single"), lambda: None, repeats)
            # fastcluster gives Euclidean distances, the library mean squared differences.
            agree = np.allclose(np.sort(np.sqrt(heights * NDIMS)), np.sort(Z[:, 2]), rtol=1e-9)
        else:
            peer, Z = best_time(lambda: fastcluster.linkage(problem.condensed, "average"), lambda: None, repeats)
            agree = np.allclose(np.sort(heights), np.sort(Z[:, 2]), rtol=1e-9)
        return ours, peer, agree

    def refill():
        np.copyto(problem.buffer, problem.pristine)

    ours, heights = best_time(lambda: problem.treecluster(lib, method, True), refill, repeats)
    copy = [None]

    def fresh():
        copy[0] = problem.condensed.copy()

    peer, Z = best_time(lambda: fastcluster.linkage(copy[0], PEER[method], preserve_input=False),
                        fresh, repeats)
    if method == "c":
        # fastcluster's centroid method works on the squares of its input, so hand it the roots;
        # its heights are then the roots of the library's.
        fresh_roots = np.sqrt(problem.condensed)
        Zc = fastcluster.linkage(fresh_roots, "centroid", preserve_input=False)
        agree = np.allclose(np.sort(heights), np.sort(Zc[:, 2] ** 2), rtol=1e-6)
    else:
        agree = np.allclose(np.sort(heights), np.sort(Z[:, 2]), rtol=1e-9)
    return ours, peer, agree


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    lib = load(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [1000, 2000, 4000]
    print(f"treecluster against fastcluster {fastcluster.__version__}, uniform points in {NDIMS} dimensions, best of repeats")
    print(f"{'method':<28} {'n':>5} {'threads':>7} {'library ms':>11} {'fastcluster ms':>15} {'ratio':>6} {'heights':>8}")
    previous = {}
    growth = {}
    setting = os.environ.get("CLUSTER_NUM_THREADS")
    for n in sizes:
        problem = Problem(n)
        repeats = 5 if n <= 1000 else 3
        for method, label in (("m", "'m' vs complete (matrix)"), ("a", "'a' vs average (matrix)"),
                              ("c", "'c' vs centroid (matrix)"), ("a data", "'a' vs average (data)"),
                              ("s", "'s' vs single (vector)")):
            # The library reads its thread count at every call: 1, then what the environment allows.
            for threads in ("1", setting or "all"):
                if threads == "all":
                    os.environ.pop("CLUSTER_NUM_THREADS", None)
                else:
                    os.environ["CLUSTER_NUM_THREADS"] = threads
                ours, peer, agree = compare(problem, lib, method, repeats)
                print(f"{label:<28} {n:>5} {threads:>7} {ours * 1e3:>11.1f} {peer * 1e3:>15.1f} {ours / peer:>6.2f} "
                      f"{'agree' if agree else 'DIFFER':>8}")
                if threads != "1":
                    continue
                if method in previous and n == 2 * previous[method][0]:
                    growth.setdefault(method, []).append((n, ours / previous[method][1], peer / previous[method][2]))
                previous[method] = (n, ours, peer)
    if setting is None:
        os.environ.pop("CLUSTER_NUM_THREADS", None)
    else:
        os.environ["CLUSTER_NUM_THREADS"] = setting
    for method, steps in growth.items():
        text = ", ".join(f"to n={n}: library x{a:.1f}, fastcluster x{b:.1f}" for n, a, b in steps)
        print(f"growth per doubling, '{method}': {text}")


if __name__ == "__main__":
    main()

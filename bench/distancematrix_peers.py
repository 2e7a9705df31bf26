#!/usr/bin/env python3
"""Times distancematrix (metric 'e') on one thread and on all, and scipy's pdist(X, 'sqeuclidean')
(one thread) on the same data in one process, and checks that they agree.
Usage: distancematrix_peers.py LIBCLUSTER_SO [n] [ndims]"""
import ctypes
import os
import sys

import numpy as np
from scipy.spatial.distance import pdist

from timing import best_of


def library_distances(lib, X):
    n, d = X.shape
    rows = (ctypes.POINTER(ctypes.c_double) * n)()
    ones = np.ones((n, d), dtype=np.intc)
    masks = (ctypes.POINTER(ctypes.c_int) * n)()
    for i in range(n):
        rows[i] = X[i].ctypes.data_as(ctypes.POINTER(ctypes.c_double))
        masks[i] = ones[i].ctypes.data_as(ctypes.POINTER(ctypes.c_int))
    weight = np.ones(d)
    wptr = weight.ctypes.data_as(ctypes.POINTER(ctypes.c_double))

    def run():
        # ones and weight stay referenced here: the row pointers point into them.
        return lib.distancematrix(n, d, rows, masks, wptr, b"e", 0) if ones is not None and weight is not None else None

    def free(m):
        for i in range(1, n):
            libc.free(ctypes.cast(m[i], ctypes.c_void_p))
        libc.free(ctypes.cast(m, ctypes.c_void_p))

    return run, free


libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]

def main():
    lib = ctypes.CDLL(sys.argv[1])
    lib.distancematrix.restype = ctypes.POINTER(ctypes.POINTER(ctypes.c_double))
    lib.distancematrix.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                                   ctypes.c_void_p, ctypes.c_char, ctypes.c_int]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 4000
    d = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    X = np.ascontiguousarray(np.random.default_rng(42).random((n, d)))
    run, free = library_distances(lib, X)

    m = run()
    reference = pdist(X, "sqeuclidean") / d  # the library's 'e' is the mean, not the sum
    ours = np.concatenate([np.ctypeslib.as_array(m[i], shape=(i,)) for i in range(1, n)])
    # pdist is ordered (0,1), (0,2), ...; the library's rows are (1,0), (2,0), (2,1), ...
    i, j = np.tril_indices(n, -1)
    order = np.lexsort((j, i))
    k = (n * j - j * (j + 1) // 2 + (i - j - 1))[order]
    assert np.allclose(ours, reference[k], rtol=1e-12, atol=0), "results differ"
    free(m)

    def ours_once():
        free(run())

    repeats = 7
    sp_best, sp_median = best_of(lambda: pdist(X, "sqeuclidean"), repeats)
    # The library reads its thread count at every call: 1, then what the environment allows.
    setting = os.environ.pop("CLUSTER_NUM_THREADS", None)
    times = {}
    for label, value in (("1 thread", "1"), ("all threads", setting)):
        if value is None:
            os.environ.pop("CLUSTER_NUM_THREADS", None)
        else:
            os.environ["CLUSTER_NUM_THREADS"] = value
        times[label] = best_of(ours_once, repeats)
    for label, (lib_best, lib_median) in times.items():
        print(f"distancematrix n={n} ndims={d} metric 'e', {label}: library {lib_best * 1e3:.1f} ms "
              f"(median {lib_median * 1e3:.1f}), scipy pdist sqeuclidean (one thread) {sp_best * 1e3:.1f} ms "
              f"(median {sp_median * 1e3:.1f}); library/scipy = {lib_best / sp_best:.2f}")
    print(f"distancematrix speed-up, 1 thread / all threads: x{times['1 thread'][0] / times['all threads'][0]:.2f}")


if __name__ == "__main__":
    main()

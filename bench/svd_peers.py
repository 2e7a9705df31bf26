#!/usr/bin/env python3
"""Times svd and numpy.linalg.svd(full_matrices=False) on the same matrices in one process, at the
same thread counts (one, eight and every processor of the process's affinity), checks that the
singular values agree, and prints the speed-ups and the ratios.
Usage: svd_peers.py LIBCLUSTER_SO

The library's count is CLUSTER_NUM_THREADS, which it reads at every call; NumPy's BLAS (Debian:
OpenBLAS) is limited with threadpoolctl. The script prints which BLAS NumPy loaded and its kernel.
The best of several calls is taken: on a machine shared with other work the medians vary more."""
import ctypes
import os
import sys
import time

import numpy as np
from threadpoolctl import threadpool_info, threadpool_limits

from timing import best_of

SHAPES = [(400, 400), (500, 300), (1000, 200)]


def library_svd(lib, A):
    m, n = A.shape
    u = np.empty_like(A)
    v = np.empty((n, n))
    w = np.empty(n)
    urows = (ctypes.POINTER(ctypes.c_double) * m)(
        *[u[i].ctypes.data_as(ctypes.POINTER(ctypes.c_double)) for i in range(m)])
    vrows = (ctypes.POINTER(ctypes.c_double) * n)(
        *[v[i].ctypes.data_as(ctypes.POINTER(ctypes.c_double)) for i in range(n)])
    ierr = ctypes.c_int(99)

    def run():
        u[...] = A  # svd factors in place
        lib.svd(m, n, urows, w.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), vrows,
                ctypes.byref(ierr))
        return u, w, v, ierr.value

    return run


def main():
    lib = ctypes.CDLL(sys.argv[1])
    lib.svd.restype = None
    lib.svd.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
                        ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    for pool in threadpool_info():
        print(f"numpy {np.__version__}: {pool['internal_api']} {pool['version']} kernel "
              f"{pool.get('architecture')} threads {pool['num_threads']}")
    available = len(os.sched_getaffinity(0))
    counts = sorted({1, min(8, available), available})
    rng = np.random.default_rng(42)
    repeats = 7
    for m, n in SHAPES:
        A = np.ascontiguousarray(rng.uniform(-1.0, 1.0, (m, n)))
        run = library_svd(lib, A)
        times = {}
        for count in counts:
            os.environ["CLUSTER_NUM_THREADS"] = str(count)
            with threadpool_limits(count):
                # OpenBLAS's threads keep spinning for a while after a call; the library is
                # timed first, once they are asleep, so that neither competes with the other.
                time.sleep(0.5)
                ours, _ = best_of(run, repeats)
                u, w, v, ierr = run()
                assert ierr == 0, f"svd ierr {ierr}"
                reference = np.linalg.svd(A, compute_uv=False)
                assert np.allclose(np.sort(w)[::-1], reference, rtol=0, atol=1e-12 * reference[0])
                assert np.allclose(u @ np.diag(w) @ v.T, A, rtol=0, atol=1e-12)
                peer, _ = best_of(lambda: np.linalg.svd(A, full_matrices=False), repeats)
            times[count] = ours, peer
            print(f"svd {m} x {n}, {count:2d} threads: library {ours * 1e3:6.1f} ms, "
                  f"numpy.linalg.svd {peer * 1e3:6.1f} ms; library/numpy = {ours / peer:.2f}")
        one = times[1]
        for count in counts[1:]:
            print(f"svd {m} x {n}: speed-up at {count} threads over 1: library "
                  f"x{one[0] / times[count][0]:.2f}, numpy x{one[1] / times[count][1]:.2f}")
    del os.environ["CLUSTER_NUM_THREADS"]


if __name__ == "__main__":
    main()

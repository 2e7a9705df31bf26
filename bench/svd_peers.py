#!/usr/bin/env python3
"""Times svd and numpy.linalg.svd(full_matrices=False) on the same matrices in one process, on one
thread, and checks that the singular values agree. Usage: svd_peers.py LIBCLUSTER_SO

NumPy's LAPACK is whatever BLAS NumPy loaded (Debian: OpenBLAS); the script prints which one and
its kernel, and limits it to one thread."""
import ctypes
import sys

import numpy as np

from timing import best_of

try:
    from threadpoolctl import threadpool_info, threadpool_limits
except ImportError:  # without it NumPy may use several threads: set OPENBLAS_NUM_THREADS=1
    threadpool_info, threadpool_limits = None, None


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
    if threadpool_limits:
        threadpool_limits(1)
        for pool in threadpool_info():
            print(f"numpy {np.__version__}: {pool['internal_api']} {pool['version']} kernel "
                  f"{pool.get('architecture')} threads {pool['num_threads']}")
    rng = np.random.default_rng(42)
    for m, n in [(400, 400), (1000, 200)]:
        A = np.ascontiguousarray(rng.uniform(-1.0, 1.0, (m, n)))
        run = library_svd(lib, A)
        u, w, v, ierr = run()
        assert ierr == 0, f"svd ierr {ierr}"
        reference = np.linalg.svd(A, compute_uv=False)
        assert np.allclose(np.sort(w)[::-1], reference, rtol=0, atol=1e-12 * reference[0])
        assert np.allclose(u @ np.diag(w) @ v.T, A, rtol=0, atol=1e-12)

        repeats = 5
        ours, ours_median = best_of(run, repeats)
        peer, peer_median = best_of(lambda: np.linalg.svd(A, full_matrices=False), repeats)
        print(f"svd {m} x {n}: library {ours * 1e3:.1f} ms (median {ours_median * 1e3:.1f}), "
              f"numpy.linalg.svd {peer * 1e3:.1f} ms (median {peer_median * 1e3:.1f}); "
              f"library/numpy = {ours / peer:.2f}")


if __name__ == "__main__":
    main()

"""Refused arguments raise ValueError naming the argument, before the library is called; memory
that runs out raises MemoryError, and the interpreter carries on."""
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided

import partrank

X = np.arange(12.0).reshape(6, 2)


def huge(rows, cols):
    """An array of rows x cols zeros that takes no memory (every element is the same double)."""
    return as_strided(np.zeros(1), shape=(rows, cols), strides=(0, 0))


CASES = [
    (lambda: partrank.pdist(X, metric="z"), "metric"),
    (lambda: partrank.pdist(X, metric=3), "metric"),
    (lambda: partrank.pdist([["a", "b"]]), "X must hold real numbers"),
    (lambda: partrank.pdist(np.ones((2, 2), complex)), "X must hold real numbers"),
    (lambda: partrank.pdist(np.arange(4.0)), "X must be 2-D"),
    (lambda: partrank.pdist(X, weights=[1.0]), "weights must hold one weight per column"),
    (lambda: partrank.pdist(X, weights=np.ones((2, 2))), "weights must be 1-D"),
    (lambda: partrank.pdist(X, mask=np.ones((6, 3))), "mask must have the shape of X"),
    (lambda: partrank.pdist(huge(2**31, 1)), "rows of X"),
    (lambda: partrank.pdist(huge(2, 2**31)), "columns of X"),
    (lambda: partrank.linkage(X, method="ward"), "method"),
    (lambda: partrank.linkage(X, metric="minkowski"), "metric"),
    (lambda: partrank.linkage(X[:1]), "X must have at least 2 rows"),
    (lambda: partrank.linkage(np.ones(4)), "X has 4 entries"),
    (lambda: partrank.linkage(np.ones(3), "centroid"), "needs the observations"),
    (lambda: partrank.linkage(np.ones(3), weights=[1.0]), "condensed"),
    (lambda: partrank.cut(np.ones((3, 3)), 2), "Z must be a linkage matrix"),
    (lambda: partrank.cut([[0, 1, 1, 2]], 3), "n_clusters must lie in 1 .. 2"),
    (lambda: partrank.cut([[0, 1, 1, 2]], 0), "n_clusters"),
    (lambda: partrank.cut([[0, 1, 1, 2], [0, 2, 1, 3]], 2), "twice"),
    (lambda: partrank.cut([[0, 1, 1, 2], [2, 4, 1, 3]], 2), r"Z\[1, 1\]"),
    (lambda: partrank.cut([[0, 0.5, 1, 2]], 1), r"Z\[0, 1\]"),
    (lambda: partrank.cut([[0, 1, 1, 2]], 1.0), "n_clusters must be an integer"),
    (lambda: partrank.KMeans(7).fit(X), "n_clusters must lie in 1 .. 6"),
    (lambda: partrank.KMeans(0).fit(X), "n_clusters"),
    (lambda: partrank.KMeans(2**40).fit(X), "n_clusters"),
    (lambda: partrank.KMeans(True).fit(X), "n_clusters must be an integer"),
    (lambda: partrank.KMeans(2, n_passes=0).fit(X), "n_passes"),
    (lambda: partrank.KMeans(2, centroid="mode").fit(X), "centroid"),
    (lambda: partrank.KMeans(2, seed=2**31).fit(X), "seed"),
    (lambda: partrank.KMeans(2, seed="x").fit(X), "seed"),
    (lambda: partrank.KMedoids(7).fit(X), "n_clusters must lie in 1 .. 6"),
    (lambda: partrank.KMedoids(2, metric="precomputed").fit(np.ones((3, 4))), "square"),
    (lambda: partrank.KMedoids(2, metric="precomputed").fit(np.ones(5)), "X has 5 entries"),
    (lambda: partrank.KMedoids(2, metric="precomputed").fit(np.ones(3), mask=np.ones(3)), "precomputed"),
    (lambda: partrank.KMedoids(2, metric="q").fit(X), "metric"),
    (lambda: partrank.SOM(0, 2).fit(X), "nxnodes"),
    (lambda: partrank.SOM(2, 2, n_iterations=-1).fit(X), "n_iterations"),
    (lambda: partrank.SOM(2, 2, init_rate="fast").fit(X), "init_rate"),
    (lambda: partrank.SOM(2, 2).fit(X[:1]), "X must have at least 2 rows"),
    (lambda: partrank.density_weights(X, cutoff=None), "cutoff"),
    (lambda: partrank.density_weights(X, 1.0, metric="?"), "metric"),
    (lambda: partrank.pareto_fronts([1.0, 2.0]), "objectives must be 2-D"),
    (lambda: partrank.pareto_fronts(huge(2**31, 1)), "candidates"),
]


@pytest.mark.parametrize("call,message", CASES, ids=[f"case{i}" for i in range(len(CASES))])
def test_refused_arguments(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_exhausted_memory_raises_memory_error():
    """Under an address-space limit the library's distance matrix cannot be allocated."""
    script = textwrap.dedent("""
        import resource
        import numpy as np
        import partrank

        def vmsize():
            for line in open("/proc/self/status"):
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024

        limit = vmsize() + 768 * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        X = np.zeros((20000, 1))   # a distance matrix of 1.6 GB, fronts of 3.2 GB
        for call in (lambda: partrank.linkage(X, "average"), lambda: partrank.pdist(X),
                     lambda: partrank.KMedoids(2, seed=1).fit(X), lambda: partrank.pareto_fronts(X)):
            try:
                call()
            except MemoryError:
                pass
            else:
                raise SystemExit("no MemoryError")
        print(partrank.linkage([[0.0], [1.0], [3.0]], "single")[:, 2])
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "[1. 4.]"

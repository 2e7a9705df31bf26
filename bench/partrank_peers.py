#!/usr/bin/env python3
"""Times partrank.linkage against fastcluster.linkage on scipy.spatial.distance.pdist, from Python,
on the same points (uniform in 16 dimensions): every method, from the observations to SciPy's
linkage matrix on both sides (the distances and the conversion to SciPy's format included).
partrank uses its metric 'e' (mean squared difference), fastcluster Euclidean distances; for
single, complete and centroid linkage the trees are the same and the heights map one to one
(sqrt(d * h)), which is checked.
Usage: partrank_peers.py [n ...]   (default n: 4000); run with the Python that has partrank
installed (python/install) and Debian's python3-fastcluster."""
import sys

import numpy as np
from scipy.spatial.distance import pdist

from timing import best_of

try:
    import fastcluster
except ImportError:
    sys.exit("fastcluster is missing: apt-get install python3-fastcluster")
import partrank

NDIMS = 16
METHODS = ("single", "complete", "average", "centroid")


def agreement(method, ours, theirs):
    if method == "average":  # averages of different measures: nothing to compare
        return "-"
    same = (np.array_equal(ours[:, [0, 1, 3]], theirs[:, [0, 1, 3]])
            and np.allclose(np.sqrt(NDIMS * ours[:, 2]), theirs[:, 2], rtol=1e-6))
    return "agree" if same else "DIFFER"


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [4000]
    print(f"partrank.linkage(X) against fastcluster.linkage(pdist(X)), fastcluster {fastcluster.__version__}, "
          f"uniform points in {NDIMS} dimensions, best of 5")
    print(f"{'method':<10} {'n':>6} {'partrank ms':>12} {'fastcluster ms':>15} {'ratio':>6} {'trees':>7}")
    for n in sizes:
        X = np.random.default_rng(42).random((n, NDIMS))
        for method in METHODS:
            # The trees of the last timed calls are the ones compared: no untimed reruns.
            last = {}
            ours, _ = best_of(lambda: last.__setitem__("ours", partrank.linkage(X, method)), 5)
            theirs, _ = best_of(lambda: last.__setitem__("theirs", fastcluster.linkage(pdist(X), method)), 5)
            trees = agreement(method, last["ours"], last["theirs"])
            print(f"{method:<10} {n:>6} {ours * 1e3:>12.1f} {theirs * 1e3:>15.1f} {ours / theirs:>6.2f} {trees:>7}")


if __name__ == "__main__":
    main()

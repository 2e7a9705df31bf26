"""Shared fixtures: the C library for direct calls, and small data sets with ties and holes."""
import os
import pathlib

import numpy as np
import pytest

from library import Library

METRICS = "ebcauxsk"


@pytest.fixture(scope="session")
def library():
    """The C library built by CMake: PARTRANK_LIBCLUSTER, else build/libcluster.so of the checkout."""
    path = os.environ.get("PARTRANK_LIBCLUSTER")
    if path is None:
        path = pathlib.Path(__file__).resolve().parents[2] / "build" / "libcluster.so"
        if not path.exists():
            pytest.skip("no libcluster.so to compare with: set PARTRANK_LIBCLUSTER")
    return Library(str(path))


def tied(seed, n, d, holes=0.0):
    """n x d values on a coarse grid (many equal distances), with a fraction of them NaN."""
    rng = np.random.default_rng(seed)
    X = rng.integers(0, 4, size=(n, d)).astype(np.float64)
    X[rng.random((n, d)) < holes] = np.nan
    return X


@pytest.fixture(params=[(1, 0.0), (2, 0.15)], ids=["full", "holes"])
def data(request):
    """Items with ties, without and with missing values."""
    seed, holes = request.param
    return tied(seed, 23, 4, holes)

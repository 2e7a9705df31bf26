"""SOM against somcluster called directly."""
import numpy as np
import pytest

import partrank
from library import Data


@pytest.mark.parametrize("grid", [(1, 1), (3, 2)])
@pytest.mark.parametrize("niterations", [0, 50])
@pytest.mark.parametrize("metric", "ec")
def test_som_equals_somcluster(library, data, grid, niterations, metric):
    model = partrank.SOM(*grid, n_iterations=niterations, init_rate=0.05, metric=metric, seed=8).fit(data)
    nodes, positions = library.somcluster(Data(data), *grid, 0.05, niterations, metric, 8)
    np.testing.assert_array_equal(model.map_, nodes)
    np.testing.assert_array_equal(model.positions_, positions)
    np.testing.assert_array_equal(model.labels_, positions[:, 0] * grid[1] + positions[:, 1])
    assert model.seed_ == 8


def test_som_without_seed_is_repeatable_from_seed_():
    X = np.random.default_rng(15).random((20, 3))
    first = partrank.SOM(2, 2, n_iterations=40).fit(X)
    again = partrank.SOM(2, 2, n_iterations=40, seed=first.seed_).fit(X)
    np.testing.assert_array_equal(first.map_, again.map_)

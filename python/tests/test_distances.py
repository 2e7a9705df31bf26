"""pdist and density_weights against distancematrix and calculate_weights called directly."""
import numpy as np
import pytest
import scipy.spatial.distance

import partrank
from conftest import METRICS, tied
from library import Data, condensed


@pytest.mark.parametrize("metric", METRICS)
def test_pdist_equals_distancematrix(library, data, metric):
    rows = library.distancematrix(Data(data), metric)
    np.testing.assert_array_equal(partrank.pdist(data, metric), condensed(rows))


def test_pdist_weights_and_given_mask(library):
    X = tied(3, 17, 5, holes=0.2)
    weights = np.array([1.0, 0.5, 2.0, 0.0, 3.0])
    present = np.random.default_rng(4).random(X.shape) < 0.8
    X[~present] = 7.0  # values the mask hides must not count
    for metric in "ebc":
        expected = condensed(library.distancematrix(Data(X, present, weights), metric))
        np.testing.assert_array_equal(partrank.pdist(X, metric, weights=weights, mask=present), expected)


def test_pdist_names_and_layouts():
    """Readable names, other dtypes and layouts give the same bits as float64 C-ordered rows."""
    X = tied(5, 30, 6)
    reference = partrank.pdist(X, "e")
    np.testing.assert_array_equal(partrank.pdist(X, "euclidean"), reference)
    np.testing.assert_array_equal(partrank.pdist(X.astype(np.int32)), reference)
    np.testing.assert_array_equal(partrank.pdist(np.asfortranarray(X)), reference)
    np.testing.assert_array_equal(partrank.pdist(X.tolist()), reference)
    wide = np.zeros((60, 6))
    wide[::2] = X  # rows apart from each other: read in place
    np.testing.assert_array_equal(partrank.pdist(wide[::2]), reference)
    backwards = X[::-1]  # a negative row stride
    np.testing.assert_array_equal(partrank.pdist(backwards), partrank.pdist(np.ascontiguousarray(backwards)))
    frozen = X.copy()
    frozen.setflags(write=False)
    np.testing.assert_array_equal(partrank.pdist(frozen), reference)
    np.testing.assert_array_equal(partrank.pdist(X, "cosine"), partrank.pdist(X, "u"))


def test_pdist_matches_scipy_order():
    """The condensed order is SciPy's: squareform takes it, and 'e' is sqeuclidean over d."""
    X = np.random.default_rng(6).random((12, 3))
    ours = partrank.pdist(X)
    np.testing.assert_allclose(ours, scipy.spatial.distance.pdist(X, "sqeuclidean") / 3, rtol=1e-12)
    np.testing.assert_allclose(partrank.pdist(X, "cityblock"), scipy.spatial.distance.pdist(X, "cityblock") / 3,
                               rtol=1e-12)
    assert scipy.spatial.distance.squareform(ours).shape == (12, 12)


def test_pdist_of_fewer_than_two_rows_is_empty():
    assert partrank.pdist(np.zeros((1, 3))).shape == (0,)
    assert partrank.pdist(np.zeros((0, 3))).shape == (0,)


def test_pdist_of_large_input_converts_in_tiles(library):
    """More than one tile of rows and columns, with a remainder."""
    X = tied(7, 150, 3)
    np.testing.assert_array_equal(partrank.pdist(X), condensed(library.distancematrix(Data(X), "e")))


@pytest.mark.parametrize("metric", "ebs")
@pytest.mark.parametrize("cutoff,exponent", [(1.0, 1.0), (2.5, 0.5), (0.0, 1.0)])
def test_density_weights_equal_calculate_weights(library, data, metric, cutoff, exponent):
    expected = library.calculate_weights(Data(data), metric, cutoff, exponent)
    np.testing.assert_array_equal(partrank.density_weights(data, cutoff, exponent, metric), expected)


def test_density_weights_worked_example():
    """Two items 0.5 apart (metric 'b') with cutoff 1 and a third far away: 1/1.5, 1/1.5, 1."""
    np.testing.assert_array_equal(partrank.density_weights([[0.0], [0.5], [3.0]], 1.0, 1.0, "b"),
                                  [1 / 1.5, 1 / 1.5, 1.0])

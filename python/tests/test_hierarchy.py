"""linkage and cut against treecluster and cuttree called directly, and against SciPy's own
fixtures where the methods agree."""
import numpy as np
import pytest
import scipy.cluster.hierarchy as hierarchy
from scipy.cluster.tests import hierarchy_test_data as fixtures

import partrank
from conftest import tied
from library import Data, condensed, linkage_matrix

METHODS = {"single": "s", "complete": "m", "average": "a", "centroid": "c"}

# The worked example: items 0, 1, 3, 7, 8.5 in one dimension under metric 'b'.
FIVE = [[0.0], [1.0], [3.0], [7.0], [8.5]]


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("metric", "ebc")
def test_linkage_equals_treecluster(library, data, method, metric):
    nodes = library.treecluster(Data(data), metric, METHODS[method])
    np.testing.assert_array_equal(partrank.linkage(data, method, metric), linkage_matrix(nodes))


@pytest.mark.parametrize("method", ["single", "complete", "average"])
def test_linkage_of_condensed_distances_equals_treecluster_on_the_matrix(library, data, method):
    rows = library.distancematrix(Data(data), "e")
    nodes = library.treecluster(Data(data), "e", METHODS[method], rows)
    np.testing.assert_array_equal(partrank.linkage(condensed(rows), method), linkage_matrix(nodes))


def test_linkage_weights_and_mask(library):
    X = tied(8, 19, 3, holes=0.1)
    weights = [0.5, 1.0, 2.0]
    for method in "smac":
        nodes = library.treecluster(Data(X, weights=weights), "e", method)
        np.testing.assert_array_equal(partrank.linkage(X, method, weights=weights), linkage_matrix(nodes))
    present = ~np.isnan(X)
    np.testing.assert_array_equal(partrank.linkage(np.nan_to_num(X, nan=5.0), "c", mask=present),
                                  partrank.linkage(X, "c"))


def test_linkage_worked_example():
    """The documented trees of the five items, in SciPy's numbering."""
    a = [[0, 1, 1.0, 2], [3, 4, 1.5, 2], [2, 5, 2.5, 3], [6, 7, 77 / 12, 5]]
    np.testing.assert_array_equal(partrank.linkage(FIVE, "average", "b"), a)
    m = [[0, 1, 1.0, 2], [3, 4, 1.5, 2], [2, 5, 3.0, 3], [6, 7, 8.5, 5]]
    np.testing.assert_array_equal(partrank.linkage(FIVE, "complete", "b"), m)


@pytest.mark.parametrize("method", ["single", "complete", "average"])
def test_linkage_equals_scipy_on_its_condensed_fixture(method):
    expected = getattr(fixtures, f"linkage_ytdist_{method}")
    np.testing.assert_allclose(partrank.linkage(fixtures.ytdist, method), expected, rtol=1e-9)


def test_centroid_heights_map_to_scipy_on_its_fixture():
    """On Euclidean data the library's mean squared differences are SciPy's heights squared over d."""
    X = fixtures.X
    Z = partrank.linkage(X, "centroid")
    np.testing.assert_array_equal(Z[:, [0, 1, 3]], fixtures.linkage_X_centroid[:, [0, 1, 3]])
    np.testing.assert_allclose(np.sqrt(X.shape[1] * Z[:, 2]), fixtures.linkage_X_centroid[:, 2], rtol=1e-7)


@pytest.mark.parametrize("method", ["single", "complete", "centroid"])
def test_linkage_agrees_with_scipy_on_euclidean_data(method):
    X = np.random.default_rng(9).random((40, 5))
    ours, theirs = partrank.linkage(X, method), hierarchy.linkage(X, method)
    np.testing.assert_array_equal(ours[:, [0, 1, 3]], theirs[:, [0, 1, 3]])
    np.testing.assert_allclose(np.sqrt(5 * ours[:, 2]), theirs[:, 2], rtol=1e-10)


def test_scipy_takes_the_linkage_matrix():
    X = np.random.default_rng(10).random((30, 4))
    for method in METHODS:
        Z = partrank.linkage(X, method)
        assert hierarchy.is_valid_linkage(Z, throw=True)
        hierarchy.dendrogram(Z, no_plot=True)
        labels = hierarchy.fcluster(Z, 4, criterion="maxclust")
        assert labels.min() == 1 and labels.max() <= 4
        assert hierarchy.cut_tree(Z, n_clusters=4).shape == (30, 1)


def test_cut_worked_example():
    Z = partrank.linkage(FIVE, "single", "cityblock")
    table = {1: [0, 0, 0, 0, 0], 2: [0, 0, 0, 1, 1], 3: [2, 2, 0, 1, 1], 4: [3, 3, 0, 1, 2], 5: [3, 4, 0, 1, 2]}
    for k, ids in table.items():
        np.testing.assert_array_equal(partrank.cut(Z, k), ids)


@pytest.mark.parametrize("method", METHODS)
def test_cut_equals_cuttree_of_the_same_tree(library, data, method):
    """The cut reads Z[:, 0] as left and Z[:, 1] as right, and names clusters as cuttree does;
    against the library's own tree (whose sides may be the other way round) the partition is the
    same."""
    Z = partrank.linkage(data, method)
    nodes = library.treecluster(Data(data), "e", METHODS[method])
    n = len(data)

    def reference(c):
        return int(c) if c < n else n - 1 - int(c)

    as_read = [(reference(a), reference(b), h) for a, b, h, _ in Z]
    for k in (1, 2, 5, n - 1, n):
        ids = partrank.cut(Z, k)
        np.testing.assert_array_equal(ids, library.cuttree(as_read, k))
        original = library.cuttree(nodes, k)
        pairs = set(zip(ids.tolist(), original.tolist()))
        assert len(pairs) == k == len(set(ids.tolist()))


def test_cut_of_a_scipy_tree_gives_scipy_partition():
    X = np.random.default_rng(11).random((25, 3))
    Z = hierarchy.linkage(X, "ward")
    ours = partrank.cut(Z, 5)
    theirs = hierarchy.cut_tree(Z, n_clusters=5)[:, 0]
    assert len(set(zip(ours.tolist(), theirs.tolist()))) == 5

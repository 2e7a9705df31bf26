"""KMeans and KMedoids against kcluster, getclustercentroids and kmedoids called directly."""
import numpy as np
import pytest

import partrank
from conftest import tied
from library import Data


@pytest.mark.parametrize("centroid,method", [("mean", "a"), ("median", "m")])
@pytest.mark.parametrize("metric", "ebc")
@pytest.mark.parametrize("seed", [1, 2024])
def test_kmeans_equals_kcluster(library, data, centroid, method, metric, seed):
    model = partrank.KMeans(4, n_passes=5, centroid=centroid, metric=metric, seed=seed).fit(data)
    ids, error, nfound = library.kcluster(Data(data), 4, 5, method, metric, seed)
    np.testing.assert_array_equal(model.labels_, ids)
    assert (model.inertia_, model.n_found_, model.seed_) == (error, nfound, seed)
    cdata, cmask = library.getclustercentroids(Data(data), ids, 4, method)
    np.testing.assert_array_equal(model.cluster_centers_, np.where(cmask != 0, cdata, np.nan))


def test_kmeans_weights_and_mask(library):
    X = tied(12, 30, 3, holes=0.1)
    weights = [1.0, 3.0, 0.5]
    model = partrank.KMeans(3, seed=5).fit(X, weights=weights)
    ids, error, _ = library.kcluster(Data(X, weights=weights), 3, 3, "a", "e", 5)
    np.testing.assert_array_equal(model.labels_, ids)
    assert model.inertia_ == error
    hidden = np.nan_to_num(X, nan=9.0)
    again = partrank.KMeans(3, seed=5).fit(hidden, mask=~np.isnan(X), weights=weights)
    np.testing.assert_array_equal(again.labels_, model.labels_)


def test_kmeans_without_seed_draws_one_and_stores_it():
    X = tied(13, 40, 2)
    first = partrank.KMeans(5, n_passes=1).fit(X)
    again = partrank.KMeans(5, n_passes=1, seed=first.seed_).fit(X)
    np.testing.assert_array_equal(first.labels_, again.labels_)
    assert first.inertia_ == again.inertia_
    seeds = {partrank.KMeans(2).fit(X).seed_ for _ in range(4)}
    assert len(seeds) > 1


def test_kmeans_one_cluster_per_item():
    model = partrank.KMeans(4, seed=3).fit([[0.0], [1.0], [5.0], [9.0]])
    assert sorted(model.labels_) == [0, 1, 2, 3] and model.inertia_ == 0.0


def test_estimators_follow_scikit_learn_conventions():
    sklearn_base = pytest.importorskip("sklearn.base")
    for model in (partrank.KMeans(3, centroid="median", seed=4), partrank.KMedoids(2, metric="b"),
                  partrank.SOM(3, 2, n_iterations=10)):
        copy = sklearn_base.clone(model)
        assert type(copy) is type(model) and copy.get_params() == model.get_params()
        assert copy.set_params(seed=11) is copy and copy.seed == 11
    with pytest.raises(ValueError, match="no parameter 'k'"):
        partrank.KMeans(3).set_params(k=2)
    assert repr(partrank.KMeans(3, seed=4)) == "KMeans(n_clusters=3, seed=4)"


@pytest.mark.parametrize("metric", "eb")
@pytest.mark.parametrize("seed", [3, 77])
def test_kmedoids_equals_kmedoids_on_distancematrix(library, data, metric, seed):
    rows = library.distancematrix(Data(data), metric)
    ids, error, nfound = library.kmedoids(rows, 4, 4, seed)
    model = partrank.KMedoids(4, n_passes=4, metric=metric, seed=seed).fit(data)
    np.testing.assert_array_equal(model.medoid_indices_[model.labels_], ids)
    np.testing.assert_array_equal(model.medoid_indices_, np.unique(ids))
    assert (model.inertia_, model.n_found_) == (error, nfound)
    np.testing.assert_array_equal(model.cluster_centers_, data[model.medoid_indices_])


def test_kmedoids_precomputed_condensed_and_square_give_the_same_solution():
    X = tied(14, 26, 3)
    y = partrank.pdist(X, "b")
    from_data = partrank.KMedoids(3, metric="b", seed=9).fit(X)
    square = np.zeros((26, 26))
    square[np.triu_indices(26, 1)] = y
    square += square.T
    for D in (y, square, np.asfortranarray(square)):
        model = partrank.KMedoids(3, metric="precomputed", seed=9).fit(D)
        np.testing.assert_array_equal(model.labels_, from_data.labels_)
        assert model.inertia_ == from_data.inertia_ and not hasattr(model, "cluster_centers_")


def test_kmedoids_worked_example():
    """Rows 1 .. 3 of the distance matrix (1), (10, 9), (11, 10, 1): medoids 0 and 2, total 2."""
    model = partrank.KMedoids(2, n_passes=1, metric="precomputed", seed=1).fit([1, 10, 11, 9, 10, 1])
    np.testing.assert_array_equal(model.medoid_indices_[model.labels_], [0, 0, 2, 2])
    assert model.inertia_ == 2.0


def test_kmedoids_of_one_item():
    model = partrank.KMedoids(1, seed=1).fit([[3.0, 4.0]])
    assert model.labels_.tolist() == [0] and model.inertia_ == 0.0

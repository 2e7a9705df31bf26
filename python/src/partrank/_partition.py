"""k-means, k-medians and k-medoids in scikit-learn's estimator shape."""
import numpy as np

from . import _args, _core
from ._estimator import Estimator

SEED_HELP = """\
    seed : int, optional
        The seed of the random initial partitions. With None every fit draws a seed from the
        system's randomness; ``seed_`` holds the one used, so ``seed=model.seed_`` repeats the
        run bit for bit."""


class KMeans(Estimator):
    """k-means (or k-medians) clustering of the rows of a data matrix, with missing values.

    Every pass starts from a random partition without empty clusters and alternates between
    computing the centroids and moving every row to a strictly nearer centroid, until the total
    distance stops falling; the best of ``n_passes`` passes is kept. The same data and seed give
    the same bits on every run and build.

    Parameters
    ----------
    n_clusters : int
        The number of clusters, 1 .. the number of rows.
    n_passes : int
        Passes from random partitions (at least 1). Default 3.
    centroid : {"mean", "median"}
        The centroid of a cluster: per column, the mean or the median of the members' present
        values. Default "mean".
    metric : str
        The distance between a row and a centroid, as for `partrank.pdist`. Default "e", the
        mean squared difference.
{seed}

    Attributes
    ----------
    labels_ : ndarray of int32, shape (n,)
        The cluster of every row, 0 .. n_clusters-1.
    cluster_centers_ : ndarray, shape (n_clusters, d)
        The centroids of the partition; NaN where no member has a value in that column.
    inertia_ : float
        The library's total: the sum of the distances of the rows to their centroid in the last
        sweep (a row alone in its cluster adds nothing).
    n_found_ : int
        How many passes found this partition (up to renumbering).
    seed_ : int
        The seed of the last fit.
    n_features_in_ : int

    Examples
    --------
    >>> import numpy as np, partrank
    >>> X = [[0, 0], [0.2, np.nan], [5, 5], [5, 5.2], [9, 0], [9, np.nan]]
    >>> model = partrank.KMeans(3, seed=5).fit(X)
    >>> model.labels_
    array([0, 0, 1, 1, 2, 2], dtype=int32)
    >>> model.cluster_centers_
    array([[0.1, 0. ],
           [5. , 5.1],
           [9. , 0. ]])
    >>> model.n_found_
    3
    """

    def __init__(self, n_clusters, n_passes=3, centroid="mean", metric="e", seed=None):
        self.n_clusters = n_clusters
        self.n_passes = n_passes
        self.centroid = centroid
        self.metric = metric
        self.seed = seed

    def fit(self, X, y=None, mask=None, weights=None):
        """Clusters the rows of X; returns the estimator.

        Parameters
        ----------
        X : array_like, shape (n, d)
            The rows; NaN entries are missing values unless ``mask`` is given.
        y : ignored
        mask : array_like of bool, shape (n, d), optional
            True where a value is present; replaces the NaN rule.
        weights : array_like, shape (d,), optional
            The weight of every column in the distances (default: all 1).
        """
        X = _args.real(X, "X")
        n_clusters = _args.integer(self.n_clusters, "n_clusters")
        n_passes = _args.integer(self.n_passes, "n_passes", low=1)
        method = _args.code(_args.CENTROIDS, self.centroid, "centroid")
        metric = _args.code(_args.METRICS, self.metric, "metric")
        seed = _args.seed(self.seed)
        labels, error, nfound, centers, present = _core.kmeans(
            X, _args.mask(mask, X), _args.weights(weights), n_clusters, n_passes, method, metric, seed)
        self.labels_ = labels
        self.cluster_centers_ = np.where(present != 0, centers, np.nan)
        self.inertia_ = error
        self.n_found_ = nfound
        self.seed_ = seed
        self.n_features_in_ = X.shape[1]
        return self


class KMedoids(Estimator):
    """k-medoids clustering: every cluster is represented by one of its members, its medoid.

    Works on the distances between the rows alone: from the data under a metric, or from a
    precomputed matrix. Every pass starts from a random partition; the best of ``n_passes``
    (the least total distance to the medoids) is kept.

    Parameters
    ----------
    n_clusters : int
        The number of clusters, 1 .. the number of items.
    n_passes : int
        Passes from random partitions (at least 1). Default 3.
    metric : str
        The distance measure, as for `partrank.pdist`, or "precomputed": then X is a condensed
        distance matrix (as `partrank.pdist` returns) or a square one, whose entries below the
        diagonal are read. Default "e".
{seed}

    Attributes
    ----------
    labels_ : ndarray of int, shape (n,)
        The cluster of every item, numbered by increasing medoid: item i's medoid is
        ``medoid_indices_[labels_[i]]``.
    medoid_indices_ : ndarray of int, shape (n_clusters,)
        The item number of every medoid, increasing.
    cluster_centers_ : ndarray, shape (n_clusters, d)
        The medoids' rows of X (not set with "precomputed").
    inertia_ : float
        The sum over all items of the distance to their medoid.
    n_found_ : int
        How many passes found this solution.
    seed_ : int
        The seed of the last fit.

    Examples
    --------
    >>> import partrank
    >>> X = [[0, 0], [0.2, 0], [5, 5], [5, 5.2], [9, 0], [9, 0.2]]
    >>> model = partrank.KMedoids(3, seed=7).fit(X)
    >>> model.medoid_indices_
    array([0, 2, 4], dtype=int32)
    >>> model.labels_
    array([0, 0, 1, 1, 2, 2])
    """

    def __init__(self, n_clusters, n_passes=3, metric="e", seed=None):
        self.n_clusters = n_clusters
        self.n_passes = n_passes
        self.metric = metric
        self.seed = seed

    def fit(self, X, y=None, mask=None, weights=None):
        """Clusters the items of X; returns the estimator.

        Parameters
        ----------
        X : array_like
            The rows, shape (n, d), or with ``metric="precomputed"`` their distances.
        y : ignored
        mask : array_like of bool, shape (n, d), optional
            True where a value is present (not with "precomputed").
        weights : array_like, shape (d,), optional
            The weight of every column in the distances (not with "precomputed").
        """
        X = _args.real(X, "X")
        n_clusters = _args.integer(self.n_clusters, "n_clusters")
        n_passes = _args.integer(self.n_passes, "n_passes", low=1)
        precomputed = isinstance(self.metric, str) and self.metric.lower() == "precomputed"
        metric = None if precomputed else _args.code(_args.METRICS, self.metric, "metric")
        seed = _args.seed(self.seed)
        if precomputed:
            if weights is not None or mask is not None:
                raise ValueError("weights and mask apply to observations, not to precomputed distances X")
            ids, error, nfound = _core.kmedoids_precomputed(X, n_clusters, n_passes, seed)
        else:
            ids, error, nfound = _core.kmedoids(X, _args.mask(mask, X), _args.weights(weights),
                                                metric, n_clusters, n_passes, seed)
        self.medoid_indices_ = np.unique(ids)
        self.labels_ = np.searchsorted(self.medoid_indices_, ids)
        if not precomputed:
            self.cluster_centers_ = X[self.medoid_indices_]
        elif hasattr(self, "cluster_centers_"):
            del self.cluster_centers_
        self.inertia_ = error
        self.n_found_ = nfound
        self.seed_ = seed
        return self


KMeans.__doc__ = KMeans.__doc__.replace("{seed}", SEED_HELP)
KMedoids.__doc__ = KMedoids.__doc__.replace("{seed}", SEED_HELP)

"""Hierarchical clustering as SciPy's linkage matrices, and the library's cut of a tree."""
import numpy as np

from . import _args, _core
from ._distances import METRIC_HELP, MISSING_HELP


def linkage(X, method="average", metric="e", weights=None, mask=None):
    """The exact hierarchical clustering tree of the rows of X, as a SciPy linkage matrix.

    Parameters
    ----------
    X : array_like
        Either observations, shape (n, d), or condensed distances of n items, shape
        (n * (n - 1) // 2,), in the order of `pdist` and ``scipy.spatial.distance.pdist``.
    method : str
        "single", "complete", "average" or "centroid" (the library's 's', 'm', 'a', 'c').
        Default "average". "centroid" needs observations.
    metric : str
        The distance measure between observations, as for `pdist`. Default "e", the mean
        squared difference. Not used with condensed distances.
    weights : array_like, shape (d,), optional
        The weight of every column (observations only).
    mask : array_like of bool, shape (n, d), optional
        True where a value is present (observations only).

    Returns
    -------
    Z : ndarray of float64, shape (n - 1, 4)
        Row i joins the clusters ``Z[i, 0] < Z[i, 1]`` at height ``Z[i, 2]`` into the cluster
        n + i of ``Z[i, 3]`` items; items are 0 .. n-1. It works with SciPy's ``dendrogram``,
        ``fcluster`` and ``cut_tree``, which refuse negative heights (the correlation metrics
        can give -1e-16 and the like by rounding).

    Raises
    ------
    ValueError
        For an unknown method or metric, fewer than 2 items, or an array whose shape or size
        does not fit.
    MemoryError
        When the distance matrix (n * (n - 1) / 2 doubles) does not fit in memory.

    Notes
    -----
    Of equal smallest distances the pair of lowest numbers is joined first, so the tree is the
    same on every run and build. The heights are the metric's values: with the default "e" they
    are mean squared differences. For single and complete linkage with "e", unit weights and no
    missing values, ``sqrt(d * Z[:, 2])`` are SciPy's Euclidean heights on the same data; the same
    holds for "centroid", whose later heights are the metric between the clusters' mean vectors
    (SciPy's centroid heights are the Euclidean distances between them). Average linkage averages
    the metric's values themselves. Under "centroid" the heights can fall from one join to the
    next.

{metrics}

{missing}

    Examples
    --------
    >>> import partrank
    >>> partrank.linkage([[0.0], [1.0], [3.0], [7.0], [8.5]], method="single", metric="cityblock")
    array([[0. , 1. , 1. , 2. ],
           [3. , 4. , 1.5, 2. ],
           [2. , 5. , 2. , 3. ],
           [6. , 7. , 4. , 5. ]])
    """
    method = _args.code(_args.LINKAGES, method, "method")
    metric = _args.code(_args.METRICS, metric, "metric")
    X = _args.real(X, "X")
    if X.ndim == 1:
        if weights is not None or mask is not None:
            raise ValueError("weights and mask apply to observations, not to condensed distances X")
        return _core.linkage_condensed(X, method)
    return _core.linkage(X, _args.mask(mask, X), _args.weights(weights), metric, method)


def cut(Z, n_clusters):
    """The flat clusters that a tree gives when its last n_clusters - 1 joins are undone.

    Parameters
    ----------
    Z : array_like, shape (n - 1, 4)
        A linkage matrix (from `linkage` or SciPy); only its first two columns are read.
    n_clusters : int
        1 .. n.

    Returns
    -------
    ndarray of int, shape (n,)
        The cluster of every item, 0 .. n_clusters-1, in the library's numbering: first the
        items left alone by the undone joins, from the last join down (``Z[i, 0]`` before
        ``Z[i, 1]``), then the clusters under the kept joins, from the latest kept join down.

    Examples
    --------
    >>> import partrank
    >>> Z = partrank.linkage([[0.0], [1.0], [3.0], [7.0], [8.5]], "single", "cityblock")
    >>> partrank.cut(Z, 3)
    array([2, 2, 0, 1, 1], dtype=int32)
    """
    return _core.cut(_args.real(Z, "Z"), _args.integer(n_clusters, "n_clusters"))


linkage.__doc__ = linkage.__doc__.replace("{metrics}", METRIC_HELP).replace("{missing}", MISSING_HELP)

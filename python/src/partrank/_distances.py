"""Distances between the rows of a data matrix, and weights from the density around each row."""
from . import _args, _core

METRIC_HELP = """\
    The metrics (the library's letter or its name):

    - "e", "euclidean": the weighted mean of the squared differences over the dimensions that
      both rows have, without a square root: ``sum(w * (x - y)**2) / sum(w)``. With unit weights
      and no missing values, ``sqrt(d * value)`` is the usual Euclidean distance over d columns.
    - "b", "cityblock": the weighted mean of the absolute differences.
    - "c", "correlation": one minus the weighted Pearson correlation.
    - "a", "abscorrelation": one minus its absolute value.
    - "u", "uncentered" (also "cosine"): one minus the uncentred correlation (cosine similarity).
    - "x", "absuncentered": one minus its absolute value.
    - "s", "spearman": one minus Spearman's rank correlation (weights are not used).
    - "k", "kendall": one minus Kendall's tau-b (weights are not used).

    Two rows that share no present dimension are at distance 0."""

MISSING_HELP = """\
    NaN entries of X are missing values: they never enter a distance. A given ``mask`` (True or
    nonzero where a value is present) replaces that rule; a NaN that the mask marks present then
    makes its distances NaN."""


def pdist(X, metric="e", weights=None, mask=None):
    """Distances between the rows of X, in SciPy's condensed order.

    Parameters
    ----------
    X : array_like, shape (n, d)
        The rows to compare; any real array (float64 arrays whose rows are contiguous are used
        in place).
    metric : str
        The distance measure, see below. Default "e".
    weights : array_like, shape (d,), optional
        The weight of every column (default: all 1).
    mask : array_like of bool, shape (n, d), optional
        Present values (see below).

    Returns
    -------
    ndarray of float64, shape (n * (n - 1) // 2,)
        The distance of rows i < j at index ``n*i - i*(i+1)//2 + j - i - 1``, the order that
        ``scipy.spatial.distance.squareform`` takes. Empty for fewer than 2 rows.

    Raises
    ------
    ValueError
        For an unknown metric, or an array whose shape or size does not fit.
    MemoryError
        When the distances do not fit in memory.

    Notes
    -----
{metrics}

{missing}

    Examples
    --------
    >>> import numpy as np, partrank
    >>> partrank.pdist([[0, 0], [3, 4], [6, 8]])      # mean squared differences
    array([12.5, 50. , 12.5])
    >>> partrank.pdist([[1, np.nan], [3, 5], [1, 1]], metric="cityblock")
    array([2., 0., 3.])
    """
    X = _args.real(X, "X")
    return _core.pdist(X, _args.mask(mask, X), _args.weights(weights), _args.code(_args.METRICS, metric, "metric"))


def density_weights(X, cutoff, exponent=1.0, metric="e", weights=None, mask=None):
    """Weights of the rows of X that fall with the density of their neighbourhood.

    Row i gets ``1 / (1 + sum((1 - d(i, j) / cutoff) ** exponent))`` over the other rows j
    closer than cutoff: 1 for a row without neighbours, near 0 in a dense crowd. The result can
    serve as the ``weights`` of a clustering of the columns (the transposed data).

    Parameters
    ----------
    X : array_like, shape (n, d)
        The rows; NaN entries are missing values unless ``mask`` is given.
    cutoff : float
        Only rows closer than this count as neighbours.
    exponent : float
        Shapes a neighbour's contribution. Default 1.
    metric : str
        The distance measure, as for `pdist`. Default "e".
    weights : array_like, shape (d,), optional
        The weight of every column in the distances.
    mask : array_like of bool, shape (n, d), optional
        True where a value is present.

    Returns
    -------
    ndarray of float64, shape (n,)

    Examples
    --------
    >>> import partrank
    >>> partrank.density_weights([[0.0], [0.5], [3.0]], cutoff=1.0, metric="cityblock")
    array([0.66666667, 0.66666667, 1.        ])
    """
    X = _args.real(X, "X")
    return _core.density_weights(X, _args.mask(mask, X), _args.weights(weights),
                                 _args.code(_args.METRICS, metric, "metric"),
                                 _args.number(cutoff, "cutoff"), _args.number(exponent, "exponent"))


pdist.__doc__ = pdist.__doc__.replace("{metrics}", METRIC_HELP).replace("{missing}", MISSING_HELP)

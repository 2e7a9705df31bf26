"""The self-organizing map in scikit-learn's estimator shape."""
from . import _args, _core
from ._estimator import Estimator
from ._partition import SEED_HELP


class SOM(Estimator):
    """A self-organizing map: a grid of nxnodes x nynodes nodes trained on the rows of X.

    The node vectors start random (a mean square of 1); iteration t presents one row of a
    random order and pulls every node within a radius of the nearest node toward it (each row
    divided by the root mean square of its present values), with radius and rate falling
    linearly to 1/n_iterations of their start. Then every row is assigned to its nearest node.

    Parameters
    ----------
    nxnodes, nynodes : int
        The grid size, each at least 1. Default 2 x 1.
    n_iterations : int
        Training iterations (0: the nodes keep their random start). Default 1000.
    init_rate : float
        The learning rate of the first iteration. Default 0.02.
    metric : str
        The distance between a row and a node, as for `partrank.pdist`. Default "e".
{seed}

    Attributes
    ----------
    map_ : ndarray, shape (nxnodes, nynodes, d)
        The trained node vectors.
    positions_ : ndarray of int32, shape (n, 2)
        The grid position (x, y) of every row's nearest node.
    labels_ : ndarray, shape (n,)
        The node of every row as one number, ``x * nynodes + y``.
    seed_ : int
        The seed of the last fit.

    Examples
    --------
    >>> import partrank
    >>> X = [[0, 1], [0, 1.1], [1, 0], [1.1, 0]]
    >>> partrank.SOM(2, 1, n_iterations=100, init_rate=0.5, seed=3).fit_predict(X)
    array([0, 0, 1, 1], dtype=int32)
    """

    def __init__(self, nxnodes=2, nynodes=1, n_iterations=1000, init_rate=0.02, metric="e", seed=None):
        self.nxnodes = nxnodes
        self.nynodes = nynodes
        self.n_iterations = n_iterations
        self.init_rate = init_rate
        self.metric = metric
        self.seed = seed

    def fit(self, X, y=None, mask=None, weights=None):
        """Trains the map on the rows of X (at least 2) and assigns them; returns the estimator.

        Parameters
        ----------
        X : array_like, shape (n, d)
            The rows; NaN entries are missing values unless ``mask`` is given.
        y : ignored
        mask : array_like of bool, shape (n, d), optional
            True where a value is present.
        weights : array_like, shape (d,), optional
            The weight of every column in the distances.
        """
        X = _args.real(X, "X")
        nxnodes = _args.integer(self.nxnodes, "nxnodes", low=1)
        nynodes = _args.integer(self.nynodes, "nynodes", low=1)
        n_iterations = _args.integer(self.n_iterations, "n_iterations", low=0)
        init_rate = _args.number(self.init_rate, "init_rate")
        metric = _args.code(_args.METRICS, self.metric, "metric")
        seed = _args.seed(self.seed)
        self.map_, self.positions_ = _core.som(X, _args.mask(mask, X), _args.weights(weights), nxnodes,
                                               nynodes, init_rate, n_iterations, metric, seed)
        self.labels_ = self.positions_[:, 0] * nynodes + self.positions_[:, 1]
        self.seed_ = seed
        return self


SOM.__doc__ = SOM.__doc__.replace("{seed}", SEED_HELP)

"""Non-dominated sorting of candidates into successive Pareto fronts."""
from . import _args, _core


def pareto_fronts(objectives):
    """Sorts candidates into successive non-dominated (Pareto) fronts; smaller values are better.

    Candidate i dominates k when it is no worse in every objective and better in at least one.
    Front 0 holds the candidates that nothing dominates, front 1 those whose dominators all lie
    in front 0, and so on. A candidate with a NaN objective neither dominates nor is dominated.

    Parameters
    ----------
    objectives : array_like, shape (n, m)
        Row c holds the m objective values of candidate c (m may be 0).

    Returns
    -------
    front : ndarray of int, shape (n,)
        The front number of every candidate, 0 for the non-dominated.
    fronts : list of ndarray of int
        The members of every front, in the order they joined it: front 0 by candidate number,
        a later front by the order of its dominators in the front before.

    Notes
    -----
    Time grows as n * n * m; the sorting takes memory of about 8 * n * n bytes.

    Examples
    --------
    >>> import partrank
    >>> front, fronts = partrank.pareto_fronts([[1, 2], [2, 1], [2, 2], [3, 3]])
    >>> front
    array([0, 0, 1, 2])
    >>> fronts
    [array([0, 1]), array([2]), array([3])]
    """
    return _core.pareto_fronts(_args.real(objectives, "objectives"))

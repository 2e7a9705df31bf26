"""The arguments of partrank's functions as the library takes them: real arrays as float64 (no copy
when they already are), masks as 0/1 ints, names of metrics and methods as the library's letters,
integers that fit a C int, and seeds. Every refusal is a ValueError that names the argument."""
import numbers
import secrets

import numpy as np

INT_MIN, INT_MAX = -2**31, 2**31 - 1

# The library's metric letters and the readable names that stand for them.
METRICS = {
    "e": "e", "euclidean": "e",
    "b": "b", "cityblock": "b",
    "c": "c", "correlation": "c",
    "a": "a", "abscorrelation": "a",
    "u": "u", "uncentered": "u", "cosine": "u",
    "x": "x", "absuncentered": "x",
    "s": "s", "spearman": "s",
    "k": "k", "kendall": "k",
}

LINKAGES = {"single": "s", "s": "s", "complete": "m", "m": "m", "average": "a", "a": "a",
            "centroid": "c", "c": "c"}

CENTROIDS = {"mean": "a", "median": "m"}


def code(table, value, name):
    """The library's letter for value, a key of table."""
    if isinstance(value, str) and value.lower() in table:
        return table[value.lower()]
    names = ", ".join(repr(k) for k in table)
    raise ValueError(f"{name} must be one of {names}; not {value!r}")


def real(value, name):
    """value as a NumPy array of float64: the same array when it already is one, else one
    C-ordered converted copy."""
    array = np.asarray(value)
    if array.dtype.kind not in "biuf":
        raise ValueError(f"{name} must hold real numbers, not {array.dtype}")
    if array.dtype == np.float64:
        return array
    # The conversion copies anyway: made C-ordered, it is the rows the library reads, with no
    # second copy to make them contiguous.
    return array.astype(np.float64, order="C")


def mask(value, X):
    """A mask of X as 0/1 int32 (nonzero entries mark present values), or None."""
    if value is None:
        return None
    array = np.asarray(value)
    if array.shape != X.shape:
        raise ValueError(f"mask must have the shape of X {X.shape}, not {array.shape}")
    if array.dtype.kind not in "biuf":
        raise ValueError(f"mask must hold booleans or numbers, not {array.dtype}")
    return (array != 0).astype(np.intc)


def weights(value):
    """One weight per column, as float64, or None for unit weights."""
    return None if value is None else real(value, "weights")


def integer(value, name, low=INT_MIN):
    """value as an int of at least low that fits a C int."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError(f"{name} must be an integer, not {value!r}")
    value = int(value)
    if not low <= value <= INT_MAX:
        raise ValueError(f"{name} must lie in {low} .. {INT_MAX}, not {value}")
    return value


def number(value, name):
    """value as a float."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a real number, not {value!r}")
    return float(value)


def seed(value):
    """The seed of a call: the given one, or one drawn from the system's randomness."""
    if value is None:
        return secrets.randbelow(INT_MAX + 1)
    return integer(value, "seed")

"""Timing shared by the peer comparisons."""
import statistics
import time


def best_of(f, repeats):
    """The best and the median wall time of repeats calls of f, in seconds."""
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times), statistics.median(times)

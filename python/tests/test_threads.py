"""Two Python threads calling the module at once get what each call gives alone."""
import threading

import numpy as np

import partrank
from conftest import tied


def test_two_threads_at_once():
    X = tied(20, 400, 6, holes=0.05)
    calls = [
        lambda: partrank.linkage(X, "average"),
        lambda: partrank.KMeans(6, seed=21).fit(X).labels_,
        lambda: partrank.KMedoids(5, seed=22).fit(X).labels_,
        lambda: partrank.SOM(3, 3, n_iterations=300, seed=23).fit(X).map_,
        lambda: partrank.pdist(X, "s"),
        lambda: partrank.pareto_fronts(X[:, :3])[0],
    ]
    alone = [call() for call in calls]
    results = [[None] * len(calls) for _ in range(2)]
    start = threading.Barrier(2)

    def run(slot, order):
        start.wait()
        for _ in range(3):
            for i in order:
                results[slot][i] = calls[i]()
                np.testing.assert_array_equal(results[slot][i], alone[i])

    order = list(range(len(calls)))
    threads = [threading.Thread(target=run, args=(0, order)), threading.Thread(target=run, args=(1, order[::-1]))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for slot in range(2):
        for got, expected in zip(results[slot], alone):
            np.testing.assert_array_equal(got, expected)

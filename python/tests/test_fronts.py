"""pareto_fronts against a plain non-dominated sorting: every pair compared both ways, fronts
peeled one after the other."""
import numpy as np
import pytest

import partrank


def plain_fronts(objectives):
    objectives = np.asarray(objectives, dtype=float)
    n, m = objectives.shape
    dominated = [[] for _ in range(n)]
    count = [0] * n
    for i in range(n):
        for k in range(n):
            if k == i:
                continue
            ge = sum(objectives[k, a] >= objectives[i, a] for a in range(m))
            le = sum(objectives[k, a] <= objectives[i, a] for a in range(m))
            if ge == m and le < m:
                dominated[i].append(k)
            elif le == m and ge < m:
                count[i] += 1
    fronts = [[i for i in range(n) if count[i] == 0]]
    while fronts[-1] and len(fronts[-1]) < n:
        following = []
        for g in fronts[-1]:
            for h in dominated[g]:
                count[h] -= 1
                if count[h] == 0:
                    following.append(h)
        if not following:
            break
        fronts.append(following)
    front = np.empty(n, dtype=int)
    for f, members in enumerate(fronts):
        front[members] = f
    return front, [f for f in fronts if f]


def check(objectives):
    front, fronts = partrank.pareto_fronts(objectives)
    expected_front, expected_fronts = plain_fronts(objectives)
    np.testing.assert_array_equal(front, expected_front)
    assert [f.tolist() for f in fronts] == expected_fronts


@pytest.mark.parametrize("seed", range(6))
def test_random_candidates_with_ties_and_nan(seed):
    rng = np.random.default_rng(seed)
    objectives = rng.integers(0, 5, size=(70 + seed * 20, 1 + seed % 3)).astype(float)
    objectives[rng.random(objectives.shape) < 0.03] = np.nan
    check(objectives)


@pytest.mark.parametrize("objectives", [
    [[1, 2], [2, 1], [2, 2], [3, 3]],            # fronts {0, 1}, {2}, {3}
    [[3, 3], [2, 2], [1, 1]],                    # a chain: one front each
    [[1, 1], [1, 1]],                            # equal vectors share a front
    [[1, np.nan], [0, 0], [2, 2]],               # NaN: front 0, frees nobody
    np.zeros((5, 0)),                            # no objectives: all non-dominated
    [[4.0]],
], ids=["example", "chain", "equal", "nan", "no-objectives", "one"])
def test_documented_cases(objectives):
    check(objectives)


def test_no_candidates():
    front, fronts = partrank.pareto_fronts(np.zeros((0, 2)))
    assert front.shape == (0,) and fronts == []


def test_layouts():
    objectives = np.random.default_rng(3).random((50, 3))
    reference = partrank.pareto_fronts(objectives)[0]
    np.testing.assert_array_equal(partrank.pareto_fronts(np.asfortranarray(objectives))[0], reference)
    np.testing.assert_array_equal(partrank.pareto_fronts(objectives.tolist())[0], reference)

"""The examples of the docstrings give what they show."""
import doctest

import pytest

import partrank
from partrank import _distances, _fronts, _hierarchy, _partition, _som


@pytest.mark.parametrize("module", [_distances, _fronts, _hierarchy, _partition, _som])
def test_docstring_examples(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0


def test_every_public_name_has_an_example():
    for name in partrank.__all__:
        assert ">>>" in getattr(partrank, name).__doc__, name

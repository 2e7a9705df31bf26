"""partrank: exact, reproducible clustering for NumPy users, in SciPy's and scikit-learn's shapes.

Hierarchical clustering as SciPy linkage matrices (`linkage`, `cut`), distances in SciPy's
condensed order (`pdist`), k-means, k-medians and k-medoids as scikit-learn estimators
(`KMeans`, `KMedoids`), a self-organizing map (`SOM`), density weights (`density_weights`) and
non-dominated sorting (`pareto_fronts`). NaN entries are missing values; the same inputs and
seed give the same bits on every run and build. Calls release the GIL; the library keeps
process-wide state, so calls from several threads run one at a time.
"""
from ._distances import density_weights, pdist
from ._fronts import pareto_fronts
from ._hierarchy import cut, linkage
from ._partition import KMeans, KMedoids
from ._som import SOM

__all__ = ["pdist", "density_weights", "linkage", "cut", "KMeans", "KMedoids", "SOM", "pareto_fronts"]
__version__ = "1.0.0"

"""The C library called directly through ctypes, the reference that partrank must equal bit for
bit. Data are handed over as a C-ordered copy with a mask of ones where a value is not NaN (or the
given mask), unit weights unless given, exactly as a C program would."""
import ctypes

import numpy as np

c_double_p = ctypes.POINTER(ctypes.c_double)
c_int_p = ctypes.POINTER(ctypes.c_int)


class TreeNode(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int), ("right", ctypes.c_int), ("distance", ctypes.c_double)]


libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]


def rows_of(array, ctype):
    """Row pointers into a C-ordered 2-D array."""
    rows = (ctypes.POINTER(ctype) * array.shape[0])()
    for i in range(array.shape[0]):
        rows[i] = ctypes.cast(array.ctypes.data + i * array.strides[0], ctypes.POINTER(ctype))
    return rows


class Data:
    """A data matrix, its mask and weights as ctypes arguments; the arrays are kept alive here."""

    def __init__(self, X, mask=None, weights=None):
        self.X = np.ascontiguousarray(X, dtype=np.float64)
        present = ~np.isnan(self.X) if mask is None else np.asarray(mask) != 0
        self.mask = np.ascontiguousarray(present, dtype=np.intc)
        self.weights = np.ones(self.X.shape[1]) if weights is None else np.ascontiguousarray(weights, dtype=np.float64)
        self.nrows, self.ncols = self.X.shape
        self.data = rows_of(self.X, ctypes.c_double)
        self.maskrows = rows_of(self.mask, ctypes.c_int)
        self.weight = self.weights.ctypes.data_as(c_double_p)

    def args(self):
        return self.nrows, self.ncols, self.data, self.maskrows, self.weight


class Library:
    def __init__(self, path):
        lib = self.lib = ctypes.CDLL(path)
        matrix = ctypes.POINTER(c_double_p)
        masks = ctypes.POINTER(c_int_p)
        lib.set_seed.argtypes = [ctypes.c_int]
        lib.distancematrix.restype = matrix
        lib.distancematrix.argtypes = [ctypes.c_int, ctypes.c_int, matrix, masks, c_double_p, ctypes.c_char, ctypes.c_int]
        lib.treecluster.restype = ctypes.POINTER(TreeNode)
        lib.treecluster.argtypes = [ctypes.c_int, ctypes.c_int, matrix, masks, c_double_p, ctypes.c_int,
                                    ctypes.c_char, ctypes.c_char, matrix]
        lib.cuttree.argtypes = [ctypes.c_int, ctypes.POINTER(TreeNode), ctypes.c_int, c_int_p]
        lib.kcluster.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, matrix, masks, c_double_p, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_char, ctypes.c_char, c_int_p, c_double_p, c_int_p]
        lib.getclustercentroids.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, matrix, masks, c_int_p,
                                            matrix, masks, ctypes.c_int, ctypes.c_char]
        lib.kmedoids.argtypes = [ctypes.c_int, ctypes.c_int, matrix, ctypes.c_int, c_int_p, c_double_p, c_int_p]
        lib.calculate_weights.restype = c_double_p
        lib.calculate_weights.argtypes = [ctypes.c_int, ctypes.c_int, matrix, masks, c_double_p, ctypes.c_int,
                                          ctypes.c_char, ctypes.c_double, ctypes.c_double]
        lib.somcluster.argtypes = [ctypes.c_int, ctypes.c_int, matrix, masks, c_double_p, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_double, ctypes.c_int, ctypes.c_char,
                                   ctypes.POINTER(matrix), c_int_p]

    def distancematrix(self, data, metric):
        """The lower triangle as a list of rows: row i holds the distances to items 0 .. i-1."""
        m = self.lib.distancematrix(*data.args()[:4], data.weight, metric.encode(), 0)
        assert m, "distancematrix failed"
        n = data.nrows
        rows = [np.ctypeslib.as_array(m[i], (i,)).copy() if i else np.empty(0) for i in range(n)]
        for i in range(1, n):
            libc.free(ctypes.cast(m[i], ctypes.c_void_p))
        libc.free(ctypes.cast(m, ctypes.c_void_p))
        return rows

    @staticmethod
    def triangle(rows):
        """A distance matrix argument over copies of the given rows (kept alive by the result)."""
        buffers = [np.array(r, dtype=np.float64) for r in rows]
        pointers = (c_double_p * len(rows))()
        for i, b in enumerate(buffers):
            pointers[i] = b.ctypes.data_as(c_double_p) if i else None
        return pointers, buffers

    def treecluster(self, data, metric, method, rows=None):
        """The tree as a list of (left, right, distance); rows: a distance matrix to supply."""
        supplied, keep = self.triangle(rows) if rows is not None else (None, None)
        tree = self.lib.treecluster(*data.args(), 0, metric.encode(), method.encode(), supplied)
        assert tree, "treecluster failed"
        nodes = [(tree[k].left, tree[k].right, tree[k].distance) for k in range(data.nrows - 1)]
        libc.free(ctypes.cast(tree, ctypes.c_void_p))
        return nodes

    def cuttree(self, nodes, nclusters):
        n = len(nodes) + 1
        tree = (TreeNode * (n - 1))(*[TreeNode(l, r, d) for l, r, d in nodes])
        ids = (ctypes.c_int * n)()
        self.lib.cuttree(n, tree, nclusters, ids)
        return np.array(ids[:], dtype=np.intc)

    def kcluster(self, data, nclusters, npass, method, metric, seed):
        ids = (ctypes.c_int * data.nrows)()
        error, nfound = ctypes.c_double(), ctypes.c_int()
        self.lib.set_seed(seed)
        self.lib.kcluster(nclusters, *data.args(), 0, npass, method.encode(), metric.encode(), ids,
                          ctypes.byref(error), ctypes.byref(nfound))
        return np.array(ids[:], dtype=np.intc), error.value, nfound.value

    def getclustercentroids(self, data, ids, nclusters, method):
        cdata = np.zeros((nclusters, data.ncols))
        cmask = np.zeros((nclusters, data.ncols), dtype=np.intc)
        ids = np.ascontiguousarray(ids, dtype=np.intc)
        ok = self.lib.getclustercentroids(nclusters, *data.args()[:4], ids.ctypes.data_as(c_int_p),
                                          rows_of(cdata, ctypes.c_double), rows_of(cmask, ctypes.c_int), 0,
                                          method.encode())
        assert ok
        return cdata, cmask

    def kmedoids(self, rows, nclusters, npass, seed):
        n = len(rows)
        supplied, keep = self.triangle(rows)
        ids = (ctypes.c_int * n)()
        error, nfound = ctypes.c_double(), ctypes.c_int()
        self.lib.set_seed(seed)
        self.lib.kmedoids(nclusters, n, supplied, npass, ids, ctypes.byref(error), ctypes.byref(nfound))
        return np.array(ids[:], dtype=np.intc), error.value, nfound.value

    def calculate_weights(self, data, metric, cutoff, exponent):
        w = self.lib.calculate_weights(*data.args(), 0, metric.encode(), cutoff, exponent)
        assert w
        result = np.ctypeslib.as_array(w, (data.nrows,)).copy()
        libc.free(ctypes.cast(w, ctypes.c_void_p))
        return result

    def somcluster(self, data, nxnodes, nynodes, initrate, niterations, metric, seed):
        nodes = np.zeros((nxnodes, nynodes, data.ncols))
        columns = (ctypes.POINTER(c_double_p) * nxnodes)()
        keep = []
        for x in range(nxnodes):
            column = rows_of(nodes[x], ctypes.c_double)
            keep.append(column)
            columns[x] = ctypes.cast(column, ctypes.POINTER(c_double_p))
        positions = np.full((data.nrows, 2), -1, dtype=np.intc)
        self.lib.set_seed(seed)
        self.lib.somcluster(*data.args(), 0, nxnodes, nynodes, initrate, niterations, metric.encode(), columns,
                            positions.ctypes.data_as(c_int_p))
        return nodes, positions


def condensed(rows):
    """The lower triangle rows in SciPy's condensed order, by the definition of that order."""
    n = len(rows)
    return np.array([rows[j][i] for i in range(n) for j in range(i + 1, n)])


def linkage_matrix(nodes):
    """A tree of the library as a SciPy linkage matrix, one join at a time."""
    n = len(nodes) + 1
    sizes = {}

    def cluster(reference):
        return reference if reference >= 0 else n + (-reference - 1)

    Z = []
    for k, (left, right, distance) in enumerate(nodes):
        a, b = cluster(left), cluster(right)
        size = sizes.get(a, 1) + sizes.get(b, 1)
        sizes[n + k] = size
        Z.append([min(a, b), max(a, b), distance, size])
    return np.array(Z, dtype=np.float64).reshape(n - 1, 4)

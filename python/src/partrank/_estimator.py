"""What partrank's estimators share with scikit-learn's: parameters stored by the constructor as
given and read back by get_params, changed by set_params, and shown by repr; so that
sklearn.base.clone copies them and grid searches set them."""
import inspect


class Estimator:
    @classmethod
    def _parameter_names(cls):
        signature = inspect.signature(cls.__init__)
        return [p.name for p in signature.parameters.values() if p.name != "self"]

    def get_params(self, deep=True):
        """The constructor's parameters and their values, as a dict."""
        return {name: getattr(self, name) for name in self._parameter_names()}

    def set_params(self, **params):
        """Sets the given constructor parameters; returns the estimator."""
        names = self._parameter_names()
        for name, value in params.items():
            if name not in names:
                raise ValueError(f"{type(self).__name__} has no parameter {name!r}")
            setattr(self, name, value)
        return self

    def fit_predict(self, X, y=None, mask=None, weights=None):
        """Fits the estimator to X and returns the label of every item.

        Parameters
        ----------
        X : array_like
            The data, as ``fit`` takes them.
        y : ignored
        mask : array_like of bool, optional
            True where a value of X is present, as ``fit`` takes it.
        weights : array_like, optional
            The weight of every column of X, as ``fit`` takes them.

        Returns
        -------
        labels : ndarray of int
            ``labels_`` of the fitted estimator.
        """
        return self.fit(X, y, mask=mask, weights=weights).labels_

    def __repr__(self):
        defaults = {p.name: p.default for p in inspect.signature(type(self).__init__).parameters.values()}
        shown = [f"{name}={value!r}" for name, value in self.get_params().items()
                 if defaults.get(name, inspect.Parameter.empty) is inspect.Parameter.empty
                 or value != defaults[name]]
        return f"{type(self).__name__}({', '.join(shown)})"

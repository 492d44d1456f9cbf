"""The results, and the rankings they support."""

from .figures import canonical, figure, label, p_value, size_label

ALPHA = 0.05


def sign_flip_p(differences):
    """Two-sided p of an exact sign-flip permutation test that the paired differences' mean is 0."""
    observed = abs(sum(differences))
    if observed == 0.0:
        return 1.0
    sums = [0.0]
    for d in differences:
        sums = [s + d for s in sums] + [s - d for s in sums]
    margin = 1e-9 * (1.0 + observed)
    return sum(1 for s in sums if abs(s) >= observed - margin) / len(sums)


def holm(pvalues):
    """Holm's step-down correction: the indices rejected at ALPHA."""
    order = sorted(range(len(pvalues)), key=lambda i: pvalues[i])
    rejected = set()
    for k, i in enumerate(order):
        if pvalues[i] > ALPHA / (len(pvalues) - k):
            break
        rejected.add(i)
    return rejected


def among(family, a, b):
    """Whether the pair is in a list of compared pairs; None where the results list none."""
    if family is None:
        return None
    return any({canonical(x), canonical(y)} == {a, b} for x, y in family)


class Results:
    """The results, and the rankings they support. Where the results carry their own rankings,
    only those rank; older results without them are built twice: the first pass records which
    error comparisons the report makes, so the correction covers exactly those."""

    def __init__(self, data, error_verdicts=None):
        self.data = data
        self.sizes = data["sizes"]
        self.error_requests = []
        self.error_verdicts = error_verdicts
        self.ranked_by = data.get("ranked_by") or "time_ms"

    def point(self, size, name):
        for p in size["points"]:
            if canonical(p["name"]) == name and p.get("available"):
                return p
        return None

    def points(self, size, condition):
        return [p for p in size["points"] if p.get("available") and condition(p)]

    def program_frame(self, size):
        """The program's frame on the path `auto` takes: the accumulation buffer where there is one."""
        for path in ("accumulation", "framebuffer"):
            if self.has(size, f"program-frame-{path}"):
                return path, self.point(size, f"program-frame-{path}")
        return None, None

    def has(self, size, *names):
        return all(self.point(size, n) for n in names)

    def error(self, size, name):
        return self.point(size, name)["error"]["rmse_mean"]

    def timing(self, point):
        """The statistics of the time the rankings use, or the wall clock's where it has no other."""
        return point.get(self.ranked_by) or point["time_ms"]

    def time(self, size, name):
        return self.timing(self.point(size, name))["median"]

    # Costs: only the rankings the benchmark wrote, each already corrected over its family.
    def cost_ranking(self, size, a, b):
        for r in size.get("rankings") or []:
            if {canonical(r["cheaper"]), canonical(r["dearer"])} == {a, b}:
                return r
        return None

    def cost(self, size, a, b):
        """A sentence on which of a and b costs less, or that the rounds do not tell; None where
        the results compare other pairs only, so that nothing is said of this one."""
        r = self.cost_ranking(size, a, b)
        times = f"{figure(self.time(size, a), 'ms')} against {figure(self.time(size, b), 'ms')} ms"
        if r is None:
            if "rankings" not in size:
                return f"the costs of {label(a)} and {label(b)} are not ranked ({times})"
            if among(size.get("cost_comparisons"), a, b) is False:
                return None
            return f"the rounds do not separate the costs of {label(a)} and {label(b)} ({times})"
        cheaper, dearer = canonical(r["cheaper"]), canonical(r["dearer"])
        return (f"the cost of {label(cheaper)} is lower than that of {label(dearer)} (median ratio "
                f"{figure(r['ratio'], 'interval')} a round, 95 % interval "
                f"{figure(r['ci_low'], 'interval')}–{figure(r['ci_high'], 'interval')})")

    def cheaper(self, size, a, b):
        r = self.cost_ranking(size, a, b)
        return r is not None and canonical(r["cheaper"]) == a

    # Errors: the results' own rankings where they have them, else the paired per-view figures.
    def error_p(self, size, a, b):
        ea, eb = self.point(size, a)["error"], self.point(size, b)["error"]
        if "rmse_views" in ea and "rmse_views" in eb and len(ea["rmse_views"]) == len(eb["rmse_views"]):
            diffs = [x - y for x, y in zip(ea["rmse_views"], eb["rmse_views"])]
            return sign_flip_p(diffs), sum(diffs)
        n = ea.get("views", 0)
        if n >= 2 and n == eb.get("views"):
            # Every view of one above every view of the other: all n paired differences share a
            # sign, and only no flip and every flip are as far from 0.
            if ea["rmse_max"] < eb["rmse_min"]:
                return 2.0 / 2 ** n, -1.0
            if eb["rmse_max"] < ea["rmse_min"]:
                return 2.0 / 2 ** n, 1.0
        return None, 0.0

    def error_ranking(self, size, a, b):
        for r in size.get("error_rankings") or []:
            if {canonical(r["better"]), canonical(r["worse"])} == {a, b}:
                return r
        return None

    def error_order(self, size, a, b):
        """-1 where a's error is the lower, 1 where b's is, 0 where the views do not tell."""
        if "error_rankings" in size:
            r = self.error_ranking(size, a, b)
            return 0 if r is None else -1 if canonical(r["better"]) == a else 1
        key = (size_label(size), a, b)
        if self.error_verdicts is None:
            self.error_requests.append((size, a, b))
            return 0
        return self.error_verdicts.get(key, 0)

    def error_family(self):
        """The verdicts, Holm-corrected over every error comparison the report makes."""
        unique = {}
        for size, a, b in self.error_requests:
            unique[(size_label(size), a, b)] = self.error_p(size, a, b)
        keys = list(unique)
        rejected = holm([unique[k][0] if unique[k][0] is not None else 1.0 for k in keys])
        return {k: (-1 if unique[k][1] < 0 else 1) for i, k in enumerate(keys) if i in rejected}

    def compare_error(self, size, a, b):
        """A sentence on which of a and b has the lower error, or that the views do not tell; None
        where the results compare other pairs only."""
        order = self.error_order(size, a, b)
        ea, eb = figure(self.error(size, a), "rmse"), figure(self.error(size, b), "rmse")
        r = self.error_ranking(size, a, b)
        test = (f", a mean difference of {figure(r['difference'], 'rmse3')} a view, "
                f"{p_value(r['p'])}" if r else "")
        if order < 0:
            return f"the error of {label(a)} is lower than that of {label(b)} ({ea} against {eb}{test})"
        if order > 0:
            return f"the error of {label(b)} is lower than that of {label(a)} ({eb} against {ea}{test})"
        if among(size.get("error_comparisons"), a, b) is False:
            return None
        return f"the views do not separate the errors of {label(a)} and {label(b)} ({ea} against {eb})"

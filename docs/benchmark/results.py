"""The results, found by their fields, and the rankings the benchmark wrote into them."""

from .figures import figure, label, md, p_value
from .validate import PAIRED, PROGRAM_SCENE, truth_of


def pair(a, b):
    return frozenset((a, b))


def scene_of(p):
    """The scene a point is drawn on; results from before the benchmark's scenes had only the program's."""
    return p.get("scene") or PROGRAM_SCENE


def clears(size, k, tests, kind):
    """Whether a ranking's whole interval clears the least difference of its kind; True where the
    results give no interval or no least difference to judge it by."""
    if "ci_high" not in k or "least_cost_difference" not in tests:
        return True
    if kind == "cost":
        return 1 / k["ci_high"] > 1 + tests["least_cost_difference"]
    figure, key, truth = (("error", "rmse_mean", "truth_error") if kind == "error"
                          else ("flip", "mean", "truth_flip"))
    points = {p["name"]: p for p in size["points"]}
    higher = max(points[k[side]][figure][key] for side in ("better", "worse"))
    least = max(tests["least_error_difference"] * higher, truth_of(size, scene_of(points[k["better"]]), truth) or 0)
    return -k["ci_high"] > least


def one_scene(size, scene):
    """A size's results as though it held only `scene`: its points, the pairs among them (which the
    benchmark never makes across scenes) and its truth's own figures; "whole" keeps them all."""
    names = {p["name"] for p in size["points"] if scene_of(p) == scene}
    part = dict(size)
    part["whole"] = size
    part["points"] = [p for p in size["points"] if scene_of(p) == scene]
    for key, (a, b) in PAIRED.items():
        if size.get(key) is not None:
            part[key] = [x for x in size[key] if x[a] in names and x[b] in names]
    if scene != PROGRAM_SCENE:
        for key in ("truth_error", "truth_flip"):
            part[key] = truth_of(size, scene, key)
        part["against_frame"] = None
        part["comparisons"] = []
    return part


class Size:
    """One size's points and rankings, each indexed once, so that finding one costs the same
    however many sizes the results hold.

    Results made before pairs were tested for equivalence called a pair alike where the test
    separated it by less than the least difference, ranked one whose estimate alone cleared it,
    and tested a motion's frames as independent views: here their alike pairs are not separated,
    and so are their rankings whose interval reaches the least difference and their error
    rankings along a motion. `untested` counts what was set aside, by list."""

    def __init__(self, size, tests=None, scene=PROGRAM_SCENE):
        tests = tests or {}
        size = one_scene(size, scene)
        self.data = size
        self.scene = scene
        self.available = [p for p in size["points"] if p["available"]]
        # Every other scene's points and rankings, by its name, in the order the results list them.
        scenes = [] if scene != PROGRAM_SCENE else list(dict.fromkeys(
            scene_of(p) for p in size["whole"]["points"] if scene_of(p) != PROGRAM_SCENE))
        self.scenes = {name: Size(size["whole"], tests, name) for name in scenes}
        self.by_name = {}
        for p in size["points"]:
            self.by_name.setdefault(p["name"], p)
        tested = tests.get("equivalence") is not None
        self.untested = {}

        def sound(k, kind):
            # A motion's consecutive frames, tested as independent views, gave optimistic p.
            moving = kind != "cost" and any(self.by_name[k[side]].get("motion") for side in ("better", "worse"))
            return clears(size, k, tests, kind) and not moving

        def kept(key, kind):
            listed = size.get(key) or []
            sound_ones = listed if tested else [k for k in listed if sound(k, kind)]
            if len(sound_ones) < len(listed):
                self.untested[key] = len(listed) - len(sound_ones)
            return sound_ones

        def alike(key):
            if not tested and size.get(key):
                self.untested[key] = len(size[key])
            return size.get(key, []) if tested else []

        self.costs = {pair(r["cheaper"], r["dearer"]): r for r in kept("rankings", "cost")}
        self.errors = {pair(r["better"], r["worse"]): r for r in kept("error_rankings", "error")}
        self.flips = {pair(r["better"], r["worse"]): r for r in kept("flip_rankings", "flip")}
        # Pairs the equivalence test puts within the least difference.
        self.alike_costs = {pair(r["cheaper"], r["dearer"]): r for r in alike("alike_costs")}
        self.alike_errors = {pair(r["better"], r["worse"]): r for r in alike("alike_errors")}
        self.alike_flips = {pair(r["better"], r["worse"]): r for r in alike("alike_flips")}
        self.cost_pairs = {pair(a, b) for a, b in size["cost_comparisons"]}
        self.error_pairs = {pair(a, b) for a, b in size["error_comparisons"]}
        # Each alternative against the program's frame, by its name; None where the results
        # hold no such comparisons.
        against = size.get("against_frame")
        self.against_frame = ({c["point"]: c for c in against["alternatives"]}
                              if against else None)
        # The point whose errors stand for the frame's (the frame is drawn in one view only).
        self.errors_of = against["errors_of"] if against else None

    def __getitem__(self, key):
        return self.data[key]

    def get(self, key, default=None):
        return self.data.get(key, default)


class Results:
    def __init__(self, data):
        self.data = data
        self.tests = data.get("ranking_tests") or {}
        self.sizes = [Size(s, self.tests) for s in data["sizes"]]
        self.ranked_by = data.get("ranked_by") or "time_ms"

    @staticmethod
    def find(size, **fields):
        """The first measured point whose fields are those given, or None."""
        for p in size.available:
            if all(p.get(k) == v for k, v in fields.items()):
                return p
        return None

    @staticmethod
    def points(size, condition):
        return [p for p in size.available if condition(p)]

    @staticmethod
    def named(size, name):
        """A point the rankings name, as prose calls it; a name with no point is its own."""
        p = size.by_name.get(name)
        return label(p) if p else md(name)

    def program_frame(self, size):
        """The program's frame on the path `auto` takes: the accumulation buffer where there is one."""
        for path in ("accumulation", "framebuffer"):
            p = frame(size, path)
            if p:
                return path, p
        return None, None

    def timing(self, point):
        """The statistics of the time the rankings use, or the wall clock's where it has no other."""
        return point.get(self.ranked_by) or point["time_ms"]

    # Costs: only the rankings the benchmark wrote, each already corrected over its family.
    @staticmethod
    def cost_ranking(size, a, b):
        return size.costs.get(pair(a["name"], b["name"]))

    def cost(self, size, a, b):
        """A sentence on which of a and b costs less, or that the rounds do not tell; None where
        the results do not compare them."""
        r = self.cost_ranking(size, a, b)
        times = (f"{figure(self.timing(a)['median'], 'ms')} against "
                 f"{figure(self.timing(b)['median'], 'ms')} ms")
        if r is None:
            if pair(a["name"], b["name"]) not in size.cost_pairs:
                return None
            alike = size.alike_costs.get(pair(a["name"], b["name"]))
            if alike:
                return (f"the costs of {label(a)} and {label(b)} are alike ({times}): the equivalence test "
                        f"puts them within {least(self.data, 'cost')} of each other, "
                        f"{' '.join(cost_side(alike, a['name']))}")
            return f"the rounds do not separate the costs of {label(a)} and {label(b)} ({times})"
        cheaper, dearer = (a, b) if r["cheaper"] == a["name"] else (b, a)
        what = ("Hodges–Lehmann ratio", "interval at Holm's level for the pair") if self.data.get(
            "ranking_tests") else (
            "median ratio", "95 % interval")
        return (f"the cost of {label(cheaper)} is lower than that of {label(dearer)} ({what[0]} "
                f"{figure(r['ratio'], 'interval')} a round, {what[1]} "
                f"{figure(r['ci_low'], 'interval')}–{figure(r['ci_high'], 'interval')})")

    def cheaper(self, size, a, b):
        r = self.cost_ranking(size, a, b)
        return r is not None and r["cheaper"] == a["name"]

    # Errors: the rankings the benchmark wrote, each already corrected over its family.
    @staticmethod
    def error_ranking(size, a, b):
        return size.errors.get(pair(a["name"], b["name"]))

    def error_order(self, size, a, b):
        """-1 where a's error is the lower, 1 where b's is, 0 where the views do not tell."""
        r = self.error_ranking(size, a, b)
        return 0 if r is None else -1 if r["better"] == a["name"] else 1

    def compare_error(self, size, a, b):
        """A sentence on which of a and b has the lower error, or that the views do not tell; None
        where the results do not compare them."""
        order = self.error_order(size, a, b)
        ea, eb = figure(a["error"]["rmse_mean"], "rmse"), figure(b["error"]["rmse_mean"], "rmse")
        r = self.error_ranking(size, a, b)
        test = (f", a mean difference of {figure(r['difference'], 'rmse3')} a view, "
                f"{p_value(r['p'])}" if r else "")
        if order < 0:
            return f"the error of {label(a)} is lower than that of {label(b)} ({ea} against {eb}{test})"
        if order > 0:
            return f"the error of {label(b)} is lower than that of {label(a)} ({eb} against {ea}{test})"
        if pair(a["name"], b["name"]) not in size.error_pairs:
            return None
        alike = size.alike_errors.get(pair(a["name"], b["name"]))
        if alike:
            return (f"the errors of {label(a)} and {label(b)} are alike ({ea} against {eb}): the equivalence "
                    f"test puts them within {least(self.data, 'error')} of the higher, "
                    f"{error_side(alike, a['name'])[1]} a view")
        motion = (self.data.get("ranking_tests") or {}).get("motion")
        if motion and a.get("motion") and motion["smallest_p"] > self.data["ranking_tests"]["alpha"]:
            return (f"the {motion['blocks']} blocks of {motion['block_frames']} frames along the {a['motion']} are "
                    f"too few to separate the errors of {label(a)} and {label(b)} ({ea} against {eb})")
        return f"the views do not separate the errors of {label(a)} and {label(b)} ({ea} against {eb})"


def least(data, kind):
    """The least difference a ranking of that kind claims, as a percentage."""
    share = data["ranking_tests"][f"least_{kind}_difference"]
    return f"{share * 100:g} %"


def unranked_cost(s, a, b):
    """A cost cell where the pair is not ranked: alike, with its figures, where the equivalence
    test puts it within the least difference; not separated otherwise."""
    x = s.alike_costs.get(pair(a, b))
    return "alike " + cost_side(x, a)[1] if x else "not separated"


def unranked_error(s, a, b):
    x = s.alike_errors.get(pair(a, b))
    return f"alike, {error_side(x, a)[1]} a view" if x else "not separated"


def cost_side(ranking, name):
    """Whether the named point is the cheaper or the dearer of a ranking, and the ratio of its cost
    to the other's with its interval, so a dearer point's ratio lies above 1."""
    ratio, low, high = ranking["ratio"], ranking["ci_low"], ranking["ci_high"]
    if ranking["cheaper"] == name:
        side = "cheaper"
    else:
        side, ratio, low, high = "dearer", 1 / ratio, 1 / high, 1 / low
    return side, (f"{figure(ratio, 'interval')} ({figure(low, 'interval')}–"
                  f"{figure(high, 'interval')})")


def error_side(ranking, name):
    """Whether the named point's error is the lower or the higher of a ranking, and the mean per-view
    difference of its error less the other's, so a higher error's difference lies above 0."""
    if ranking["better"] == name:
        return "lower", figure(ranking["difference"], "rmse3")
    return "higher", "+" + figure(-ranking["difference"], "rmse3")


# The points the report speaks of, each found by what it is.
FRAME_ROLES = {"accumulation": "accumulation-frame", "framebuffer": "framebuffer-frame"}
PASSES_ROLES = {"accumulation": "accumulated-passes", "framebuffer": "framebuffer-passes"}


def is_frame(p):
    """Whether a point is the program's own frame, on either path."""
    return p["role"] in FRAME_ROLES.values()


def frame(size, path):
    """The program's frame on one path, "accumulation" or "framebuffer"."""
    return Results.find(size, role=FRAME_ROLES[path])


def plain(size, motion=None):
    """One plain pass in the still views, or along a motion on the same frames as the points there."""
    return Results.find(size, role="plain-pass", motion=motion)


def floor(size):
    return Results.find(size, role="floor")


def passes(size, averaging, pattern, n):
    """n jittered passes of a pattern, through the accumulation buffer or the float framebuffer."""
    return Results.find(size, role=PASSES_ROLES[averaging], pattern=pattern, passes=n, space="linear light")


def supersampling(size, k):
    return Results.find(size, technique="supersampling", samples=k * k)


def multisampling(size, m, space="linear light"):
    return Results.find(size, technique="multisampling", samples=m, space=space)


def post_filter(size, space="linear light"):
    return Results.find(size, technique="post-filter", space=space)


def multisampling_filtered(size, m, space="linear light"):
    return Results.find(size, technique="multisampling+post-filter", samples=m, space=space)


def blended(size):
    """The program's table blended as stored values."""
    return Results.find(size, role="stored-passes", pattern="program")


def counts(size, averaging, pattern):
    """The pass counts the size has for one kind of jittered pass, in order."""
    return sorted({p["passes"] for p in size.available if p["role"] == PASSES_ROLES[averaging]
                   and p["pattern"] == pattern and p["space"] == "linear light"})


# The sets of jitters the results judge, each by its pattern and passes.
def judged(data, pattern, n=None):
    """The judged set of a pattern at n passes (the program's table at its own count), or None."""
    if pattern == "program" and n is None:
        n = len(data.get("program_offsets") or [])
    return next((v for v in data.get("patterns") or [] if v["pattern"] == pattern and v["passes"] == n), None)


def judged_counts(data, key="coverage_error"):
    """The pass counts of the judged sets but the program's table, where the figure is known."""
    return sorted({v["passes"] for v in data.get("patterns") or []
                   if v["pattern"] != "program" and v.get(key) is not None})


def coverage(data, pattern, n=None, key="coverage_error"):
    """A judged set's coverage error (or near-axis coverage error), or None."""
    v = judged(data, pattern, n)
    return v.get(key) if v else None

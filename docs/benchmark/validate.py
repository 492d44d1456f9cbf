"""The results checked against their format before anything is written from them: every field a
reader under docs/ takes, by its type, its range and its finiteness. A fault is one line naming
the field, such as "sizes[0].width is -5, not a positive integer". Results of an older format
are checked against it, then upgraded to the current one, so every reader sees that alone."""

import json
import math
import re

from .upgrade import CURRENT, OLDEST, format_of, upgrade

# The paths the program's frame averages by.
PATHS = ("accumulation", "framebuffer")
# What a point may be to the sweep's comparisons, and what it may need of the GL.
ROLES = ("other", "plain-pass", "floor", "accumulation-frame", "framebuffer-frame", "accumulated-passes",
         "framebuffer-passes", "stored-passes")
NEEDS = ("accumulation-buffer", "framebuffer-frame", "srgb-window", "multisampling")
# What the tests say of an alternative against the program's frame on one measure.
VERDICTS = ("better", "worse", "alike", "not separated")


class Invalid(ValueError):
    pass


def shown(value):
    text = json.dumps(value, ensure_ascii=False, allow_nan=True)
    return text if len(text) <= 40 else text[:37] + "..."


def fail(path, value, what):
    raise Invalid(f"{path} is {shown(value)}, not {what}")


def field(obj, key, path, optional=False):
    """obj[key]; None where an optional field is absent or null."""
    if key not in obj or (optional and obj[key] is None):
        if optional:
            return None
        raise Invalid(f"{path}.{key} is missing" if path else f"{key} is missing")
    return obj[key]


def at(path, key):
    return f"{path}.{key}" if path else key


def obj(value, path):
    if not isinstance(value, dict):
        fail(path, value, "an object")
    return value


def array(value, path, nonempty=False):
    if not isinstance(value, list) or (nonempty and not value):
        fail(path, value, "a non-empty array" if nonempty else "an array")
    return value


def text(value, path):
    if not isinstance(value, str):
        fail(path, value, "a string")
    return value


def boolean(value, path):
    if not isinstance(value, bool):
        fail(path, value, "true or false")
    return value


def integer(value, path, low=0):
    if isinstance(value, bool) or not isinstance(value, int) or value < low:
        fail(path, value, "a positive integer" if low == 1 else f"an integer of at least {low}")
    return value


def number(value, path, low=None, high=None, above=None):
    ok = (not isinstance(value, bool) and isinstance(value, (int, float)) and math.isfinite(value)
          and (low is None or value >= low) and (high is None or value <= high)
          and (above is None or value > above))
    if not ok:
        what = ("a positive number" if above == 0 else
                f"a number from {low} to {high}" if low is not None and high is not None else
                "a number of at least 0" if low == 0 else "a finite number")
        fail(path, value, what)
    return value


def pairs(value, path):
    for i, p in enumerate(array(value, path)):
        if not isinstance(p, list) or len(p) != 2:
            fail(f"{path}[{i}]", p, "an (x, y) pair")
        for j, x in enumerate(p):
            number(x, f"{path}[{i}][{j}]")


def each(obj_, key, path, check, optional=False, nonempty=False):
    value = field(obj_, key, path, optional)
    if value is None:
        return
    for i, item in enumerate(array(value, at(path, key), nonempty)):
        check(item, f"{at(path, key)}[{i}]")


def numbers_of(o, path, keys, optional=False, **bounds):
    for key in keys:
        v = field(o, key, path, optional)
        if v is not None:
            number(v, at(path, key), **bounds)


def stats(value, path, rounds=False):
    obj(value, path)
    numbers_of(value, path, ("median", "q1", "q3"), low=0)
    numbers_of(value, path, ("min", "max"), optional=True, low=0)
    if rounds:
        integer(field(value, "rounds", path), at(path, "rounds"), 1)
        each(value, "rounds_ms", path, lambda v, p: number(v, p, low=0), optional=True)


def flip(f, path):
    """A point's mean FLIP over its views: each view's, and their mean, spread and range."""
    obj(f, path)
    numbers_of(f, path, ("mean", "sd", "min", "max"), low=0, high=1)
    views = integer(field(f, "views", path), at(path, "views"), 1)
    each(f, "per_view", path, lambda v, q: number(v, q, low=0, high=1), nonempty=True)
    if len(f["per_view"]) != views:
        fail(at(path, "per_view"), f["per_view"], f"{views} views' mean FLIP")
    if not f["min"] <= f["mean"] <= f["max"]:
        fail(at(path, "mean"), f["mean"], "a mean within its min and max")


def declared(p, path):
    """What format 3 adds to a point: what it is, where, and what it needs of the GL."""
    role = field(p, "role", path)
    if role not in ROLES:
        fail(at(path, "role"), role, "one of " + ", ".join(f'"{x}"' for x in ROLES))
    text(field(p, "scene", path), at(path, "scene"))
    for key in ("many_views", "makes_objects"):
        boolean(field(p, key, path), at(path, key))
    for i, need in enumerate(array(field(p, "needs", path), at(path, "needs"))):
        if need not in NEEDS:
            fail(f"{at(path, 'needs')}[{i}]", need, "one of " + ", ".join(f'"{x}"' for x in NEEDS))
    variant = field(p, "variant_of", path, optional=True)
    if variant is not None:
        text(variant, at(path, "variant_of"))


def point(p, path, series_ids, flipped=False, version=CURRENT):
    obj(p, path)
    if version >= 3:
        declared(p, path)
    for key in ("name", "label", "technique", "pattern", "space"):
        text(field(p, key, path), at(path, key))
    for key in ("passes", "samples", "samples_per_pixel"):
        integer(field(p, key, path), at(path, key), 1)
    for key in ("frames", "report_from"):
        v = field(p, key, path, optional=True)
        if v is not None:
            integer(v, at(path, key), 1)
    boolean(field(p, "alternative", path), at(path, "alternative"))
    series = field(p, "series", path, optional=True)
    if series is not None and series not in series_ids:
        fail(at(path, "series"), series, "the id of one of the results' series")
    if p["technique"] in ("progressive", "temporal"):
        integer(field(p, "frames", path), at(path, "frames"), 1)
    if version < 3 and p["technique"] == "program-frame" and field(p, "averaging", path) not in PATHS:
        fail(at(path, "averaging"), p["averaging"], '"accumulation" or "framebuffer"')
    motion = field(p, "motion", path, optional=True)
    if motion is not None and motion not in ("pan", "orbit", "fast orbit"):
        fail(at(path, "motion"), motion, '"pan", "orbit", "fast orbit" or null')
    reset = field(p, "history_reset_where_uncovered", path, optional=True)
    if reset is not None:
        boolean(reset, at(path, "history_reset_where_uncovered"))
    if not boolean(field(p, "available", path), at(path, "available")):
        return
    stats(field(p, "time_ms", path), at(path, "time_ms"), rounds=True)
    gpu = field(p, "gpu_time_ms", path, optional=True)
    if gpu is not None:
        stats(gpu, at(path, "gpu_time_ms"), rounds=True)
    for key in ("error", "stored_error"):
        e = field(p, key, path, optional=key != "error")
        if e is None:
            continue
        where = at(path, key)
        obj(e, where)
        numbers_of(e, where, ("rmse_mean", "rmse_sd", "rmse_min", "rmse_max"), low=0)
        integer(field(e, "worst", where), at(where, "worst"))
        integer(field(e, "views", where), at(where, "views"), 1)
        each(e, "rmse_views", where, lambda v, q: number(v, q, low=0), optional=True)
    # Where the results say how FLIP was seen, every measured point carries its FLIP.
    f = field(p, "flip", path, optional=not flipped)
    if f is not None:
        flip(f, at(path, "flip"))
    shimmer = field(p, "shimmer", path, optional=True)
    if shimmer is not None:
        obj(shimmer, at(path, "shimmer"))
        number(field(shimmer, "rmse", at(path, "shimmer")), at(path, "shimmer.rmse"), low=0)
    ghosting = field(p, "ghosting", path, optional=True)
    if ghosting is not None:
        obj(ghosting, at(path, "ghosting"))
        number(field(ghosting, "rmse", at(path, "ghosting")), at(path, "ghosting.rmse"), low=0)
        integer(field(ghosting, "pixels", at(path, "ghosting")), at(path, "ghosting.pixels"), 1)
    first = field(p, "first_use_ms", path, optional=True)
    if first is not None:
        obj(first, at(path, "first_use_ms"))
        numbers_of(first, at(path, "first_use_ms"), ("setup", "first_frame"), low=0)
    weight = field(p, "blend_weight", path, optional=True)
    if weight is not None:
        number(weight, at(path, "blend_weight"), low=0, high=1)


def ranking(keys, numbers):
    def check(r, path):
        obj(r, path)
        for key in keys:
            text(field(r, key, path), at(path, key))
        for key, bounds in numbers.items():
            number(field(r, key, path), at(path, key), **bounds)
    return check


def name_pair(v, path):
    if not isinstance(v, list) or len(v) != 2 or not all(isinstance(x, str) for x in v):
        fail(path, v, "a pair of point names")


PROGRAM_SCENE = "program"

# Each list of pairs a size holds, and how an entry names its two points: by place or by key.
PAIRED = {"cost_comparisons": (0, 1), "error_comparisons": (0, 1), "rankings": ("cheaper", "dearer"),
          "alike_costs": ("cheaper", "dearer"), "error_rankings": ("better", "worse"),
          "alike_errors": ("better", "worse"), "flip_rankings": ("better", "worse"),
          "alike_flips": ("better", "worse")}


def truth_of(size, scene, key):
    """The truth's own figure ("truth_error" or "truth_flip") of one scene at a size."""
    if scene == PROGRAM_SCENE:
        return size.get(key)
    return next((t[key] for t in size.get("scene_truths") or [] if t["scene"] == scene), None)


def within_scenes(s, path):
    """Every pair the results compare or rank is of two points of one scene."""
    scenes = {p["name"]: p.get("scene") or PROGRAM_SCENE for p in s["points"] if isinstance(p, dict) and "name" in p}
    for key, (first, second) in PAIRED.items():
        for i, x in enumerate(s.get(key) or []):
            a, b = (x.get(first), x.get(second)) if isinstance(x, dict) else (x[first], x[second])
            if a in scenes and b in scenes and scenes[a] != scenes[b]:
                fail(f"{path}.{key}[{i}]", [a, b], "a pair of points of one scene")


def judgement(j, path):
    """One measure of an alternative against the program's frame: both figures, the estimate and
    its interval (null bounds where so few rounds give none), both adjusted p, the verdict."""
    obj(j, path)
    numbers_of(j, path, ("point", "frame"), low=0)
    number(field(j, "estimate", path), at(path, "estimate"))
    low, high = field(j, "ci_low", path, optional=True), field(j, "ci_high", path, optional=True)
    if (low is None) != (high is None):
        fail(at(path, "ci_high"), high, "null exactly where ci_low is")
    if low is not None:
        number(low, at(path, "ci_low"))
        number(high, at(path, "ci_high"), low=low)
    number(field(j, "confidence", path), at(path, "confidence"), low=0, high=1)
    for key in ("p", "equivalence_p"):
        number(field(j, key, path), at(path, key), low=0, high=1)
    if field(j, "verdict", path) not in VERDICTS:
        fail(at(path, "verdict"), j["verdict"], " or ".join(f'"{v}"' for v in VERDICTS))


def against_frame(a, path, names):
    obj(a, path)
    for key in ("frame", "errors_of"):
        name = field(a, key, path, optional=key == "errors_of")
        if name is not None and name not in names:
            fail(at(path, key), name, "the name of a point of its size")

    def alternative(c, q):
        obj(c, q)
        if field(c, "point", q) not in names:
            fail(at(q, "point"), c["point"], "the name of a point of its size")
        for measure in ("cost", "rmse", "flip"):
            j = field(c, measure, q, optional=True)
            if j is not None:
                judgement(j, at(q, measure))
    each(a, "alternatives", path, alternative)


def size(s, path, series_ids, flipped=False, version=CURRENT):
    obj(s, path)
    for key in ("width", "height"):
        integer(field(s, key, path), at(path, key), 1)
    each(s, "points", path, lambda p, q: point(p, q, series_ids, flipped, version), nonempty=True)
    positive = {"above": 0}
    each(s, "rankings", path, ranking(("cheaper", "dearer"),
                                      {"ratio": positive, "ci_low": positive, "ci_high": positive}))
    each(s, "error_rankings", path, ranking(("better", "worse"),
                                            {"difference": {}, "p": {"low": 0, "high": 1}}))
    each(s, "alike_costs", path, ranking(("cheaper", "dearer"),
                                         {"ratio": positive, "ci_low": positive, "ci_high": positive}),
         optional=True)
    each(s, "alike_errors", path, ranking(("better", "worse"), {"difference": {}}), optional=True)
    truth = field(s, "truth_error", path, optional=True)
    if truth is not None:
        number(truth, at(path, "truth_error"), low=0)
    each(s, "flip_rankings", path, ranking(("better", "worse"),
                                           {"difference": {}, "p": {"low": 0, "high": 1}}),
         optional=not flipped)
    each(s, "alike_flips", path, ranking(("better", "worse"), {"difference": {}}), optional=True)
    truth = field(s, "truth_flip", path, optional=not flipped)
    if truth is not None:
        number(truth, at(path, "truth_flip"), low=0, high=1)
    each(s, "scene_truths", path, lambda t, q: (text(field(t, "scene", q), at(q, "scene")),
                                                 number(field(t, "truth_error", q), at(q, "truth_error"), low=0),
                                                 number(field(t, "truth_flip", q), at(q, "truth_flip"),
                                                        low=0, high=1)), optional=True)
    each(s, "cost_comparisons", path, name_pair)
    each(s, "error_comparisons", path, name_pair)
    within_scenes(s, path)
    against = field(s, "against_frame", path, optional=True)
    if against is not None:
        against_frame(against, at(path, "against_frame"), {p["name"] for p in s["points"]})
    each(s, "comparisons", path, lambda c, q: (ranking(("picture", "against"), {"rmse": {"low": 0}})(c, q),
                                               integer(field(c, "worst", q), at(q, "worst"))), optional=True)
    floor = field(s, "floor", path, optional=True)
    if isinstance(floor, dict):
        stats(floor, at(path, "floor"))
    ratios = field(s, "frame_over_floor", path, optional=True)
    if ratios is not None:
        obj(ratios, at(path, "frame_over_floor"))
        for key, value in ratios.items():
            if value is not None:
                stats(value, at(path, f"frame_over_floor.{key}"))


def thread_counts(v, path):
    """The program's frames at each LP_NUM_THREADS, measured beside the sweep; older results
    have none."""
    obj(v, path)
    boolean(field(v, "counted", path), at(path, "counted"))
    integer(field(v, "rounds", path), at(path, "rounds"), 1)
    integer(field(v, "first_use_rounds", path), at(path, "first_use_rounds"))

    def count(c, q):
        obj(c, q)
        threads = field(c, "lp_num_threads", q, optional=True)
        if threads is not None and not (isinstance(threads, str) and threads.isdigit()):
            fail(at(q, "lp_num_threads"), threads, "a count such as \"4\", or null")

        def size(s, p):
            obj(s, p)
            for key in ("width", "height"):
                integer(field(s, key, p), at(p, key), 1)
            stats(field(s, "floor_ms", p), at(p, "floor_ms"))
            ratios = obj(field(s, "frame_over_floor", p), at(p, "frame_over_floor"))
            for key in PATHS:
                value = field(ratios, key, at(p, "frame_over_floor"), optional=True)
                if value is not None:
                    stats(value, at(p, f"frame_over_floor.{key}"))
        each(c, "sizes", q, size, nonempty=True)
    each(v, "counts", path, count, nonempty=True)


def series(v, path):
    obj(v, path)
    for key in ("id", "title", "style"):
        text(field(v, key, path), at(path, key))
    colour = text(field(v, "colour", path), at(path, "colour"))
    if not re.fullmatch(r"#[0-9a-fA-F]{6}|[a-z]+", colour):
        fail(at(path, "colour"), colour, "a colour such as #1f77b4")
    offset = field(v, "label_offset", path, optional=True)
    if offset is not None:
        number(offset, at(path, "label_offset"))
    shimmer = field(v, "shimmer_title", path, optional=True)
    if shimmer is not None:
        text(shimmer, at(path, "shimmer_title"))
    # The style goes into the plot's commands as it is: words and numbers only.
    if not re.fullmatch(r"[a-z0-9 .]+", v["style"]):
        fail(at(path, "style"), v["style"], "a gnuplot style of words and numbers")
    if not re.fullmatch(r"[a-z0-9-]+", v["id"]):
        fail(at(path, "id"), v["id"], "an id of lower-case letters, digits and dashes")


def judged_set(v, path):
    """A set of jitters the results judge, by its pattern and passes."""
    obj(v, path)
    text(field(v, "pattern", path), at(path, "pattern"))
    passes = integer(field(v, "passes", path), at(path, "passes"), 1)
    pairs(field(v, "sample_positions", path), at(path, "sample_positions"))
    if len(v["sample_positions"]) != passes:
        fail(at(path, "sample_positions"), v["sample_positions"], f"{passes} positions")
    for key in ("coverage_error", "near_axis_coverage_error"):
        value = field(v, key, path, optional=True)
        if value is not None:
            number(value, at(path, key), low=0)


def sets_2(data):
    """Format 2's sets: maps from keys such as "searched-8"."""
    positions = obj(field(data, "sample_positions", ""), "sample_positions")
    for key in ("program", "hammersley-8"):
        field(positions, key, "sample_positions")
    for key, value in positions.items():
        pairs(value, f"sample_positions.{key}")
    for key in ("coverage_error", "near_axis_coverage_error"):
        if data.get(key) is not None:
            for name, value in obj(data[key], key).items():
                number(value, f"{key}.{name}", low=0)


def sets(data, version):
    if version < 3:
        sets_2(data)
        return
    each(data, "patterns", "", judged_set, nonempty=True)
    have = {(v["pattern"], v["passes"]) for v in data["patterns"]}
    for pattern, passes in (("program", len(data["program_offsets"])), ("hammersley", 8)):
        if (pattern, passes) not in have:
            raise Invalid(f"patterns has no set of pattern {pattern!r} and {passes} passes")


def load(path):
    """The results in a file, checked against their format, at the current format."""
    with open(path, encoding="utf-8") as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError as e:
            raise Invalid(f"not JSON ({e})")
        except RecursionError:
            # Python's parser recurses once a level; no results of the format nest so deep.
            raise Invalid("nested too deeply to be results of jitterscene-bench") from None
    validate(data)
    if format_of(data) == CURRENT:
        return data
    data = upgrade(data)
    validate(data)
    return data


def host(data):
    """What the results say of the machine and the run: the renderer, threads, rounds, load."""
    for key in ("renderer", "version"):
        text(field(data, key, ""), key)
    for key in ("cpu_model", "ranked_by_reason"):
        if data.get(key) is not None:
            text(data[key], key)
    threads = data.get("lp_num_threads")
    if threads is not None and not (isinstance(threads, str) and threads.isdigit()):
        integer(threads, "lp_num_threads", 1)
    integer(field(data, "rounds", ""), "rounds", 1)
    integer(field(data, "warm_up_rounds", ""), "warm_up_rounds")
    for key in ("cores", "cpus", "online_cpus"):
        if data.get(key) is not None:
            integer(data[key], key, 1)
    if data.get("coverage_edges") is not None:
        integer(data["coverage_edges"], "coverage_edges")
    if data.get("ranked_by") is not None and data["ranked_by"] not in ("time_ms", "gpu_time_ms"):
        fail("ranked_by", data["ranked_by"], '"time_ms" or "gpu_time_ms"')
    load = data.get("load")
    if load is not None:
        obj(load, "load")
        for key in ("before", "after"):
            each(load, key, "load", lambda v, p: number(v, p, low=0))


def quiet(data):
    """How quiet the machine was over the timed rounds; older results recorded nothing."""
    q = data.get("quiet")
    if q is None:
        return
    obj(q, "quiet")
    recorded = boolean(field(q, "cpu_pressure_recorded", "quiet"), "quiet.cpu_pressure_recorded")
    numbers_of(q, "quiet", ("contended_above", "not_quiet_above"), low=0, high=1)
    for key in ("rounds", "rounds_with_pressure", "contended_rounds"):
        integer(field(q, key, "quiet"), at("quiet", key))
    number(field(q, "median_cpu_over_wall", "quiet"), "quiet.median_cpu_over_wall", low=0)
    for key in ("median_pressure", "max_pressure"):
        value = field(q, key, "quiet", optional=True)
        if value is not None:
            number(value, at("quiet", key), low=0, high=1)
    verdict = field(q, "quiet", "quiet", optional=True)
    if recorded and not isinstance(verdict, bool):
        fail("quiet.quiet", verdict, "true or false where the pressure was recorded")


def ranking_tests(data):
    """Which test ranks each kind of claim, and the least differences; older results had a
    bootstrap instead."""
    tests = data.get("ranking_tests")
    if tests is not None:
        obj(tests, "ranking_tests")
        number(field(tests, "alpha", "ranking_tests"), "ranking_tests.alpha", low=0, high=1)
        for kind in ("cost", "error", "flip"):
            where = f"ranking_tests.{kind}"
            family = field(tests, kind, "ranking_tests", optional=kind == "flip")
            if family is None:
                continue
            obj(family, where)
            text(field(family, "test", where), f"{where}.test")
            for key in ("pairs", "comparisons"):
                integer(field(family, key, where), f"{where}.{key}", 0)
            for key in ("smallest_p", "first_threshold"):
                number(field(family, key, where), f"{where}.{key}", low=0, high=1)
        for key in ("least_cost_difference", "least_error_difference"):
            share = field(tests, key, "ranking_tests", optional=True)
            if share is not None:
                number(share, f"ranking_tests.{key}", low=0, high=1)
        equivalence = field(tests, "equivalence", "ranking_tests", optional=True)
        if equivalence is not None:
            obj(equivalence, "ranking_tests.equivalence")
            for key in ("test", "correction"):
                text(field(equivalence, key, "ranking_tests.equivalence"), f"ranking_tests.equivalence.{key}")
            for key in ("least_cost_difference", "least_error_difference"):
                field(tests, key, "ranking_tests")
        motion = field(tests, "motion", "ranking_tests", optional=True)
        if motion is not None:
            obj(motion, "ranking_tests.motion")
            for key in ("block_frames", "blocks"):
                integer(field(motion, key, "ranking_tests.motion"), f"ranking_tests.motion.{key}", 1)
            number(field(motion, "smallest_p", "ranking_tests.motion"), "ranking_tests.motion.smallest_p",
                   low=0, high=1)
            text(field(motion, "said", "ranking_tests.motion"), "ranking_tests.motion.said")
    boot = data.get("bootstrap")
    if boot is not None:
        obj(boot, "bootstrap")
        integer(field(boot, "resamples", "bootstrap"), "bootstrap.resamples", 1)
        integer(field(boot, "seed", "bootstrap"), "bootstrap.seed")
        number(field(boot, "alpha", "bootstrap"), "bootstrap.alpha", low=0, high=1)
        text(field(boot, "correction", "bootstrap"), "bootstrap.correction")


def ground_truth(data):
    truth = obj(field(data, "ground_truth", ""), "ground_truth")
    grid = text(field(truth, "grid", "ground_truth"), "ground_truth.grid")
    if not re.fullmatch(r"[1-9][0-9]{0,2}x[1-9][0-9]{0,2}", grid):
        fail("ground_truth.grid", grid, "a grid such as 16x16")
    integer(field(truth, "samples_per_pixel", "ground_truth"), "ground_truth.samples_per_pixel", 1)
    if field(truth, "coverage_error", "ground_truth", optional=True) is not None:
        for key in ("coverage_error", "near_axis_coverage_error"):
            number(field(truth, key, "ground_truth"), f"ground_truth.{key}", low=0)
        integer(field(truth, "judges_up_to_samples_per_pixel", "ground_truth"),
                "ground_truth.judges_up_to_samples_per_pixel", 1)


def precision(data):
    for i, record in enumerate(array(data.get("precision") or [], "precision")):
        where = f"precision[{i}]"
        obj(record, where)
        text(field(record, "averaging", where), f"{where}.averaging")
        if boolean(field(record, "available", where), f"{where}.available"):
            def code(c, q):
                obj(c, q)
                integer(field(c, "passes", q), f"{q}.passes", 1)
                for key in ("codes_lower", "codes_higher", "most_lower", "most_higher"):
                    integer(field(c, key, q), f"{q}.{key}")
            each(record, "codes", where, code, nonempty=True)


def validate(data):
    """Raises Invalid, naming the first field that is not what its format says."""
    if not isinstance(data, dict):
        raise Invalid(f"the results are {shown(data)}, not an object")
    version = format_of(data)
    if version not in range(OLDEST, CURRENT + 1):
        raise Invalid(f"results format {shown(version)}, this reader reads formats {OLDEST} to {CURRENT}")
    host(data)
    quiet(data)
    ranking_tests(data)
    ground_truth(data)
    pairs(field(data, "views", ""), "views")
    pairs(field(data, "program_offsets", ""), "program_offsets")
    uncovered = data.get("uncovered_pixels")
    if uncovered is not None and not isinstance(uncovered, str):
        fail("uncovered_pixels", uncovered, "a string")
    if data.get("shimmer_views") is not None:
        pairs(data["shimmer_views"], "shimmer_views")
    sets(data, version)
    precision(data)
    each(data, "series", "", series)
    ids = {v["id"] for v in data["series"]}
    if len(ids) != len(data["series"]):
        raise Invalid("series holds an id twice")
    viewing = field(data, "flip_viewing", "", optional=True)
    if viewing is not None:
        obj(viewing, "flip_viewing")
        numbers_of(viewing, "flip_viewing", ("distance_m", "monitor_width_m", "pixels_per_degree"),
                   above=0)
        integer(field(viewing, "monitor_pixels", "flip_viewing"), "flip_viewing.monitor_pixels", 1)
    each(data, "sizes", "", lambda s, p: size(s, p, ids, viewing is not None, version), nonempty=True)
    if data.get("thread_counts") is not None:
        thread_counts(data["thread_counts"], "thread_counts")
    sound_claims(data)


def scene_truth(s, k, truth):
    """The truth's own figure of the scene a ranking's pair is drawn on."""
    scene = next((p.get("scene") for p in s["points"] if p["name"] == k["better"]), None) or PROGRAM_SCENE
    return truth_of(s, scene, truth)


def higher_error(s, k, figure):
    """The higher of a pair's two mean errors, by the figure ("error" or "flip") ranked."""
    points = {p["name"]: p for p in s["points"]}
    key = "rmse_mean" if figure == "error" else "mean"
    return max((points[k[side]][figure][key] for side in ("better", "worse")
                if k[side] in points and points[k[side]].get(figure)), default=0)


def sound_claims(data):
    """Where the results test equivalence, every ranking's interval clears the least difference
    and every alike pair's interval lies within it."""
    tests = data.get("ranking_tests") or {}
    if tests.get("equivalence") is None:
        return
    cost, error = tests["least_cost_difference"], tests["least_error_difference"]
    for i, s in enumerate(data["sizes"]):
        path = f"sizes[{i}]"
        for j, k in enumerate(s["rankings"]):
            if not 1 / k["ci_high"] > 1 + cost:
                fail(f"{path}.rankings[{j}].ci_high", k["ci_high"],
                     f"an interval clear of the least difference, {cost * 100:g} %")
        for j, k in enumerate(s.get("alike_costs") or []):
            if not (1 / (1 + cost) < k["ci_low"] and k["ci_high"] < 1 + cost):
                fail(f"{path}.alike_costs[{j}]", [k["ci_low"], k["ci_high"]],
                     f"an interval within the least difference, {cost * 100:g} %")
        for kind, alike, figure, truth in (("error_rankings", "alike_errors", "error", "truth_error"),
                                           ("flip_rankings", "alike_flips", "flip", "truth_flip")):
            for j, k in enumerate(s.get(kind) or []):
                least = max(error * higher_error(s, k, figure), scene_truth(s, k, truth) or 0)
                if "ci_high" not in k or not -k["ci_high"] > least:
                    fail(f"{path}.{kind}[{j}].ci_high", k.get("ci_high"),
                         f"an interval clear of the least difference, {least:.3g}")
            for j, k in enumerate(s.get(alike) or []):
                bound = error * higher_error(s, k, figure)
                if not (-bound < k.get("ci_low", -math.inf) and k.get("ci_high", math.inf) < bound):
                    fail(f"{path}.{alike}[{j}]", [k.get("ci_low"), k.get("ci_high")],
                         f"an interval within the least difference, {bound:.3g}")

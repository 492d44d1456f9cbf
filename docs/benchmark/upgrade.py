"""Older results brought to the current format, one step a format, so that every reader sees one
shape: each point carrying what it is (its role, its scene, what it needs of the GL), and each
judged set of jitters a record of its pattern and passes."""

import copy

CURRENT = 3
# The oldest format a step leads on from.
OLDEST = 2

# A set's place among the judged sets, as the benchmark lists them.
SET_ORDER = ("program", "hammersley", "searched", "standard")


def _role_2(p):
    """What format 2 said of a point in its strings: the one place a role is read from them."""
    technique, space = p.get("technique"), p.get("space")
    if technique == "plain":
        return "plain-pass"
    if technique == "floor":
        return "floor"
    if technique == "program-frame":
        return f"{p.get('averaging')}-frame"
    if technique == "accumulation":
        return "accumulated-passes"
    if technique == "framebuffer":
        return "framebuffer-passes" if space == "linear light" else "stored-passes"
    return "other"


def _needs_2(p, role):
    """What a format 2 point needed of the GL, by its technique, in the benchmark's order."""
    technique, space = p.get("technique"), p.get("space")
    needs = []
    if role in ("accumulated-passes", "accumulation-frame"):
        needs.append("accumulation-buffer")
    if role == "framebuffer-frame":
        needs.append("framebuffer-frame")
    if technique == "multisampling" and space == "linear light":
        needs.append("srgb-window")
    multisampled = technique in ("multisampling", "multisampling+framebuffer", "multisampling+post-filter")
    if multisampled:
        needs.append("multisampling")
    return needs


# The techniques of format 2 whose first use made objects of their own, or prepared untimed.
MAKE_OBJECTS_2 = ("program-frame", "progressive", "temporal", "supersampling", "multisampling", "post-filter",
                  "multisampling+post-filter")


def _sets_2(data):
    """Format 2's maps keyed "searched-8" as one record a set."""
    positions = data.pop("sample_positions", None) or {}
    every = data.pop("coverage_error", None) or {}
    near = data.pop("near_axis_coverage_error", None) or {}
    records = []
    for key, at in positions.items():
        pattern, _, passes = key.rpartition("-")
        if not passes.isdigit():
            pattern, passes = key, str(len(at))
        records.append({"pattern": pattern, "passes": int(passes), "sample_positions": at,
                        "coverage_error": every.get(key), "near_axis_coverage_error": near.get(key)})
    place = {p: i for i, p in enumerate(SET_ORDER)}
    records.sort(key=lambda r: (place.get(r["pattern"], len(SET_ORDER)), r["pattern"], r["passes"]))
    return records


def _update_2_to_3(data):
    for size in data.get("sizes") or []:
        for p in size.get("points") or []:
            if not isinstance(p, dict):
                continue
            role = _role_2(p)
            p["role"] = role
            p["scene"] = "program"
            p["many_views"] = role not in ("floor", "accumulation-frame", "framebuffer-frame")
            p["needs"] = _needs_2(p, role)
            p["makes_objects"] = p.get("technique") in MAKE_OBJECTS_2
            for key in ("frames", "report_from", "blend_weight", "variant_of"):
                p.setdefault(key, None)
            p.pop("averaging", None)
    patterns = _sets_2(data)
    data["patterns"] = patterns
    data["format"] = 3
    return data


# Each step takes results of its format to the next.
UPDATES = {2: _update_2_to_3}


def format_of(data):
    return data.get("format", 1) if isinstance(data, dict) else 1


def upgrade(data):
    """The results at the current format, taken there step by step; a copy where any step was
    needed, so the caller's own data is left as it was."""
    version = format_of(data)
    if version == CURRENT:
        return data
    data = copy.deepcopy(data)
    while version in UPDATES:
        data = UPDATES[version](data)
        version = format_of(data)
    return data

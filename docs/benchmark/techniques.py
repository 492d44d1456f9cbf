"""The report's sections on the techniques that spread the passes over frames, and on the
standard multisample positions: their tables, and what each buys against the program's frame."""

import re

from .figures import canonical, figure, label, size_label, table
from .sections import by_size


def given(point, key, kind=None):
    """A field of a point as a table cell, a dash where the point has none."""
    value = point.get(key)
    if value is None:
        return "—"
    return figure(value, kind) if kind else str(value)


def frame_table(r, s):
    """The program's eight passes through the sweep's loop on the path its frame takes, whose
    views are those of every other point."""
    path, _ = r.program_frame(s)
    name = "accumulation-program-8-passes" if path == "accumulation" else "framebuffer-linear-program-8-passes"
    return name if r.has(s, name) else None


def cost_cell(r, s, name):
    """A point's cost a frame against the program's frame, as the rankings have it."""
    path, _ = r.program_frame(s)
    if not path:
        return "—"
    if "rankings" not in s:
        return "not ranked"
    ranking = r.cost_ranking(s, name, f"program-frame-{path}")
    if ranking is None:
        return "not separated"
    side = "cheaper" if canonical(ranking["cheaper"]) == name else "dearer"
    return (f"{side}, {figure(ranking['ratio'], 'interval')} ({figure(ranking['ci_low'], 'interval')}–"
            f"{figure(ranking['ci_high'], 'interval')})")


def rows_of(r, condition, cells):
    rows = []
    for s in r.sizes:
        for p in sorted(r.points(s, condition), key=lambda p: (p.get("frames") or 0, p["name"])):
            name = canonical(p["name"])
            rows.append([size_label(s)] + cells(p) + [
                figure(p["error"]["rmse_mean"], "rmse"),
                figure(p["shimmer"]["rmse"], "rmse") if p.get("shimmer") else "—",
                figure(r.timing(p)["median"], "ms"), cost_cell(r, s, name)])
    return rows


TAIL = ["error", "shimmer", "ms a frame", "cost against the program's frame"]


def cost_span(r, s, points):
    """The range of the points' cost a frame over the program's frame, where every one is ranked cheaper."""
    path, _ = r.program_frame(s)
    ratios = []
    for p in points:
        ranking = r.cost_ranking(s, canonical(p["name"]), f"program-frame-{path}") if path else None
        if ranking is None or canonical(ranking["cheaper"]) != canonical(p["name"]):
            return None
        ratios.append(ranking["ratio"])
    low, high = figure(min(ratios), "ratio"), figure(max(ratios), "ratio")
    span = low if low == high else f"{low} to {high}"
    return (f"a frame of it costs {span} of the program's frame (the median within-round ratio, "
            + ("each ranked cheaper)" if len(ratios) > 1 else "ranked cheaper)"))


def progressive_sentences(r, s):
    points = sorted(r.points(s, lambda p: p.get("technique") == "progressive"), key=lambda p: p.get("frames") or 0)
    frame = frame_table(r, s)
    if not points or not frame:
        return []
    target = figure(r.error(s, frame), "rmse")
    measured = ", ".join(str(p.get("frames")) for p in points)
    # Below as the report writes the figures, so that it never says 3.02 is below 3.02.
    first = next((p for p in points if float(figure(p["error"]["rmse_mean"], "rmse")) < float(target)), None)
    if first:
        out = [f"of the frames measured ({measured}), the first after which its view-mean error is below "
               f"the program's eight passes' {target} is {first['frames']}, with "
               f"{figure(first['error']['rmse_mean'], 'rmse')}"]
    else:
        out = [f"after none of the frames measured ({measured}) is its view-mean error below the program's "
               f"eight passes' {target}"]
    same = next((p for p in points if p.get("pattern") == "program" and p.get("frames") == 8), None)
    if same and r.has(s, "framebuffer-linear-program-8-passes"):
        out.append(f"after 8 frames of the program's table it gives {figure(same['error']['rmse_mean'], 'rmse')}, "
                   f"the same eight passes in one frame "
                   f"{figure(r.error(s, 'framebuffer-linear-program-8-passes'), 'rmse')}")
    out.append(cost_span(r, s, points))
    return out


def temporal_sentences(r, s):
    out = []
    frame = frame_table(r, s)
    for p in r.points(s, lambda p: p.get("technique") == "temporal"):
        name = canonical(p["name"])
        figures = []
        for other, what in ((p, "it has"), (r.point(s, "plain-pass"), "one plain pass"),
                            (r.point(s, frame) if frame else None, "the program's eight passes")):
            if other:
                figures.append(f"{what} {figure(other['error']['rmse_mean'], 'rmse')}"
                               + (f" and {figure(other['shimmer']['rmse'], 'rmse')}" if other.get("shimmer") else ""))
        out.append(f"error and shimmer: " + "; ".join(figures))
        if r.has(s, "framebuffer-linear-hammersley-1-pass"):
            out.append(r.compare_error(s, name, "framebuffer-linear-hammersley-1-pass"))
        out.append(cost_span(r, s, [p]))
    return out


def standard_counts(r, s):
    return sorted({int(m[1]) for p in r.points(s, lambda p: p.get("pattern") == "standard")
                   for m in [re.fullmatch(r"framebuffer-linear-standard-(\d+)-passes", canonical(p["name"]))] if m})


def standard_sentences(r, s):
    out = []
    frame = "framebuffer-linear-program-8-passes"
    for n in standard_counts(r, s):
        if n < 8:
            continue
        name = f"framebuffer-linear-standard-{n}-passes"
        if r.has(s, frame):
            out.append(f"the standard {n}× positions give {figure(r.error(s, name), 'rmse')} on the scene, "
                       f"the program's table {figure(r.error(s, frame), 'rmse')} (both in the float framebuffer)")
    return out


def standard_coverage(r):
    """The standard positions' coverage error beside the program's table's, all directions and near the axes."""
    every, near = r.data.get("coverage_error") or {}, r.data.get("near_axis_coverage_error") or {}
    parts = []
    for key, what in (("standard-8", "the standard 8×"), ("standard-16", "the standard 16×"),
                      ("program", "the program's table")):
        if key in every:
            parts.append(f"{what} {figure(every[key], 'coverage')}"
                         + (f" and {figure(near[key], 'coverage')}" if key in near else ""))
    if not any(k.startswith("standard") for k in every):
        return ""
    return ("Their coverage error over edges of every direction"
            + (" and over near-axis edges" if near else "") + ": " + "; ".join(parts) + ".")


def new_techniques(r):
    out = []
    rows = rows_of(r, lambda p: p.get("technique") == "progressive",
                   lambda p: [given(p, "frames"), p.get("pattern") or "—"])
    if rows:
        out.append("### Progressive accumulation\n\nThe camera still, one jittered pass a frame added into a "
                   "running mean in the float framebuffer: the picture after the frames each point names, "
                   "its time the cost of one frame (`progressive` in the JSON). The cost is ranked against "
                   "`renderFrame` as above: which is cheaper, and the median ratio of the cheaper to the dearer "
                   "with its 95 % interval.\n\n"
                   + table(["size", "frames", "pattern"] + TAIL, rows, [False, True, False] + [True] * 4)
                   + "\n\n" + by_size(r, lambda s: progressive_sentences(r, s)))
    rows = rows_of(r, lambda p: p.get("technique") == "temporal",
                   lambda p: [given(p, "frames"), given(p, "report_from"), given(p, "blend_weight", "weight")])
    if rows:
        out.append("### Temporal anti-aliasing\n\nAlong the pan, one jittered pass a frame; the history "
                   "reprojected by the camera's known motion, clamped to the range of the current pass's "
                   "3 × 3 neighbourhood, and blended with the current pass at the weight given; the error "
                   "and shimmer measured from the frame given on (`temporal` in the JSON).\n\n"
                   + table(["size", "frames", "measured from frame", "blend weight"] + TAIL, rows,
                           [False] + [True] * 7)
                   + "\n\n" + by_size(r, lambda s: temporal_sentences(r, s)))
    rows = rows_of(r, lambda p: p.get("pattern") == "standard" and p.get("technique") != "progressive",
                   lambda p: [label(canonical(p["name"])), str(p["samples_per_pixel"])])
    if rows:
        out.append("### The standard multisample positions\n\nThe positions the common GPU APIs fix for "
                   "multisampling, measured as jittered passes at them (pattern `standard` in the JSON). "
                   "With flat shading and no textures, multisampling at given positions equals passes at "
                   "them: every sample of a facet gets the facet's colour wherever it lies, so N passes at "
                   "the N× positions show what a GPU's N× multisampling would (the tests check it on llvmpipe's "
                   "4×: passes at its positions match its resolve in linear light within a step). "
                   + standard_coverage(r) + "\n\n"
                   + table(["size", "point", "samples a pixel"] + TAIL, rows, [False, False] + [True] * 5)
                   + "\n\n" + by_size(r, lambda s: standard_sentences(r, s)))
    return "\n\n".join(o.rstrip("\n") for o in out) + ("\n" if out else "")

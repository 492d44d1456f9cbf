"""The report's sections on the techniques that spread the passes over frames, and on the
standard multisample positions: their tables, and what each buys against the program's frame."""

import math

from .figures import figure, label, md, size_label, table
from .results import cost_side, counts, coverage, judged, judged_counts, passes, plain, unranked_cost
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
    return passes(s, "accumulation" if path == "accumulation" else "framebuffer", "program", 8)


def cost_cell(r, s, point):
    """A point's cost a frame against the program's frame, as the rankings have it."""
    _, program = r.program_frame(s)
    if not program:
        return "—"
    ranking = r.cost_ranking(s, point, program)
    if ranking is None:
        return unranked_cost(s, point["name"], program["name"])
    return ", ".join(cost_side(ranking, point["name"]))


def rows_of(r, condition, cells):
    rows = []
    for s in r.sizes:
        for p in sorted(r.points(s, condition), key=lambda p: (p.get("frames") or 0, p["name"])):
            rows.append([size_label(s)] + cells(p) + [
                figure(p["error"]["rmse_mean"], "rmse"),
                figure(p["shimmer"]["rmse"], "rmse") if p.get("shimmer") else "—",
                figure(r.timing(p)["median"], "ms"), cost_cell(r, s, p)])
    return rows


TAIL = ["error", "shimmer", "ms a frame", "cost against the program's frame"]


def cost_span(r, s, points):
    """The range of the points' cost a frame over the program's frame, where every one is ranked cheaper."""
    _, program = r.program_frame(s)
    ratios = []
    for p in points:
        ranking = r.cost_ranking(s, p, program) if program else None
        if ranking is None or ranking["cheaper"] != p["name"]:
            return None
        ratios.append(ranking["ratio"])
    low, high = figure(min(ratios), "ratio"), figure(max(ratios), "ratio")
    span = low if low == high else f"{low} to {high}"
    out = (f"a frame of it costs {span} of the program's frame (the within-round ratio, "
           + ("each ranked cheaper)" if len(ratios) > 1 else "ranked cheaper)"))
    # A frame is not its picture: the picture after n frames took n of them.
    same = next((p for p in points if p["pattern"] == "program" and p.get("frames") == 8), None)
    if same:
        per = r.timing(same)["median"]
        out += (f", but its picture after 8 frames took 8 of them: 8 × {figure(per, 'ms')} = "
                f"{figure(8 * float(figure(per, 'ms')), 'ms')} ms against the program's frame's {figure(r.timing(program)['median'], 'ms')}")
    return out


def progressive_sentences(r, s):
    points = sorted(r.points(s, lambda p: p["technique"] == "progressive" and p["motion"] is None),
                    key=lambda p: p.get("frames") or 0)
    eight = frame_table(r, s)
    if not points or not eight:
        return []
    target = figure(eight["error"]["rmse_mean"], "rmse")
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
    same = next((p for p in points if p["pattern"] == "program" and p.get("frames") == 8), None)
    one_frame = passes(s, "framebuffer", "program", 8)
    if same and one_frame:
        out.append(f"after 8 frames of the program's table it gives {figure(same['error']['rmse_mean'], 'rmse')}, "
                   f"the same eight passes in one frame {figure(one_frame['error']['rmse_mean'], 'rmse')}")
    out.append(cost_span(r, s, points))
    for p in r.points(s, lambda p: p["technique"] == "progressive" and p["motion"] is not None):
        same = plain(s, p["motion"])
        if same:
            out.append(f"along the {p['motion']}, where each frame restarts it, it shows "
                       f"{figure(p['error']['rmse_mean'], 'rmse')}, one plain pass along the same frames "
                       f"{figure(same['error']['rmse_mean'], 'rmse')}")
    return out


def ghosting(p):
    g = p.get("ghosting")
    return f"{figure(g['rmse'], 'rmse')} over {g['pixels']} pixels" if g else None


def temporal_sentences(r, s):
    out = []
    eight = frame_table(r, s)
    chosen = r.points(s, lambda p: p["technique"] == "temporal" and not p.get("variant_of"))
    for p in chosen:
        motion = p["motion"]
        same = plain(s, motion)
        figures = []
        along = (same, f"one plain pass along the {motion}") if same else (plain(s), "one plain pass")
        for other, what in ((p, "it has"), along, (eight, "the program's eight passes")):
            if other:
                figures.append(f"{what} {figure(other['error']['rmse_mean'], 'rmse')}"
                               + (f" and {figure(other['shimmer']['rmse'], 'rmse')}" if other.get("shimmer") else ""))
        out.append(f"along the {motion}, error and shimmer: " + "; ".join(figures))
        if same:
            for sentence in (r.compare_error(s, p, same), r.cost(s, p, same)):
                if sentence:
                    out.append(sentence)
            reset = next(iter(r.points(s, lambda v: v.get("variant_of") == p["name"]
                                       and v.get("history_reset_where_uncovered"))), None)
            if ghosting(p) and ghosting(same) and r.data.get("uncovered_pixels"):
                out.append(f"on the pixels uncovered in the last few frames of the {motion} its error is "
                           f"{ghosting(p)}, a plain pass's on the same pixels {ghosting(same)}"
                           + (f", the same temporal anti-aliasing with its history reset there (what perfect "
                              f"rejection would give) {ghosting(reset)}" if reset and ghosting(reset) else ""))
            elif "ghosting" in p and p["ghosting"] is None:
                out.append(f"the {motion} uncovers no pixel, so it has no ghosting figure")
        else:
            out.append(f"its error is not ranked: no plain pass was drawn along the same frames of the "
                       f"{motion}, and no static view pairs with a frame of it")
        out.append(cost_span(r, s, [p]))
    out += flip_sentences(r, s)
    out += scene_ghosting_sentences(r, s)
    for v in r.points(s, lambda p: p["technique"] == "temporal" and p.get("variant_of")):
        base = s.by_name.get(v["variant_of"])
        if not base:
            continue
        out.append(f"{label(v)}: error {figure(v['error']['rmse_mean'], 'rmse')} against "
                   f"{figure(base['error']['rmse_mean'], 'rmse')}, shimmer "
                   f"{figure(v['shimmer']['rmse'], 'rmse')} against {figure(base['shimmer']['rmse'], 'rmse')}, "
                   f"{figure(r.timing(v)['median'], 'ms')} against {figure(r.timing(base)['median'], 'ms')} ms a frame"
)
    return out


def flip_sentences(r, s):
    """Where no temporal form's FLIP along a motion is below a plain pass's, why, from the figures:
    the form that comes nearest, and the chosen form's FLIP over a plain pass's along each motion."""
    out = []
    chosen = {p["motion"]: p for p in r.points(s, lambda p: p["technique"] == "temporal"
                                                 and not p.get("variant_of"))}
    ratios = {motion: p["flip"]["mean"] / plain(s, motion)["flip"]["mean"]
              for motion, p in chosen.items() if plain(s, motion)}
    for motion, p in chosen.items():
        same = plain(s, motion)
        forms = [p] + r.points(s, lambda v: v.get("variant_of") == p["name"])
        if not same or any(v["flip"]["mean"] < same["flip"]["mean"] for v in forms):
            continue
        nearest = min(forms, key=lambda v: v["flip"]["mean"])
        out.append(f"along the {motion} no form measured has a FLIP below a plain pass's "
                   f"{figure(same['flip']['mean'], 'flip')}: the nearest, {label(nearest)}, has "
                   f"{figure(nearest['flip']['mean'], 'flip')}")
    if out and len(ratios) > 1:
        values = list(ratios.values())
        rising = all(a < b for a, b in zip(values, values[1:]))
        out.append("the chosen form's FLIP over a plain pass's is "
                   + ", ".join(f"{figure(v, 'ratio')} along the {m}" for m, v in ratios.items())
                   + (": it grows as the motions grow faster, as the history, which a plain pass does "
                      "not keep, lags a view that changes more from frame to frame" if rising else ""))
    return out


def scene_ghosting_sentences(r, s):
    """On each scene built to be uncovered, where only depth tells stale history from current: the
    chosen form's error on the uncovered pixels against both baselines, and each variant's there."""
    out = []
    for name, scene in s.scenes.items():
        for p in r.points(scene, lambda p: p["technique"] == "temporal" and not p.get("variant_of")):
            same = plain(scene, p["motion"])
            variants = r.points(scene, lambda v: v.get("variant_of") == p["name"])
            reset = next((v for v in variants if v.get("history_reset_where_uncovered")), None)
            if not (ghosting(p) and same and ghosting(same)):
                continue
            out.append(f"on the {md(name)} scene, along the {p['motion']}, its error on the pixels uncovered "
                       f"in the last few frames is {ghosting(p)}, a plain pass's on the same pixels "
                       f"{ghosting(same)}"
                       + (f", the same temporal anti-aliasing with its history reset there {ghosting(reset)}"
                          if reset and ghosting(reset) else ""))
            for v in variants:
                if v is not reset and ghosting(v):
                    out.append(f"there, {label(v)}: {ghosting(v)}, the whole frame "
                               f"{figure(v['error']['rmse_mean'], 'rmse')} against "
                               f"{figure(p['error']['rmse_mean'], 'rmse')}")
    return out


def standard_sentences(r, s):
    out = []
    table8 = passes(s, "framebuffer", "program", 8)
    for n in counts(s, "framebuffer", "standard"):
        if n < 8 or not table8:
            continue
        standard = passes(s, "framebuffer", "standard", n)
        out.append(f"the standard {n}× positions give {figure(standard['error']['rmse_mean'], 'rmse')} on the "
                   f"scene, the program's table {figure(table8['error']['rmse_mean'], 'rmse')} (both in the "
                   f"float framebuffer)")
    return out


def standard_coverage(r):
    """The standard positions' coverage error beside the program's table's, all directions and near the axes."""
    d = r.data
    near = any(v.get("near_axis_coverage_error") is not None for v in d.get("patterns") or [])
    parts = []
    for pattern, n, what in (("standard", 8, "the standard 8×"), ("standard", 16, "the standard 16×"),
                             ("program", None, "the program's table")):
        every, close = coverage(d, pattern, n), coverage(d, pattern, n, "near_axis_coverage_error")
        if every is not None:
            parts.append(f"{what} {figure(every, 'coverage')}"
                         + (f" and {figure(close, 'coverage')}" if close is not None else ""))
    if not any(coverage(d, "standard", n) is not None for n in judged_counts(d)):
        return ""
    return ("Their coverage error over edges of every direction"
            + (" and over near-axis edges" if near else "") + ": " + "; ".join(parts) + "."
            + off_centre(r))


def off_centre(r):
    """Where the standard 16x positions' mean lies, and what it costs on near-axis edges."""
    positions = (judged(r.data, "standard", 16) or {}).get("sample_positions")
    if not positions:
        return ""
    x = sum(p[0] for p in positions) / len(positions)
    y = sum(p[1] for p in positions) / len(positions)
    if math.hypot(x, y) < 1e-9:
        return ""
    out = (f" The standard 16× positions' mean lies at ({figure(x, 'position')}, {figure(y, 'position')}) "
           f"from the pixel's centre, {figure(math.hypot(x, y), 'coverage')} pixel off it")
    standard = coverage(r.data, "standard", 16, "near_axis_coverage_error")
    hammersley = coverage(r.data, "hammersley", 16, "near_axis_coverage_error")
    if standard is not None and hammersley is not None:
        out += (f"; near the axes its coverage error is {figure(standard, 'coverage')} against "
                f"centred Hammersley-16's {figure(hammersley, 'coverage')}")
    return out + "."


def new_techniques(r):
    out = []
    rows = rows_of(r, lambda p: p["technique"] == "progressive" and p["motion"] is None,
                   lambda p: [given(p, "frames"), md(p["pattern"]) or "—"])
    if rows:
        out.append("### Progressive accumulation\n\nThe camera still, one jittered pass a frame added into a "
                   "running mean in the float framebuffer: the picture after the frames each point names, "
                   "its time the cost of one frame (`progressive` in the JSON). The cost is ranked against "
                   "`renderFrame` as above: which is cheaper, and the ratio of the point's cost to the frame's "
                   "with its interval. Its shimmer is measured with the picture converged afresh at every pan "
                   "position; a moving camera restarts it, so a camera in motion sees more.\n\n"
                   + table(["size", "frames", "pattern"] + TAIL, rows, [False, True, False] + [True] * 4)
                   + "\n\n" + by_size(r, lambda s: progressive_sentences(r, s)))
    rows = rows_of(r, lambda p: p["technique"] == "temporal",
                   lambda p: [label(p), given(p, "frames"), given(p, "report_from"),
                              given(p, "blend_weight", "weight")])
    if rows:
        motions = [m for m in ("pan", "orbit", "fast orbit")
                   if any(p.get("motion") == m for s in r.sizes for p in s.available)] or ["pan"]
        orbit = len(motions) > 1
        out.append("### Temporal anti-aliasing\n\nAlong "
                   + ", ".join("the " + m for m in motions[:-1]) + (" and " if orbit else "")
                   + "the " + motions[-1]
                   + ", one jittered pass a frame, blended with a history of the frames before it at the "
                   "weight given; the error and shimmer measured from the frame given on against each "
                   "frame's own truth (`temporal` in the JSON)"
                   + (", and set beside one plain pass along the same motion on the same frames. Each "
                      "pixel's history is reprojected through its depth and both frames' cameras, dropped "
                      "only where all four texels it is read from lie nearer than the pixel, and held to the "
                      "current pass's neighbourhood; "
                      "the points that differ from the chosen form in one choice each say what it buys"
                      if orbit else "") + ".\n\n"
                   + table(["size", "point", "frames", "measured from frame", "blend weight"] + TAIL, rows,
                           [False, False] + [True] * 7)
                   + "\n\n" + by_size(r, lambda s: temporal_sentences(r, s)))
    rows = rows_of(r, lambda p: p["pattern"] == "standard" and p["technique"] != "progressive",
                   lambda p: [label(p), str(p["samples_per_pixel"])])
    if rows:
        out.append("### The standard multisample positions\n\nThe positions Direct3D fixes for its "
                   "standard-pattern quality level and Vulkan where a device sets `standardSampleLocations` "
                   "(OpenGL fixes none), measured as jittered passes at them (pattern `standard` in the JSON). "
                   "With flat shading and no textures, multisampling at given positions equals passes at "
                   "them: every sample of a facet gets the facet's colour wherever it lies, so N passes at "
                   "the N× positions show what a GPU's N× multisampling would with a resolve in linear light (one of the stored values gives another picture: see 4× multisampling's two resolves in the first table; the tests check it on llvmpipe's "
                   "4×: passes at its positions match its resolve in linear light within a step). "
                   + standard_coverage(r) + "\n\n"
                   + table(["size", "point", "samples a pixel"] + TAIL, rows, [False, False] + [True] * 5)
                   + "\n\n" + by_size(r, lambda s: standard_sentences(r, s)))
    return "\n\n".join(o.rstrip("\n") for o in out) + ("\n" if out else "")

"""The report's section on FLIP: each point's mean FLIP beside its RMSE, the pairs the two measures
order differently, and the FLIP maps of the points the pictures show."""

from .figures import cap, figure, label, size_label, table
from .results import frame, pair, plain


def has_flip(r):
    return r.data.get("flip_viewing") is not None


def order(rankings, a, b):
    """-1 where a ranks below b, 1 where b ranks below a, 0 where the pair is not ranked."""
    x = rankings.get(pair(a, b))
    return 0 if x is None else -1 if x["better"] == a else 1


def flip_table(r):
    """A row a point, in the order the first size measured them; each size's RMSE and FLIP."""
    names = []
    for s in r.sizes:
        names += [p["name"] for p in s.available if p["name"] not in names]
    rows = []
    for name in names:
        found = [s.by_name.get(name) for s in r.sizes]
        first = next(p for p in found if p and p["available"])
        cells = [label(first)]
        for p in found:
            measured = p and p["available"] and p.get("flip")
            cells += ([figure(p["error"]["rmse_mean"], "rmse"), figure(p["flip"]["mean"], "flip")]
                      if measured else ["—", "—"])
        rows.append(cells)
    header = ["point"]
    for s in r.sizes:
        header += [f"RMSE at {size_label(s)}", "FLIP"]
    return table(header, rows, [False] + [True] * 2 * len(r.sizes))


def says(kind, a, b, figures, rankings, alike):
    """What one measure says of a pair, as a clause with the two points' figures."""
    o = order(rankings, a["name"], b["name"])
    fa, fb = figures(a), figures(b)
    if o:
        (lower, low), (higher, high) = ((a, fa), (b, fb)) if o < 0 else ((b, fb), (a, fa))
        return f"{kind} gives {label(lower)} the lower error ({low} against {high})"
    what = "finds them alike" if pair(a["name"], b["name"]) in alike else "does not separate them"
    return f"{kind} {what} ({fa} against {fb})"


def disagreements(r):
    """A sentence for each compared pair whose order the RMSE and FLIP give differently."""
    out = []
    for s in r.sizes:
        flips, alike_flips = s.flips, set(s.alike_flips)
        sentences = []
        for a_name, b_name in s["error_comparisons"]:
            if order(s.errors, a_name, b_name) == order(flips, a_name, b_name):
                continue
            a, b = s.by_name[a_name], s.by_name[b_name]
            rmse = says("the RMSE", a, b, lambda p: figure(p["error"]["rmse_mean"], "rmse"), s.errors,
                        set(s.alike_errors))
            flip = says("FLIP", a, b, lambda p: figure(p["flip"]["mean"], "flip"), flips, alike_flips)
            sentences.append(f"{cap(label(a))} against {label(b)}: {rmse}; {flip}.")
        if sentences:
            out.append(f"- At {size_label(s)}, {len(sentences)} of the {len(s['error_comparisons'])} pairs:")
            out += [f"  - {x}" for x in sentences]
        else:
            out.append(f"- At {size_label(s)} the two measures order each of the "
                       f"{len(s['error_comparisons'])} pairs alike.")
    return "\n".join(out)


def unshifted(p):
    """A point's FLIP in the picture kept of it: the first view's, or along the pan its last frame's."""
    views = p["flip"]["per_view"]
    return views[-1] if p.get("motion") == "pan" else views[0]


def mapped(s):
    """The points whose FLIP maps are shown, the maps docs/make-pictures draws and the caption
    names: one plain pass, the program's frame, the alternative of the lowest mean FLIP at as many
    samples a pixel or fewer, and temporal anti-aliasing."""
    program = frame(s, "accumulation") or frame(s, "framebuffer")
    alternatives = [p for p in s.available if p["alternative"] and p.get("flip") and program
                    and p["samples_per_pixel"] <= program["samples_per_pixel"]]
    best = min(alternatives, key=lambda p: p["flip"]["mean"]) if alternatives else None
    temporal = next((p for p in s.available if p["technique"] == "temporal"), None)
    return [p for p in (plain(s), program, best, temporal) if p and p.get("flip")]


def section(r):
    if not has_flip(r):
        return ""
    v = r.data["flip_viewing"]
    s = r.sizes[0]
    maps = ", ".join(f"{label(p)} ({figure(unshifted(p), 'flip')})" for p in mapped(s))
    return f"""### What the eye sees: FLIP

FLIP (Andersson et al., "FLIP: A Difference Evaluator for Alternating Images", Proc. ACM Comput. Graph. Interact. Tech., 2020) is the difference a viewer sees when flipping between a picture and the ground truth, each pixel's in [0, 1]: colours filtered by the eye's contrast sensitivity and compared in a perceptual space, edges and points weighed beyond that. Unlike the RMSE it tells a soft edge from a stair-stepped one of the same energy, and weighs a dark error below a bright one. The viewer sits {figure(v['distance_m'], 'rmse')} m from a {figure(v['monitor_width_m'], 'rmse')} m wide monitor of {v['monitor_pixels']} pixels across, {figure(v['pixels_per_degree'], 'rmse')} pixels a degree (`flip_viewing`). Each point's figure is its mean FLIP over the same views as its RMSE (`flip`); its rankings are the errors' test on the same pairs and by the same least difference, beyond the ground truth's own FLIP against the finer truth, in a family of their own (`flip_rankings`).

{flip_table(r)}

Where the two measures order a pair differently:

{disagreements(r)}

![FLIP maps: one plain pass, the program's frame, the best alternative and temporal anti-aliasing](flip-maps.png)

Each pixel's FLIP against the ground truth at {size_label(s)}, unshifted, black where the eye sees no difference and pale yellow where it sees the most, with each picture's mean FLIP (the alternative is the one of the lowest mean FLIP at no more samples a pixel than the program's frame): {maps}.
"""

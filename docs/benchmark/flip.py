"""The report's section on FLIP: each point's mean FLIP beside its RMSE, the pairs the two measures
order differently, and the FLIP maps of the points the pictures show."""

from .figures import cap, figure, label, size_label, table
from .results import counts, frame, pair, passes, plain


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


def accumulation_past_best(r, s):
    """Where the accumulation buffer's FLIP stops falling with more passes: the count of its least
    FLIP, the counts past it with their FLIP and how many views agree, and the float framebuffer's
    same passes where FLIP ranks them lower."""
    flips = {x["name"]: x for x in s.available if x.get("flip")}
    points = [passes(s, "accumulation", "hammersley", n) for n in counts(s, "accumulation", "hammersley")]
    points = [p for p in points if p and p["name"] in flips]
    if len(points) < 3:
        return None
    best = min(points, key=lambda p: p["flip"]["mean"])
    past = [p for p in points if p["passes"] > best["passes"] and p["flip"]["mean"] > best["flip"]["mean"]]
    if not past:
        return None
    worst = past[-1]
    views = sum(x > y for x, y in zip(worst["flip"]["per_view"], best["flip"]["per_view"]))
    one = plain(s)
    out = (f"through the accumulation buffer FLIP is least at {best['passes']} Hammersley passes "
           f"({figure(best['flip']['mean'], 'flip')}) and rises past it: "
           + ", ".join(f"{figure(p['flip']['mean'], 'flip')} at {p['passes']}" for p in past)
           + (f", against one plain pass's {figure(one['flip']['mean'], 'flip')}" if one and one.get("flip") else "")
           + f"; {views} of the {len(worst['flip']['per_view'])} views have more at {worst['passes']} than at "
             f"{best['passes']}")
    rankings = {pair(x["better"], x["worse"]): x for x in s.get("flip_rankings", [])}
    lower = [p["passes"] for p in past
             if (q := passes(s, "framebuffer", "hammersley", p["passes"]))
             and order(rankings, q["name"], p["name"]) < 0]
    if lower:
        out += (f"; at {' and '.join(map(str, lower))} passes FLIP ranks the float framebuffer's same passes "
                f"lower, so the loss is the accumulation buffer's own, not the passes'")
    return out


def temporal_against_plain(r, s):
    """What FLIP says of temporal anti-aliasing against one plain pass along the same motion."""
    rankings = {pair(x["better"], x["worse"]): x for x in s.get("flip_rankings", [])}
    alike = {pair(x["better"], x["worse"]) for x in s.get("alike_flips", [])}
    out = []
    for p in s.available:
        same = plain(s, p["motion"]) if p["technique"] == "temporal" and p["alternative"] else None
        if not same or not p.get("flip") or not same.get("flip"):
            continue
        if pair(p["name"], same["name"]) not in {pair(a, b) for a, b in s["error_comparisons"]}:
            continue
        flip = says("FLIP", p, same, lambda x: figure(x["flip"]["mean"], "flip"), rankings, alike)
        rmse = says("the RMSE", p, same, lambda x: figure(x["error"]["rmse_mean"], "rmse"), s.errors,
                    set(s.alike_errors))
        out.append(f"{label(p)} against one plain pass on the same frames: {flip}; {rmse}")
    return out


def findings(r):
    """Two things the FLIP figures show that the RMSE does not say."""
    out = []
    for s in r.sizes:
        clauses = [c for c in [accumulation_past_best(r, s)] + temporal_against_plain(r, s) if c]
        if clauses:
            out.append(f"- At {size_label(s)}:")
            out += [f"  - {cap(c)}." for c in clauses]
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

FLIP (Andersson et al., "FLIP: A Difference Evaluator for Alternating Images", Proc. ACM Comput. Graph. Interact. Tech., 2020) is the difference a viewer sees when flipping between a picture and the ground truth, each pixel's in [0, 1]: colours filtered by the eye's contrast sensitivity and compared in a perceptual space, edges and points weighed beyond that. Unlike the RMSE it tells a soft edge from a stair-stepped one of the same energy, and it does not weigh an error of the same codes alike at every brightness. The viewer sits {figure(v['distance_m'], 'rmse')} m from a {figure(v['monitor_width_m'], 'rmse')} m wide monitor of {v['monitor_pixels']} pixels across, {figure(v['pixels_per_degree'], 'rmse')} pixels a degree (`flip_viewing`). Each point's figure is its mean FLIP over the same views as its RMSE (`flip`); its rankings are the errors' test on the same pairs and by the same least difference, beyond the ground truth's own FLIP against the finer truth, in a family of their own (`flip_rankings`).

What FLIP finds that the RMSE does not say:

{findings(r)}

Each point's RMSE and FLIP, and every pair the two measures order differently, are in the appendix *FLIP beside the RMSE*.

![FLIP maps: one plain pass, the program's frame, the best alternative and temporal anti-aliasing](flip-maps.png)

Each pixel's FLIP against the ground truth at {size_label(s)}, unshifted, brighter where the eye sees more (near black almost everywhere at these errors), with each picture's mean FLIP; the third is the alternative of the lowest mean FLIP at no more samples a pixel than the program's frame, whichever that is: {maps}.
"""


def appendix(r):
    if not has_flip(r):
        return ""
    return f"""### FLIP beside the RMSE

{flip_table(r)}

Where the two measures order a pair differently:

{disagreements(r)}
"""

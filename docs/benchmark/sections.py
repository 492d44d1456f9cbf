"""The report's sections on what the techniques buy: tables, curves and choices."""

from .figures import cap, figure, label, p_value, size_label, steps, table
from .results import (blended, cost_side, counts, coverage, error_side, frame, is_frame, judged, judged_counts,
                      multisampling, multisampling_filtered, passes, plain, post_filter, supersampling, unranked_cost)


def by_size(r, clauses_of):
    """One bullet a size, one sub-bullet a clause; a clause of None says nothing."""
    out = []
    for s in r.sizes:
        clauses = [c for c in clauses_of(s) if c]
        if clauses:
            out.append(f"- At {size_label(s)}:")
            out += [f"  - {cap(c)}." for c in clauses]
    return "\n".join(out)


def multisample_counts(size):
    return sorted({p["samples"] for p in size.available
                   if p["technique"] == "multisampling" and p["space"] == "linear light"})


def ratio(a, b):
    """a over b as the report writes it, a dash where b is 0."""
    return figure(a / b, "ratio") if b else "—"


def buy_table(r):
    rows = []
    for s in r.sizes:
        path, frame = r.program_frame(s)
        one = plain(s)
        if not one or not frame:
            continue
        # The frame is drawn in the unshifted view only, so the plain pass is set beside it there.
        views = one["error"].get("rmse_views") or [one["error"]["rmse_mean"]]
        rows.append([size_label(s) + ("" if path == "accumulation" else f" ({path} path)"),
                     f"{figure(views[0], 'rmse')} / {one['error']['worst']}",
                     f"{figure(frame['error']['rmse_mean'], 'rmse')} / {frame['error']['worst']}",
                     ratio(frame["error"]["rmse_mean"], views[0]),
                     figure(r.timing(one)["median"], "ms"), figure(r.timing(frame)["median"], "ms")])
    return table(["size", "plain pass: RMSE in the unshifted view / worst in any", "eight passes: RMSE / worst",
                  "ratio", "plain pass ms", "eight passes ms"], rows, [False, True, True, True, True, True])


def buy_sentences(r):
    def clauses(s):
        out = []
        one, table8 = plain(s), passes(s, "accumulation", "program", 8)
        accumulation, framebuffer = frame(s, "accumulation"), frame(s, "framebuffer")
        if one and table8:
            out.append(r.compare_error(s, table8, one))
            if accumulation:
                out.append(r.cost(s, one, accumulation))
        if accumulation and framebuffer:
            out.append(r.cost(s, accumulation, framebuffer))
        return out
    return by_size(r, clauses)


def diagonal(r):
    positions = (judged(r.data, "hammersley", 8) or {}).get("sample_positions")
    if not positions or len(positions) < 2:
        return ""
    first = positions[1]
    along = {round(x - y, 9) for x, y in positions}
    across = {round(x + y, 9) for x, y in positions}
    return (f"Pass 1 of 8 samples at ({figure(first[0] + 0.5, 'position')}, "
            f"{figure(first[1] + 0.5, 'position')}) from the pixel's lower-left "
            f"corner. Diagonals are not stratified: along x − y the eight samples take only "
            f"{len(along)} values, so an edge at 45° across that direction (parallel to x = y) gets "
            f"{len(along) + 1} levels of coverage; along x + y they take {len(across)} values, so the "
            f"edge at 45° the other way gets {len(across) + 1}; a horizontal or vertical edge gets all "
            f"{len(positions) + 1}.")


NEAR = "near_axis_coverage_error"


def coverage_table(r):
    d = r.data
    near = any(v.get(NEAR) is not None for v in d.get("patterns") or [])
    ns = judged_counts(d)
    patterns = ["searched", "hammersley"] + (["standard"] if any(coverage(d, "standard", n) is not None for n in ns)
                                             else [])
    program = len(d.get("program_offsets", []))
    rows = []
    for n in ns:
        row = [str(n)]
        for key in ["coverage_error"] + ([NEAR] if near else []):
            for pattern in patterns:
                v = coverage(d, pattern, n, key)
                row.append(figure(v, "coverage") if v is not None else "—")
            v = coverage(d, "program", key=key) if n == program else None
            row.append(figure(v, "coverage") if v is not None else "—")
        rows.append(row)
    names = {"searched": "searched", "hammersley": "centred Hammersley", "standard": "standard"}
    header = ["N"] + [names[p] for p in patterns] + ["the program's table"]
    if near:
        header += ["near-axis: " + names[patterns[0]]] + [names[p] for p in patterns[1:]] + ["the program's table"]
    return table(header, rows, [True] * len(header))


def coverage_sentences(r):
    d = r.data
    out = []
    searched, program = coverage(d, "searched", 8), coverage(d, "program")
    if searched is not None and program is not None:
        share = abs(1 - searched / program) * 100 if program else 0
        side = "below" if searched < program else "above"
        out.append(f"At eight samples the searched set's coverage error is {figure(share, 'percent')} % "
                   f"{side} the program's table's.")
    if not any(v.get(NEAR) is not None for v in d.get("patterns") or []):
        return " ".join(out)
    worse, better = [], []
    for n in judged_counts(d, NEAR):
        s, h = coverage(d, "searched", n, NEAR), coverage(d, "hammersley", n, NEAR)
        if s is not None and h is not None:
            (worse if s > h else better).append(
                f"{figure(s, 'coverage')} against {figure(h, 'coverage')} at N = {n}, "
                f"{ratio(s, h)} times Hammersley's")
    lead = "Over near-axis edges alone (within 5° of horizontal or vertical), where aliasing shows most,"
    if worse:
        out.append(f"{lead} the searched sets score worse than Hammersley's: " + "; ".join(worse) + ".")
        if better:
            out.append("They score better there at the other counts: " + "; ".join(better) + ".")
    elif better:
        out.append(f"{lead} the searched sets score better than Hammersley's: " + "; ".join(better) + ".")
    program = coverage(d, "program", key=NEAR)
    if program is not None:
        out.append(f"The program's table scores {figure(program, 'coverage')} there.")
    return " ".join(out)


def precision(r):
    rows, sentences = [], []
    records = {p["averaging"]: p for p in r.data.get("precision") or [] if p.get("available")}
    accum, fb = records.get("accumulation"), records.get("framebuffer")
    if not accum:
        return "", "These results have no accumulation buffer to measure."
    fbcodes = {c["passes"]: c for c in fb["codes"]} if fb else {}
    for c in accum["codes"]:
        f = fbcodes.get(c["passes"])
        lost = "none" if f and f["codes_lower"] == 0 and f["codes_higher"] == 0 else "—" if not f else "some"
        rows.append([str(c["passes"]), str(c["codes_lower"]), str(c["codes_higher"]),
                     steps(c["most_lower"]), lost])
    if all(c["codes_higher"] == 0 for c in accum["codes"]):
        sentences.append("No code ever comes back higher: the accumulation buffer truncates.")
    if fb and all(c["codes_lower"] == 0 and c["codes_higher"] == 0 for c in fb["codes"]):
        sentences.append("The float framebuffer gives every code back unchanged at every count.")
    exact = [c["passes"] for c in accum["codes"] if c["codes_lower"] == 0 and c["codes_higher"] == 0]
    lossy = [c["passes"] for c in accum["codes"] if c["passes"] not in exact]
    below = [p for p in exact if lossy and p < min(lossy)]
    if below:
        sentences.append(f"Up to {max(below)} passes nothing is lost; from {min(lossy)} on, the "
                         f"accumulation buffer's error is its precision as well as its sampling.")
    last = accum["codes"][-1]
    sentences.append(f"At {last['passes']} passes, the most `--passes` takes, it brings {last['codes_lower']} of "
                     f"the 256 codes back low, by up to {steps(last['most_lower'])}.")
    header = ["passes", "codes that come back lower", "higher", "by at most", "in the float framebuffer"]
    return table(header, rows, [True, True, True, True, False]), " ".join(sentences)


def precision_curves(r):
    def clauses(s):
        return [r.compare_error(s, passes(s, "accumulation", "hammersley", n),
                                passes(s, "framebuffer", "hammersley", n))
                for n in counts(s, "accumulation", "hammersley")
                if n >= 8 and passes(s, "framebuffer", "hammersley", n)]
    return by_size(r, clauses)


def error_mapped(r):
    """The points the error maps show, left to right, at the first size: one plain pass, the program's
    eight passes in a framebuffer (which any GL the benchmark runs on has; through the accumulation
    buffer where there is none), the multisampling of the lowest error resolved in linear light, 4 × 4
    supersampling and the filter in linear light. docs/make-pictures draws the maps of these points,
    and the caption names them."""
    s = r.sizes[0]
    resolved = r.points(s, lambda p: p["technique"] == "multisampling" and p["space"] == "linear light")
    best = min(resolved, key=lambda p: p["error"]["rmse_mean"]) if resolved else None
    table8 = passes(s, "framebuffer", "program", 8) or passes(s, "accumulation", "program", 8)
    return [p for p in (plain(s), table8, best, supersampling(s, 4), post_filter(s)) if p]


def error_maps_caption(r):
    s = r.sizes[0]
    parts = []
    for p in error_mapped(r):
        if p["error"].get("rmse_views"):
            parts.append(f"{label(p)} (RMSE {figure(p['error']['rmse_views'][0], 'rmse')})")
        else:
            parts.append(label(p))
    return (f"Each pixel's largest channel error against the ground truth at {size_label(s)}, unshifted, four "
            f"times amplified: " + ", ".join(parts) + ".")


def scene_table(r):
    rows = []
    for s in r.sizes:
        every = sorted(set(counts(s, "framebuffer", "searched")) | set(counts(s, "framebuffer", "hammersley"))
                       | set(counts(s, "framebuffer", "standard")))
        for n in every:
            if n < 4:
                continue
            k = int(round(n ** 0.5))
            cells = [str(n), size_label(s)]
            for p in (passes(s, "framebuffer", "searched", n), supersampling(s, k) if k * k == n else None,
                      passes(s, "framebuffer", "hammersley", n), passes(s, "framebuffer", "standard", n),
                      passes(s, "framebuffer", "program", 8) if n == 8 else None):
                cells.append(figure(p["error"]["rmse_mean"], "rmse") if p else "—")
            rows.append(cells)
    return table(["N", "size", "searched", "ordered grid (supersampling)", "Hammersley", "standard",
                  "the program's table"], rows, [True, False, True, True, True, True, True])


def shimmer_caption(r):
    """The shimmer of the points the plot is read by: a row a point, a column a size."""
    finders = [plain, lambda s: passes(s, "accumulation", "program", 8),
               lambda s: passes(s, "framebuffer", "searched", 8), lambda s: passes(s, "framebuffer", "standard", 8),
               lambda s: supersampling(s, 4), post_filter, lambda s: multisampling(s, 4),
               lambda s: multisampling_filtered(s, 4)]
    rows = []
    for find in finders:
        found = [find(s) for s in r.sizes]
        cells = [figure(p["shimmer"]["rmse"], "rmse") if p and p.get("shimmer") else "—" for p in found]
        if any(c != "—" for c in cells):
            rows.append([label(next(p for p in found if p))] + cells)
    if not rows:
        return ""
    return ("The shimmer of some of them:\n\n"
            + table(["point"] + [size_label(s) for s in r.sizes], rows, [False] + [True] * len(r.sizes)))


def sampling_curve(r):
    def clauses(s):
        ns = counts(s, "framebuffer", "hammersley")
        if not ns:
            return []
        errors = ", ".join(f"{figure(passes(s, 'framebuffer', 'hammersley', n)['error']['rmse_mean'], 'rmse')} "
                           f"with {n}" for n in ns)
        sd = max((p["error"]["rmse_sd"] for p in s.available if p["error"]["views"] > 1), default=0)
        return [f"the error is {errors}",
                f"the views' standard deviation is at most {figure(sd, 'rmse3')}"]
    return by_size(r, clauses)


def program_curve(r):
    def clauses(s):
        table8 = passes(s, "accumulation", "program", 8)
        if not table8:
            return []
        e = table8["error"]
        out = [f"the program's table gives {figure(e['rmse_mean'], 'rmse3')} ± {figure(e['rmse_sd'], 'rmse3')} "
               f"over the views"]
        for n in (8, 16):
            other = passes(s, "accumulation", "hammersley", n)
            if other:
                out.append(r.compare_error(s, table8, other))
        other = passes(s, "accumulation", "hammersley", 8)
        if other:
            out.append(r.cost(s, table8, other))
        return out
    return by_size(r, clauses)


def space_curve(r):
    def clauses(s):
        out = []
        for m in multisample_counts(s):
            linear, stored = multisampling(s, m), multisampling(s, m, "stored values")
            if linear and stored:
                out.append(r.compare_error(s, linear, stored))
        table8, stored = passes(s, "framebuffer", "program", 8), blended(s)
        if table8 and stored:
            out.append(r.compare_error(s, table8, stored))
        for c in s.get("comparisons") or []:
            out.append(f"the picture of {r.named(s, c['picture'])} differs from that of "
                       f"{r.named(s, c['against'])} by an RMSE of {figure(c['rmse'], 'rmse')}, at most "
                       f"{steps(c['worst'])}")
        return out
    return by_size(r, clauses)


def cost_curve(r):
    def clauses(s):
        one, four = plain(s), multisampling(s, 4)
        pairs = [(one, four), (one, passes(s, "accumulation", "hammersley", 1)),
                 (four, multisampling(s, 4, "stored values"))]
        out = [r.cost(s, a, b) for a, b in pairs if a and b]
        top = [n for n in counts(s, "framebuffer", "hammersley")
               if n > 1 and passes(s, "accumulation", "hammersley", n)]
        if top:
            out.append(r.cost(s, passes(s, "framebuffer", "hammersley", top[-1]),
                              passes(s, "accumulation", "hammersley", top[-1])))
        return out
    return by_size(r, clauses)


def scene_sentences(r):
    def clauses(s):
        out = []
        searched8, table8 = passes(s, "framebuffer", "searched", 8), passes(s, "framebuffer", "program", 8)
        if searched8 and table8:
            out.append(r.compare_error(s, searched8, table8))
        for n in counts(s, "framebuffer", "searched"):
            k = int(round(n ** 0.5))
            if n > 1 and k * k == n and supersampling(s, k):
                out.append(r.compare_error(s, passes(s, "framebuffer", "searched", n), supersampling(s, k)))
        return out
    return by_size(r, clauses)


def partners(r, s, point):
    """The measured points the results compare point's error with, but the program's frames."""
    out = []
    for a, b in s["error_comparisons"]:
        other = b if a == point["name"] else a if b == point["name"] else None
        p = s.by_name.get(other) if other else None
        if p and p["available"] and not is_frame(p):
            out.append(p)
    return out


def error_against(r, s, point, other):
    """A short cell: where point's error stands against other's."""
    order = r.error_order(s, point, other)
    x = r.error_ranking(s, point, other)
    test = f" ({p_value(x['p'])})" if x else ""
    if order < 0:
        return f"lower than {label(other)}{test}"
    if order > 0:
        return f"higher than {label(other)}{test}"
    alike = s.alike_errors.get(frozenset((point["name"], other["name"])))
    if alike:
        return f"alike to {label(other)} ({error_side(alike, point['name'])[1]} a view)"
    return f"not separated from {label(other)}"


def verdict(r, s, point):
    """The judging sentence an alternative earns, where the rankings give it one."""
    table8, one, four = passes(s, "accumulation", "program", 8), plain(s), multisampling(s, 4)
    accumulation = frame(s, "accumulation")
    if table8 and accumulation and r.error_order(s, point, table8) < 0 and r.cheaper(s, point, accumulation):
        return f"{label(point)} beats the program's frame on both counts: " + r.compare_error(s, point, table8)
    if point is post_filter(s) and one and r.error_order(s, point, one) < 0:
        return "the filter helps a plain pass: " + r.compare_error(s, point, one)
    if point is multisampling_filtered(s, 4) and four and r.error_order(s, point, four) > 0:
        return "after multisampling the filter harms: " + r.compare_error(s, point, four)
    return None


def cost_against(r, s, point, frame_point):
    """A point's cost against the program's frame, as the rankings have it."""
    ranking = r.cost_ranking(s, point, frame_point)
    if ranking is None:
        return unranked_cost(s, point["name"], frame_point["name"])
    return " ".join(cost_side(ranking, point["name"]))


def choices(r):
    """What each alternative buys against the program's frame and its neighbours: a table a size,
    and the sentences that judge where the rankings support them."""
    out = []
    for s in r.sizes:
        rows, sentences = [], []
        path, program = r.program_frame(s)
        for point in r.points(s, lambda p: p["alternative"]):
            cost = cost_against(r, s, point, program) if program else "—"
            # A row a partner, so that no row runs to many hundreds of characters.
            against = [error_against(r, s, point, b) for b in partners(r, s, point)] or ["—"]
            rows.append([label(point), figure(point["error"]["rmse_mean"], "rmse"),
                         figure(r.timing(point)["median"], "ms"), cost, against[0]])
            rows += [["", "", "", "", x] for x in against[1:]]
            sentences.append(verdict(r, s, point))
        if not rows:
            continue
        top = counts(s, "framebuffer", "searched")
        if top:
            most = passes(s, "framebuffer", "searched", top[-1])
            sentences.append(f"the most searched passes, {top[-1]}, reach {figure(most['error']['rmse_mean'], 'rmse')} "
                             f"in {figure(r.timing(most)['median'], 'ms')} ms")
        if supersampling(s, 4):
            megabytes = 16 * s["width"] * s["height"] * 8 / 1e6
            sentences.append(f"4 × 4 supersampling draws into a {4 * s['width']} × {4 * s['height']} texture "
                             f"with its depth buffer, {figure(megabytes, 'mb')} MB at 8 bytes a sample")
        out.append(f"At {size_label(s)}:\n\n"
                   + table(["alternative", "error", "ms", f"cost against `renderFrame`, {path}", "error against"],
                           rows, [False, True, True, False, False])
                   + "\n\n" + "\n".join(f"- {cap(c)}." for c in sentences if c))
    return "\n\n".join(out)

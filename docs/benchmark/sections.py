"""The report's sections on what the techniques buy: tables, curves and choices."""

import re

from .figures import canonical, cap, figure, label, p_value, pass_name, size_label, steps, table


def by_size(r, clauses_of):
    """One bullet a size, one sub-bullet a clause; a clause of None says nothing."""
    out = []
    for s in r.sizes:
        clauses = [c for c in clauses_of(s) if c]
        if clauses:
            out.append(f"- At {size_label(s)}:")
            out += [f"  - {cap(c)}." for c in clauses]
    return "\n".join(out)


def passes_of(r, size, prefix):
    """The pass counts the size has for one kind of jittered pass, in order."""
    counts = []
    for p in size["points"]:
        m = re.fullmatch(re.escape(prefix) + r"-(\d+)-pass(?:es)?", canonical(p["name"]))
        if m and p.get("available"):
            counts.append(int(m[1]))
    return sorted(set(counts))


def multisample_counts(size):
    return sorted({int(m[1]) for p in size["points"] if p.get("available")
                   for m in [re.fullmatch(r"multisampling-(\d+)x-linear", canonical(p["name"]))] if m})


def buy_table(r):
    rows = []
    for s in r.sizes:
        path, frame = r.program_frame(s)
        if not r.has(s, "plain-pass") or not frame:
            continue
        plain = r.point(s, "plain-pass")
        rows.append([size_label(s) + ("" if path == "accumulation" else f" ({path} path)"),
                     f"{figure(plain['error']['rmse_mean'], 'rmse')} / {plain['error']['worst']}",
                     f"{figure(frame['error']['rmse_mean'], 'rmse')} / {frame['error']['worst']}",
                     figure(frame["error"]["rmse_mean"] / plain["error"]["rmse_mean"], "ratio"),
                     figure(r.timing(plain)["median"], "ms"), figure(r.timing(frame)["median"], "ms")])
    return table(["size", "plain pass: RMSE / worst", "eight passes: RMSE / worst", "ratio",
                  "plain pass ms", "eight passes ms"], rows, [False, True, True, True, True, True])


def buy_sentences(r):
    def clauses(s):
        out = []
        if r.has(s, "plain-pass", "accumulation-program-8-passes"):
            out.append(r.compare_error(s, "accumulation-program-8-passes", "plain-pass"))
            out.append(r.cost(s, "plain-pass", "program-frame-accumulation"))
        if r.has(s, "program-frame-accumulation", "program-frame-framebuffer"):
            out.append(r.cost(s, "program-frame-accumulation", "program-frame-framebuffer"))
        return out
    return by_size(r, clauses)


def diagonal(r):
    positions = r.data["sample_positions"].get("hammersley-8")
    if not positions:
        return ""
    first = positions[1]
    along = {round(x - y, 9) for x, y in positions}
    return (f"Pass 1 of 8 samples at ({figure(first[0] + 0.5, 'position')}, "
            f"{figure(first[1] + 0.5, 'position')}) from the pixel's lower-left "
            f"corner. Diagonals are not stratified: along x − y the eight samples take only "
            f"{len(along)} values, so an edge at 45° gets {len(along) + 1} levels of coverage, where a "
            f"horizontal or vertical one gets all {len(positions) + 1}.")


def coverage_of(source, pattern, n):
    for k in (f"{pattern}-{n}", f"generated-{n}" if pattern == "searched" else None):
        if k and k in source:
            return source[k]
    return None


def coverage_table(r):
    d = r.data.get("coverage_error") or {}
    near = r.data.get("near_axis_coverage_error")
    counts = sorted({int(k.split("-")[1]) for k in d if "-" in k})
    patterns = ["searched", "hammersley"] + (["standard"] if any(k.startswith("standard-") for k in d) else [])
    rows = []
    for n in counts:
        row = [str(n)]
        for source in [d] + ([near] if near else []):
            for pattern in patterns:
                v = coverage_of(source, pattern, n)
                row.append(figure(v, "coverage") if v is not None else "—")
            v = source.get("program") if n == len(r.data.get("program_offsets", [])) else None
            row.append(figure(v, "coverage") if v is not None else "—")
        rows.append(row)
    names = {"searched": "searched", "hammersley": "centred Hammersley", "standard": "standard"}
    header = ["N"] + [names[p] for p in patterns] + ["the program's table"]
    if near:
        header += ["near-axis: " + names[patterns[0]]] + [names[p] for p in patterns[1:]] + ["the program's table"]
    return table(header, rows, [True] * len(header))


def coverage_sentences(r):
    d = r.data.get("coverage_error") or {}
    out = []
    searched, program = coverage_of(d, "searched", 8), d.get("program")
    if searched is not None and program is not None:
        share = abs(1 - searched / program) * 100
        side = "below" if searched < program else "above"
        out.append(f"At eight samples the searched set's coverage error is {figure(share, 'percent')} % "
                   f"{side} the program's table's.")
    near = r.data.get("near_axis_coverage_error")
    if not near:
        return " ".join(out)
    worse, better = [], []
    for n in sorted({int(k.split("-")[1]) for k in near if "-" in k}):
        s, h = coverage_of(near, "searched", n), coverage_of(near, "hammersley", n)
        if s is not None and h is not None:
            (worse if s > h else better).append(
                f"{figure(s, 'coverage')} against {figure(h, 'coverage')} at N = {n}, "
                f"{figure(s / h, 'ratio')} times Hammersley's")
    lead = "Over near-axis edges alone (within 5° of horizontal or vertical), where aliasing shows most,"
    if worse:
        out.append(f"{lead} the searched sets score worse than Hammersley's: " + "; ".join(worse) + ".")
        if better:
            out.append("They score better there at the other counts: " + "; ".join(better) + ".")
    elif better:
        out.append(f"{lead} the searched sets score better than Hammersley's: " + "; ".join(better) + ".")
    program = near.get("program")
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
        return [r.compare_error(s, f"accumulation-hammersley-{n}-passes", f"framebuffer-linear-hammersley-{n}-passes")
                for n in passes_of(r, s, "accumulation-hammersley")
                if n >= 8 and r.has(s, f"framebuffer-linear-hammersley-{n}-passes")]
    return by_size(r, clauses)


def error_maps_caption(r):
    names = ["plain-pass", "accumulation-program-8-passes", "multisampling-4x-linear", "supersampling-4x4",
             "post-filter-linear"]
    s = r.sizes[0]
    parts = []
    for n in names:
        p = r.point(s, n)
        if p and "rmse_views" in p["error"]:
            parts.append(f"{label(n)} (RMSE {figure(p['error']['rmse_views'][0], 'rmse')})")
        elif p:
            parts.append(label(n))
    return (f"Each pixel's largest channel error against the ground truth at {size_label(s)}, unshifted, four "
            f"times amplified: " + ", ".join(parts) + ".")


def scene_table(r):
    rows = []
    for s in r.sizes:
        counts = sorted(set(passes_of(r, s, "framebuffer-linear-searched"))
                        | set(passes_of(r, s, "framebuffer-linear-hammersley"))
                        | set(passes_of(r, s, "framebuffer-linear-standard")))
        for n in counts:
            if n < 4:
                continue
            k = int(round(n ** 0.5))
            cells = [str(n), size_label(s)]
            for name in (pass_name("framebuffer-linear-searched", n), f"supersampling-{k}x{k}" if k * k == n else "",
                         pass_name("framebuffer-linear-hammersley", n), pass_name("framebuffer-linear-standard", n),
                         "framebuffer-linear-program-8-passes" if n == 8 else ""):
                cells.append(figure(r.error(s, name), "rmse") if name and r.has(s, name) else "—")
            rows.append(cells)
    return table(["N", "size", "searched", "ordered grid (supersampling)", "Hammersley", "standard",
                  "the program's table"], rows, [True, False, True, True, True, True, True])


def shimmer_caption(r):
    """The shimmer of the points the plot is read by: a row a point, a column a size."""
    names = ["plain-pass", "accumulation-program-8-passes", "framebuffer-linear-searched-8-passes",
             "framebuffer-linear-standard-8-passes", "supersampling-4x4", "post-filter-linear",
             "multisampling-4x-linear", "multisampling-4x-post-filter-linear"]
    rows = []
    for n in names:
        cells = [figure(r.point(s, n)["shimmer"]["rmse"], "rmse") if r.has(s, n) and r.point(s, n).get("shimmer")
                 else "—" for s in r.sizes]
        if any(c != "—" for c in cells):
            rows.append([label(n)] + cells)
    if not rows:
        return ""
    return ("The shimmer of some of them:\n\n"
            + table(["point"] + [size_label(s) for s in r.sizes], rows, [False] + [True] * len(r.sizes)))


def sampling_curve(r):
    def clauses(s):
        counts = passes_of(r, s, "framebuffer-linear-hammersley")
        if not counts:
            return []
        errors = ", ".join(f"{figure(r.error(s, pass_name('framebuffer-linear-hammersley', n)), 'rmse')} with {n}"
                           for n in counts)
        sd = max(p["error"]["rmse_sd"] for p in s["points"] if p.get("available") and p["error"]["views"] > 1)
        return [f"the error is {errors}",
                f"the views' standard deviation is at most {figure(sd, 'rmse3')}"]
    return by_size(r, clauses)


def program_curve(r):
    def clauses(s):
        if not r.has(s, "accumulation-program-8-passes"):
            return []
        e = r.point(s, "accumulation-program-8-passes")["error"]
        out = [f"the program's table gives {figure(e['rmse_mean'], 'rmse3')} ± {figure(e['rmse_sd'], 'rmse3')} "
               f"over the views"]
        for n in (8, 16):
            if r.has(s, f"accumulation-hammersley-{n}-passes"):
                out.append(r.compare_error(s, "accumulation-program-8-passes", f"accumulation-hammersley-{n}-passes"))
        if r.has(s, "accumulation-hammersley-8-passes"):
            out.append(r.cost(s, "accumulation-program-8-passes", "accumulation-hammersley-8-passes"))
        return out
    return by_size(r, clauses)


def space_curve(r):
    def clauses(s):
        out = []
        for m in multisample_counts(s):
            if r.has(s, f"multisampling-{m}x-linear", f"multisampling-{m}x-stored"):
                out.append(r.compare_error(s, f"multisampling-{m}x-linear", f"multisampling-{m}x-stored"))
        if r.has(s, "framebuffer-stored-program-8-passes", "framebuffer-linear-program-8-passes"):
            out.append(r.compare_error(s, "framebuffer-linear-program-8-passes", "framebuffer-stored-program-8-passes"))
        for c in s.get("comparisons") or []:
            out.append(f"the picture of {label(canonical(c['picture']))} differs from that of "
                       f"{label(canonical(c['against']))} by an RMSE of {figure(c['rmse'], 'rmse')}, at most "
                       f"{steps(c['worst'])}")
        return out
    return by_size(r, clauses)


def cost_curve(r):
    pairs = [("plain-pass", "multisampling-4x-linear"), ("plain-pass", "accumulation-hammersley-1-pass"),
             ("multisampling-4x-linear", "multisampling-4x-stored")]

    def clauses(s):
        out = [r.cost(s, a, b) for a, b in pairs if r.has(s, a, b)]
        top = [n for n in passes_of(r, s, "framebuffer-linear-hammersley")
               if n > 1 and r.has(s, f"accumulation-hammersley-{n}-passes")]
        if top:
            out.append(r.cost(s, f"framebuffer-linear-hammersley-{top[-1]}-passes",
                              f"accumulation-hammersley-{top[-1]}-passes"))
        return out
    return by_size(r, clauses)


def scene_sentences(r):
    def clauses(s):
        out = []
        if r.has(s, "framebuffer-linear-searched-8-passes", "framebuffer-linear-program-8-passes"):
            out.append(r.compare_error(s, "framebuffer-linear-searched-8-passes", "framebuffer-linear-program-8-passes"))
        for n in passes_of(r, s, "framebuffer-linear-searched"):
            k = int(round(n ** 0.5))
            if n > 1 and k * k == n and r.has(s, f"supersampling-{k}x{k}"):
                out.append(r.compare_error(s, pass_name("framebuffer-linear-searched", n), f"supersampling-{k}x{k}"))
        return out
    return by_size(r, clauses)


def partners(s, key, name, fallback):
    """The points the results compare name with, or, in results that list no comparisons, the given ones."""
    if key not in s:
        return fallback
    out = []
    for a, b in s[key]:
        a, b = canonical(a), canonical(b)
        other = b if a == name else a if b == name else None
        if other and not other.startswith("program-frame-"):
            out.append(other)
    return out


# Each alternative, with what results that list no comparisons compare its error with.
ALTERNATIVES = [("supersampling-2x2", []), ("supersampling-3x3", ["accumulation-program-8-passes"]),
                ("supersampling-4x4", ["accumulation-program-8-passes"]),
                ("multisampling-4x-linear", ["supersampling-2x2"]), ("post-filter-linear", ["plain-pass"]),
                ("multisampling-4x-post-filter-linear", ["multisampling-4x-linear"]),
                ("framebuffer-linear-searched-8-passes", ["supersampling-3x3"])]


def error_against(r, s, name, other):
    """A short cell: where name's error stands against other's."""
    order = r.error_order(s, name, other)
    x = r.error_ranking(s, name, other)
    test = f" ({p_value(x['p'])})" if x else ""
    if order < 0:
        return f"lower than {label(other)}{test}"
    if order > 0:
        return f"higher than {label(other)}{test}"
    return f"not separated from {label(other)}"


def verdict(r, s, name):
    """The judging sentence an alternative earns, where the rankings give it one."""
    frame = "accumulation-program-8-passes"
    if r.has(s, frame) and r.error_order(s, name, frame) < 0 and r.cheaper(s, name, "program-frame-accumulation"):
        return f"{label(name)} beats the program's frame on both counts: " + r.compare_error(s, name, frame)
    if name == "post-filter-linear" and r.has(s, "plain-pass") and r.error_order(s, name, "plain-pass") < 0:
        return "the filter helps a plain pass: " + r.compare_error(s, name, "plain-pass")
    if (name == "multisampling-4x-post-filter-linear" and r.has(s, "multisampling-4x-linear")
            and r.error_order(s, name, "multisampling-4x-linear") > 0):
        return "after multisampling the filter harms: " + r.compare_error(s, name, "multisampling-4x-linear")
    return None


def choices(r):
    """What each alternative buys against the program's frame and its neighbours: a table a size,
    and the sentences that judge where the rankings support them."""
    out = []
    for s in r.sizes:
        rows, sentences = [], []
        for name, fallback in ALTERNATIVES:
            if not r.has(s, name):
                continue
            others = [b for b in partners(s, "error_comparisons", name, fallback) if r.has(s, b)]
            cost = "—"
            if r.has(s, "program-frame-accumulation") and "rankings" not in s:
                cost = "not ranked"
            elif r.has(s, "program-frame-accumulation"):
                ranking = r.cost_ranking(s, name, "program-frame-accumulation")
                cost = ("not separated" if ranking is None else
                        ("cheaper " if canonical(ranking["cheaper"]) == name else "dearer ")
                        + f"{figure(ranking['ratio'], 'interval')} ({figure(ranking['ci_low'], 'interval')}–"
                          f"{figure(ranking['ci_high'], 'interval')})")
            rows.append([label(name), figure(r.error(s, name), "rmse"), figure(r.time(s, name), "ms"), cost,
                         "; ".join(error_against(r, s, name, b) for b in others) or "—"])
            sentences.append(verdict(r, s, name))
        if not rows:
            continue
        top = passes_of(r, s, "framebuffer-linear-searched")
        if top:
            name = pass_name("framebuffer-linear-searched", top[-1])
            sentences.append(f"the most searched passes, {top[-1]}, reach {figure(r.error(s, name), 'rmse')} in "
                             f"{figure(r.time(s, name), 'ms')} ms")
        if r.has(s, "supersampling-4x4"):
            megabytes = 16 * s["width"] * s["height"] * 8 / 1e6
            sentences.append(f"4 × 4 supersampling draws into a {4 * s['width']} × {4 * s['height']} texture "
                             f"with its depth buffer, {figure(megabytes, 'mb')} MB at 8 bytes a sample")
        out.append(f"At {size_label(s)}:\n\n"
                   + table(["alternative", "error", "ms", "cost against `renderFrame`, accumulation", "error against"],
                           rows, [False, True, True, False, False])
                   + "\n\n" + "\n".join(f"- {cap(c)}." for c in sentences if c))
    return "\n\n".join(out)

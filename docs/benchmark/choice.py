"""The report's first screen: every technique a user could pick instead of the program's frame,
or as it, set against that frame on cost, RMSE and FLIP, size by size, and what to pick when."""

from .figures import cap, figure, label, size_label, table
from .results import pair

# Where each measure's comparisons with the program's frame are found in a size of the results:
# the rankings, the pairs called alike, the pairs compared, and the fields naming a ranking's
# lower and higher point. Read here alone, so that results carrying these comparisons under
# other fields need only this table changed.
FAMILIES = {
    "cost": ("rankings", "alike_costs", "cost_comparisons", "cheaper", "dearer"),
    "rmse": ("error_rankings", "alike_errors", "error_comparisons", "better", "worse"),
    "flip": ("flip_rankings", "alike_flips", "error_comparisons", "better", "worse"),
}
WORDS = {"cost": ("cheaper", "dearer"), "rmse": ("lower", "higher"), "flip": ("lower", "higher")}


def against_frame(s, point, program, measure):
    """How a point compares with the program's frame on one measure: "lower" or "higher" (for
    cost "cheaper" or "dearer") where a ranking says so, "alike" where the test calls them alike,
    "not separated" where they were compared and not ranked, "not compared" where the results
    hold no comparison of the pair on that measure."""
    judged = judgement_against_frame(s, point, measure)
    if judged:
        verdict = judged["verdict"]
        return {"better": WORDS[measure][0], "worse": WORDS[measure][1]}.get(verdict, verdict)
    # Not an alternative (a plain pass, the other path's frame, a searched set): its pairs with
    # the frame, where the families hold any, are in their own rankings.
    _, alike, compared, low, high = FAMILIES[measure]
    frame = program["name"]
    if measure != "cost" and getattr(s, "errors_of", None):
        frame = s.errors_of
    key = pair(point["name"], frame)
    r = ranking_against_frame(s, point, frame, measure)
    if r is not None:
        return WORDS[measure][0] if r[low] == point["name"] else WORDS[measure][1]
    if any(pair(x[low], x[high]) == key for x in s.get(alike) or []):
        return "alike"
    if any(pair(a, b) == key for a, b in s.get(compared) or []):
        return "not separated"
    return "not compared"


def judgement_against_frame(s, point, measure):
    """The families' judgement of an alternative against the frame on one measure, where the
    results hold one (`against_frame` in the JSON): None where they do not compare the pair on it
    or the point is no alternative, False for results made before the alternatives joined every
    family."""
    if getattr(s, "against_frame", None) is None:
        return False
    return (s.against_frame.get(point["name"]) or {}).get(measure)


def ranking_against_frame(s, point, frame, measure):
    """The ranking of the point against the point named `frame` on one measure, or None."""
    rankings, _, _, low, high = FAMILIES[measure]
    key = pair(point["name"], frame)
    return next((r for r in s.get(rankings) or [] if pair(r[low], r[high]) == key), None)


def is_listed(p):
    """A technique a user could pick: each path's frame, each alternative the sweep declares, and
    the searched sets of more than one pass in the float framebuffer; one plain pass beside them
    as the baseline, in the still views and along each motion."""
    return (p["role"] in ("accumulation-frame", "framebuffer-frame", "plain-pass") or p["alternative"]
            or p["role"] == "framebuffer-passes" and p["pattern"] == "searched" and p["passes"] > 1)


# What a technique allocates a pixel beyond the window's own colour and depth, in bytes: 8-bit
# RGBA colour 4, 24-bit depth (with its padding) 4, an RGBA16F texel 8, an RGBA32F texel 16.
COLOUR, DEPTH, HALF, FLOAT = 4, 4, 8, 16
# The pass textures a framebuffer mean keeps at most: more passes are taken in groups.
MEAN_TEXTURES = 8


def mean_bytes(passes, sum_kept):
    """The framebuffer mean of n passes: a texture a pass up to its groups, one depth buffer, and
    the float sum where passes may outnumber its textures."""
    return min(passes, MEAN_TEXTURES) * COLOUR + DEPTH + (FLOAT if sum_kept else 0)


def bytes_a_pixel(p):
    """The bytes a pixel a point's technique allocates, from its fields; None where unknown."""
    role, technique, n, samples = p["role"], p["technique"], p["passes"] or 1, p["samples"] or 1
    if role in ("plain-pass", "floor"):
        return 0
    if role in ("accumulation-frame", "accumulated-passes"):
        # An accumulation buffer of 16 bits a channel, as Mesa keeps it.
        return HALF
    if role == "framebuffer-frame":
        return mean_bytes(8, False)
    if role in ("framebuffer-passes", "stored-passes"):
        return mean_bytes(n, True)
    if technique == "supersampling":
        return samples * (COLOUR + DEPTH)
    if technique == "multisampling":
        return samples * (COLOUR + DEPTH) + COLOUR
    if technique == "multisampling+framebuffer":
        return samples * (COLOUR + DEPTH) + mean_bytes(n, True)
    if technique == "post-filter":
        return COLOUR + DEPTH
    if technique == "multisampling+post-filter":
        return samples * (COLOUR + DEPTH) + COLOUR
    if technique == "progressive":
        return COLOUR + DEPTH + FLOAT
    if technique == "temporal":
        # The pass, two depths (this frame's and the last), two histories in half floats.
        return COLOUR + 2 * DEPTH + 2 * HALF
    return None


def beats(a, b, timing):
    """Whether a is no worse than b on cost and both errors and better on one, by the figures."""
    ours = (timing(a)["median"], a["error"]["rmse_mean"], a["flip"]["mean"])
    theirs = (timing(b)["median"], b["error"]["rmse_mean"], b["flip"]["mean"])
    return all(x <= y for x, y in zip(ours, theirs)) and ours != theirs


def frontier(points, timing):
    """The points no other of the same views beats on cost and on both errors."""
    def views(p):
        return p["motion"]
    return {p["name"] for p in points if p.get("flip")
            and not any(q is not p and q.get("flip") and views(q) == views(p) and beats(q, p, timing)
                        for q in points)}


def listed(r, s):
    return [p for p in s.available if is_listed(p)]


def path_word(path):
    return "the accumulation buffer" if path == "accumulation" else "the framebuffer"


def size_table(r, s):
    path, program = r.program_frame(s)
    points = listed(r, s)
    front = frontier(points, r.timing)
    rows = []
    for p in points:
        memory = bytes_a_pixel(p)
        cells = [label(p) + (" **★**" if p["name"] in front else ""),
                 figure(r.timing(p)["median"], "ms"), figure(p["error"]["rmse_mean"], "rmse"),
                 figure(p["flip"]["mean"], "flip") if p.get("flip") else "—",
                 str(memory) if memory is not None else "—"]
        if p is program:
            cells += ["the frame"] * 3
        elif p["role"] == program["role"] and p.get("motion"):
            # The frame's passes along a motion: what the motion's points' errors are set against.
            cells += [with_ratio(s, p, program)] + ["the frame here"] * 2
        else:
            cells += [with_ratio(s, p, program)] + [against_frame(s, p, program, m) for m in ("rmse", "flip")]
        rows.append(cells)
    header = ["technique", "ms a frame", "RMSE", "FLIP", "bytes a pixel¹",
              "cost vs the frame", "RMSE vs the frame", "FLIP vs the frame"]
    lead = (f"**At {size_label(s)}**, against the program's frame (`renderFrame` through "
            f"{path_word(path)}, the path it takes on this GL):")
    return lead + "\n\n" + table(header, rows, [False, True, True, True, True, False, False, False])


def with_ratio(s, p, program):
    """The cost verdict, with the within-round ratio of the point's cost to the frame's where ranked."""
    verdict = against_frame(s, p, program, "cost")
    if verdict not in WORDS["cost"]:
        return verdict
    judged = judgement_against_frame(s, p, "cost")
    if judged:
        return f"{verdict}, {figure(judged['estimate'], 'ratio')}"
    r = ranking_against_frame(s, p, program["name"], "cost")
    ratio = r["ratio"] if r["cheaper"] == p["name"] else 1 / r["ratio"]
    return f"{verdict}, {figure(ratio, 'ratio')}"


def ranked(s, points, program, measure, side):
    return [p for p in points if p is not program and against_frame(s, p, program, measure) == side]


def names(points):
    return ", ".join(label(p) for p in points)


def below_frame(p, program):
    """Whether a point's RMSE and FLIP figures are both below the frame's."""
    return (p.get("flip") and program.get("flip") and p["error"]["rmse_mean"] < program["error"]["rmse_mean"]
            and p["flip"]["mean"] < program["flip"]["mean"])


def size_sentences(r, s):
    """What to pick when, from the comparisons with the frame that the results support: a test's
    ranking, never the figures alone."""
    _, program = r.program_frame(s)
    points = [p for p in listed(r, s) if p is not program]
    out = []
    cheaper = ranked(s, points, program, "cost", "cheaper")
    dearer = ranked(s, points, program, "cost", "dearer")
    better = {m: ranked(s, points, program, m, "lower") for m in ("rmse", "flip")}
    worse = {m: ranked(s, points, program, m, "higher") for m in ("rmse", "flip")}
    both = [p for p in better["rmse"] if p in better["flip"]]
    if both:
        out.append(f"lower in both RMSE and FLIP than the program's frame, each ranked: "
                   + "; ".join(f"{label(p)}, {with_ratio(s, p, program)}" for p in both))
    never = [p for p in dearer if p in worse["rmse"] and p in worse["flip"]]
    if never:
        out.append(f"ranked dearer and higher in both errors than the frame, so no pick here: {names(never)}")
    out.append(f"of the {len(points)} techniques beside the frame, {len(cheaper)} are ranked cheaper than it "
               f"and {len(dearer)} dearer; the rounds do not separate the rest")
    unjudged = [m for m, what in (("rmse", "RMSE"), ("flip", "FLIP"))
                if all(against_frame(s, p, program, m) == "not compared" for p in points)]
    if unjudged:
        hopeful = [p for p in cheaper if below_frame(p, program)]
        what = " and ".join({"rmse": "RMSE", "flip": "FLIP"}[m] for m in unjudged)
        out.append(f"these results set no technique's {what} against the frame's in a test, so none is said "
                   f"to be better in it"
                   + (f"; of those ranked cheaper, the ones whose RMSE and FLIP figures lie below the frame's, "
                      f"untested, are {names(hopeful)}" if hopeful else ""))
    return out


def first_screen(r):
    """The tables a size, their footnotes, and the sentences of what to pick."""
    out = [size_table(r, s) for s in r.sizes if r.program_frame(s)[1]]
    out.append(
        "**★** marks the frontier: no other technique of the same views is as cheap and as low in "
        "both RMSE and FLIP and lower in one, by the medians and view means shown (a mark, not a "
        "ranking). The three right-hand columns are the rankings' verdicts against the frame: "
        "*cheaper*/*dearer* or *lower*/*higher* where a test ranks the pair, *alike* where it calls "
        "them alike, *not separated* where it was compared and not ranked, *not compared* where the "
        "results hold no such comparison. The program's frame is drawn in the unshifted view only; "
        "the others are view means. Along a motion there is no still frame: the errors there are set "
        "against the frame's eight passes drawn on the same frames (*the frame here*), on the means of "
        "blocks of consecutive frames as every comparison along a motion is, and so few blocks seldom "
        "separate a pair. Temporal anti-aliasing and the restarting progressive points are measured "
        "along a motion, and a frame of progressive accumulation is not its picture: that took as "
        "many frames as the point names.\n\n"
        "¹ What the technique allocates a pixel beyond the window's own colour and depth, counted "
        "from its buffers: 4 bytes an 8-bit RGBA or 24-bit depth texel, 8 an RGBA16F texel, 16 an "
        "RGBA32F one. The accumulation buffer is 16 bits a channel (8); the framebuffer path keeps "
        "a texture a pass (at most 8, more passes taken in groups) and one depth buffer, and a "
        "float sum where the passes may outnumber its textures; k × k supersampling k² colour and "
        "depth samples; N× multisampling N of each and a resolved colour; progressive accumulation "
        "a pass, its depth and a float sum; temporal anti-aliasing a pass, two depths and two "
        "half-float histories.")
    clauses = []
    for s in r.sizes:
        if r.program_frame(s)[1]:
            c = size_sentences(r, s)
            if c:
                clauses.append(f"- At {size_label(s)}:")
                clauses += [f"  - {cap(x)}." for x in c]
    if clauses:
        out.append("What to pick when, from the comparisons above that a test supports:\n\n" + "\n".join(clauses))
    return "\n\n".join(out)

"""The report's section on every ranking the results hold: one table a size, a row a point, the
pairs it is compared in beside it."""

from .figures import figure, md, p_value, size_label, table
from .results import cost_side, error_side, frame, unranked_cost, unranked_error

PATHS = ("accumulation", "framebuffer")


def cost_cell(s, a, b):
    x = s.costs.get(frozenset((a, b)))
    if x is None:
        return unranked_cost(s, a, b)
    return " ".join(cost_side(x, a))


def error_cell(s, a, b):
    x = s.errors.get(frozenset((a, b)))
    if x is None:
        return unranked_error(s, a, b)
    side, difference = error_side(x, a)
    return f"{side}, {difference} a view, {p_value(x['p'])}"


def rows_of(r, s):
    """A row a compared pair, in the order the results compare them: costs first, then the errors
    of pairs whose costs are not compared; the program's frame always the second point."""
    frames = {p["name"] for p in (frame(s, path) for path in PATHS) if p}
    rows = {}
    for kind, pairs in (("cost", s["cost_comparisons"]), ("error", s["error_comparisons"])):
        for a, b in pairs:
            if a in frames and b not in frames:
                a, b = b, a
            row = rows.setdefault(frozenset((a, b)), {"a": a, "b": b})
            row[kind] = (cost_cell if kind == "cost" else error_cell)(s, row["a"], row["b"])
    return rows.values()


def size_table(r, s, scene=None):
    where = f" on the {md(scene)} scene" if scene else ""
    lead = (f"At {size_label(s)}{where} the rounds rank {len(s.costs)} of the {len(s['cost_comparisons'])} "
            f"costs compared, the views {len(s.errors)} of the {len(s['error_comparisons'])} errors.")
    cells = [[r.named(s, row["a"]), r.named(s, row["b"]), row.get("cost", ""), row.get("error", "")]
             for row in rows_of(r, s)]
    return lead + "\n\n" + table(["point", "against", "cost", "error"], cells, [False] * 4)


def rankings(r):
    """Every pair the results compare, size by size."""
    sized = r.sizes
    what = ("its Hodges–Lehmann estimate and its interval at the level Holm held the pair to"
            if r.data.get("ranking_tests") else "its median and 95 % interval")
    return ("### Every ranking the results hold\n\nEach row is a pair the results compare, a blank "
            "cell a measure they do not compare it on: "
            f"a cost is *cheaper* or *dearer* with the within-round ratio of the row's point to the other "
            f"({what}), an error *lower* or *higher* with the mean per-view difference "
            "(the row's point less the other) and its Holm-adjusted p, *alike* with the same figures where "
            "the equivalence test puts the pair within the least difference, and *not separated* otherwise.\n\n"
            + "\n\n".join(size_table(r, s) for s in sized) + scene_tables(r) + "\n\n" + against_frame(r) + "\n")


def scene_tables(r):
    """Each other scene's pairs, which are compared and ranked within that scene only."""
    out = [size_table(r, part, name) for s in r.sizes for name, part in s.scenes.items()]
    return "".join("\n\n" + t for t in out)


VERDICT_FIGURE = {"cost": "interval", "rmse": "rmse3", "flip": "flip"}


def judged(measure, j):
    """One measure's cell: the verdict from the alternative's side, its estimate and interval."""
    if j is None:
        return "—"
    if j.get("ci_low") is None:
        return j["verdict"]
    kind = VERDICT_FIGURE[measure]
    return (f"{j['verdict']}, {figure(j['estimate'], kind)} ({figure(j['ci_low'], kind)}–"
            f"{figure(j['ci_high'], kind)})")


def against_frame(r):
    """Each alternative against the program's frame on cost, RMSE and FLIP, as the JSON holds it."""
    head = "### Each alternative against the program's frame\n\n"
    if all(s.against_frame is None for s in r.sizes):
        return head + ("These results hold no comparison of the alternatives' errors with the program's frame: "
                       "their error families were made without them.")
    out = [head + "For each alternative, the ratio of its cost to the program's frame's, and the difference of its "
           "RMSE and its FLIP from those of the program's eight passes averaged the same way in every view (the "
           "frame itself is drawn in one view), each with its Hodges–Lehmann interval and the verdict of the "
           "families' tests; — where a motion's frames pair with no still view (`against_frame` in the JSON)."]
    for s in r.sizes:
        if s.against_frame is None:
            continue
        rows = [[r.named(s, name)] + [judged(m, c[m]) for m in ("cost", "rmse", "flip")]
                for name, c in s.against_frame.items()]
        out.append(f"At {size_label(s)}, against {r.named(s, s['against_frame']['frame'])}:\n\n"
                   + table(["alternative", "cost", "RMSE", "FLIP"], rows, [False] * 4))
    return "\n\n".join(out)

"""The report's section on every ranking the results hold: one table a size, a row a point, the
pairs it is compared in beside it."""

from .figures import p_value, size_label, table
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


def size_table(r, s):
    lead = (f"At {size_label(s)} the rounds rank {len(s['rankings'])} of the {len(s['cost_comparisons'])} "
            f"costs compared, the views {len(s['error_rankings'])} of the {len(s['error_comparisons'])} errors.")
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
            "the test separates the pair by less than a difference that matters (no equivalence test), and *not separated* where "
            "the rounds or the views do not rank the pair.\n\n"
            + "\n\n".join(size_table(r, s) for s in sized) + "\n")

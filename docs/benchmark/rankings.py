"""The report's section on every ranking the results hold: one table a size, a row a point, the
pairs it is compared in beside it."""

from .figures import figure, p_value, size_label, table
from .results import frame

PATHS = ("accumulation", "framebuffer")


def interval(x):
    return (f"{figure(x['ratio'], 'interval')} ({figure(x['ci_low'], 'interval')}–"
            f"{figure(x['ci_high'], 'interval')})")


def cost_cell(s, a, b):
    x = s.costs.get(frozenset((a, b)))
    if x is None:
        return "not separated"
    return ("cheaper " if x["cheaper"] == a else "dearer ") + interval(x)


def error_cell(s, a, b):
    x = s.errors.get(frozenset((a, b)))
    if x is None:
        return "not separated"
    side = "lower" if x["better"] == a else "higher"
    return f"{side}, {figure(x['difference'], 'rmse3')} a view, {p_value(x['p'])}"


def rows_of(r, s):
    """Each point the families compare, with its cells: the two program frames, the other costs, the errors."""
    rows = {}
    frames = {}
    for path in PATHS:
        p = frame(s, path)
        if p:
            frames[p["name"]] = path

    def row(name):
        return rows.setdefault(name, {"frames": {}, "costs": [], "errors": []})

    for a, b in s["cost_comparisons"]:
        if a in frames and b not in frames:
            a, b = b, a
        if b in frames and a != b:
            row(a)["frames"][frames[b]] = cost_cell(s, a, b)
        else:
            row(a)["costs"].append(f"against {r.named(s, b)}: {cost_cell(s, a, b)}")
    for a, b in s["error_comparisons"]:
        row(a)["errors"].append(f"against {r.named(s, b)}: {error_cell(s, a, b)}")
    return rows


def size_table(r, s):
    lead = (f"At {size_label(s)} the rounds rank {len(s['rankings'])} of the {len(s['cost_comparisons'])} "
            f"costs compared, the views {len(s['error_rankings'])} of the {len(s['error_comparisons'])} errors.")
    cells = []
    for name, row in rows_of(r, s).items():
        cells.append([r.named(s, name)] + [row["frames"].get(f, "") for f in PATHS]
                     + ["; ".join(row["costs"]), "; ".join(row["errors"])])
    header = ["point", "cost against `renderFrame`, accumulation", "against `renderFrame`, framebuffer",
              "other costs", "errors"]
    return lead + "\n\n" + table(header, cells, [False] * 5)


def rankings(r):
    """Every pair the results compare, size by size."""
    sized = r.sizes
    return ("### Every ranking the results hold\n\nEach row is a point and the pairs it is compared in: "
            "a cost is *cheaper* or *dearer* with the median within-round ratio of the cheaper to the "
            "dearer and its 95 % interval, an error *lower* or *higher* with the mean per-view difference "
            "(the better less the worse) and its Holm-adjusted p, and *not separated* where the rounds "
            "or the views do not rank the pair.\n\n"
            + "\n\n".join(size_table(r, s) for s in sized) + "\n")

"""The report's section on every ranking the results hold: one table a size, a row a point, the
pairs it is compared in beside it."""

from .figures import canonical, figure, label, p_value, size_label, table

FRAMES = ("program-frame-accumulation", "program-frame-framebuffer")


def interval(x):
    return (f"{figure(x['ratio'], 'interval')} ({figure(x['ci_low'], 'interval')}–"
            f"{figure(x['ci_high'], 'interval')})")


def cost_cell(r, s, a, b):
    x = r.cost_ranking(s, a, b)
    if x is None:
        return "not separated"
    return ("cheaper " if canonical(x["cheaper"]) == a else "dearer ") + interval(x)


def error_cell(r, s, a, b):
    x = r.error_ranking(s, a, b)
    if x is None:
        return "not separated"
    side = "lower" if canonical(x["better"]) == a else "higher"
    return f"{side}, {figure(x['difference'], 'rmse3')} a view, {p_value(x['p'])}"


def rows_of(r, s):
    """Each point the families compare, with its cells: the two program frames, the other costs, the errors."""
    rows = {}

    def row(name):
        return rows.setdefault(name, {"frames": {}, "costs": [], "errors": []})

    for a, b in ([canonical(x), canonical(y)] for x, y in s.get("cost_comparisons") or []):
        if a in FRAMES and b not in FRAMES:
            a, b = b, a
        if b in FRAMES and a != b:
            row(a)["frames"][b] = cost_cell(r, s, a, b)
        else:
            row(a)["costs"].append(f"against {label(b)}: {cost_cell(r, s, a, b)}")
    for a, b in ([canonical(x), canonical(y)] for x, y in s.get("error_comparisons") or []):
        row(a)["errors"].append(f"against {label(b)}: {error_cell(r, s, a, b)}")
    return rows


def size_table(r, s):
    cost_count, error_count = len(s.get("cost_comparisons") or []), len(s.get("error_comparisons") or [])
    lead = (f"At {size_label(s)} the rounds rank {len(s.get('rankings') or [])} of the {cost_count} costs "
            f"compared, the views {len(s.get('error_rankings') or [])} of the {error_count} errors.")
    cells = []
    for name, row in rows_of(r, s).items():
        cells.append([label(name)] + [row["frames"].get(f, "") for f in FRAMES]
                     + ["; ".join(row["costs"]), "; ".join(row["errors"])])
    header = ["point", "cost against `renderFrame`, accumulation", "against `renderFrame`, framebuffer",
              "other costs", "errors"]
    return lead + "\n\n" + table(header, cells, [False] * 5)


def rankings(r):
    """The rankings of results that hold their own families; older results, without them, hold none."""
    sized = [s for s in r.sizes if "cost_comparisons" in s or "error_comparisons" in s]
    if not sized:
        return ""
    return ("### Every ranking the results hold\n\nEach row is a point and the pairs it is compared in: "
            "a cost is *cheaper* or *dearer* with the median within-round ratio of the cheaper to the "
            "dearer and its 95 % interval, an error *lower* or *higher* with the mean per-view difference "
            "(the better less the worse) and its Holm-adjusted p, and *not separated* where the rounds "
            "or the views do not rank the pair.\n\n"
            + "\n\n".join(size_table(r, s) for s in sized) + "\n")

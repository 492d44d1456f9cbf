"""The report's section on the benchmark's scenes: at each size they were measured at, a table,
scene by technique, of each technique's RMSE and FLIP as a fraction of a plain pass's on that
scene, and what the rankings within each scene say of the program's eight passes against
multisampling. Every point is found by its fields, never by its name."""

from .figures import figure, md, size_label, table


def still(p):
    return p.get("motion") is None


# Each column: its heading, and the fields (or a test of the point) that find its point.
COLUMNS = (
    ("the program's 8 passes, accumulation buffer",
     lambda p: p["role"] == "accumulated-passes" and p["pattern"] == "program" and p["passes"] == 8),
    ("the program's 8 passes, float framebuffer",
     lambda p: p["role"] == "framebuffer-passes" and p["pattern"] == "program" and p["passes"] == 8
     and p["space"] == "linear light"),
    ("progressive, 8 frames",
     lambda p: p["technique"] == "progressive" and p["pattern"] == "program" and p.get("frames") == 8),
    ("2 × 2 supersampling", lambda p: p["technique"] == "supersampling" and p["samples"] == 4),
    ("3 × 3 supersampling", lambda p: p["technique"] == "supersampling" and p["samples"] == 9),
    ("4× multisampling",
     lambda p: p["technique"] == "multisampling" and p["samples"] == 4 and p["space"] == "linear light"
     and not p.get("variant_of")),
    ("8× multisampling",
     lambda p: p["technique"] == "multisampling" and p["samples"] == 8 and p["space"] == "linear light"
     and not p.get("variant_of")),
    ("4× multisampling, alpha to coverage",
     lambda p: p["technique"] == "multisampling" and p["samples"] == 4 and p["space"] == "linear light"
     and bool(p.get("variant_of"))),
    ("the post filter", lambda p: p["technique"] == "post-filter" and p["space"] == "linear light"),
)


def first(points, test):
    return next((p for p in points if still(p) and test(p)), None)


def plain_of(points):
    return first(points, lambda p: p["role"] == "plain-pass")


def fraction(p, plain):
    """A point's RMSE and FLIP as fractions of the plain pass's, "—" where either is missing."""
    if p is None or plain is None or not p.get("flip") or not plain.get("flip"):
        return "—"
    rmse = p["error"]["rmse_mean"] / plain["error"]["rmse_mean"] if plain["error"]["rmse_mean"] else None
    flip = p["flip"]["mean"] / plain["flip"]["mean"] if plain["flip"]["mean"] else None
    return " / ".join(figure(x, "ratio") if x is not None else "—" for x in (rmse, flip))


def scene_rows(s):
    """The program's scene first, then each other scene, with its points."""
    return [("the program's solids", s.available)] + [(md(name), part.available) for name, part in s.scenes.items()]


def size_table(s):
    rows = scene_rows(s)
    # Only the columns some scene has a point in.
    columns = [(head, test) for head, test in COLUMNS if any(first(points, test) for _, points in rows)]
    cells = [[name] + [fraction(first(points, test), plain_of(points)) for _, test in columns]
             for name, points in rows]
    return table(["scene"] + [head for head, _ in columns], cells, [False] + [True] * len(columns))


def against_multisampling(r, s):
    """On each scene, the program's eight passes against multisampling, as the scene's own
    rankings say."""
    out = []
    for name, part in [("the program's solids", s)] + [(md(n), p) for n, p in s.scenes.items()]:
        passes = first(part.available, COLUMNS[0][1]) or first(part.available, COLUMNS[1][1])
        for _, test in (COLUMNS[6], COLUMNS[5]):
            multi = first(part.available, test)
            if passes and multi:
                said = r.compare_error(part, passes, multi)
                if said:
                    out.append(f"- On {name}: {said}.")
                break
    return "\n".join(out)


def section(r):
    """The section, or nothing where the results measured no scene beside the program's."""
    sized = [s for s in r.sizes if s.scenes]
    if not sized:
        return ""
    out = ["## Every form of aliasing: the techniques scene by scene\n\n"
           "The sweep draws each technique's still points on the benchmark's scenes as well as on the "
           "program's: sub-pixel wires, a specular highlight, a checkerboard receding to the horizon "
           "(sampled nearest, and its control with mipmaps) and an alpha-tested fence, each against a "
           "ground truth of its own, made as the program's scene's is. Each cell is a technique's RMSE "
           "and FLIP over the views, as fractions of a plain pass's on the same scene (RMSE / FLIP; below 1 "
           "is better; — where it was not measured). Points are ranked only against points of their own "
           "scene, each scene's pairs a family of their own."]
    for s in sized:
        out.append(f"At {size_label(s)}:\n\n" + size_table(s))
        said = against_multisampling(r, s)
        if said:
            out.append(f"The program's eight passes against multisampling at {size_label(s)}, as each scene's "
                       f"rankings say:\n\n" + said)
    return "\n\n".join(out)

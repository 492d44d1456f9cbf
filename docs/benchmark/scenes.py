"""The report's section on the benchmark's scenes: at each size they were measured at, a table,
scene by technique, of each technique's RMSE and FLIP as a fraction of a plain pass's on that
scene, and what the rankings within each scene say of the program's eight passes against
multisampling. Every point is found by its fields, never by its name."""

import re

from .figures import cap, figure, label, md, size_label, table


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


def listed(items, between=", "):
    return items[0] if len(items) == 1 else between.join(items[:-1]) + " and " + items[-1]


def measured_by(s):
    """The columns the benchmark's scenes (not the program's) have points in at a size."""
    return [head for head, test in COLUMNS if any(first(points, test) for _, points in scene_rows(s)[1:])]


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
        passes = program_passes(part.available)
        for _, test in (COLUMNS[6], COLUMNS[5]):
            multi = first(part.available, test)
            if passes and multi:
                said = r.compare_error(part, passes, multi)
                if said:
                    out.append(f"- On {name}: {said}.")
                    break
    return "\n".join(out)


PLAIN_NAME = re.compile(r"[a-z0-9][a-z0-9-]*")

# The scenes whose aliasing lies inside surfaces, where coverage samples do not reach it, as the
# results name them, and what aliases in each.
INSIDE_SURFACES = {"checkerboard": "texture", "specular": "shading", "fence": "alpha-test"}


def program_passes(points):
    """The program's eight passes on the path its frame takes: the accumulation buffer where
    there is one."""
    return first(points, COLUMNS[0][1]) or first(points, COLUMNS[1][1])


def multisampling(points):
    """The most samples of multisampling without alpha to coverage the scene was measured with."""
    return first(points, COLUMNS[6][1]) or first(points, COLUMNS[5][1])


def pictures_size(r):
    """The first size that measured the scenes: the one their pictures are drawn at."""
    return next((s for s in r.sizes if s.scenes), None)


def pictured(r):
    """Each scene's pictures, the ones docs/make-pictures draws: its name, then the points shown
    (a plain pass and the program's eight passes), each its picture's name and label, the ground
    truth last; the points' FLIP maps are drawn under them."""
    s = pictures_size(r)
    out = []
    # A name that is a file's name as it stands: the pictures are named after their scene.
    for name, part in ((n, part) for n, part in (s.scenes.items() if s else ()) if PLAIN_NAME.fullmatch(n)):
        shown = [p for p in (plain_of(part.available), program_passes(part.available)) if p]
        out.append((name, [(p["name"], p["label"]) for p in shown] + [(f"ground-truth@{name}", "the ground truth")],
                    [p for p in shown if p.get("flip")]))
    return out


def maps(r):
    """The pictures docs/make-pictures draws of each scene, a row each: the scene, a picture's
    name and its label; a FLIP map's name ends in -flip."""
    rows = []
    for name, shown, flipped in pictured(r):
        rows += [(name, picture, text) for picture, text in shown]
        rows += [(name, f"{p['name']}-flip", f"{p['label']} (mean FLIP {figure(p['flip']['mean'], 'flip')})")
                 for p in flipped]
    return rows


def pictures(r):
    s = pictures_size(r)
    out = []
    for name, shown, flipped in pictured(r):
        labels = [md(text) for _, text in shown]
        out.append(f"![{md(name)}: {', '.join(labels)}, whole and enlarged](scene-{name}.png)\n\n"
                   f"{cap(md(name))} at {size_label(s)}: {', '.join(labels)}; under them the same, enlarged 5× "
                   f"without smoothing where a plain pass is furthest from the truth (the 50 × 50 pixels "
                   f"of the largest mean difference)." + (
                       f"\n\n![{md(name)}: FLIP maps](scene-{name}-flip.png)\n\nIts FLIP maps: "
                       + ", ".join(f"{label(p)} ({figure(p['flip']['mean'], 'flip')})" for p in flipped) + "."
                       if flipped else ""))
    return "\n\n".join(out)


def offered(part, technique_test, samples):
    """Whether a multisampling count was offered on a scene: a point of it that was drawn."""
    return any(technique_test(p) and p["samples"] == samples and p["available"] for p in part["points"]
               if p["technique"] == "multisampling")


def count_said(part, multi):
    """The multisampling measured, named by its count, and 8× where this GL did not offer it."""
    said = f"{multi['samples']}× multisampling without alpha to coverage"
    if multi["samples"] < 8 and not offered(part, lambda p: not p.get("variant_of"), 8):
        said += f" (the most this GL offers: it offers no 8×, so {multi['samples']}× stands in for it)"
    return said


def verdict(held, names):
    """Whether a statement held on every scene it was made of (True, False, or None where the
    sweep does not compare the pair there), and where not, from the figures."""
    if all(held[n] for n in names):
        return f"so it holds on {listed(names)}"
    out = []
    failed = [n for n in names if held[n] is False]
    unchecked = [n for n in names if held[n] is None]
    if failed:
        out.append(f"it does not hold on {listed(failed)}")
    if unchecked:
        out.append(f"on {listed(unchecked)} the sweep ranks no such pair, so there it is not checked "
                   f"beyond the figures given")
    return "so " + " and ".join(out)


def against(r, part, a, b):
    """What the scene's rankings say of a against b, and the RMSE and FLIP of both where the sweep
    does not compare them."""
    said = r.compare_error(part, a, b)
    if said:
        return said
    flips = (f", FLIP {figure(a['flip']['mean'], 'flip')} against {figure(b['flip']['mean'], 'flip')}"
             if a.get("flip") and b.get("flip") else "")
    return (f"the sweep does not compare {label(a)} with {label(b)} (RMSE {figure(a['error']['rmse_mean'], 'rmse')} "
            f"against {figure(b['error']['rmse_mean'], 'rmse')}{flips})")


def compared(part, a, b):
    return frozenset((a["name"], b["name"])) in part.error_pairs


def sanity(r, s):
    """The two things the report checks: inside surfaces multisampling does not help, and the
    program's passes do better there; on the program's solids the two are alike. Each said as the
    scene's own rankings say it, and where they do not bear it out, so."""
    checked = [(name, part) for name, part in s.scenes.items() if name in INSIDE_SURFACES]
    found = [(n, part, plain_of(part.available), multisampling(part.available), program_passes(part.available))
             for n, part in checked]
    found = [f for f in found if all(f[2:])]
    if not found:
        return ""
    names = [md(n) for n, *_ in found]
    kinds = listed([f"{INSIDE_SURFACES[n]} ({md(n)})" for n, *_ in found])
    said = count_said(found[0][1], found[0][3])
    out = []
    held, clauses = {}, []
    for n, part, plain, multi, _ in found:
        held[md(n)] = r.error_order(part, multi, plain) == 0 if compared(part, multi, plain) else None
        clauses.append(f"on {md(n)} {against(r, part, multi, plain)}")
    out.append(f"- Multisampling leaves aliasing inside surfaces alone: on the {kinds} scenes, {said} should not be "
               f"separated from a plain pass. " + cap("; ".join(clauses)) + f"; {verdict(held, names)}.")
    held, clauses = {}, []
    for n, part, _, multi, passes in found:
        held[md(n)] = r.error_order(part, passes, multi) < 0 if compared(part, passes, multi) else None
        clauses.append(f"on {md(n)} {against(r, part, passes, multi)}")
    out.append(f"- There the program's eight passes should be ranked better than {said}. " + cap("; ".join(clauses))
               + f"; {verdict(held, names)}.")
    passes, multi = program_passes(s.available), multisampling(s.available)
    if passes and multi:
        alike = s.alike_errors.get(frozenset((passes["name"], multi["name"])))
        fewer = (f", with {multi['samples']} samples a pixel to the passes' 8"
                 if multi["samples"] < 8 and not alike else "")
        out.append(f"- On the program's solids, whose aliasing is all at edges, the two should be alike: "
                   f"{against(r, s, passes, multi)}; "
                   + ("so it holds." if alike else f"so the equivalence test does not bear it out{fewer}."))
    return ("What the report checks, from the figures above (each over the whole picture, edges included: "
            "the sweep measures no mask of the pixels inside surfaces alone):\n\n" + "\n".join(out))


def size_part(r, s, every, first):
    """A size's scene table, what the rankings say of the eight passes against multisampling there,
    and the report's checks."""
    by = measured_by(s)
    fewer = (f" of the scenes only {listed([md(n) for n in s.scenes])} are measured, each by {listed(['a plain pass'] + by, '; ')} alone, as the sweep has time for"
             if by and (by != every or list(s.scenes) != list(first.scenes)) else "")
    out = [f"At {size_label(s)}{',' if fewer else ''}{fewer}:\n\n" + size_table(s)]
    said = against_multisampling(r, s)
    if said:
        out.append(f"The program's eight passes against multisampling at {size_label(s)}, as each scene's "
                   f"rankings say:\n\n" + said)
    checks = sanity(r, s)
    if checks:
        out.append(checks)
    return out


def section(r):
    """The section, the first size that measured the scenes in it, or nothing where the results
    measured no scene beside the program's."""
    sized = [s for s in r.sizes if s.scenes]
    if not sized:
        return ""
    out = ["## Every form of aliasing: the techniques scene by scene\n\n"
           "The sweep draws each technique's still points on the benchmark's scenes as well as on the "
           "program's: sub-pixel wires, a specular highlight, a checkerboard receding to the horizon "
           "(sampled nearest, and its control with mipmaps), an alpha-tested fence and a striped panel turning "
           "before a wall of the same stripes (built to be uncovered), each against a "
           "ground truth of its own, made as the program's scene's is. Each cell is a technique's RMSE "
           "and FLIP over the views, as fractions of a plain pass's on the same scene (RMSE / FLIP; below 1 "
           "is better; — where it was not measured). Points are ranked only against points of their own "
           "scene, each scene's pairs a family of their own."]
    out += size_part(r, sized[0], measured_by(sized[0]), sized[0])
    later = [size_label(s) for s in sized[1:]]
    pictured_any = bool(pictured(r))
    if later or pictured_any:
        what = ([f"the scenes at {listed(later)}"] if later else []) + (["each scene's pictures and FLIP maps"] if pictured_any else [])
        out.append(cap(listed(what)) + " are in the appendix *The scenes in detail*.")
    return "\n\n".join(out)


def pictures_appendix(r):
    """The appendix of the scenes at the later sizes and each scene's pictures, or nothing where
    there are none."""
    sized = [s for s in r.sizes if s.scenes]
    out = []
    for s in sized[1:]:
        out += size_part(r, s, measured_by(sized[0]), sized[0])
    shown = pictures(r)
    if shown:
        out.append("Each scene as a plain pass, the program's eight passes and the ground truth draw it:\n\n" + shown)
    return "### The scenes in detail\n\n" + "\n\n".join(out) if out else ""

"""How the report writes a figure, a point's name, a table."""

import re
from decimal import ROUND_HALF_UP, Decimal

# Decimals for each kind of figure; every figure in the report goes through figure().
DECIMALS = {"rmse": 2, "rmse3": 3, "coverage": 3, "ms": 2, "ratio": 2, "interval": 3,
            "percent": 0, "load": 2, "mb": 1, "p": 3, "weight": 3, "position": 4}


def figure(value, kind):
    """The value to the kind's decimals, rounded once, half away from zero, from the shortest
    decimal that reads back as the value: 0.4847 is 0.48, 2.675 is 2.68, never -0.00."""
    step = Decimal(1).scaleb(-DECIMALS[kind])
    rounded = Decimal(repr(float(value))).quantize(step, rounding=ROUND_HALF_UP)
    if rounded == 0:
        rounded = abs(rounded)
    return f"{rounded:f}"


def p_value(p):
    return "p < 0.001" if p < 0.001 else f"p = {figure(p, 'p')}"


def size_label(size):
    return f"{size['width']} × {size['height']}"


# The searched sets were once called "generated"; both spellings of a name mean the same point.
def canonical(name):
    return name.replace("generated", "searched")


FIXED = {
    "plain-pass": "one plain pass",
    "floor": "the floor (eight clear-and-draw passes into the window, one `glFinish`)",
    "program-frame-accumulation": "`renderFrame` through the accumulation buffer",
    "program-frame-framebuffer": "`renderFrame` through the framebuffer",
    "post-filter-linear": "the post-process filter in linear light",
    "post-filter-stored": "the post-process filter on stored values",
    "framebuffer-stored-program-8-passes": "the program's table blended as stored values",
}
PATTERNS = {"hammersley": "Hammersley", "searched": "searched", "standard": "standard"}
SPACES = {"linear": "linear light", "stored": "stored values"}


def label(name):
    """What a point is called in prose."""
    if name in FIXED:
        return FIXED[name]
    m = re.fullmatch(r"(accumulation|framebuffer-linear)-([a-z]+)-(\d+)-pass(?:es)?", name)
    if m:
        where = "the accumulation buffer" if m[1] == "accumulation" else "the float framebuffer"
        count = "pass" if m[3] == "1" else "passes"
        what = ("the program's table" if m[2] == "program"
                else f"{m[3]} {PATTERNS.get(m[2], m[2])} {count}")
        return f"{what} through {where}" if m[1] == "accumulation" else f"{what} in {where}"
    m = re.fullmatch(r"progressive-([a-z]+)-(\d+)-frames?", name)
    if m:
        table_of = "the program's table" if m[1] == "program" else f"the {PATTERNS.get(m[1], m[1])} set"
        return f"progressive accumulation of {table_of} after {m[2]} frame{'' if m[2] == '1' else 's'}"
    m = re.fullmatch(r"temporal-([a-z]+)-(\d+)", name)
    if m:
        return f"temporal anti-aliasing ({m[2]} {PATTERNS.get(m[1], m[1])} jitters)"
    m = re.fullmatch(r"supersampling-(\d+)x(\d+)", name)
    if m:
        return f"{m[1]} × {m[2]} supersampling"
    m = re.fullmatch(r"multisampling-(\d+)x-(linear|stored)", name)
    if m:
        resolve = "sRGB" if m[2] == "linear" else "stored"
        return f"{m[1]}× multisampling with the {resolve} resolve"
    m = re.fullmatch(r"multisampling-(\d+)x-(linear|stored)-(\d+)-passes", name)
    if m:
        return f"{m[3]} passes of {m[1]}× multisampling in {SPACES[m[2]]}"
    m = re.fullmatch(r"multisampling-(\d+)x-post-filter-(linear|stored)", name)
    if m:
        return f"{m[1]}× multisampling and the filter in {SPACES[m[2]]}"
    return f"`{name}`"


def pass_name(prefix, n):
    return f"{prefix}-{n}-pass" + ("es" if n > 1 else "")


def cap(sentence):
    return sentence[0].upper() + sentence[1:]


def steps(n):
    return "1 step" if n == 1 else f"{n} steps"


def table(header, rows, right):
    out = ["| " + " | ".join(header) + " |",
           "|" + "|".join("---:" if r else "---" for r in right) + "|"]
    out += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(out)


def spread(stats, kind="ms"):
    """A median with its interquartile range."""
    return (f"{figure(stats['median'], kind)} ({figure(stats['q1'], kind)}–"
            f"{figure(stats['q3'], kind)})")

"""How the report writes a figure, a point's label, a table."""

from decimal import ROUND_HALF_UP, Decimal

# Decimals for each kind of figure; every figure in the report goes through figure().
DECIMALS = {"rmse": 2, "rmse3": 3, "coverage": 3, "ms": 2, "ratio": 2, "interval": 3,
            "percent": 0, "load": 2, "mb": 1, "p": 3, "weight": 3, "position": 4, "flip": 4}


def figure(value, kind):
    """The value to the kind's decimals, rounded once, half away from zero, from the shortest
    decimal that reads back as the value: 0.4847 is 0.48, 2.675 is 2.68, never -0.00."""
    step = Decimal(1).scaleb(-DECIMALS[kind])
    rounded = Decimal(repr(float(value))).quantize(step, rounding=ROUND_HALF_UP)
    if rounded == 0:
        rounded = abs(rounded)
    return f"{rounded:f}"


def small(value):
    """A small probability in two significant figures, as 1.9e-9."""
    mantissa, exponent = f"{value:.1e}".split("e")
    return f"{mantissa}e{int(exponent)}"


def p_value(p):
    return "p < 0.001" if p < 0.001 else f"p = {figure(p, 'p')}"


def size_label(size):
    return f"{size['width']} × {size['height']}"


# Characters markdown would read as markup, each written as itself instead.
MARKUP = {c: "\\" + c for c in "\\`*_[]#|~"}
MARKUP.update({"&": "&amp;", "<": "&lt;", ">": "&gt;", "\n": " ", "\r": " "})


def md(text):
    """Text from the results as plain text in markdown: no HTML, heading, table cell, emphasis,
    link or code of its own, and never one of the README's markers."""
    return "".join(MARKUP.get(c, c) for c in str(text))


def label(point):
    """What a point is called in prose: its label in the results."""
    return md(point["label"])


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

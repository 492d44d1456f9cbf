"""The plots' data and their gnuplot script, from the results, for docs/plot-sweep.

    python3 -m benchmark.plot RESULTS.json DATA_DIR

Checks the results against their format, then writes into DATA_DIR one data file for each size
and line of the plot, plot.gp (which draws into the folder its variable `outdir` names) and plots
(the names of the plots it draws). A fault is one line on standard error and status 1.
"""

import os
import sys

from .validate import Invalid, load


def double_quoted(text):
    """Text inside gnuplot's double quotes, as itself."""
    return str(text).replace("\\", "\\\\").replace('"', '\\"').replace("\n", " ").replace("\r", " ")


def single_quoted(text):
    return str(text).replace("'", "''").replace("\n", " ").replace("\r", " ")


def measured(size):
    # The plot's lines are the program's scene's.
    return [p for p in size["points"] if p["available"] and (p.get("scene") or "program") == "program"]


# The widest picture cairo draws, and each panel's width in it.
WIDEST, PANEL, HEIGHT = 32767, 600, 760


def check(data):
    """What a logarithmic plot cannot show, beyond what the format says."""
    count = len(data["sizes"])
    if PANEL * count > WIDEST:
        raise Invalid(f"{count} sizes are too many panels for one plot: at most {WIDEST // PANEL} fit "
                      f"in the {WIDEST} pixels a picture can be wide")
    for s in data["sizes"]:
        points = measured(s)
        where = f"{s['width']}x{s['height']}"
        if not points:
            raise Invalid(f"{where} has no measured point")
        if any(p["time_ms"]["median"] <= 0 or p["error"]["rmse_mean"] <= 0 for p in points):
            raise Invalid(f"{where} has a time or an error of 0 or less, which a logarithmic axis cannot show")


def rows_of(points, columns):
    """Rows ordered by samples per pixel (their last column), then by their text, as sort -g did."""
    rows = [[repr(float(v)) if isinstance(v, float) else str(v) for v in columns(p)] for p in points]
    return sorted(rows, key=lambda r: (float(r[-1]), "\t".join(r)))


def write_rows(path, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.writelines("\t".join(r) + "\n" for r in rows)


def error_columns(p):
    e, t = p["error"], p["time_ms"]
    return [t["median"], e["rmse_mean"], t["q1"], t["q3"], e["rmse_mean"] - e["rmse_sd"],
            e["rmse_mean"] + e["rmse_sd"], p["samples_per_pixel"]]


def shimmer_columns(p):
    t = p["time_ms"]
    return [t["median"], p["shimmer"]["rmse"], t["q1"], t["q3"], p["samples_per_pixel"]]


# Mantissas of a logarithmic axis's ticks, sparsest first.
MANTISSAS = [(1,), (1, 2, 5), (1, 2, 3, 5, 7), (1, 1.5, 2, 3, 4, 5, 7), (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9)]


def log_ticks(low, high):
    """Ticks for a logarithmic axis from low to high, each labelled: the sparsest set that gives
    at least three inside the range, at most eight. gnuplot 6 labels a log axis spanning less
    than a decade or two by its own rules, dropping low labels and crowding others."""
    import math
    chosen = []
    for mantissas in MANTISSAS:
        ticks = [m * 10.0 ** e for e in range(math.floor(math.log10(low)) - 1, math.ceil(math.log10(high)) + 1)
                 for m in mantissas]
        ticks = [t for t in ticks if low <= t <= high]
        if len(ticks) > 8:
            break
        chosen = ticks
        if len(ticks) >= 3:
            break
    return "(" + ", ".join(f"'{t:.3g}' {t:.6g}" for t in chosen) + ")"


def axes(rows):
    """Each panel's axes span its own points and their bars, with room around them, and say
    where they are with labelled ticks."""
    def low(v, m):
        return v if 0 < v < m else m
    values = [[float(x) for x in r] for r in rows]
    xmin = xmax = values[0][0]
    ymin = ymax = values[0][1]
    for v in values:
        xmin, ymin = low(v[2], low(v[0], xmin)), low(v[4], low(v[1], ymin))
        xmax, ymax = max(xmax, v[3], v[0]), max(ymax, v[5], v[1])
    xlow, xhigh, ylow, yhigh = xmin / 1.3, xmax * 1.3, ymin / 1.5, ymax * 1.5
    return (f"set xrange [{xlow:g}:{xhigh:g}]; set yrange [{ylow:g}:{yhigh:g}]; "
            f"set xtics {log_ticks(xlow, xhigh)}; set ytics {log_ticks(ylow, yhigh)}")


def titled(data, series):
    """The lines' titles, each naming only the paths measured: a GL without an accumulation buffer
    has the program's frame and its table in the framebuffer alone."""
    roles = {p["role"] for s in data["sizes"] for p in measured(s)}
    alone = {"program-frame": ("accumulation-frame", "renderFrame, framebuffer path (one view)"),
             "program-table": ("accumulated-passes", "the program's table, float framebuffer")}
    out = []
    for line in series:
        if line["id"] in alone and alone[line["id"]][0] not in roles:
            line = dict(line, title=alone[line["id"]][1])
        out.append(line)
    return out


# The legend in two columns under each panel, so that it takes no more than about a quarter of
# the picture.
KEY = "set key below horizontal maxrows 9 Left reverse samplen 1.5 width -10 spacing 0.9 box font ',8'"


def write(data, folder):
    sizes, series = data["sizes"], titled(data, data["series"])
    files = set()
    ranges = []
    for i, s in enumerate(sizes):
        by_line = {}
        for p in measured(s):
            if p["series"] is not None:
                by_line.setdefault(p["series"], []).append(p)
        every = []
        for line in series:
            points = by_line.get(line["id"], [])
            rows = rows_of(points, error_columns)
            if rows:
                write_rows(os.path.join(folder, f"{i}-{line['id']}.dat"), rows)
                files.add(f"{i}-{line['id']}.dat")
                every += rows
            shimmer = rows_of([p for p in points if p.get("shimmer")], shimmer_columns)
            if shimmer:
                write_rows(os.path.join(folder, f"{i}-{line['id']}.shimmer"), shimmer)
                files.add(f"{i}-{line['id']}.shimmer")
        ranges.append(axes(every) if every else "")

    def path(name):
        return single_quoted(os.path.join(folder, name))

    renderer = double_quoted(data["renderer"])
    threads = (f"LP_NUM_THREADS={data['lp_num_threads']}" if data.get("lp_num_threads")
               else f"LP_NUM_THREADS unset, {data.get('cpus')} CPUs")
    views, rounds = len(data["views"]), data["rounds"]
    grid = data["ground_truth"]["grid"]
    count = len(sizes)
    has_shimmer = any(f.endswith(".shimmer") for f in files)
    out = [f"set terminal pngcairo noenhanced size {PANEL * count},{HEIGHT} font ',10'",
           "set output outdir.'/sweep.png'",
           f'set multiplot layout 1,{count} title "Error against time per frame: {renderer}, {threads}\\nbars: '
           f'interquartile range of the time over {rounds} interleaved rounds; ± one standard deviation of the '
           f'error over {views} views\\nerror: RMSE against the ground truth of {grid} samples, linear light"',
           "set logscale xy", "set grid", KEY,
           # An empty line between the x label and the key; the y label short enough to stay below the title.
           'set xlabel "ms a frame (median wall-clock time); numbers: samples per pixel\\n"',
           "set ylabel 'RMSE (0-255)'"]
    for i, s in enumerate(sizes):
        out += [f"set title '{s['width']} × {s['height']}'", ranges[i], "plot \\"]
        for line in series:
            name = f"{i}-{line['id']}.dat"
            if name not in files:
                continue
            colour, title = single_quoted(line["colour"]), double_quoted(line["title"])
            out += [f"  '{path(name)}' using 1:2:3:4:5:6 with xyerrorbars pt 0 lw 1 lc rgb '{colour}' notitle, \\",
                    f"  '' using 1:2 with {line['style']} lc rgb '{colour}' title \"{title}\", \\"]
            if line["label_offset"] is not None:
                out.append(f"  '{path(name)}' using 1:2:(sprintf('%d', $7)) with labels offset char "
                           f"0,{line['label_offset']:g} notitle, \\")
        out += ["  1/0 notitle"]
    out.append("unset multiplot")

    if has_shimmer:
        pan = len(data.get("shimmer_views") or [])
        out += ["reset", f"set terminal pngcairo noenhanced size {PANEL * count},{HEIGHT} font ',10'",
                "set output outdir.'/shimmer.png'",
                f'set multiplot layout 1,{count} title "Shimmer against time per frame: {renderer}, {threads}\\n'
                f"shimmer: RMS of each picture's change from one view to the next less the ground truth's, over "
                f'a pan of {pan} views; bars: the time\'s interquartile range"',
                "set logscale xy", "set grid", KEY,
                "set xlabel \"ms a frame (median wall-clock time)\\n\"", "set ylabel 'shimmer (0-255)'"]
        for i, s in enumerate(sizes):
            out += [f"set title '{s['width']} × {s['height']}'", "plot \\"]
            for line in series:
                name = f"{i}-{line['id']}.shimmer"
                if line["shimmer_title"] is None or name not in files:
                    continue
                colour, title = single_quoted(line["colour"]), double_quoted(line["shimmer_title"])
                out += [f"  '{path(name)}' using 1:2:3:4 with xerrorbars pt 0 lw 1 lc rgb '{colour}' notitle, \\",
                        f"  '' using 1:2 with {line['style']} lc rgb '{colour}' title \"{title}\", \\"]
            out.append("  1/0 notitle")
        out.append("unset multiplot")

    out += offsets(data)
    with open(os.path.join(folder, "plot.gp"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    with open(os.path.join(folder, "plots"), "w", encoding="utf-8") as f:
        f.write("sweep.png offsets.png" + (" shimmer.png" if has_shimmer else "") + "\n")


# The sets offsets.png shows, each with its title and colour, where the results have it.
SETS = [("program", 8, "The program's table", "#2ca02c"), ("hammersley", 8, "The Hammersley eight", "#1f77b4"),
        ("searched", 8, "The searched eight", "#9467bd"),
        ("standard", 8, "The standard 8× multisample positions", "#bcbd22")]


def block_of(judged_set):
    """The name of a set's data block in gnuplot's commands."""
    return f"${judged_set['pattern']}_{judged_set['passes']}"


def offsets(data):
    """Where each pass samples, over the ground truth's samples of one pixel."""
    grid = data["ground_truth"]["grid"]
    n = int(grid.split("x")[0])
    judged = {(v["pattern"], v["passes"]): v for v in data["patterns"]}
    sets = [(judged[(pattern, n)], title, colour) for pattern, n, title, colour in SETS if (pattern, n) in judged]
    out = ["reset", f"set terminal pngcairo noenhanced size {500 * len(sets)},540 font ',10'",
           "set output outdir.'/offsets.png'",
           f'set multiplot layout 1,{len(sets)} title "Where each pass samples its pixel (the pixel\'s centre minus '
           f'the pass\'s jitter), numbered in pass order,\\nover the ground truth\'s {grid} samples"',
           "set size square", "set xrange [-0.5:0.5]; set yrange [-0.5:0.5]",
           "set xtics 0.125 format '%.3g'; set ytics 0.125 format '%.3g'", "set grid front lc rgb '#cccccc'",
           "set xlabel 'x from the centre, pixels'; set ylabel 'y from the centre, pixels'", "set key off",
           "$grid << EOD"]
    out += [f"{x} {y}" for x in range(n) for y in range(n)]
    out.append("EOD")
    for judged_set, _, _ in sets:
        out.append(f"{block_of(judged_set)} << EOD")
        out += [f"{repr(float(x)) if isinstance(x, float) else x}\t{repr(float(y)) if isinstance(y, float) else y}\t{i}"
                for i, (x, y) in enumerate(judged_set["sample_positions"])]
        out.append("EOD")
    for judged_set, title, colour in sets:
        block = block_of(judged_set)
        coverage = judged_set.get("coverage_error")
        error = f": coverage error {round(coverage * 1000) / 1000:g}" if coverage is not None else ""
        out += [f'set title "{title}{error}"',
                f"plot $grid using (($1 + 0.5) / {n} - 0.5):(($2 + 0.5) / {n} - 0.5) with points pt 7 ps 0.3 "
                f"lc rgb '#999999', \\",
                f"  {block} using 1:2 with points pt 7 ps 2 lc rgb '{colour}', \\",
                f"  {block} using 1:2:(sprintf('%d', $3)) with labels offset char 1.2,0.6"]
    out.append("unset multiplot")
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: python3 -m benchmark.plot RESULTS.json DATA_DIR")
    try:
        data = load(sys.argv[1])
        check(data)
        write(data, sys.argv[2])
    except (OSError, Invalid) as e:
        sys.exit(str(e))


if __name__ == "__main__":
    main()

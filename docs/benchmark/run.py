"""The report's sections on the run itself: the host, which time ranks, first use, the floor,
and the front page's table."""

import statistics

from .figures import figure, label, md, size_label, small, spread, table
from .results import frame, multisampling, passes, plain, post_filter, supersampling


def host(r):
    d = r.data
    line = f"{md(d['renderer'])}, OpenGL {md(d['version'])}"
    if d.get("lp_num_threads"):
        line += f", `LP_NUM_THREADS={d['lp_num_threads']}`"
    if d.get("cpu_model"):
        line += f", on {md(d['cpu_model'])}"
    if d.get("cores") and d.get("online_cpus"):
        line += f", {d['cores']} of the machine's {d['online_cpus']} online CPUs allowed to the benchmark"
    elif d.get("cores"):
        # Older results kept only the allowed CPUs, not how many the machine has.
        line += f", {d['cores']} CPUs allowed to the benchmark (the machine's own count not recorded)"
    elif d.get("cpus"):
        line += f", {d['cpus']} CPUs"
    line += "."
    load = d.get("load")
    if load:
        before = ", ".join(figure(x, "load") for x in load["before"])
        after = ", ".join(figure(x, "load") for x in load["after"])
        line += (f" The host's load average (1, 5 and 15 minutes) was {before} before the first "
                 f"measurement and {after} after the last.")
    return line + " " + quietness(d)


def percent(share):
    return f"{100 * share:.0f} %" if share >= 0.01 or share == 0 else f"{100 * share:.1f} %"


def quietness(d):
    """How quiet the machine was over the timed rounds, as the results mark it."""
    q = d.get("quiet")
    if not q:
        return "Nothing was recorded of how busy the machine was over the rounds."
    cpu = (f" The benchmark's own CPU time, llvmpipe's threads with it, was {q['median_cpu_over_wall']:.2f} "
           "times the wall time (the median round).")
    if not q["cpu_pressure_recorded"]:
        return ("The kernel gave no CPU pressure (`/proc/pressure/cpu`), so how busy the machine was over "
                f"the {q['rounds']} timed rounds is not known." + cpu)
    over = (f"the CPU pressure over each of its {q['rounds_with_pressure']} timed rounds (the sweep's and the "
            "thread counts'), the share of the round's wall time in which some task waited for a CPU "
            f"(`/proc/pressure/cpu`), had median {percent(q['median_pressure'])} and at most "
            f"{percent(q['max_pressure'])}; {q['contended_rounds']} of them were over "
            f"{percent(q['contended_above'])}, the share above which a round counts as contended")
    if q["quiet"]:
        return f"The machine was quiet: {over}." + cpu
    return (f"**The machine was not quiet**: {over}, and a run with more than "
            f"{percent(q['not_quiet_above'])} of its rounds contended is not quiet, so its times are "
            "those of a machine shared with other work." + cpu)


def busy(d):
    """The line that refuses results marked not quiet; None where they are quiet or nothing was
    recorded."""
    q = d.get("quiet")
    if not q or q.get("quiet") is not False:
        return None
    return (f"the run was not quiet: {q['contended_rounds']} of its {q['rounds_with_pressure']} timed "
            f"rounds had over {percent(q['contended_above'])} of their time waiting for a CPU (more than "
            f"{percent(q['not_quiet_above'])} of them is not quiet)")


def has_gpu_times(r):
    return any(p.get("gpu_time_ms") for s in r.sizes for p in s.data["points"])


# How long docs/make-pictures takes, as measured on llvmpipe with 4 threads on a 15-CPU machine
# shared with other work; its own header and progress lines say the same.
RUN_TIME = ("On llvmpipe with 4 threads, on a 15-CPU machine shared with other work, the default run "
            "(30 rounds) takes about 25 minutes, most of it the sweep, and `--frames 5` about 20; "
            "`--frames 5` ranks no cost (see the note at the top of such a run's report).")


def rounds_to_rank(threshold):
    """The fewest pairs whose exact signed-rank p, every pair of one sign, is at most threshold."""
    n = 1
    while 2 / 2 ** n > threshold:
        n += 1
    return n


def rank_power(r):
    """Said before anything else where the rounds or the views are too few for any ranking: the
    smallest p their test can give, against the first threshold Holm's correction sets."""
    t = r.data.get("ranking_tests")
    if not t:
        return ""
    out = []
    for kind, what, family in (("cost", "rounds", t["cost"]), ("error", "views", t["error"])):
        if family["smallest_p"] > family["first_threshold"]:
            out.append(f"with {family['pairs']} {what} the smallest p the {kind}s' test can give is "
                       f"{figure(family['smallest_p'], 'p')}, above the {small(family['first_threshold'])} "
                       f"Holm's correction needs first over {family['comparisons']} {kind} comparisons, so "
                       f"no {kind} is ranked here (at least {rounds_to_rank(family['first_threshold'])} "
                       f"{what} could rank one)")
    if not out:
        return ""
    return "**This run cannot rank everything:** " + "; ".join(out) + "."


def timer_share(r):
    """How much of one plain pass's wall time its timer queries see, where both were measured: on a
    renderer that draws on the CPU the two do not time the same work."""
    out = []
    for s in r.sizes:
        p = plain(s)
        if p and (p.get("gpu_time_ms") or {}).get("median") and p["time_ms"]["median"]:
            out.append(f"{figure(p['gpu_time_ms']['median'] / p['time_ms']['median'], 'ratio')} at {size_label(s)}")
    if not out:
        return ""
    return (" The two do not time the same work: for one plain pass the timer queries' median over the "
            "wall clock's is " + ", ".join(out) + ".")


def timing_basis(r):
    d = r.data
    gpu_field = any("gpu_time_ms" in p for s in r.sizes for p in s["points"])
    if has_gpu_times(r):
        out = ["Each point has two times: the wall-clock time bounded by `glFinish` (`time_ms`) and "
               "the GL's own time by `GL_TIME_ELAPSED` timer queries around the same frames "
               "(`gpu_time_ms`)."]
    elif gpu_field:
        out = ["Each point's time is the wall-clock time bounded by `glFinish` (`time_ms`); this GL "
               "has no timer queries, so `gpu_time_ms` is null."]
    else:
        out = ["Each point's time is the wall-clock time bounded by `glFinish` (`time_ms`)."]
    if d.get("ranked_by"):
        what = ("the timer queries' time" if d["ranked_by"] == "gpu_time_ms"
                else "the wall-clock time")
        out.append(f"The rankings and the figures below use {what} (`{d['ranked_by']}`)."
                   + timer_share(r))
    out.append("Each point's per-round times are in the JSON (`rounds_ms`), in round order, so "
               "anyone can pair them again." if any("rounds_ms" in p.get("time_ms", {})
                                                    for s in r.sizes for p in s["points"]) else "")
    return " ".join(o for o in out if o)


def truth_own(r):
    """The ground truth's own coverage error, and which points it is fine enough to judge."""
    gt = r.data["ground_truth"]
    if "coverage_error" not in gt:
        return ""
    return (f"Its own coverage error over the same random edges as the passes' sets is "
            f"{figure(gt['coverage_error'], 'coverage')} ({figure(gt['near_axis_coverage_error'], 'coverage')} "
            f"near the axes), so an error is ranked only for points of at most "
            f"{gt['judges_up_to_samples_per_pixel']} samples a pixel, a sixteenth of the truth's; points "
            f"with more are shown and not ranked."
            + (f" The shimmer's pan is set against a truth of {gt['shimmer_grid'].replace('x', ' × ')} "
               f"samples a pixel: only its change from view to view is used, and it ranks nothing."
               if gt.get("shimmer_grid") else ""))


def finer(r):
    grid = r.data["ground_truth"].get("own_error_against")
    return f" of {grid.replace('x', ' × ')} samples a pixel" if grid else ""


def least_differences(r, t):
    """What a ranking needs beyond the test: a difference that matters over its whole interval;
    and what calls a pair alike."""
    if "least_cost_difference" not in t:
        return ""
    truths = [f"{figure(s['truth_error'], 'rmse3')} at {size_label(s)}" for s in r.sizes if "truth_error" in s.data]
    cost, error = f"{t['least_cost_difference'] * 100:g} %", f"{t['least_error_difference'] * 100:g} %"
    out = (f"A ranking also needs a difference that matters over the whole of that interval: a cost at least "
           f"{cost} dearer, an error at least {error} higher and higher by more than the ground truth's own "
           f"error" + (f" (its RMSE against a finer truth{finer(r)}: {', '.join(truths)})" if truths else "")
           + ".")
    if t.get("equivalence"):
        return out + (f" Two points are *alike* only where an equivalence test says so: two one-sided "
                      f"signed-rank tests that their difference lies within {cost} of the dearer cost, or "
                      f"within {error} of the higher error (not widened by the truth's own error, which "
                      f"largely cancels in a paired difference), their p corrected by Holm over each family "
                      f"in turn; an alike pair's interval, at a confidence of 1 − 2 × the level Holm held it "
                      f"to, lies inside those bounds. Every other pair is *not separated*.")
    return out + (" These results were made before pairs were tested for equivalence: "
                  + untested(r) + " Every pair not ranked is *not separated*.")


def untested(r):
    """What results made before the equivalence test lack, and what the report set aside."""
    set_aside = {}
    for s in r.sizes:
        for key, n in s.untested.items():
            set_aside[key] = set_aside.get(key, 0) + n
    alike = sum(n for key, n in set_aside.items() if key.startswith("alike_"))
    ranked = {key: n for key, n in set_aside.items() if not key.startswith("alike_")}
    words = {"rankings": "cost", "error_rankings": "RMSE", "flip_rankings": "FLIP"}
    said = [f"they call a pair alike where the test separated it by less than the least difference, so the "
            f"{alike} pairs they list as alike are shown here as not separated" if alike else
            "they call no pair alike"]
    if ranked:
        said.append("their rankings were held to the least difference on the estimate alone, and their "
                    "errors along a motion tested frame by frame as though its consecutive frames were "
                    "independent views, so the " + ", ".join(f"{n} {words[key]}" for key, n in ranked.items())
                    + " rankings whose interval reaches the least difference or that lie along a motion are "
                    "shown as not separated")
    if not any(s.against_frame is not None for s in r.sizes):
        said.append("their error families do not set the alternatives against the program's frame")
    return "; ".join(said[:-1]) + ("; and " if len(said) > 1 else "") + said[-1] + "."


def t_motion(r):
    return (r.data.get("ranking_tests") or {}).get("motion")


# How results that name no ranking tests ranked their errors.
SIGN_FLIP = ("An error ranking comes from the views' pairing: the per-view differences of two points' RMSE, "
             "tested by a sign-flip permutation test and Holm-corrected over every error comparison made "
             "(`error_comparisons` in the JSON). Where the results hold only each point's view range, two "
             "points are ranked only where every view of one lies below every view of the other.")


def rankings_method(r):
    t = r.data.get("ranking_tests")
    if t:
        cost, error = t["cost"], t["error"]
        return (f"A ranking comes from an exact paired test, Wilcoxon's signed-rank test: of costs, on the "
                f"logarithms of the within-round time ratios of two points over the {cost['pairs']} rounds; "
                f"of errors, on their per-view differences over the {error['pairs']} views. Each kind of "
                f"claim is one family over every size, held by Holm's correction to a family-wise error of "
                f"{t['alpha']:g}: {cost['comparisons']} cost comparisons, whose first step needs "
                f"p ≤ {small(cost['first_threshold'])}, and {error['comparisons']} error comparisons "
                f"(p ≤ {small(error['first_threshold'])}). The test is exact, so its p needs no resampling "
                f"and no seed; the smallest it can give, every round (or view) of one sign, is "
                f"{small(cost['smallest_p'])} for the costs and {small(error['smallest_p'])} for the errors"
                + "".join(f"; with so few {what} its smallest p is above that threshold, so no {kind} "
                          f"can be ranked" for kind, what, family in (("cost", "rounds", cost), ("error", "views", error))
                          if family["smallest_p"] > family["first_threshold"])
                + f". A ratio is the Hodges–Lehmann estimate (the median "
                f"of the pairwise means of the logarithms), and its interval is at the level Holm held the "
                f"pair to (`ranking_tests` in the JSON); intervals at Holm's step levels are each the pair's "
                f"own, not simultaneous. "
                + least_differences(r, t)
                + (f" {t_motion(r)['said']}" if t_motion(r) else ""))
    b = r.data.get("bootstrap")
    if not b:
        return ("A cost ranking comes from the rounds' pairing: for two points, the median over rounds "
                "of their within-round time ratio, ranked only where its bootstrap interval over the "
                "rounds excludes 1 after Holm's correction over every comparison the benchmark makes."
                "\n\n" + SIGN_FLIP)
    level = figure((1 - b["alpha"]) * 100, "percent")
    return (f"A cost ranking comes from the rounds' pairing: for two points, the median over rounds "
            f"of their within-round time ratio, with a percentile bootstrap {level} % interval over "
            f"the rounds ({b['resamples']:,} resamples, seed {b['seed']}), ranked only where that "
            f"interval excludes 1 after {md(b['correction'].capitalize())}'s correction over every cost "
            f"comparison the benchmark makes (`cost_comparisons` in the JSON).\n\n" + SIGN_FLIP)


def first_use_points(r, s):
    """The points whose first use the table gives: the program's and the chief alternatives, then
    those spread over frames."""
    found = [plain(s), r.find(s, role="floor"), frame(s, "accumulation"), frame(s, "framebuffer"),
             passes(s, "accumulation", "program", 8), passes(s, "framebuffer", "program", 8),
             passes(s, "framebuffer", "searched", 8), multisampling(s, 4), supersampling(s, 4), post_filter(s)]
    found += r.points(s, lambda p: p["technique"] == "progressive" or p["motion"] is not None)
    return [p for p in found if p and p.get("first_use_ms")]


def rounds_against_first(points):
    """Where most first frames come in under the steady median and the rounds' own times are
    given, what the rounds show of it: whole rounds changing speed together, long after the
    first frames were drawn."""
    timed = [p for p in points if (p["time_ms"].get("rounds_ms") or [])
             and p["first_use_ms"]["first_frame"] > 0]
    faster = [p for p in timed if p["first_use_ms"]["first_frame"] < p["time_ms"]["median"]]
    if 2 * len(faster) <= len(timed) or len({len(p["time_ms"]["rounds_ms"]) for p in timed}) != 1:
        return ""
    below = [p for p in timed if p["first_use_ms"]["first_frame"] < min(p["time_ms"]["rounds_ms"])]
    # Each round's median over the points of its time over the point's first frame.
    shares = [statistics.median(p["time_ms"]["rounds_ms"][i] / p["first_use_ms"]["first_frame"]
                                for p in timed)
              for i in range(len(timed[0]["time_ms"]["rounds_ms"]))]
    return (f" The first frame came in under even the fastest of its rounds for {len(below)} of "
            f"them, and each round's median over the points of time over first frame went from "
            f"{figure(min(shares), 'ratio')} to {figure(max(shares), 'ratio')}: the rounds were "
            f"slower than the first frames, drawn minutes before them.")


# Said once, where a size's first frames came in under its rounds.
ROUNDS_NOT_INFLATED = (
    "These results do not say whether interleaving the points in rounds makes a frame dearer than "
    "drawing it alone. The rankings pair points within a round, where a change of the machine's speed "
    "falls on both; a first frame set against the steady median is no such pair.")


def first_use(r):
    rows, sentences = [], []
    for s in r.sizes:
        with_first = r.points(s, lambda p: p.get("first_use_ms"))
        if not with_first:
            continue
        for p in first_use_points(r, s):
            f = p["first_use_ms"]
            rows.append([size_label(s), label(p), figure(f["setup"], "ms"),
                         figure(f["first_frame"], "ms"), figure(r.timing(p)["median"], "ms")])
        slower = [p for p in with_first if p["first_use_ms"]["first_frame"] > r.timing(p)["median"]]
        dearest = max(with_first, key=lambda p: p["first_use_ms"]["setup"])
        sentences.append(
            f"At {size_label(s)} the first frame took longer than the steady median for "
            f"{len(slower)} of the {len(with_first)} points; the longest setup, "
            f"{figure(dearest['first_use_ms']['setup'], 'ms')} ms, was that of "
            f"{label(dearest)}." + rounds_against_first(with_first))
    if any(rounds_against_first(r.points(s, lambda p: p.get("first_use_ms"))) for s in r.sizes):
        sentences.append(ROUNDS_NOT_INFLATED)
    if not rows:
        return ""
    return ("### First use\n\nBefore its warm-up rounds each point is set up (its buffers and "
            "shaders; a pattern search shared by several points is left out) and drawn once; "
            "neither counts in the steady figures above or below (`first_use_ms`).\n\n"
            + table(["size", "point", "setup ms", "first frame ms", "steady median ms"], rows,
                    [False, False, True, True, True]) + "\n\n" + " ".join(sentences) + "\n")


def paths_in(ratios):
    """The paths some of these frame / floor ratios were measured on: on a GL without an
    accumulation buffer, the framebuffer's alone."""
    return [path for path in ("accumulation", "framebuffer") if any(q and q.get(path) for q in ratios)]


def floor(r):
    rows = []
    paths = paths_in([s.get("frame_over_floor") for s in r.sizes])
    for s in r.sizes:
        ratios, point = s.get("frame_over_floor"), r.find(s, role="floor")
        if not ratios or not point:
            continue
        cells = [size_label(s), spread(r.timing(point))]
        for path in paths:
            q = ratios.get(path)
            cells.append(spread(q, "ratio") if q else "—")
        rows.append(cells)
    if not rows:
        return ""
    return ("### The program's frame against its floor\n\nThe floor is the least a frame of eight "
            "passes can cost here: eight clear-and-draw passes into the window in one frame with one "
            "`glFinish`, timed as a point in the same rounds. Each path's frame over the floor is "
            "the median of their within-round ratios, with its interquartile range; 1 would be a "
            "frame that costs no more than its passes.\n\n"
            + table(["size", "floor ms (interquartile range)"] + [f"{p} frame / floor" for p in paths],
                    rows, [False] + [True] * (1 + len(paths))) + "\n")


def threads(r):
    """The program's frames at each LP_NUM_THREADS, measured in the same run as the sweep."""
    t = r.data.get("thread_counts")
    if not t:
        return ""
    d = r.data
    own = (f"`LP_NUM_THREADS={d['lp_num_threads']}`" if d.get("lp_num_threads")
           else "`LP_NUM_THREADS` unset (llvmpipe's default: a rasterizer thread a CPU"
                + (f", {d['cores']} here" if d.get("cores") else "") + ")")
    rows = []
    processes = t.get("processes")
    paths = paths_in([s["frame_over_floor"] for c in t["counts"] for s in c["sizes"]])
    for c in t["counts"]:
        name = c["lp_num_threads"] or ("unset (default)" if t["counted"] else "as set")
        for s in c["sizes"]:
            cells = [f"{name}", size_label(s), spread(s["floor_ms"])]
            for path in paths:
                q = s["frame_over_floor"].get(path)
                cells.append(spread(q, "ratio") if q else "—")
            if processes:
                for path in paths:
                    medians = (s.get("frame_over_floor_by_process") or {}).get(path)
                    cells.append(f"{figure(min(medians), 'ratio')}–{figure(max(medians), 'ratio')}"
                                 if medians else "—")
            rows.append(cells)
    if t["counted"]:
        how = ("llvmpipe reads `LP_NUM_THREADS` once, when its screen is made, so the same run "
               "measured the program's frame on each path there is and the floor again at 1 and 4 rasterizer "
               "threads and at the default, each count in a process of its own")
    else:
        how = (f"{md(d['renderer'])} is not llvmpipe: `LP_NUM_THREADS` means nothing to it, so the "
               "same run measured the program's frame on each path and the floor once more, in a "
               "process of its own")
    header = ["LP_NUM_THREADS", "size", "floor ms"] + [f"{p} frame / floor" for p in paths]
    rounds = f"over {t['rounds']} rounds after {d['warm_up_rounds']} untimed ones"
    if processes:
        header += [f"{p}, between processes" for p in paths]
        rounds = (f"in {processes} processes a count one after another, each over {t['rounds']} rounds "
                  f"after {d['warm_up_rounds']} untimed ones, their rounds pooled")
        spread_said = (f" The last {'two columns are' if len(paths) > 1 else 'column is'} the lowest "
                       "and highest of the processes' own medians of frame / floor: how far one "
                       "process of a count may differ from another.")
    else:
        spread_said = ""
    return ("### The program's frame at each thread count\n\n"
            f"Every figure above is at one thread count: the sweep ran with {own}. {how}, "
            f"{rounds} (medians with their "
            "interquartile ranges; frame / floor within each round, as above). These rounds hold "
            f"only the three, where the sweep's hold every point.{spread_said}\n\n"
            + table(header, rows, [False, False] + [True] * (len(header) - 2)) + "\n")


README_BEGIN = "<!-- generated by docs/write-benchmark: begin -->"
README_END = "<!-- generated by docs/write-benchmark: end -->"


def readme_table(r):
    """The front page's table: what the eight passes buy, from the same results as the report."""
    floors = any(s.get("frame_over_floor") for s in r.sizes)
    rows, paths = [], set()
    for s in r.sizes:
        path, program = r.program_frame(s)
        one = plain(s)
        if not one or not program:
            continue
        paths.add(path)
        row = [size_label(s), figure(one["error"]["rmse_mean"], "rmse"),
               figure(program["error"]["rmse_mean"], "rmse"),
               figure(r.timing(one)["median"], "ms"), figure(r.timing(program)["median"], "ms")]
        if floors:
            for each in ("accumulation", "framebuffer"):
                q = (s.get("frame_over_floor") or {}).get(each)
                row.append(spread(q, "ratio") if q else "—")
        rows.append(row)
    header = ["size", "one pass: error", "eight passes: error", "one pass ms", "eight passes ms"]
    where = " or ".join(f"the {p} path" for p in sorted(paths)) or "its path"
    caption = (f"The error of one plain pass (the {len(r.data.get('views') or [])}-view mean) and of the "
               f"program's frame on {where}; the times are medians over "
               f"{r.data['rounds']} rounds on {md(r.data['renderer'])}.")
    if floors:
        header += ["accumulation frame / floor", "framebuffer frame / floor"]
        caption += (" Frame / floor is each path's frame over eight bare passes into the window, "
                    "the median of their within-round ratios with its interquartile range.")
    return "\n".join([README_BEGIN, table(header, rows, [False] + [True] * (len(header) - 1)), "",
                      caption, README_END])

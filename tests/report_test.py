#!/usr/bin/env python3
"""docs/write-benchmark on the small sweep in tests/data: the report it writes, byte for byte,
and its judging sentences, each of which must turn neutral when the results stop supporting it.

    tests/report_test.py expected|cost-ranking|error-ranking|flip-ranking|new-fields|claims|docs|refused|hostile|files|stdout|plot-axes|maps|first-screen|body-length|no-accumulation|ghosting|scene-pictures

The expected report is renewed only deliberately, never by this test:
    docs/write-benchmark tests/data/sweep.json --output tests/data/benchmark.md
"""

import copy
import json
import os
import stat
import subprocess
import sys
import tempfile

TESTS = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(TESTS)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE, "docs"))
from benchmark.upgrade import upgrade  # noqa: E402
from benchmark.validate import load  # noqa: E402
WRITE = os.path.join(SOURCE, "docs", "write-benchmark")
FIXTURE = os.path.join(TESTS, "data", "sweep.json")
EXPECTED = os.path.join(TESTS, "data", "benchmark.md")
SWEEP = os.path.join(SOURCE, "docs", "sweep.json")
REPORT = os.path.join(SOURCE, "docs", "benchmark.md")
README = os.path.join(SOURCE, "README.md")


def report_of(data):
    with tempfile.TemporaryDirectory() as folder:
        results = os.path.join(folder, "sweep.json")
        with open(results, "w", encoding="utf-8") as f:
            json.dump(data, f)
        return subprocess.run([WRITE, results], check=True, capture_output=True, text=True).stdout


def point(size, name):
    return next(p for p in size["points"] if p["name"] == name)


OPTIONAL_TOP = ["load", "cpu_model", "cores", "online_cpus", "ranked_by", "ranked_by_reason", "ranking_tests", "near_axis_coverage_error",
                "near_axis_degrees", "thread_counts", "flip_viewing"]
OPTIONAL_TRUTH = ["coverage_error", "near_axis_coverage_error", "judges_up_to_samples_per_pixel"]
OPTIONAL_SIZE = ["floor", "frame_over_floor", "alike_costs", "alike_errors", "truth_error", "flip_rankings",
                 "alike_flips", "truth_flip"]
OPTIONAL_TECHNIQUES = ["floor", "progressive", "temporal"]


def without_optional_fields(data):
    """The fixture without the fields the format lets the benchmark leave out: the host, which time
    ranks, the floor, first use, per-round times, per-view errors, the progressive, temporal and
    standard techniques; and with rankings that rank nothing."""
    data = copy.deepcopy(data)
    for key in OPTIONAL_TOP:
        data.pop(key, None)
    for key in OPTIONAL_TRUTH:
        data["ground_truth"].pop(key, None)
    data["coverage_error"] = {k: v for k, v in data["coverage_error"].items() if not k.startswith("standard-")}
    for size in data["sizes"]:
        for key in OPTIONAL_SIZE:
            size.pop(key, None)
        size["rankings"], size["error_rankings"] = [], []
        size["points"] = [p for p in size["points"]
                          if p.get("technique") not in OPTIONAL_TECHNIQUES and p.get("pattern") != "standard"]
        for p in size["points"]:
            p["time_ms"].pop("rounds_ms", None)
            p.pop("gpu_time_ms", None)
            p.pop("first_use_ms", None)
            p.pop("flip", None)
            p["error"].pop("rmse_views", None)
    return data


def fixture():
    with open(FIXTURE, encoding="utf-8") as f:
        return json.load(f)


def row(report, section, first_cell):
    """The table row of a section of the report that starts with the cell given."""
    part = report[report.index(section):]
    return next((line for line in part.splitlines() if line.startswith(f"| {first_cell} |")), "")


failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def expected():
    observed = subprocess.run([WRITE, FIXTURE], check=True, capture_output=True).stdout
    with open(EXPECTED, "rb") as f:
        wanted = f.read()
    if observed != wanted:
        out = os.path.join(os.getcwd(), "benchmark.observed.md")
        with open(out, "wb") as f:
            f.write(observed)
        lines = zip(observed.decode().splitlines(), wanted.decode().splitlines())
        first = next((i for i, (a, b) in enumerate(lines, 1) if a != b), None)
        failures.append(f"the report differs from {EXPECTED} (first at line {first}); observed: {out}")


def cost_ranking():
    # Supersampling ranked cheaper than the program's frame and lower in error than its table: it
    # beats the frame on both counts. Take the cost ranking away, the pair still compared, and the
    # cost turns neutral; the other sizes keep their own rankings.
    data = fixture()
    size = data["sizes"][0]
    size["error_comparisons"].append(["supersampling-3x3", "accumulation-program-8-passes"])
    size["error_rankings"].append({"better": "supersampling-3x3", "worse": "accumulation-program-8-passes",
                                   "difference": -0.36, "p": 0.002})
    size["rankings"] = [x for x in size["rankings"]
                        if {x["cheaper"], x["dearer"]} != {"supersampling-3x3", "program-frame-accumulation"}]
    unranked = copy.deepcopy(data)
    size["rankings"].append({"cheaper": "supersampling-3x3", "dearer": "program-frame-accumulation",
                             "ratio": 0.235, "ci_low": 0.21, "ci_high": 0.26})
    judged, neutral = report_of(data), report_of(unranked)
    both = "3 × 3 supersampling beats the program's frame on both counts"
    section = "What each buys"
    judged_row, neutral_row = row(judged, section, "3 × 3 supersampling"), row(neutral, section, "3 × 3 supersampling")
    expect(both in judged, "with both rankings, the report does not say supersampling beats the frame")
    expect("| cheaper 0.235 (0.210–0.260) |" in judged_row, f"with the ranking, the cost is not ranked: {judged_row}")
    expect(both not in neutral, "without the cost ranking, the report still says supersampling beats the frame")
    expect("| not separated |" in neutral_row, f"without the ranking, the cost is not neutral: {neutral_row}")


def error_ranking():
    # The filter after multisampling ranked worse than multisampling alone: it harms. Take the
    # ranking away, the pair still compared, and the sentence turns neutral.
    data = fixture()
    size = data["sizes"][0]
    size["error_comparisons"].append(["multisampling-4x-post-filter-linear", "multisampling-4x-linear"])
    unranked = copy.deepcopy(data)
    size["error_rankings"].append({"better": "multisampling-4x-linear", "worse": "multisampling-4x-post-filter-linear",
                                   "difference": -2.14, "p": 0.001})
    harms = "After multisampling the filter harms"
    first_size = lambda report: report[report.index("What each buys"):].split("At 96 × 96")[0]
    expect(harms in first_size(report_of(data)), "with the ranking, the filter is not said to harm")
    neutral = first_size(report_of(unranked))
    expect(harms not in neutral, "without the ranking, the filter is still said to harm")
    expect("not separated from 4× multisampling with the sRGB resolve" in neutral,
           "without the ranking, the pair is not said to be unseparated")


def flip_ranking():
    # A pair the two measures order differently is said so with each measure's figures; ranked
    # alike by both, it is not spoken of, and with FLIP ranking every pair as the RMSE does, the
    # report says that the two agree.
    data = fixture()
    says = ("The post-process filter on stored values against 1 searched pass in the float framebuffer: the RMSE "
            "gives the post-process filter on stored values the lower error (10.50 against 13.29); FLIP gives 1 "
            "searched pass in the float framebuffer the lower error (0.0504 against 0.0746).")
    expect(says in report_of(data), "a pair the measures order differently is not said to be")
    agreeing = copy.deepcopy(data)
    for size in agreeing["sizes"]:
        size["flip_rankings"] = copy.deepcopy(size["error_rankings"])
        size["alike_flips"] = []
    report = report_of(agreeing)
    expect(says not in report, "a pair both measures order alike is still said to differ")
    expect("- At 48 × 48 the two measures order each of the 42 pairs alike." in report,
           "two measures that agree are not said to")
    # A pinned run says how many of the machine's CPUs it was allowed, not the allowed as the whole.
    pinned = copy.deepcopy(data)
    pinned["online_cpus"] = 16
    expect("15 of the machine's 16 online CPUs allowed to the benchmark" in report_of(pinned),
           "a pinned run does not say the machine's CPUs beside the allowed ones")
    # The maps' caption names what they show, and each picture's own FLIP, from the results.
    expect("one plain pass (0.0531)" in report_of(data), "the FLIP maps' caption does not give the plain pass's FLIP")


def new_fields():
    # Each optional field said where the results have it, and nothing of it where they do not.
    data = fixture()
    new, before = report_of(data), report_of(without_optional_fields(data))
    said = {
        "the load": "was 1.56, 2.49, 3.17 before the first measurement and 2.26, 2.58, 3.19 after",
        "the CPU and cores": "on AMD EPYC, 15 CPUs allowed to the benchmark",
        "which time ranks": "use the wall-clock time (`time_ms`). The two do not time the same work",
        "both times": "`GL_TIME_ELAPSED` timer queries",
        "the ranking tests": "the smallest it can give, every round (or view) of one sign, is 6.2e-2 for the costs "
                             "and 3.1e-5 for the errors; with so few rounds its smallest p is above that "
                             "threshold, so no cost can be ranked",
        "the truth's own error": "its RMSE against a finer truth: 0.004 at 48 × 48",
        "the truth's coverage error": "Its own coverage error over the same random edges as the passes' sets is "
                                      "0.004 (0.009 near the axes), so an error is ranked only for points of at "
                                      "most 16 samples a pixel",
        "first use": "### First use",
        "the thread counts": "### The program's frame at each thread count",
        "the floor": "| 48 × 48 | 2.83 (2.48–2.88) | 2.16 (1.90–2.27) | 2.22 (2.14–2.25) |",
        "near-axis coverage": "the searched sets score worse than Hammersley's: 0.052 against 0.038 at N = 8",
        "the cost rankings": "| one plain pass | renderFrame through the accumulation buffer | cheaper 0.143 (0.129–0.165) |",
        "the error rankings": "lower, -1.160 a view, p = 0.001",
        "progressive": "the first after which its view-mean error is below the program's eight passes' 3.02 is 64",
        "temporal": "| 48 × 48 | temporal anti-aliasing (16 searched jitters) | 32 | 16 | 0.100 |",
        "standard": "multisampling at given positions equals passes at them",
        "standard coverage": "| 8 | 0.052 | 0.065 | 0.057 | 0.055 | 0.052 | 0.038 | 0.038 | 0.045 |",
        "FLIP": "| one plain pass | 13.29 | 0.0504 | 9.31 | 0.0311 |",
        "the FLIP maps": "![FLIP maps: one plain pass, the program's frame",
    }
    for what, text in said.items():
        expect(text in new, f"with the field, the report does not give {what} ({text!r})")
        expect(text not in before, f"without the field, the report still gives {what}")
    # A GL without timer queries: null GL times, and the wall clock ranked whatever is asked.
    untimed = copy.deepcopy(data)
    untimed["ranked_by"] = "gpu_time_ms"
    for size in untimed["sizes"]:
        for p in size["points"]:
            p["gpu_time_ms"] = None
        point(size, "temporal-searched-16")["blend_weight"] = None
    report = report_of(untimed)
    expect("this GL has no timer queries, so `gpu_time_ms` is null" in report,
           "null GL times are not said to be missing")
    expect("| 48 × 48 | temporal anti-aliasing (16 searched jitters) | 32 | 16 | — |" in report, "a temporal point without its weight is not a dash")
    # With the results' own families, a pair outside them is not spoken of, and one inside but
    # unranked is neutral.
    expect("The error of the program's table through the accumulation buffer is lower than that of 8 Hammersley "
           "passes through the accumulation buffer (3.02 against 4.18, a mean difference of -1.160 a view, "
           "p = 0.001)" in new, "the results' error ranking is not given with its test")
    expect("not among the pairs" not in new, "a pair outside the families is still spoken of")
    expect("4 × 4 supersampling and the program's table" not in new, "a pair outside the error family is judged")
    expect("The rounds do not separate the costs of renderFrame through the accumulation buffer and "
           "renderFrame through the framebuffer (5.37 against 6.18 ms)" in new,
           "a compared but unranked cost pair is not neutral")
    # How quiet the machine was, as the results mark it, and nothing claimed where they do not.
    expect("Nothing was recorded of how busy the machine was" in new, "results without pressure claim some")
    marked = {"cpu_pressure_recorded": True, "source": "/proc/pressure/cpu", "contended_above": 0.1,
              "not_quiet_above": 0.25, "rounds": 40, "rounds_with_pressure": 40, "median_cpu_over_wall": 1.5}
    for quiet, contended, says in ((True, 3, "The machine was quiet: "), (False, 30, "**The machine was not quiet**"),
                                   (None, 0, "The kernel gave no CPU pressure")):
        marked_data = copy.deepcopy(data)
        marked_data["quiet"] = dict(marked, quiet=quiet, contended_rounds=contended,
                                    median_pressure=0.05 if quiet is not None else None,
                                    max_pressure=0.5 if quiet is not None else None,
                                    cpu_pressure_recorded=quiet is not None)
        report = report_of(marked_data)
        expect(says in report, f"a run marked quiet={quiet} is not said so ({says!r})")
        _, _, verdict = run_on(marked_data, "--quiet")
        expect(verdict.returncode == (3 if quiet is False else 0),
               f"--quiet on a run marked quiet={quiet}: status {verdict.returncode}, {verdict.stdout!r}")


EQUIVALENCE = {"test": "two one-sided wilcoxon signed-rank tests", "correction": "holm over each family"}
MOTION = {"method": "blocks", "block_frames": 4, "blocks": 4, "smallest_p": 0.125,
          "said": "A motion's frames are tested in blocks of 4."}


def judgement(verdict, estimate, low, high, point_figure=1.0, frame_figure=1.0):
    return {"point": point_figure, "frame": frame_figure, "estimate": estimate, "ci_low": low, "ci_high": high,
            "confidence": 0.999, "p": 0.001, "equivalence_p": 1.0, "verdict": verdict}


def claims():
    # Alike only for pairs the equivalence test put within the least difference: results made
    # before it had no such test, so their alike pairs are not separated, and so are their
    # rankings whose interval reaches the least difference; the report says so.
    data = upgraded(fixture())
    old = report_of(data)
    alike_cost = ("| 8 Hammersley passes through the accumulation buffer | renderFrame through the accumulation buffer "
                  "| alike 0.991 (0.984–0.998) |")
    alike_error = ("| 9 searched passes in the float framebuffer | 9 searched passes through the accumulation buffer "
                   "| not separated | alike, -0.001 a view |")
    expect(alike_cost not in old and alike_error not in old, "an untested pair is still called alike")
    expect("These results were made before pairs were tested for equivalence: they call a pair alike where the "
           "test separated it by less than the least difference, so the" in old,
           "results without the equivalence test are not said to lack it")
    expect("*alike*" not in old.split("Every pair not ranked")[0].split("These results were made")[1],
           "untested results are still said to call pairs alike")
    reaching = copy.deepcopy(data)
    k = next(k for k in reaching["sizes"][0]["rankings"] if k["cheaper"] == "plain-pass"
             and k["dearer"] == "program-frame-accumulation")
    k.update(ci_high=0.99)
    report = report_of(reaching)
    expect("| one plain pass | renderFrame through the accumulation buffer | cheaper 0.143 (0.129–0.165) |" in old, "the fixture's cost ranking is not given")
    expect("| one plain pass | renderFrame through the accumulation buffer | not separated |" in report,
           "a ranking whose interval reaches the least difference is still ranked")
    # With the test, its alike pairs are alike, with the wording that says which test.
    tested = copy.deepcopy(data)
    tested["ranking_tests"].update(equivalence=EQUIVALENCE, motion=MOTION)
    for s in tested["sizes"]:
        # Such results rank only on an interval, and only where it clears the least difference.
        s["rankings"] = [k for k in s["rankings"] if 1 / k["ci_high"] > 1.02]
        s["error_rankings"], s["flip_rankings"], s["alike_flips"] = [], [], []
    report = report_of(tested)
    expect(alike_cost in report and alike_error in report, "a pair the equivalence test put alike is not alike")
    expect("Two points are *alike* only where an equivalence test says so" in report,
           "the equivalence test is not said to be what calls a pair alike")
    expect("less than 1 % or than the truth's own error" not in report, "alike is still worded by the estimate")
    expect("A motion's frames are tested in blocks of 4." in report, "the results' motion sentence is not quoted")
    # Each alternative against the program's frame: a table from the JSON where it is there.
    expect("hold no comparison of the alternatives' errors with the program's frame" in report,
           "results without the comparisons are not said to lack them")
    against = copy.deepcopy(tested)
    against["sizes"][0]["against_frame"] = {
        "frame": "program-frame-accumulation", "errors_of": "accumulation-program-8-passes",
        "alternatives": [{"point": "supersampling-3x3",
                          "cost": judgement("better", 0.74, 0.70, 0.78),
                          "rmse": judgement("alike", -0.004, -0.02, 0.01),
                          "flip": judgement("not separated", 0.0001, None, None)}]}
    report = report_of(against)
    expect("| 3 × 3 supersampling **★** | 1.42 | 2.66 | 0.0140 | 72 | cheaper, 0.74 | alike | not separated |"
           in report, "the first screen does not take the alternative's comparisons with the frame")
    row_of = row(report, "### Each alternative against the program's frame", "3 × 3 supersampling")
    expect(row_of == "| 3 × 3 supersampling | better, 0.740 (0.700–0.780) | alike, -0.004 (-0.020–0.010) "
                     "| not separated |", f"the alternative's comparisons with the frame are not given: {row_of!r}")
    # Results that test equivalence must hold to it, or are refused naming the field.
    for what, change, says in (
            ("a ranking reaching the least difference",
             lambda d: d["sizes"][0]["rankings"][0].update(ci_high=0.99),
             "sizes[0].rankings[0].ci_high is 0.99, not an interval clear of the least difference, 2 %"),
            ("an alike pair beyond it", lambda d: d["sizes"][0]["alike_costs"][0].update(ci_low=0.9),
             "sizes[0].alike_costs[0] is [0.9, 0.998], not an interval within the least difference, 2 %"),
            ("a verdict of no test",
             lambda d: d["sizes"][0]["against_frame"]["alternatives"][0]["cost"].update(verdict="alike-ish"),
             'sizes[0].against_frame.alternatives[0].cost.verdict is "alike-ish", not "better" or "worse" or '
             '"alike" or "not separated"')):
        bad = copy.deepcopy(against)
        change(bad)
        folder, results, run = run_on(bad, "--check")
        expect(run.returncode == 1 and run.stderr == f"write-benchmark: {results}: {says}\n",
               f"{what}: status {run.returncode}, expected {says!r}, saw {run.stderr!r}")


def front_page():
    # The README's table is what write-benchmark writes from docs/sweep.json, and the
    # committed report is what it writes from the same results.
    with tempfile.TemporaryDirectory() as folder:
        readme = os.path.join(folder, "README.md")
        with open(README, "rb") as f:
            committed = f.read()
        with open(readme, "wb") as f:
            f.write(committed)
        report = os.path.join(folder, "benchmark.md")
        subprocess.run([WRITE, SWEEP, "--readme", readme, "--output", report], check=True)
        with open(readme, "rb") as f:
            expect(f.read() == committed, f"README.md's table is not what {WRITE} writes from {SWEEP}; "
                   f"run: docs/write-benchmark docs/sweep.json --output docs/benchmark.md --readme README.md")
        with open(report, "rb") as f, open(REPORT, "rb") as g:
            expect(f.read() == g.read(), f"docs/benchmark.md is not what {WRITE} writes from {SWEEP}; run: "
                   f"docs/write-benchmark docs/sweep.json --output docs/benchmark.md --readme README.md")


SCRATCH = tempfile.TemporaryDirectory()


def run_on(data, *args, text=None):
    """write-benchmark on results given as data (or as JSON text), in a folder of its own."""
    folder = tempfile.mkdtemp(dir=SCRATCH.name)
    results = os.path.join(folder, "sweep.json")
    with open(results, "w", encoding="utf-8") as f:
        f.write(text if text is not None else json.dumps(data))
    return folder, results, subprocess.run([WRITE, results, *args], capture_output=True, text=True)


def mutated(change):
    data = fixture()
    change(data)
    return data


# Results the report cannot trust, each refused in one line naming the field, before anything is
# written. Each is a change to the fixture and the line's end.
REFUSED = [
    ("a negative width", lambda d: d["sizes"][0].update(width=-5), "sizes[0].width is -5, not a positive integer"),
    ("a NaN error", lambda d: d["sizes"][0]["points"][0]["error"].update(rmse_mean=float("nan")),
     "sizes[0].points[0].error.rmse_mean is NaN, not a number of at least 0"),
    ("an infinite time", lambda d: d["sizes"][1]["points"][2]["time_ms"].update(median=float("inf")),
     "sizes[1].points[2].time_ms.median is Infinity, not a number of at least 0"),
    ("true for an error", lambda d: d["sizes"][0]["points"][0]["error"].update(rmse_mean=True),
     "sizes[0].points[0].error.rmse_mean is true, not a number of at least 0"),
    ("views that are text", lambda d: d.update(views="abc"), 'views is "abc", not an array'),
    ("no rankings", lambda d: d["sizes"][0].pop("rankings"), "sizes[0].rankings is missing"),
    ("a line the plot has not", lambda d: d["sizes"][0]["points"][0].update(series="nowhere"),
     'sizes[0].points[0].series is "nowhere", not the id of one of the results\' series'),
    ("a style that is a command", lambda d: d["series"][0].update(style="lines; system 'x'"),
     'series[0].style is "lines; system \'x\'", not a gnuplot style of words and numbers'),
    ("a program frame without its path", lambda d: d["sizes"][0]["points"][2].pop("averaging"),
     "sizes[0].points[2].averaging is missing"),
    ("a program frame on a path it has not", lambda d: d["sizes"][0]["points"][3].update(averaging="glAccum"),
     'sizes[0].points[3].averaging is "glAccum", not "accumulation" or "framebuffer"'),
    ("a FLIP above 1", lambda d: d["sizes"][0]["points"][0]["flip"]["per_view"].__setitem__(3, 1.5),
     "sizes[0].points[0].flip.per_view[3] is 1.5, not a number from 0 to 1"),
    ("a FLIP short of a view", lambda d: d["sizes"][1]["points"][0]["flip"]["per_view"].pop(),
     "sizes[1].points[0].flip.per_view is [0.030917568595066978, 0.031669288860..., not 16 views' mean FLIP"),
    ("a point without its FLIP where the viewing is given", lambda d: d["sizes"][0]["points"][1].pop("flip"),
     "sizes[0].points[1].flip is missing"),
    ("a viewing of no pixels", lambda d: d["flip_viewing"].update(monitor_pixels=0),
     "flip_viewing.monitor_pixels is 0, not a positive integer"),
    ("no format", lambda d: d.pop("format"), "results format 1, this reader reads formats 2 to 3"),
    ("a later format", lambda d: d.update(format=4), "results format 4, this reader reads formats 2 to 3"),
    # The fixture upgraded, and what the current format adds checked as the rest is.
    ("a role the sweep has not", lambda d: upgraded(d)["sizes"][0]["points"][0].update(role="baseline"),
     'sizes[0].points[0].role is "baseline", not one of "other", "plain-pass", "floor", "accumulation-frame", '
     '"framebuffer-frame", "accumulated-passes", "framebuffer-passes", "stored-passes"'),
    ("a point of no scene", lambda d: upgraded(d)["sizes"][0]["points"][1].pop("scene"),
     "sizes[0].points[1].scene is missing"),
    ("a need the GL cannot be asked", lambda d: upgraded(d)["sizes"][0]["points"][2]["needs"].append("glAccum"),
     'sizes[0].points[2].needs[1] is "glAccum", not one of "accumulation-buffer", "framebuffer-frame", '
     '"srgb-window", "multisampling"'),
    ("a set short of its passes", lambda d: upgraded(d)["patterns"][1]["sample_positions"].pop(),
     "patterns[1].sample_positions is [[-0.4375, -0.4375], [-0.3125, 0.0625..., not 8 positions"),
    ("no program's table among the sets", lambda d: upgraded(d)["patterns"].pop(0),
     "patterns has no set of pattern 'program' and 8 passes"),
]


def upgraded(data):
    """The data given, upgraded in place to the current format."""
    new = upgrade(copy.deepcopy(data))
    data.clear()
    data.update(new)
    return data


# Text that is not results, refused in one line as results are.
REFUSED_TEXT = [
    ("JSON nested 100,000 deep", "[" * 100000 + "]" * 100000, "nested too deeply to be results of jitterscene-bench"),
    ("an object nested 100,000 deep", '{"a": ' * 100000 + "1" + "}" * 100000,
     "nested too deeply to be results of jitterscene-bench"),
]


def refused():
    for what, text, says in REFUSED_TEXT:
        folder, results, run = run_on(None, "--output", "report.md", text=text)
        expect(run.returncode == 1 and run.stderr == f"write-benchmark: {results}: {says}\n",
               f"{what}: status {run.returncode}, expected one line ending {says!r}, saw {run.stderr[-300:]!r}")
    for what, change, says in REFUSED:
        folder, results, run = run_on(mutated(change), "--output", "report.md")
        output = os.path.join(folder, "report.md")
        lines = run.stderr.splitlines()
        expect(run.returncode == 1, f"{what}: status {run.returncode}, not 1")
        expect(lines == [f"write-benchmark: {results}: {says}"],
               f"{what}: expected one line ending {says!r}, saw {run.stderr!r}")
        expect(not os.path.exists(output) and run.stdout == "", f"{what}: a report was written")
        check = subprocess.run([WRITE, "--check", results], capture_output=True, text=True)
        expect(check.returncode == 1 and check.stderr == run.stderr,
               f"{what}: --check says {check.stderr!r} with status {check.returncode}")
    check = subprocess.run([WRITE, "--check", FIXTURE], capture_output=True, text=True)
    expect(check.returncode == 0 and check.stdout == check.stderr == "",
           f"--check refuses the fixture: {check.stderr!r}")


MARKER = "<!-- generated by docs/write-benchmark: end -->"
HOSTILE = f"<b>llvmpipe</b>\n# Owned | cell | *bold* _em_ [link](http://x) `code` ~gone~ \\ {MARKER}"


def hostile():
    # Text from the results is plain text wherever the report and the README's table put it, and
    # cannot end the README's table early.
    def change(d):
        d["renderer"] = HOSTILE
        d["sizes"][0]["points"][0]["label"] = HOSTILE
    folder, results, run = run_on(mutated(change))
    expect(run.returncode == 0, f"hostile text: status {run.returncode}: {run.stderr}")
    escaped = (r"&lt;b&gt;llvmpipe&lt;/b&gt; \# Owned \| cell \| \*bold\* \_em\_ \[link\](http://x) "
               r"\`code\` \~gone\~ \\ &lt;!-- generated by docs/write-benchmark: end --&gt;")
    expect(escaped in run.stdout, f"the renderer is not escaped as {escaped!r}")
    for raw in ("<b>", "\n# Owned", MARKER):
        expect(raw not in run.stdout, f"the report holds {raw!r} from the results")
    readme = os.path.join(folder, "README.md")
    with open(README, encoding="utf-8") as f:
        committed = f.read()
    with open(readme, "w", encoding="utf-8") as f:
        f.write(committed)
    written = []
    for _ in range(2):
        run = subprocess.run([WRITE, results, "--readme", readme, "--output", os.path.join(folder, "r.md")],
                             capture_output=True, text=True)
        expect(run.returncode == 0, f"--readme with hostile text: {run.stderr}")
        with open(readme, encoding="utf-8") as f:
            written.append(f.read())
    lines = written[1].splitlines()
    expect(lines.count(MARKER) == 1 and written[1].count("generated by docs/write-benchmark: end") == 2,
           "the README does not hold its end marker once, and its escaped copy once")
    expect(written[0] == written[1], "a second --readme run changes the README again")
    # A marker that is not a whole line is not a marker.
    with open(readme, "w", encoding="utf-8") as f:
        f.write(committed.replace(MARKER + "\n", "text " + MARKER + "\n"))
    run = subprocess.run([WRITE, FIXTURE, "--readme", readme], capture_output=True, text=True)
    expect(run.returncode == 1 and len(run.stderr.splitlines()) == 1 and "to write the table between" in run.stderr,
           f"a README whose end marker is inside a line: status {run.returncode}, {run.stderr!r}")


def files():
    # New files follow the umask, a replaced one keeps its mode, and a FIFO is never renamed over.
    folder = tempfile.mkdtemp(dir=SCRATCH.name)
    for umask, mode in ((0o077, 0o600), (0o022, 0o644)):
        output = os.path.join(folder, f"report-{umask:o}.md")
        old = os.umask(umask)
        try:
            subprocess.run([WRITE, FIXTURE, "--output", output], check=True)
        finally:
            os.umask(old)
        seen = os.stat(output).st_mode & 0o777
        expect(seen == mode, f"under umask {umask:03o} the report is {seen:03o}, not {mode:03o}")
    output = os.path.join(folder, "kept.md")
    with open(output, "w") as f:
        f.write("old")
    os.chmod(output, 0o640)
    subprocess.run([WRITE, FIXTURE, "--output", output], check=True)
    expect(os.stat(output).st_mode & 0o777 == 0o640, "a replaced report does not keep its mode")
    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo)
    for flag in ("--output", "--readme"):
        run = subprocess.run([WRITE, FIXTURE, flag, fifo], capture_output=True, text=True, timeout=30)
        expect(run.returncode == 1 and run.stderr == f"write-benchmark: {fifo} is not a regular file; nothing was "
               f"written\n", f"{flag} onto a FIFO: status {run.returncode}, {run.stderr!r}")
        expect(stat.S_ISFIFO(os.lstat(fifo).st_mode), f"{flag} onto a FIFO replaced it")
    expect(sorted(os.listdir(folder)) == ["fifo", "kept.md", "report-22.md", "report-77.md"],
           f"files left beside the reports: {sorted(os.listdir(folder))}")
    # A README with CRLF endings keeps them, the table's lines too; one with LF keeps its LF.
    with open(README, encoding="utf-8", newline="") as f:
        committed = f.read().replace("\r\n", "\n")
    for what, ending in (("CRLF", "\r\n"), ("LF", "\n")):
        readme = os.path.join(folder, f"README-{what}.md")
        with open(readme, "w", encoding="utf-8", newline="") as f:
            f.write(committed.replace("\n", ending))
        run = subprocess.run([WRITE, SWEEP, "--readme", readme, "--output", os.path.join(folder, "r.md")],
                             capture_output=True, text=True)
        with open(readme, encoding="utf-8", newline="") as f:
            written = f.read()
        expect(run.returncode == 0 and written == committed.replace("\n", ending),
               f"--readme on a README with {what} endings: status {run.returncode}, {run.stderr!r}; "
               f"{written.count(chr(13))} of its {written.count(chr(10))} lines end in CR, and it "
               f"{'is' if written.replace(chr(13), '') == committed else 'is not'} the committed README otherwise")


def stdout():
    # A full or a closed standard output is one line and status 1.
    for what, redirect in (("full", ">/dev/full"), ("closed", ">&-")):
        run = subprocess.run(["sh", "-c", f'exec "$0" "$1" {redirect}', WRITE, FIXTURE], capture_output=True, text=True)
        expect(run.returncode == 1 and len(run.stderr.splitlines()) == 1
               and run.stderr.startswith("write-benchmark: cannot write the report to standard output: "),
               f"a {what} standard output: status {run.returncode}, {run.stderr!r}")
    # So is a reader that goes after the first bytes, as `| head -c 10` does: the pipe, smaller
    # than the report, has taken only part of it.
    import fcntl
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
    writer = subprocess.Popen([WRITE, FIXTURE], stdout=write_end, stderr=subprocess.PIPE, text=True)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as f:
        first = f.read(10)
    said = writer.stderr.read()
    status = writer.wait(timeout=30)
    expect(len(first) == 10 and status == 1
           and said == "write-benchmark: cannot write the report to standard output: Broken pipe\n",
           f"a reader gone after {len(first)} bytes: status {status}, {said!r}")


# A point's figures, which a point the GL cannot draw has none of.
FIGURES = ("time_ms", "gpu_time_ms", "first_use_ms", "error", "stored_error", "flip", "shimmer", "ghosting")


def without_accumulation(data):
    """The results as a GL without an accumulation buffer gives them: every point that needs one
    unmeasured, and nothing compared with it."""
    data = upgrade(copy.deepcopy(data))
    data["accumulation_buffer"] = False
    for size in data["sizes"]:
        gone = set()
        for p in size["points"]:
            if "accumulation-buffer" in p["needs"]:
                gone.add(p["name"])
                for key in FIGURES:
                    p.pop(key, None)
                p.update(available=False, unavailable="needs glAccum, and this GL's window has no accumulation buffer")
        for key in ("cost_comparisons", "error_comparisons"):
            size[key] = [pair for pair in size[key] if not gone & set(pair)]
        for key, names in (("rankings", ("cheaper", "dearer")), ("alike_costs", ("cheaper", "dearer")),
                           ("error_rankings", ("better", "worse")), ("alike_errors", ("better", "worse")),
                           ("flip_rankings", ("better", "worse")), ("alike_flips", ("better", "worse"))):
            size[key] = [x for x in size.get(key, []) if not gone & {x[n] for n in names}]
        size["comparisons"] = [c for c in size.get("comparisons", []) if not gone & {c["picture"], c["against"]}]
        size["frame_over_floor"]["accumulation"] = None
    for count in (data.get("thread_counts") or {}).get("counts", []):
        for size in count["sizes"]:
            size["frame_over_floor"]["accumulation"] = None
    return data


def captioned(report, opening, after):
    """The labels a caption names, in order: the caption is the line that opens so, its list of
    "label (figure)" after the text given."""
    import re
    line = next(x for x in report.splitlines() if x.startswith(opening))
    listed = line[line.index(after) + len(after):]
    return re.findall(r"(.+?) \((?:RMSE )?[0-9.]+\)(?:, |\.(?: |$))", listed)


def maps():
    # The maps docs/make-pictures draws are the points their captions name, one for one and in
    # order, on a GL with an accumulation buffer and on one without: the program's eight passes
    # are the framebuffer's on both, and its frame the accumulation buffer's where there is one.
    sys.path.insert(0, os.path.join(SOURCE, "docs"))
    from benchmark.figures import label
    for gl, data in (("with an accumulation buffer", upgrade(fixture())),
                     ("without one", without_accumulation(fixture()))):
        with tempfile.TemporaryDirectory() as folder:
            results = os.path.join(folder, "sweep.json")
            with open(results, "w", encoding="utf-8") as f:
                json.dump(data, f)
            report = subprocess.run([WRITE, results], check=True, capture_output=True, text=True).stdout
            points = {p["name"]: p for p in data["sizes"][0]["points"]}
            for kind, opening, after, count in (
                    ("error", "Each pixel's largest channel error", "amplified: ", 5),
                    ("flip", "Each pixel's FLIP against the ground truth", "whichever that is: ", 4)):
                listed = [line.split("\t") for line in subprocess.run(
                    [WRITE, "--maps", kind, results], check=True, capture_output=True, text=True).stdout.splitlines()]
                drawn = [n for n, _ in listed]
                named = captioned(report, opening, after)
                # Each panel's label, written under it, is its point's as the results give it.
                expect([written for _, written in listed] == [points[n]["label"] for n in drawn],
                       f"{gl}: the {kind} maps' panels are labelled {listed}")
                expect(len(drawn) == count, f"{gl}: {len(drawn)} {kind} maps drawn, not {count}: {drawn}")
                expect(all(points[n]["available"] for n in drawn), f"{gl}: a {kind} map of a point not measured")
                expect(named == [label(points[n]) for n in drawn],
                       f"{gl}: the {kind} maps' caption names {named}, the maps drawn are {drawn}")


def plot_axes():
    # Each panel's ranges hold every point and its bars, and each axis has at least three
    # labelled ticks inside its range, on the fixture, the committed sweep, and both scaled by
    # a hundred: gnuplot 6 labels short logarithmic axes by its own rules, dropping low labels.
    import re
    sys.path.insert(0, os.path.join(SOURCE, "docs"))
    from benchmark import plot
    for name, results in (("the fixture", FIXTURE), ("docs/sweep.json", SWEEP)):
        for scale in (1, 100):
            data = load(results)
            with tempfile.TemporaryDirectory() as folder:
                for size in data["sizes"]:
                    for p in size["points"]:
                        if p["available"]:
                            for k in ("median", "q1", "q3"):
                                p["time_ms"][k] *= scale
                            for k in ("rmse_mean", "rmse_sd"):
                                p["error"][k] *= scale
                plot.write(data, folder)
                with open(os.path.join(folder, "plot.gp"), encoding="utf-8") as f:
                    script = f.read()
                panels = re.findall(r"set xrange \[(\S+):(\S+)\]; set yrange \[(\S+):(\S+)\]; "
                                    r"set xtics \(([^)]*)\); set ytics \(([^)]*)\)", script)
                expect(len(panels) == len(data["sizes"]), f"{name} x{scale}: {len(panels)} panels with ranges and ticks")
                for i, (x0, x1, y0, y1, xtics, ytics) in enumerate(panels):
                    x0, x1, y0, y1 = map(float, (x0, x1, y0, y1))
                    for axis, ticks, low, high in (("x", xtics, x0, x1), ("y", ytics, y0, y1)):
                        at = [float(t) for t in re.findall(r"' (\S+?)(?:,|$)", ticks)]
                        inside = [t for t in at if low <= t <= high]
                        expect(3 <= len(inside) <= 8, f"{name} x{scale}, panel {i}: {axis} ticks {at} in [{low}, {high}]")
                    for dat in os.listdir(folder):
                        if not dat.startswith(f"{i}-") or not dat.endswith(".dat"):
                            continue
                        with open(os.path.join(folder, dat), encoding="utf-8") as f:
                            for line in f:
                                t, e, q1, q3, lo, hi = map(float, line.split("\t")[:6])
                                expect(x0 <= min(t, q1) and max(t, q3) <= x1 and y0 <= e <= y1 and hi <= y1
                                       and (lo <= 0 or y0 <= lo),
                                       f"{name} x{scale}: {dat} point {line.strip()} outside [{x0}:{x1}]x[{y0}:{y1}]")


def first_table(report, size):
    """The first screen's rows at one size, by their technique's label (the frontier's mark
    taken off), each its cells."""
    part = report[report.index(f"**At {size}**"):]
    rows = {}
    for line in part.splitlines()[2:]:
        if not line.startswith("|"):
            if rows:
                break
            continue
        cells = [c.strip() for c in line.strip("|").split("|")]
        if cells[0] != "technique" and not cells[0].startswith("---"):
            rows[cells[0].replace(" **★**", "")] = cells
    return rows


def first_screen():
    # The report opens with a table a size of every alternative the results measured, each set
    # against the program's frame on cost, RMSE and FLIP: a ranking's verdict where the results
    # hold one, "not compared" where they hold none; the frontier marked by the figures.
    from benchmark.figures import label, size_label
    data = upgrade(fixture())
    report = report_of(data)
    expect(report.index("## What to pick") < report.index("## What the eight passes buy"),
           "the first table does not come before the rest of the report")
    for size in data["sizes"]:
        rows = first_table(report, size_label(size))
        for p in size["points"]:
            if p["available"] and p["alternative"]:
                expect(label(p) in rows, f"{size_label(size)}: {p['name']} is not in the first table")
        frame_row = rows.get("renderFrame through the accumulation buffer")
        expect(frame_row is not None and frame_row[5:] == ["the frame"] * 3,
               f"{size_label(size)}: the program's frame is not the row the others are set against: {frame_row}")
    rows = first_table(report, "48 × 48")
    three = rows["3 × 3 supersampling"]
    expect(three[6:] == ["not compared", "not compared"],
           f"an error the results do not compare with the frame is not said to be not compared: {three}")

    # With RMSE and FLIP rankings against the frame, the verdicts and the sentence of what to pick.
    ranked = copy.deepcopy(data)
    size = ranked["sizes"][0]
    pair = ["supersampling-3x3", "program-frame-accumulation"]
    size["error_comparisons"].append(pair)
    for key in ("error_rankings", "flip_rankings"):
        size[key].append({"better": pair[0], "worse": pair[1], "difference": -0.5, "p": 0.001})
    judged = report_of(ranked)
    three = first_table(judged, "48 × 48")["3 × 3 supersampling"]
    expect(three[6:] == ["lower", "lower"], f"ranked against the frame, the errors' verdicts are not given: {three}")
    expect("Lower in both RMSE and FLIP than the program's frame, each ranked: 3 × 3 supersampling" in judged,
           "an alternative ranked lower in both errors than the frame is not said to be")
    expect("Lower in both RMSE and FLIP" not in report, "without rankings, an alternative is said to be lower in both")
    compared = copy.deepcopy(data)
    compared["sizes"][0]["error_comparisons"].append(pair)
    three = first_table(report_of(compared), "48 × 48")["3 × 3 supersampling"]
    expect(three[6:] == ["not separated", "not separated"],
           f"compared and not ranked, the errors' verdicts are not neutral: {three}")

    # Every row beside the frame with a judgement on each measure (the plain pass, the other path's
    # frame and the searched sets as well as the alternatives): a verdict in every cell; a row
    # whose pair with the frame is missing on a measure reads "not compared" there.
    from benchmark.choice import is_listed
    judged = copy.deepcopy(data)
    size = judged["sizes"][0]
    beside = [p for p in size["points"] if p["available"] and is_listed(p)
              and p["name"] != "program-frame-accumulation" and not p.get("motion")]
    expect({p["role"] for p in beside} >= {"plain-pass", "framebuffer-frame", "framebuffer-passes"},
           f"the fixture's first screen lacks a row beside the alternatives: {[p['name'] for p in beside]}")
    size["against_frame"] = {
        "frame": "program-frame-accumulation", "errors_of": "accumulation-program-8-passes",
        "alternatives": [{"point": p["name"], "cost": judgement("not separated", 1.0, None, None),
                          "rmse": judgement("alike", 0.0, -0.01, 0.01),
                          "flip": judgement("better", -0.001, -0.002, -0.0005)} for p in beside]}
    rows = first_table(report_of(judged), "48 × 48")
    for p in beside:
        expect(rows[label(p)][5:] == ["not separated", "alike", "lower"],
               f"{p['name']}: its judgements against the frame are not its row's verdicts: {rows[label(p)]}")
    plain = next(c for c in size["against_frame"]["alternatives"] if c["point"] == "plain-pass")
    plain["flip"] = None
    rows = first_table(report_of(judged), "48 × 48")
    expect(rows["one plain pass"][7] == "not compared",
           f"a row without its FLIP pair with the frame is not said to be not compared: {rows['one plain pass']}")

    # One point better than every other still one on cost and both errors: the frontier alone.
    best = copy.deepcopy(data)
    for size in best["sizes"]:
        p = point(size, "supersampling-3x3")
        for figures, keys, value in ((p["time_ms"], ("min", "q1", "median", "q3", "max"), 1e-3),
                                     (p["error"], ("rmse_min", "rmse_mean", "rmse_max"), 1e-3),
                                     (p["flip"], ("min", "mean", "max"), 1e-6)):
            figures.update({k: value for k in keys})
        p["time_ms"]["rounds_ms"] = [1e-3] * len(p["time_ms"]["rounds_ms"])
        p["error"]["rmse_views"] = [1e-3] * len(p["error"]["rmse_views"])
        p["flip"]["per_view"] = [1e-6] * len(p["flip"]["per_view"])
    report = report_of(best)
    for size in best["sizes"]:
        table = report[report.index(f"**At {size_label(size)}**"):].split("\n\n")[1]
        marked = [line.split(" | ")[0][2:].replace(" **★**", "") for line in table.splitlines() if "**★**" in line]
        moving = {label(p) for p in size["points"] if p.get("motion")}
        still = [m for m in marked if m not in moving]
        expect(still == ["3 × 3 supersampling"],
               f"{size_label(size)}: with one point beating every still point, the frontier is {marked}")


# The body, before its appendices: what a reader reads through.
BODY_LINES = 300
LONGEST_ROW = 400


def body_length():
    # The report's body fits in about 300 lines, and no table row of it or its appendices runs
    # past a few hundred characters, on the fixture, the committed report and a GL without an
    # accumulation buffer.
    with open(REPORT, encoding="utf-8") as f:
        committed = f.read()
    for name, report in (("the fixture", report_of(fixture())), ("docs/benchmark.md", committed),
                         ("without an accumulation buffer", report_of(without_accumulation(fixture())))):
        lines = report.splitlines()
        body = next((i for i, line in enumerate(lines) if line == "## Appendices"), None)
        expect(body is not None and body <= BODY_LINES,
               f"{name}: the body before the appendices is {body} lines, not at most {BODY_LINES}")
        longest = max((line for line in lines if line.startswith("|")), key=len)
        expect(len(longest) <= LONGEST_ROW, f"{name}: a table row of {len(longest)} characters: {longest[:120]}…")


def no_accumulation():
    # On a GL without an accumulation buffer the report's tables and the plot's legend speak of
    # the framebuffer path alone, and the first table sets everything against that frame.
    sys.path.insert(0, os.path.join(SOURCE, "docs"))
    from benchmark import plot
    data = without_accumulation(fixture())
    report = report_of(data)
    headers = [line for line in report.splitlines() if line.startswith("| ") and "accumulation" in line.lower()
               and line.split(" | ")[0] in ("| size", "| LP_NUM_THREADS", "| alternative", "| technique")]
    expect(not headers, f"a table's header names the accumulation path there is not: {headers}")
    expect("**At 48 × 48**, against the program's frame (`renderFrame` through the framebuffer" in report,
           "the first table does not set the techniques against the framebuffer's frame")
    expect(first_table(report, "48 × 48").get("renderFrame through the framebuffer", [""] * 8)[5:]
           == ["the frame"] * 3, "the framebuffer's frame is not the row the others are set against")
    with tempfile.TemporaryDirectory() as folder:
        plot.write(data, folder)
        with open(os.path.join(folder, "plot.gp"), encoding="utf-8") as f:
            script = f.read()
    expect("both paths" not in script and "both averagings" not in script,
           "the plot's legend speaks of both paths where there is one")
    expect("renderFrame, framebuffer path" in script, "the plot's legend does not name the framebuffer path")


def ghosting():
    # Along a motion that uncovers nothing the report says there is no ghosting figure, rather
    # than a number; along one that uncovers, the temporal point's figure stands beside a plain
    # pass's and beside its own with the history reset there.
    data = fixture()
    size = data["sizes"][0]
    plain = copy.deepcopy(point(size, "plain-pass"))
    plain.update({"name": "plain-pass-pan", "label": "one plain pass along the pan", "series": None,
                  "motion": "pan", "frames": 32, "report_from": 16, "ghosting": None})
    size["points"].append(plain)
    temporal = point(size, "temporal-searched-16")
    temporal["ghosting"] = None
    none = "The pan uncovers no pixel, so it has no ghosting figure."
    expect(none in report_of(data), "a pan that uncovers nothing is not said to have no ghosting figure")
    plain["ghosting"] = {"rmse": 20.0, "pixels": 100}
    temporal["ghosting"] = {"rmse": 8.0, "pixels": 100}
    # Figures from a mask that tests each pixel's whole footprint, as the results say they are.
    expect("its error is 8.00 over 100 pixels" not in report_of(data),
           "ghosting from results that do not say how they found uncovered pixels is reported")
    data["uncovered_pixels"] = "the whole footprint"
    reset = copy.deepcopy(temporal)
    reset.update({"name": "temporal-searched-16-reset-where-uncovered", "series": None, "alternative": False,
                  "label": "temporal anti-aliasing (16 searched jitters, history reset where uncovered)",
                  "variant_of": "temporal-searched-16", "history_reset_where_uncovered": True,
                  "ghosting": {"rmse": 12.0, "pixels": 100}})
    size["points"].append(reset)
    report = report_of(data)
    expect("its error is 8.00 over 100 pixels, a plain pass's on the same pixels 20.00 over 100 pixels, the same "
           "temporal anti-aliasing with its history reset there (what perfect rejection would give) 12.00 over "
           "100 pixels" in report, "the ghosting is not set beside both baselines")
    expect(none not in report, "a motion with a ghosting figure is said to have none")


def on_scenes(data, scenes, at=0, copied=("plain-pass", "accumulation-program-8-passes",
                                           "framebuffer-linear-program-8-passes", "multisampling-4x-linear")):
    """The fixture with a plain pass, the program's eight passes and multisampling (or the points
    `copied`) copied onto each of `scenes` at size `at` (the program's figures, their names and the
    scene's), each scene with its truth."""
    data = upgrade(data)
    size = data["sizes"][at]
    size["scene_truths"] = []
    for scene in scenes:
        for name in copied:
            p = copy.deepcopy(point(size, name))
            p.update({"name": f"{name}@{scene}", "scene": scene, "series": None})
            size["points"].append(p)
        size["scene_truths"].append({"scene": scene, "truth_error": size["truth_error"],
                                     "truth_flip": size["truth_flip"]})
    return data


def scene_pictures():
    # Each scene's pictures are listed for docs/make-pictures and placed in the report under their
    # points' labels; the checks are said as the scene's rankings have them, and where they do not
    # bear a check out, so.
    data = on_scenes(fixture(), ["checkerboard", "fence"])
    size = data["sizes"][0]
    with tempfile.TemporaryDirectory() as folder:
        results = os.path.join(folder, "sweep.json")
        with open(results, "w", encoding="utf-8") as f:
            json.dump(data, f)
        listed = [line.split("\t") for line in subprocess.run(
            [WRITE, "--maps", "scenes", results], check=True, capture_output=True, text=True).stdout.splitlines()]
    for scene in ("checkerboard", "fence"):
        plain, passes = point(size, f"plain-pass@{scene}"), point(size, f"accumulation-program-8-passes@{scene}")
        mine = [row[1:] for row in listed if row[0] == scene]
        expect(mine[:3] == [[plain["name"], plain["label"]], [passes["name"], passes["label"]],
                            [f"ground-truth@{scene}", "the ground truth"]],
               f"{scene}'s pictures are listed as {mine}")
        expect([n for n, _ in mine[3:]] == [plain["name"] + "-flip", passes["name"] + "-flip"],
               f"{scene}'s FLIP maps are listed as {mine[3:]}")
    report = report_of(data)
    for scene in ("checkerboard", "fence"):
        expect(f"](scene-{scene}.png)" in report and f"](scene-{scene}-flip.png)" in report,
               f"the report shows no pictures of {scene}")
    unchecked = "the sweep ranks no such pair, so there it is not checked"
    expect(unchecked in report, "multisampling against a plain pass said checked where the sweep pairs them not")
    expect("(the most this GL offers: it offers no 8×, so 4× stands in for it)" in report,
           "the multisampling measured is not named by its count")

    def checks(change):
        changed = copy.deepcopy(data)
        change(changed["sizes"][0])
        report = report_of(changed)
        return report[report.index("What the report checks"):report.index("Each scene as")]

    def ranked(better, worse):
        return lambda s: s["error_rankings"].extend(
            {"better": f"{better}@{scene}", "worse": f"{worse}@{scene}", "difference": -1.0, "p": 0.001}
            for scene in ("checkerboard", "fence"))

    def paired(a, b):
        return lambda s: s["error_comparisons"].extend([f"{a}@{scene}", f"{b}@{scene}"]
                                                       for scene in ("checkerboard", "fence"))

    def both(*changes):
        return lambda s: [change(s) for change in changes]

    not_separated = paired("multisampling-4x-linear", "plain-pass")
    multi_better = both(not_separated, ranked("multisampling-4x-linear", "plain-pass"))
    passes_better = both(paired("accumulation-program-8-passes", "multisampling-4x-linear"),
                         ranked("accumulation-program-8-passes", "multisampling-4x-linear"))
    for what, change, said in (
            ("multisampling not separated from a plain pass", not_separated,
             "should not be separated from a plain pass. On checkerboard the views do not separate"),
            ("multisampling ranked better than a plain pass", multi_better, "so it does not hold on checkerboard and fence"),
            ("the passes ranked better than multisampling", passes_better,
             "should be ranked better than 4× multisampling without alpha to coverage (the most this GL "
             "offers: it offers no 8×, so 4× stands in for it). On checkerboard the error of"),
            ("the passes not ranked better", paired("accumulation-program-8-passes", "multisampling-4x-linear"),
             "offers: it offers no 8×, so 4× stands in for it). On checkerboard the views do not separate")):
        checked = checks(change)
        expect(said in checked, f"{what}: the checks say\n{checked}")
    expect(checks(both(not_separated, passes_better)).count("so it holds on checkerboard and fence") == 2,
           "both checks borne out are not said to hold")

    # A larger size that measures the scenes by fewer points says which.
    fewer = on_scenes(data, ["checkerboard", "fence"], 1, ("plain-pass", "accumulation-program-8-passes"))
    report = report_of(fewer)
    expect("At 96 × 96, of the scenes only checkerboard and fence are measured, each by a plain pass and the program's "
           "8 passes, accumulation buffer alone" in report and "At 48 × 48:" in report, "the size that measured fewer points on the scenes "
           "does not say which")


cases = {"maps": maps, "scene-pictures": scene_pictures, "expected": expected, "cost-ranking": cost_ranking, "error-ranking": error_ranking,
         "flip-ranking": flip_ranking, "new-fields": new_fields, "claims": claims, "docs": front_page,
         "refused": refused, "hostile": hostile, "files": files, "stdout": stdout, "plot-axes": plot_axes,
         "first-screen": first_screen, "body-length": body_length, "no-accumulation": no_accumulation,
         "ghosting": ghosting}
if len(sys.argv) != 2 or sys.argv[1] not in cases:
    sys.exit(f"usage: {sys.argv[0]} {'|'.join(cases)}")
cases[sys.argv[1]]()
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)

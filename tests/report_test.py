#!/usr/bin/env python3
"""docs/write-benchmark on the small sweep in tests/data: the report it writes, byte for byte,
and its judging sentences, each of which must turn neutral when the results stop supporting it.

    tests/report_test.py expected|cost-ranking|error-ranking|new-fields|docs

The expected report is renewed only deliberately, never by this test:
    docs/write-benchmark tests/data/sweep.json --output tests/data/benchmark.md
"""

import copy
import json
import os
import subprocess
import sys
import tempfile

TESTS = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(TESTS)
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


def views(base, step):
    """Sixteen per-view errors around `base`, `step` apart in turn up and down."""
    return [base + (step if i % 2 else -step) * (1 + i % 3) for i in range(16)]


NEW_TOP = ["load", "cpu_model", "cores", "ranked_by", "ranked_by_reason", "bootstrap", "near_axis_coverage_error",
           "near_axis_degrees"]
NEW_SIZE = ["rankings", "error_rankings", "cost_comparisons", "error_comparisons", "floor", "frame_over_floor"]
NEW_TECHNIQUES = ["floor", "progressive", "temporal"]


def without_new_fields(data):
    """The fixture as the benchmark wrote it before the host, the rankings and their families, the
    floor, first use, per-round times, per-view errors and the progressive, temporal and standard
    techniques."""
    data = copy.deepcopy(data)
    for key in NEW_TOP:
        data.pop(key, None)
    data["coverage_error"] = {k: v for k, v in data["coverage_error"].items() if not k.startswith("standard-")}
    for size in data["sizes"]:
        for key in NEW_SIZE:
            size.pop(key, None)
        size["points"] = [p for p in size["points"]
                          if p.get("technique") not in NEW_TECHNIQUES and p.get("pattern") != "standard"]
        for p in size["points"]:
            p["time_ms"].pop("rounds_ms", None)
            p.pop("gpu_time_ms", None)
            p.pop("first_use_ms", None)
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
    # Results without rankings of their own: every view of the filtered picture worse harms, and
    # per-view errors that cross each other view by view leave nothing to rank.
    old = without_new_fields(fixture())
    size = old["sizes"][0]
    point(size, "multisampling-4x-post-filter-linear")["error"]["rmse_views"] = views(7.0, 0.2)
    point(size, "multisampling-4x-linear")["error"]["rmse_views"] = views(5.0, 0.2)
    expect(harms in first_size(report_of(old)), "per-view errors all worse do not rank the filter as harming")
    point(size, "multisampling-4x-post-filter-linear")["error"]["rmse_views"] = views(5.0, 0.2)
    point(size, "multisampling-4x-linear")["error"]["rmse_views"] = list(reversed(views(5.0, 0.2)))
    neutral = first_size(report_of(old))
    expect(harms not in neutral, "per-view errors that cross still rank the filter as harming")
    expect("not separated from 4× multisampling with the sRGB resolve" in neutral,
           "per-view errors that cross do not give the neutral cell")


def new_fields():
    # Each new field said where the results have it, and nothing of it where they do not.
    data = fixture()
    new, before = report_of(data), report_of(without_new_fields(data))
    said = {
        "the load": "was 1.56, 2.49, 3.17 before the first measurement and 2.26, 2.58, 3.19 after",
        "the CPU and cores": "on AMD EPYC, 15 of the machine's 15 CPUs allowed",
        "which time ranks": "use the wall-clock time (`time_ms`): this renderer draws on the CPU",
        "both times": "`GL_TIME_ELAPSED` timer queries",
        "the bootstrap": "(10,000 resamples, seed 20240611)",
        "first use": "### First use",
        "the floor": "| 48 × 48 | 2.83 (2.48–2.88) | 2.16 (1.90–2.27) | 2.22 (2.14–2.25) |",
        "near-axis coverage": "the searched sets score worse than Hammersley's: 0.052 against 0.038 at N = 8",
        "the cost rankings": "| one plain pass | cheaper 0.143 (0.129–0.165) | cheaper 0.139 (0.116–0.180) |",
        "the error rankings": "lower, -1.160 a view, p = 0.001",
        "progressive": "the first after which its view-mean error is below the program's eight passes' 3.02 is 64",
        "temporal": "| 48 × 48 | 32 | 16 | 0.100 |",
        "standard": "multisampling at given positions equals passes at them",
        "standard coverage": "| 8 | 0.052 | 0.065 | 0.057 | 0.055 | 0.052 | 0.038 | 0.038 | 0.045 |",
    }
    for what, text in said.items():
        expect(text in new, f"with the new fields, the report does not give {what} ({text!r})")
        expect(text not in before, f"without the new fields, the report still gives {what}")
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
    expect("| 48 × 48 | 32 | 16 | — |" in report, "a temporal point without its weight is not a dash")
    # With the results' own families, a pair outside them is not spoken of, and one inside but
    # unranked is neutral.
    expect("The error of the program's table through the accumulation buffer is lower than that of 8 Hammersley "
           "passes through the accumulation buffer (3.02 against 4.18, a mean difference of -1.160 a view, "
           "p = 0.001)" in new, "the results' error ranking is not given with its test")
    expect("not among the pairs" not in new, "a pair outside the families is still spoken of")
    expect("4 × 4 supersampling and the program's table" not in new, "a pair outside the error family is judged")
    expect("The rounds do not separate the costs of `renderFrame` through the accumulation buffer and "
           "`renderFrame` through the framebuffer (5.37 against 6.18 ms)" in new,
           "a compared but unranked cost pair is not neutral")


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


cases = {"expected": expected, "cost-ranking": cost_ranking, "error-ranking": error_ranking,
         "new-fields": new_fields, "docs": front_page}
if len(sys.argv) != 2 or sys.argv[1] not in cases:
    sys.exit(f"usage: {sys.argv[0]} {'|'.join(cases)}")
cases[sys.argv[1]]()
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)

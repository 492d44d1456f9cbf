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


def with_new_fields(data):
    """The fixture as the benchmark writes it now: the host, which time ranks and why, the
    bootstrap, near-axis coverage, rankings and their families, the floor, first use, per-round
    times and per-view errors; and one point each of the progressive, temporal and standard
    techniques."""
    data = copy.deepcopy(data)
    data.update({"load": {"before": [15.125, 16.0, 17.5], "after": [18.995, 17.0, 16.5]},
                 "cpu_model": "Example CPU 9000", "cores": 4, "ranked_by": "time_ms",
                 "ranked_by_reason": "llvmpipe runs on the CPU, so its timer queries measure the "
                                     "same work as the wall clock",
                 "bootstrap": {"resamples": 10000, "seed": 7, "alpha": 0.05, "correction": "holm"},
                 "near_axis_coverage_error": {"searched-8": 0.0524, "hammersley-8": 0.0381,
                                              "searched-16": 0.031, "hammersley-16": 0.0345,
                                              "program": 0.049}})
    for size in data["sizes"]:
        for i, p in enumerate(size["points"]):
            t = p["time_ms"]
            t["rounds_ms"] = [t["median"]] * t["rounds"]
            p["gpu_time_ms"] = dict(t)
            p["first_use_ms"] = {"setup": 1.0 + i, "first_frame": t["median"] * (2 if i % 2 else 0.5)}
            e = p["error"]
            e["rmse_views"] = [e["rmse_mean"]] * e["views"]
        floor = {"available": True, "name": "floor", "technique": "floor", "pattern": "", "space": "",
                 "passes": 8, "samples": 1, "samples_per_pixel": 1,
                 "time_ms": {"median": 2.5, "q1": 2.25, "q3": 2.755, "min": 2, "max": 3, "rounds": 5},
                 "error": dict(point(size, "plain-pass")["error"])}
        size["points"].append(floor)
        size["floor"] = floor
        size["frame_over_floor"] = {"accumulation": {"median": 2.4747, "q1": 2.0, "q3": 2.9},
                                    "framebuffer": None}
        base = point(size, "framebuffer-linear-searched-8-passes")
        for frames in (1, 8, 64):
            p = copy.deepcopy(base)
            p.update({"name": f"progressive-{frames}-frames", "technique": "progressive",
                      "frames": frames})
            size["points"].append(p)
        p = copy.deepcopy(base)
        p.update({"name": "temporal", "technique": "temporal", "frames": 32, "report_from": 16,
                  "blend_weight": 0.125})
        size["points"].append(p)
        p = copy.deepcopy(base)
        p.update({"name": "framebuffer-linear-standard-8-passes", "pattern": "standard"})
        size["points"].append(p)
        size["cost_comparisons"] = [["plain-pass", "program-frame-accumulation"],
                                    ["program-frame-accumulation", "program-frame-framebuffer"]]
        size["rankings"] = [{"cheaper": "plain-pass", "dearer": "program-frame-accumulation",
                             "ratio": 0.4847, "ci_low": 0.4, "ci_high": 0.6845}]
        size["error_comparisons"] = [["accumulation-program-8-passes", "plain-pass"],
                                     ["multisampling-4x-post-filter-linear", "multisampling-4x-linear"]]
        size["error_rankings"] = [{"better": "accumulation-program-8-passes", "worse": "plain-pass",
                                   "difference": -10.0, "p": 0.0004}]
    return data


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
    # Supersampling ranked cheaper than the program's frame, and lower in error in every view:
    # it beats the frame on both counts. Take the ranking away and the cost turns neutral.
    with open(FIXTURE, encoding="utf-8") as f:
        data = json.load(f)
    size = data["sizes"][0]
    point(size, "supersampling-3x3")["error"]["rmse_views"] = views(2.6, 0.01)
    point(size, "accumulation-program-8-passes")["error"]["rmse_views"] = views(3.0, 0.01)
    ranked = copy.deepcopy(data)
    ranked["sizes"][0]["rankings"] = [{"cheaper": "supersampling-3x3", "dearer": "program-frame-accumulation",
                                       "ratio": 0.235, "ci_low": 0.21, "ci_high": 0.26}]
    unranked = copy.deepcopy(data)
    unranked["sizes"][0]["rankings"] = []
    judged, neutral = report_of(ranked), report_of(unranked)
    both = "3 × 3 supersampling beats the program's frame on both counts"
    cheaper = ("the cost of 3 × 3 supersampling is lower than that of `renderFrame` through the "
               "accumulation buffer (median ratio 0.235 a round, 95 % interval 0.210–0.260)")
    undecided = ("the rounds do not separate the costs of 3 × 3 supersampling and `renderFrame` through "
                 "the accumulation buffer")
    expect(both in judged and cheaper in judged, "with the ranking, the report does not rank the cost")
    expect(both not in neutral and cheaper not in neutral, "without the ranking, the report still ranks the cost")
    expect(undecided in neutral, "without the ranking, the report does not say the rounds do not separate them")


def error_ranking():
    # Every view of the filtered picture is worse, so the filter harms; per-view errors that
    # cross each other view by view leave nothing to rank.
    with open(FIXTURE, encoding="utf-8") as f:
        data = json.load(f)
    harms = "After multisampling the filter harms"
    expect(harms in report_of(data), "the fixture's separate view ranges do not rank the filter as harming")
    size = data["sizes"][0]
    point(size, "multisampling-4x-post-filter-linear")["error"]["rmse_views"] = views(5.0, 0.2)
    point(size, "multisampling-4x-linear")["error"]["rmse_views"] = list(reversed(views(5.0, 0.2)))
    neutral = report_of(data)
    at_first_size = neutral[neutral.index("What each buys"):].split("- At ")[1]
    expect(harms not in at_first_size, "per-view errors that cross still rank the filter as harming")
    expect("The views do not separate the errors of 4× multisampling and the filter in linear light and "
           "4× multisampling with the sRGB resolve" in at_first_size,
           "per-view errors that cross do not give the neutral sentence")


def new_fields():
    # Each new field said where the results have it, and nothing of it where they do not.
    with open(FIXTURE, encoding="utf-8") as f:
        old = json.load(f)
    new, before = report_of(with_new_fields(old)), report_of(old)
    said = {
        "the load": "was 15.13, 16.00, 17.50 before the first measurement and 19.00, 17.00, 16.50 after",
        "the CPU and cores": "on Example CPU 9000, 4 of the machine's 15 CPUs allowed",
        "which time ranks": "use the wall-clock time (`time_ms`): llvmpipe runs on the CPU",
        "both times": "`GL_TIME_ELAPSED` timer queries",
        "the bootstrap": "(10,000 resamples, seed 7)",
        "first use": "### First use",
        "the floor": "| 2.50 (2.25–2.76) | 2.47 (2.00–2.90) | — |",
        "near-axis coverage": "the searched sets score worse than Hammersley's: 0.052 against 0.038 at N = 8",
        "the cost rankings": "| one plain pass | `renderFrame` through the accumulation buffer | 0.485 | 0.400–0.685 |",
        "the error rankings": "p < 0.001",
        "progressive": "### Progressive refinement",
        "temporal": "| 48 × 48 | 32 | 16 | 0.125 |",
        "standard": "8 standard passes in the float framebuffer",
    }
    for what, text in said.items():
        expect(text in new, f"with the new fields, the report does not give {what} ({text!r})")
        expect(text not in before, f"without the new fields, the report still gives {what}")
    # A GL without timer queries: null GL times, and the wall clock ranked whatever is asked.
    untimed = with_new_fields(old)
    untimed["ranked_by"] = "gpu_time_ms"
    for size in untimed["sizes"]:
        for p in size["points"]:
            p["gpu_time_ms"] = None
        point(size, "temporal")["blend_weight"] = None
    report = report_of(untimed)
    expect("this GL has no timer queries, so `gpu_time_ms` is null" in report,
           "null GL times are not said to be missing")
    expect("| 48 × 48 | 32 | 16 | — |" in report, "a temporal point without its weight is not a dash")
    # With the results' own families, a pair outside them is not judged, and one inside but
    # unranked is neutral.
    expect("The error of the program's table through the accumulation buffer is lower than that of one plain "
           "pass (3.02 against 13.29, a mean difference of -10.000 a view, p < 0.001)" in new,
           "the results' error ranking is not given with its test")
    expect("After multisampling the filter harms" not in new,
           "an error pair the results compare but do not rank is still judged")
    expect("The errors of 4 × 4 supersampling and the program's table through the accumulation buffer are not "
           "among the pairs the benchmark compares" in new, "a pair outside the error family is not said to be so")
    expect("The rounds do not separate the costs of `renderFrame` through the accumulation buffer and "
           "`renderFrame` through the framebuffer" in new, "a compared but unranked cost pair is not neutral")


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

#!/usr/bin/env python3
"""docs/write-benchmark on the small sweep in tests/data: the report it writes, byte for byte,
and its judging sentences, each of which must turn neutral when the results stop supporting it.

    tests/report_test.py expected|cost-ranking|error-ranking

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


cases = {"expected": expected, "cost-ranking": cost_ranking, "error-ranking": error_ranking}
if len(sys.argv) != 2 or sys.argv[1] not in cases:
    sys.exit(f"usage: {sys.argv[0]} {'|'.join(cases)}")
cases[sys.argv[1]]()
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)

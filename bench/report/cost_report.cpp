// The cost report: the program's frame piece by piece at each size, as a table and as JSON.
#include <algorithm>
#include <cstdio>

#include "bench/report/report.h"
#include "bench/report/report_parts.h"

namespace {

// Passing `*t`, a plain Timing, makes the exact overload win. If no Timing overload were visible,
// the value would convert back to an optional and this function would call itself without end.
std::string cell(const std::optional<Timing>& t)
{
    return t ? cell(*t) : "not available";
}

// null: not available here.
nlohmann::json json(const std::optional<Timing>& t)
{
    // As in `cell` above, `*t` selects the Timing overload. The null is spelled as a json value
    // because both arms of the conditional need a common type.
    return t ? json(*t) : nlohmann::json(nullptr);
}

// A within-round ratio as "median (q1-q3)".
std::string ratioCell(const std::optional<Timing>& t)
{
    // An empty optional must leave here, since the formatting below dereferences `t` three times.
    if (!t) {
        return "not available";
    }
    // `snprintf` cuts text that is too long for the buffer instead of writing past it. A median of
    // 1.234 with quartiles 1.2 and 1.3 gives "1.23 (1.20-1.30)".
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", t->median, t->q1, t->q3);
    return text;
}

// The JSON counterpart of `ratioCell`: the same three numbers, unrounded, with null in place of
// "not available". It leaves out the range, which `spreadJson` adds.
nlohmann::json ratioJson(const std::optional<Timing>& t)
{
    return t ? nlohmann::json{{"median", t->median}, {"q1", t->q1}, {"q3", t->q3}}
             : nlohmann::json(nullptr);
}

// The median with both its quartiles and its range.
nlohmann::json spreadJson(const Timing& t)
{
    // Each inner pair starts with a string, so nlohmann::json builds an object from the list and
    // not an array of arrays.
    return {{"median", t.median}, {"q1", t.q1}, {"q3", t.q3}, {"min", t.min}, {"max", t.max}};
}

// Labels a row by its thread setting, where an empty `count.threads` means that the variable is
// unset. With "4" the label is "4" if the counts were varied and "as set (4)" if not; with an
// empty string it is "default" or "as set (unset)".
std::string countCell(const ThreadCosts& threads, const ThreadCount& count)
{
    if (!threads.counted) {
        return count.threads.empty() ? "as set (unset)" : "as set (" + count.threads + ")";
    }
    return count.threads.empty() ? "default" : count.threads;
}

// "setup + first frame ms (x floor's first draw)", medians over the rounds.
std::string firstUseCell(const std::optional<FirstUse>& first)
{
    if (!first) {
        return "not available";
    }
    // The three medians are each taken over their own set of values, so the bracketed ratio need
    // not be what the two printed times would give when added and divided. Times of 12.3 and 4.5
    // with a ratio of 1.2 read "12.3 + 4.5 (1.20)".
    char text[64];
    std::snprintf(text, sizeof text, "%.1f + %.1f (%.2f)", first->setupMs.median,
                  first->firstFrameMs.median, first->overFloor.median);
    return text;
}

// Keeps the quartiles and range of both times, which `firstUseCell` drops, and the quartiles of
// the ratio. A path without first-use figures becomes one null, not an object of nulls.
nlohmann::json firstUseJson(const std::optional<FirstUse>& first)
{
    if (!first) {
        return nullptr;
    }
    return {{"setup_ms", spreadJson(first->setupMs)},
            {"first_frame_ms", spreadJson(first->firstFrameMs)},
            {"over_floor", ratioJson(first->overFloor)}};
}

// Each process's median ratio, lowest to highest: "1.05-1.11 (3)".
std::string byProcessCell(const std::vector<double>& medians)
{
    // For an empty vector `minmax_element` returns the end iterator twice, which must not be
    // dereferenced below.
    if (medians.empty()) {
        return "not available";
    }
    // The results are iterators into `medians`, hence the `*` when they are printed. A single
    // process gives the same number twice, as in "1.05-1.05 (1)".
    const auto [low, high] = std::minmax_element(medians.begin(), medians.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f (%zu)", *low, *high, medians.size());
    return text;
}

// Each process's median, in the order they ran; null where the path cannot run.
nlohmann::json byProcessJson(const std::vector<double>& medians)
{
    // Without the test an empty vector would become an empty array, and a reader could not rely on
    // null to mean that there is nothing to show.
    return medians.empty() ? nlohmann::json(nullptr) : nlohmann::json(medians);
}

}  // namespace

// Flattens the load records of every thread count and size into one list, counts outermost.
// `printCostTable` and `costJson` both start from it and append the rounds of their own results,
// so the two reports judge quietness on the same rounds. First-use rounds are not in it.
std::vector<RoundLoad> threadRounds(const ThreadCosts& threads)
{
    std::vector<RoundLoad> rounds;
    for (const ThreadCount& count : threads.counts) {
        for (const ThreadSizeCosts& s : count.sizes) {
            rounds.insert(rounds.end(), s.frames.rounds.begin(), s.frames.rounds.end());
        }
    }
    return rounds;
}

void printQuietness(const Quietness& q)
{
    // Without pressure records there is no share to report and no verdict to give, so only the CPU
    // time over wall time is printed.
    if (!q.recorded()) {
        std::printf(
            "\nCPU pressure: none; this kernel has no /proc/pressure/cpu, so how busy the "
            "machine was is not known. The benchmark's CPU time was %.2f times the wall time "
            "(median over %d rounds).\n",
            q.medianCpuOverWall, q.rounds);
        return;
    }
    // The pressures and both thresholds are fractions, scaled by 100 here: 0.034 prints as "3.4
    // %". The arguments must stay in the order of the text, with ints for `%d` and doubles for
    // `%.1f`, because the verdict and its thresholds are woven into one sentence.
    std::printf(
        "\nCPU pressure (the share of a round's wall time that some task waited for a CPU, "
        "/proc/pressure/cpu): median %.1f %%, at most %.1f %% over %d timed rounds; %d over "
        "%.0f %%, so the run was %s (not quiet: more than %.0f %% of the rounds over it). The "
        "benchmark's CPU time was %.2f times the wall time (median).\n",
        100.0 * q.medianPressure, 100.0 * q.maxPressure, q.withPressure, q.contended,
        100.0 * kContendedPressure, q.quiet() ? "quiet" : "NOT QUIET", 100.0 * kBusyRoundShare,
        q.medianCpuOverWall);
}

// Prints an introduction, a heading and then one row for each size at each thread count. The
// introduction is one sentence put together from up to three calls, so neither of its two openings
// ends with a full stop.
void printThreadTable(const ThreadCosts& threads)
{
    if (threads.counted) {
        std::printf(
            "\nAt each LP_NUM_THREADS (1, 4, and unset: llvmpipe's default, one thread a CPU), "
            "each count in %d processes of its own, since llvmpipe reads it when its screen is "
            "made: frame / floor, median (q1-q3) of the within-round ratio over %d rounds "
            "after %d warm-up rounds in each, and the lowest and highest of the processes' "
            "medians",
            threads.processes, threads.rounds, kWarmUpRounds);
    } else {
        std::printf(
            "\nThis GL is not llvmpipe: LP_NUM_THREADS means nothing to it, so the frames are "
            "measured at one count, in %d processes of their own as llvmpipe's counts would be: "
            "frame / floor, median (q1-q3) of the within-round ratio over %d rounds after %d "
            "warm-up rounds in each, and the lowest and highest of the processes' medians",
            threads.processes, threads.rounds, kWarmUpRounds);
    }
    // Continues the sentence begun above, hence the leading semicolon; the full stop follows
    // separately, whether or not this clause is printed.
    if (threads.firstUseRounds > 0) {
        std::printf(
            "; first use: ms to set the path up + its first frame, in a fresh process whose "
            "window is open, and (in brackets) their sum over the floor's first draw in a "
            "process of its own, medians over %d rounds of such processes in shuffled order",
            threads.firstUseRounds);
    }
    std::printf(".\n");
    // Decides both the extra headings and the extra cells in each row, so that the two cannot get
    // out of step.
    const bool first = threads.firstUseRounds > 0;
    // The widths here are repeated in the row format below and have to change together. They are
    // minimums: a longer cell is not cut but pushes the rest of its row to the right.
    std::printf("%-16s %-11s %-20s %-20s %-22s %-22s", "LP_NUM_THREADS", "size", "accum. / floor",
                "framebuffer / floor", "accum. by process", "framebuffer by process");
    if (first) {
        std::printf(" %-22s %-22s %s", "accum. first use", "framebuffer first use",
                    "floor first ms");
    }
    std::printf("\n");
    for (const ThreadCount& count : threads.counts) {
        for (const ThreadSizeCosts& s : count.sizes) {
            // The strings behind these `c_str()` calls are temporaries that live until the end of
            // the whole `printf` statement, so their pointers are valid while it prints.
            std::printf("%-16s %-11s %-20s %-20s %-22s %-22s", countCell(threads, count).c_str(),
                        sizeName(s.size).c_str(), ratioCell(s.frames.accumulationOverFloor).c_str(),
                        ratioCell(s.frames.framebufferOverFloor).c_str(),
                        byProcessCell(s.accumulationByProcess).c_str(),
                        byProcessCell(s.framebufferByProcess).c_str());
            if (first) {
                std::printf(" %-22s %-22s %.1f", firstUseCell(s.accumulationFirst).c_str(),
                            firstUseCell(s.framebufferFirst).c_str(),
                            s.floorFirstMs ? s.floorFirstMs->median : 0.0);
            }
            std::printf("\n");
        }
    }
}

// Holds the figures of `printThreadTable` as an object, nested by count and then by size, and adds
// what the table has no room for: the floor's times, the median of each process and the load of
// each round.
nlohmann::json threadCostsJson(const ThreadCosts& threads)
{
    // Made an array explicitly, so that with no counts the report holds `[]` and not null.
    nlohmann::json counts = nlohmann::json::array();
    for (const ThreadCount& count : threads.counts) {
        nlohmann::json sizes = nlohmann::json::array();
        for (const ThreadSizeCosts& s : count.sizes) {
            nlohmann::json size = {{"width", s.size.width},
                                   {"height", s.size.height},
                                   {"frame_over_floor",
                                    {{"accumulation", ratioJson(s.frames.accumulationOverFloor)},
                                     {"framebuffer", ratioJson(s.frames.framebufferOverFloor)}}},
                                   {"floor_ms", spreadJson(s.frames.floor)},
                                   {"frame_over_floor_by_process",
                                    {{"accumulation", byProcessJson(s.accumulationByProcess)},
                                     {"framebuffer", byProcessJson(s.framebufferByProcess)}}},
                                   {"round_load", roundLoadsJson(s.frames.rounds)}};
            // With no first-use rounds the key is left out altogether. Where it is present, a null
            // inside it means that this one figure is missing.
            if (threads.firstUseRounds > 0) {
                size["first_use"] = {{"accumulation", firstUseJson(s.accumulationFirst)},
                                     {"framebuffer", firstUseJson(s.framebufferFirst)},
                                     {"floor_first_frame_ms",
                                      s.floorFirstMs ? spreadJson(*s.floorFirstMs) : nullptr}};
            }
            sizes.push_back(size);
        }
        // The count stays a string, "4" and not 4, and null stands for an unset variable.
        // `counted`, written below, tells whether the counts were varied or the setting was merely
        // taken as found.
        counts.push_back({{"lp_num_threads", count.threads.empty() ? nlohmann::json(nullptr)
                                                                   : nlohmann::json(count.threads)},
                          {"sizes", sizes}});
    }
    return {{"counted", threads.counted},
            {"rounds", threads.rounds},
            {"processes", threads.processes},
            {"first_use_rounds", threads.firstUseRounds},
            {"counts", counts}};
}

// Sums up one size on a single line, without a line break at its end, so the caller decides where
// it goes. It uses the same cell helpers as the tables, so a missing timing or ratio reads "not
// available" here too.
std::string costLine(const CostResult& r)
{
    return sizeName(r.size) + ": renderFrame ms, accumulation " + cell(r.accumulationFrame) +
           ", framebuffer " + cell(r.framebufferFrame) + ", floor " + cell(r.floor) +
           "; frame / floor accumulation " + ratioCell(r.accumulationOverFloor) + ", framebuffer " +
           ratioCell(r.framebufferOverFloor) + "; plain pass " + cell(r.plainPass) +
           "; glAccum(GL_ACCUM) " + cell(r.accumulate) + ", glAccum(GL_RETURN) " +
           cell(r.accumReturn) + "; error plain " + cell(r.plainError) + ", eight-pass " +
           cell(r.frameError);
}

// Prints the whole report to standard output: the header, the frame costs, the thread table, the
// quietness verdict, the separate pieces of a frame, and the errors. The verdict comes after both
// tables of frame costs because it covers the rounds of both.
void printCostTable(const RunInfo& run, const std::vector<CostResult>& results,
                    const ThreadCosts& threads)
{
    printHeader(run);
    // The string holds the reason why the path cannot be used; empty means that it can.
    if (!run.noFramebufferAveraging.empty()) {
        std::printf("The framebuffer path is not available: %s.\n",
                    run.noFramebufferAveraging.c_str());
    }
    std::printf(
        "\nCost in ms: median (min-max) over %d rounds after %d warm-up rounds, renderFrame on "
        "each averaging path and the floor (the frame's eight passes cleared and drawn into the "
        "window, nothing averaged) interleaved, each after the same untimed preparation as in the "
        "sweep and bounded by glFinish; the sweep's rounds hold every point of its plan besides, "
        "so its frames share the machine's caches with more work. frame / floor: median "
        "(q1-q3) of the within-round ratio.\n",
        run.frames, kWarmUpRounds);
    std::printf("%-11s %-22s %-22s %-22s %-20s %-20s\n", "size", "accumulation", "framebuffer",
                "floor", "accum. / floor", "framebuffer / floor");
    for (const CostResult& r : results) {
        std::printf("%-11s %-22s %-22s %-22s %-20s %-20s\n", sizeName(r.size).c_str(),
                    cell(r.accumulationFrame).c_str(), cell(r.framebufferFrame).c_str(),
                    cell(r.floor).c_str(), ratioCell(r.accumulationOverFloor).c_str(),
                    ratioCell(r.framebufferOverFloor).c_str());
    }
    printThreadTable(threads);
    // Pools the thread measurements with the rounds of `results` before judging, so one verdict
    // covers the whole run. `costJson` has to pool the same rounds, or its verdict could differ
    // from the printed one.
    std::vector<RoundLoad> rounds = threadRounds(threads);
    for (const CostResult& r : results) {
        rounds.insert(rounds.end(), r.rounds.begin(), r.rounds.end());
    }
    printQuietness(quietnessOf(rounds));
    std::printf("\n%-11s %-22s %-20s %-20s\n", "size", "plain pass", "glAccum(GL_ACCUM)",
                "glAccum(GL_RETURN)");
    for (const CostResult& r : results) {
        std::printf("%-11s %-22s %-20s %-20s\n", sizeName(r.size).c_str(),
                    cell(r.plainPass).c_str(), cell(r.accumulate).c_str(),
                    cell(r.accumReturn).c_str());
    }
    std::printf(
        "\nError against the ground truth, 0-255 per channel: RMSE / worst pixel; the "
        "eight-pass frame on the %s path\n",
        averagingName(run.frameAveraging));
    std::printf("%-11s %-14s %-14s %-10s %-16s %s\n", "size", "plain pass", "eight-pass", "ratio",
                "multisample", "multisample ms");
    for (const CostResult& r : results) {
        // These placeholders stay when `multisamples` is 0. Otherwise the error is prefixed with
        // the sample count, as in "4x: ", and the pass time is filled in.
        std::string multi = "unavailable";
        std::string multiMs = "-";
        if (r.multisamples > 0) {
            multi = std::to_string(r.multisamples) + "x: " + cell(r.multisampleError);
            multiMs = cell(r.multisamplePass);
        }
        // The ratio is the eight-pass RMSE over the plain pass's, so below 1 the averaged frame is
        // nearer the ground truth: 2.0 against 8.0 prints 0.25.
        std::printf("%-11s %-14s %-14s %-10.2f %-16s %s\n", sizeName(r.size).c_str(),
                    cell(r.plainError).c_str(), cell(r.frameError).c_str(),
                    r.frameError.rmse / r.plainError.rmse, multi.c_str(), multiMs.c_str());
    }
}

// Builds the JSON form of what `printCostTable` shows, from the same arguments, and returns it
// without printing or writing anything.
nlohmann::json costJson(const RunInfo& run, const std::vector<CostResult>& results,
                        const ThreadCosts& threads)
{
    nlohmann::json out = headerJson(run);
    // Null here means that the path is available; otherwise the value is the reason why it is not.
    out["framebuffer_unavailable"] = run.noFramebufferAveraging.empty()
                                         ? nlohmann::json(nullptr)
                                         : nlohmann::json(run.noFramebufferAveraging);
    out["sizes"] = nlohmann::json::array();
    for (const CostResult& r : results) {
        // `multisample` starts as null, so the key is there for every size, and is replaced by an
        // object only when samples were taken.
        nlohmann::json error = {{"plain_pass", json(r.plainError)},
                                {"eight_pass", json(r.frameError)},
                                {"multisample", nullptr}};
        if (r.multisamples > 0) {
            error["multisample"] = {{"samples", r.multisamples},
                                    {"rmse", r.multisampleError.rmse},
                                    {"worst", r.multisampleError.worst},
                                    {"pass_ms", json(r.multisamplePass)}};
        }
        // Units are carried by the key names: everything under `cost_ms` is in milliseconds, while
        // `frame_over_floor` holds plain ratios.
        out["sizes"].push_back({{"width", r.size.width},
                                {"height", r.size.height},
                                {"cost_ms",
                                 {{"render_frame",
                                   {{"accumulation", json(r.accumulationFrame)},
                                    {"framebuffer", json(r.framebufferFrame)}}},
                                  {"floor", json(r.floor)},
                                  {"plain_pass", json(r.plainPass)},
                                  {"accum", json(r.accumulate)},
                                  {"return", json(r.accumReturn)}}},
                                {"frame_over_floor",
                                 {{"accumulation", ratioJson(r.accumulationOverFloor)},
                                  {"framebuffer", ratioJson(r.framebufferOverFloor)}}},
                                {"error", error},
                                {"round_load", roundLoadsJson(r.rounds)}});
    }
    out["thread_counts"] = threadCostsJson(threads);
    // The same pooling as in `printCostTable`, thread rounds first and then those of each size.
    std::vector<RoundLoad> rounds = threadRounds(threads);
    for (const CostResult& r : results) {
        rounds.insert(rounds.end(), r.rounds.begin(), r.rounds.end());
    }
    out["quiet"] = quietnessJson(quietnessOf(rounds));
    return out;
}

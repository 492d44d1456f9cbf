// The cost report: the program's frame piece by piece at each size, as a table and as JSON.
#include <cstdio>

#include "bench/report/report.h"
#include "bench/report/report_parts.h"

namespace {

std::string cell(const std::optional<Timing>& t)
{
    return t ? cell(*t) : "not available";
}

// null: not available here.
nlohmann::json json(const std::optional<Timing>& t)
{
    return t ? json(*t) : nlohmann::json(nullptr);
}

// A within-round ratio as "median (q1-q3)".
std::string ratioCell(const std::optional<Timing>& t)
{
    if (!t) {
        return "not available";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", t->median, t->q1, t->q3);
    return text;
}

nlohmann::json ratioJson(const std::optional<Timing>& t)
{
    return t ? nlohmann::json{{"median", t->median}, {"q1", t->q1}, {"q3", t->q3}}
             : nlohmann::json(nullptr);
}

}  // namespace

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

void printCostTable(const RunInfo& run, const std::vector<CostResult>& results)
{
    printHeader(run);
    if (!run.noFramebufferPath.empty()) {
        std::printf("The framebuffer path is not available: %s.\n", run.noFramebufferPath.c_str());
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
        pathName(run.framePath));
    std::printf("%-11s %-14s %-14s %-10s %-16s %s\n", "size", "plain pass", "eight-pass", "ratio",
                "multisample", "multisample ms");
    for (const CostResult& r : results) {
        std::string multi = "unavailable";
        std::string multiMs = "-";
        if (r.multisamples > 0) {
            multi = std::to_string(r.multisamples) + "x: " + cell(r.multisampleError);
            multiMs = cell(r.multisamplePass);
        }
        std::printf("%-11s %-14s %-14s %-10.2f %-16s %s\n", sizeName(r.size).c_str(),
                    cell(r.plainError).c_str(), cell(r.frameError).c_str(),
                    r.frameError.rmse / r.plainError.rmse, multi.c_str(), multiMs.c_str());
    }
}

nlohmann::json costJson(const RunInfo& run, const std::vector<CostResult>& results)
{
    nlohmann::json out = headerJson(run);
    out["framebuffer_unavailable"] = run.noFramebufferPath.empty()
                                         ? nlohmann::json(nullptr)
                                         : nlohmann::json(run.noFramebufferPath);
    out["sizes"] = nlohmann::json::array();
    for (const CostResult& r : results) {
        nlohmann::json error = {{"plain_pass", json(r.plainError)},
                                {"eight_pass", json(r.frameError)},
                                {"multisample", nullptr}};
        if (r.multisamples > 0) {
            error["multisample"] = {{"samples", r.multisamples},
                                    {"rmse", r.multisampleError.rmse},
                                    {"worst", r.multisampleError.worst},
                                    {"pass_ms", json(r.multisamplePass)}};
        }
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
                                {"error", error}});
    }
    return out;
}

// The cost report: the program's frame piece by piece at each size, as a table and as JSON.
#include <cstdio>

#include "bench/report.h"
#include "bench/report_parts.h"

namespace {

// The optional overloads of cell and json let a timing that was not taken pass through the same
// table and JSON code as one that was, as words in the first and null in the second.
std::string cell(const std::optional<Timing>& t)
{
    return t ? cell(*t) : "not available";
}

// null: not available here.
nlohmann::json json(const std::optional<Timing>& t)
{
    return t ? json(*t) : nlohmann::json(nullptr);
}

// The eight-pass frame's timing on the path this run's renderFrame uses, for the ratios below. The
// optional is dereferenced unchecked, so the timing for run.framePath must be present in every
// result; only the other path's may be missing.
const Timing& frameOf(const RunInfo& run, const CostResult& r)
{
    return run.framePath == FrameAveraging::Accumulation ? *r.accumulationFrame
                                                         : *r.framebufferFrame;
}

}  // namespace

std::string costLine(const CostResult& r)
{
    return sizeName(r.size) + ": renderFrame ms, accumulation " + cell(r.accumulationFrame) +
           ", framebuffer " + cell(r.framebufferFrame) + "; plain pass " + cell(r.plainPass) +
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
        "\nCost in ms: median (min-max) over %d frames, renderFrame on each averaging path "
        "in interleaved rounds\n",
        run.frames);
    // The column widths here are repeated in the row format below, and the two must change
    // together to stay aligned.
    std::printf("%-11s %-22s %-22s %-22s %-20s %-20s %s\n", "size", "accumulation", "framebuffer",
                "plain pass", "glAccum(GL_ACCUM)", "glAccum(GL_RETURN)", "frame / 8 plain");
    for (const CostResult& r : results) {
        // The last column divides the frame by eight plain passes: a 4 ms frame against a 0.4 ms
        // pass gives 4 / 3.2 = 1.25, so averaging adds a quarter to the drawing. It needs a plain
        // pass median above zero.
        std::printf("%-11s %-22s %-22s %-22s %-20s %-20s %.2f\n", sizeName(r.size).c_str(),
                    cell(r.accumulationFrame).c_str(), cell(r.framebufferFrame).c_str(),
                    cell(r.plainPass).c_str(), cell(r.accumulate).c_str(),
                    cell(r.accumReturn).c_str(),
                    frameOf(run, r).median / (8.0 * r.plainPass.median));
    }
    std::printf(
        "\nError against the ground truth, 0-255 per channel: RMSE / worst pixel; the "
        "eight-pass frame on the %s path\n",
        pathName(run.framePath));
    std::printf("%-11s %-14s %-14s %-10s %-16s %s\n", "size", "plain pass", "eight-pass", "ratio",
                "multisample", "multisample ms");
    for (const CostResult& r : results) {
        // These placeholders stand when multisamples is 0, so the multisample error and timing are
        // read only for a size that has them.
        std::string multi = "unavailable";
        std::string multiMs = "-";
        if (r.multisamples > 0) {
            multi = std::to_string(r.multisamples) + "x: " + cell(r.multisampleError);
            multiMs = cell(r.multisamplePass);
        }
        // The ratio is the eight-pass RMSE over the plain one: 2 against 8 prints 0.25, and below
        // 1 the averaged frame is nearer the ground truth.
        std::printf("%-11s %-14s %-14s %-10.2f %-16s %s\n", sizeName(r.size).c_str(),
                    cell(r.plainError).c_str(), cell(r.frameError).c_str(),
                    r.frameError.rmse / r.plainError.rmse, multi.c_str(), multiMs.c_str());
    }
}

nlohmann::json costJson(const RunInfo& run, const std::vector<CostResult>& results)
{
    nlohmann::json out = headerJson(run);
    // Both arms are wrapped as JSON values because a conditional needs one type, and null, unlike
    // an empty string, says plainly that the path is available.
    out["framebuffer_unavailable"] = run.noFramebufferPath.empty()
                                         ? nlohmann::json(nullptr)
                                         : nlohmann::json(run.noFramebufferPath);
    // Made an array before the loop, so that no results give an empty list and not a missing key.
    out["sizes"] = nlohmann::json::array();
    for (const CostResult& r : results) {
        nlohmann::json error = {{"plain_pass", json(r.plainError)},
                                {"eight_pass", json(r.frameError)},
                                {"multisample", nullptr}};
        // The multisample key exists either way, null without samples, so a reader of the JSON can
        // look it up unconditionally.
        if (r.multisamples > 0) {
            error["multisample"] = {{"samples", r.multisamples},
                                    {"rmse", r.multisampleError.rmse},
                                    {"worst", r.multisampleError.worst},
                                    {"pass_ms", json(r.multisamplePass)}};
        }
        out["sizes"].push_back(
            {{"width", r.size.width},
             {"height", r.size.height},
             {"cost_ms",
              {{"render_frame",
                {{"accumulation", json(r.accumulationFrame)},
                 {"framebuffer", json(r.framebufferFrame)}}},
               {"plain_pass", json(r.plainPass)},
               {"accum", json(r.accumulate)},
               {"return", json(r.accumReturn)}}},
             {"frame_over_eight_plain_passes", frameOf(run, r).median / (8.0 * r.plainPass.median)},
             {"error", error}});
    }
    return out;
}

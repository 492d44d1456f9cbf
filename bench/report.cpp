// The benchmark's tables and JSON.
#include "bench/report.h"

#include <cstdio>

#include "bench/techniques.h"

namespace {

std::string cell(const Timing& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", t.median, t.min, t.max);
    return text;
}

std::string cell(const PictureError& e)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f / %d", e.rmse, e.worst);
    return text;
}

nlohmann::json json(const Timing& t)
{
    return {{"median", t.median}, {"min", t.min}, {"max", t.max}};
}

nlohmann::json json(const PictureError& e)
{
    return {{"rmse", e.rmse}, {"worst", e.worst}};
}

const char* spaceOf(Averaging averaging)
{
    return averaging == Averaging::LinearLight ? "linear light" : "stored values";
}

Averaging otherThan(Averaging averaging)
{
    return averaging == Averaging::LinearLight ? Averaging::StoredValues : Averaging::LinearLight;
}

nlohmann::json header(const RunInfo& run)
{
    return {{"renderer", run.renderer},
            {"version", run.version},
            {"accumulation_averages", spaceOf(run.averaging)},
            {"supersampling", run.supersampling},
            {"frames", run.frames}};
}

void printHeader(const RunInfo& run)
{
    std::printf("jitterscene-bench on %s, OpenGL %s\n", run.renderer.c_str(), run.version.c_str());
    std::printf(
        "The accumulation buffer averages in %s; the ground truth, %dx%d samples per pixel, is "
        "box-filtered the same way.\n",
        spaceOf(run.averaging), run.supersampling, run.supersampling);
}

// What a point is, in words.
std::string describe(const SweepPoint& p)
{
    const std::string table = p.pattern == "program" ? "the program's table" : "Hammersley";
    if (p.technique == "accumulation") {
        return "accumulated passes, " + table;
    }
    if (p.technique == "blending") {
        return "blended passes, " + table;
    }
    const std::string multi = std::to_string(p.samples) + "x multisampling";
    return p.technique == "multisampling" ? multi : multi + ", accumulated passes";
}

}  // namespace

std::string sizeName(WindowSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

void printCostTable(const RunInfo& run, const std::vector<CostResult>& results)
{
    printHeader(run);
    std::printf("\nCost in ms: median (min-max) over %d frames\n", run.frames);
    std::printf("%-11s %-22s %-22s %-20s %-20s %s\n", "size", "renderFrame", "plain pass",
                "glAccum(GL_ACCUM)", "glAccum(GL_RETURN)", "frame / 8 plain");
    for (const CostResult& r : results) {
        std::printf("%-11s %-22s %-22s %-20s %-20s %.2f\n", sizeName(r.size).c_str(),
                    cell(r.frame).c_str(), cell(r.plainPass).c_str(), cell(r.accumulate).c_str(),
                    cell(r.accumReturn).c_str(), r.frame.median / (8.0 * r.plainPass.median));
    }
    std::printf("\nError against the ground truth, 0-255 per channel: RMSE / worst pixel\n");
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
    nlohmann::json out = header(run);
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
        out["sizes"].push_back(
            {{"width", r.size.width},
             {"height", r.size.height},
             {"cost_ms",
              {{"render_frame", json(r.frame)},
               {"plain_pass", json(r.plainPass)},
               {"accum", json(r.accumulate)},
               {"return", json(r.accumReturn)}}},
             {"frame_over_eight_plain_passes", r.frame.median / (8.0 * r.plainPass.median)},
             {"error", error}});
    }
    return out;
}

void printSweepTable(const RunInfo& run, const std::vector<SweepResult>& results)
{
    printHeader(run);
    std::printf("Blended passes average the stored values.\n");
    for (const SweepResult& r : results) {
        std::printf(
            "\n%s: ms a frame, median (min-max) over %d frames; error against the ground truth "
            "averaged in %s, and in %s: RMSE / worst, 0-255 per channel\n",
            sizeName(r.size).c_str(), run.frames, spaceOf(run.averaging),
            spaceOf(otherThan(run.averaging)));
        std::printf("%-40s %-8s %-7s %-24s %-14s %s\n", "technique", "samples", "passes", "ms",
                    "error", "other error");
        for (const SweepPoint& p : r.points) {
            std::printf("%-40s %-8d %-7d %-24s %-14s %s\n", describe(p).c_str(),
                        p.passes * p.samples, p.passes, cell(p.time).c_str(), cell(p.error).c_str(),
                        cell(p.otherError).c_str());
        }
        std::printf("blended against accumulated, the program's table: %s\n",
                    cell(r.blendingAgainstAccumulation).c_str());
    }
}

nlohmann::json sweepJson(const RunInfo& run, const std::vector<SweepResult>& results)
{
    nlohmann::json out = header(run);
    out["blending_averages"] = "stored values";
    out["other_error_averages"] = spaceOf(otherThan(run.averaging));
    out["program_offsets"] = nlohmann::json::array();
    for (const Jitter& jitter : programPattern()) {
        out["program_offsets"].push_back({jitter.x, jitter.y});
    }
    out["sizes"] = nlohmann::json::array();
    for (const SweepResult& r : results) {
        nlohmann::json points = nlohmann::json::array();
        for (const SweepPoint& p : r.points) {
            points.push_back({{"name", p.name},
                              {"technique", p.technique},
                              {"pattern", p.pattern},
                              {"passes", p.passes},
                              {"samples", p.samples},
                              {"samples_per_pixel", p.passes * p.samples},
                              {"time_ms", json(p.time)},
                              {"error", json(p.error)},
                              {"other_error", json(p.otherError)}});
        }
        out["sizes"].push_back(
            {{"width", r.size.width},
             {"height", r.size.height},
             {"points", points},
             {"blending_against_accumulation", json(r.blendingAgainstAccumulation)}});
    }
    return out;
}

// The benchmark's tables and JSON.
#include "bench/report.h"

#include <cstdio>

#include "bench/pattern_search.h"
#include "bench/patterns.h"
#include "bench/sweep.h"

namespace {

// Median first, then the range, as in "12.34 (11.90-15.02)". The callers pad this text to a
// column, so it carries no spaces of its own for alignment.
std::string cell(const Timing& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", t.median, t.min, t.max);
    return text;
}

// Root-mean-square error, then the largest single error as a whole number, as in "3.21 / 87".
std::string cell(const PictureError& e)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f / %d", e.rmse, e.worst);
    return text;
}

// Unwrapping with *t picks the Timing overload, an exact match, so this does not call itself. An
// empty optional becomes words, and a table row keeps all its columns.
std::string cell(const std::optional<Timing>& t)
{
    return t ? cell(*t) : "not available";
}

// Only the median and the extremes. The sweep's times go through sweepJson(const Timing&) instead,
// which adds the quartiles and the number of rounds.
nlohmann::json json(const Timing& t)
{
    return {{"median", t.median}, {"min", t.min}, {"max", t.max}};
}

// null: not available here.
nlohmann::json json(const std::optional<Timing>& t)
{
    return t ? json(*t) : nlohmann::json(nullptr);
}

// The timing of renderFrame on the path the program itself uses here, for the ratios to a plain
// pass. The optional is dereferenced directly, so a result must hold a timing for the path
// run.framePath names; the other path's may be empty.
const Timing& frameOf(const RunInfo& run, const CostResult& r)
{
    return run.framePath == FrameAveraging::Accumulation ? *r.accumulationFrame
                                                         : *r.framebufferFrame;
}

nlohmann::json json(const PictureError& e)
{
    return {{"rmse", e.rmse}, {"worst", e.worst}};
}

// The fields that the cost and the sweep JSON have in common; costJson and sweepJson start from
// this object and add their own keys to it. A setting that does not apply is written as null
// rather than left out: lp_num_threads when the variable is unset, accumulation_averages when
// there is no accumulation buffer. Supersampling is the side of the sample grid, so a value of 16
// gives 256 samples per pixel and the grid "16x16".
nlohmann::json header(const RunInfo& run)
{
    return {
        {"renderer", run.renderer},
        {"version", run.version},
        {"lp_num_threads", run.threads.empty() ? nlohmann::json() : nlohmann::json(run.threads)},
        {"cpus", run.cpus},
        {"ground_truth",
         {{"samples_per_pixel", run.supersampling * run.supersampling},
          {"grid", sizeName({run.supersampling, run.supersampling})},
          {"filter", "box, one pixel wide"},
          {"averaging", "linear light"},
          {"stored_error", "against the same samples averaged as stored values"}}},
        {"accumulation_buffer", run.accumulation},
        {"frame_averaging", pathName(run.framePath)},
        {"accumulation_averages",
         run.accumulation ? nlohmann::json(spaceName(run.averaging)) : nlohmann::json()},
        {"supersampling", run.supersampling},
        {"frames", run.frames}};
}

// The same facts as header, in prose, at the top of both printed reports.
void printHeader(const RunInfo& run)
{
    // The string joined for LP_NUM_THREADS is a temporary that lives until the end of this whole
    // statement, so its c_str() is still valid while printf reads it. Moving that c_str() into a
    // variable beforehand would leave it dangling.
    std::printf(
        "jitterscene-bench on %s, OpenGL %s; %s, %d CPUs\n", run.renderer.c_str(),
        run.version.c_str(),
        run.threads.empty() ? "LP_NUM_THREADS unset" : ("LP_NUM_THREADS=" + run.threads).c_str(),
        run.cpus);
    std::printf(
        "Ground truth: %dx%d samples a pixel, box-filtered over the pixel, averaged in "
        "linear light.\n",
        run.supersampling, run.supersampling);
    // The space the buffer averages in is named only when the buffer exists; the framebuffer path
    // is described as linear light in either case.
    if (run.accumulation) {
        std::printf(
            "The accumulation buffer averages in %s; the program's frame is averaged "
            "there, as JITTERSCENE_AVERAGING=auto does here.\n",
            spaceName(run.averaging));
    } else {
        std::printf(
            "This GL's window has no accumulation buffer: the program's frame is averaged "
            "in a framebuffer object, in linear light, as JITTERSCENE_AVERAGING=auto "
            "does here.\n");
    }
}

// What a point is, in words.
std::string describe(const SweepPoint& p)
{
    // Used only by the Accumulation and Framebuffer cases below. Anything but "program" and
    // "searched" falls through to Hammersley, so a further kind of pattern needs its own branch
    // here.
    const std::string table = p.pattern == "program"    ? "the program's table"
                              : p.pattern == "searched" ? "searched"
                                                        : "Hammersley";
    const std::string multi = std::to_string(p.samples) + "x multisampling";
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a technique is added.
    switch (p.technique) {
        case Technique::Plain:
            return "one plain pass";
        case Technique::ProgramFrame:
            // Both averaging paths of renderFrame share one technique, so only the point's name
            // tells them apart. Renaming "program-frame-framebuffer" where the points are made
            // would label that row as accumulation.
            return "renderFrame, " + std::string(p.name == "program-frame-framebuffer"
                                                     ? "framebuffer"
                                                     : "accumulation");
        case Technique::Accumulation:
            return "accumulated passes, " + table;
        case Technique::Framebuffer:
            return "float framebuffer, " + table;
        case Technique::Multisampling:
            return multi;
        case Technique::MultisamplingFramebuffer:
            return multi + ", float framebuffer";
        case Technique::Supersampling:
            return "ordered-grid supersampling";
        case Technique::PostFilter:
            return "post-process filter";
        case Technique::MultisamplingPostFilter:
            return multi + ", post-process filter";
    }
    // Reached only by a value that matches no case above.
    return "";
}

// Shortened to fit the six-character space column of the sweep table. A point whose space is
// neither of the two names gets a dash.
std::string spaceCell(const SweepPoint& p)
{
    return p.space == "linear light" ? "linear" : p.space == "stored values" ? "stored" : "-";
}

// With several views: mean, standard deviation and range. A single view has no spread to show, so
// only its mean is printed, marked as such. The worst channel error is left to a column of its
// own.
std::string cell(const ErrorSpread& e)
{
    char text[64];
    if (e.views > 1) {
        std::snprintf(text, sizeof text, "%.2f ± %.2f (%.2f-%.2f)", e.mean, e.sd, e.min, e.max);
        return text;
    }
    std::snprintf(text, sizeof text, "%.2f (one view)", e.mean);
    return text;
}

// Unlike the table cell, this keeps one shape whatever the number of views; a reader tells a
// single view by "views" being 1.
nlohmann::json json(const ErrorSpread& e)
{
    return {{"rmse_mean", e.mean}, {"rmse_sd", e.sd},  {"rmse_min", e.min},
            {"rmse_max", e.max},   {"worst", e.worst}, {"views", e.views}};
}

// The times of a sweep point, with the quartiles that the sweep table prints as its range. The
// runs counted in the Timing are the sweep's rounds, hence the key.
nlohmann::json sweepJson(const Timing& t)
{
    return {{"median", t.median}, {"q1", t.q1},   {"q3", t.q3},
            {"min", t.min},       {"max", t.max}, {"rounds", t.runs}};
}

}  // namespace

// These words appear in the JSON as well as in the printed tables, so changing one changes the
// output format.
const char* pathName(FrameAveraging path)
{
    return path == FrameAveraging::Accumulation ? "accumulation" : "framebuffer";
}

// Also used by header for the grid of samples within a pixel, which is not a window size but has
// the same two numbers.
std::string sizeName(WindowSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// One size's costs and errors as a single line of text, without a newline. Timings held as empty
// optionals read "not available". Multisampling is left to the tables.
std::string costLine(const CostResult& r)
{
    return sizeName(r.size) + ": renderFrame ms, accumulation " + cell(r.accumulationFrame) +
           ", framebuffer " + cell(r.framebufferFrame) + "; plain pass " + cell(r.plainPass) +
           "; glAccum(GL_ACCUM) " + cell(r.accumulate) + ", glAccum(GL_RETURN) " +
           cell(r.accumReturn) + "; error plain " + cell(r.plainError) + ", eight-pass " +
           cell(r.frameError);
}

// Prints two tables over the same results, one of cost and one of error, because a single row
// would be too wide. The widths in each heading's format must match those in its row format, or
// the columns drift apart.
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
    std::printf("%-11s %-22s %-22s %-22s %-20s %-20s %s\n", "size", "accumulation", "framebuffer",
                "plain pass", "glAccum(GL_ACCUM)", "glAccum(GL_RETURN)", "frame / 8 plain");
    for (const CostResult& r : results) {
        // The last column compares the frame with eight plain passes, the number it draws: a 20 ms
        // frame over a 2 ms plain pass gives 20 / 16 = 1.25, so a quarter of the cost of the
        // passes is added by averaging them. It uses the frame on the program's own path.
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
        std::string multi = "unavailable";
        std::string multiMs = "-";
        // Zero multisamples means there was no multisampled picture, so its error and time are not
        // read and the row keeps the placeholders set above.
        if (r.multisamples > 0) {
            multi = std::to_string(r.multisamples) + "x: " + cell(r.multisampleError);
            multiMs = cell(r.multisamplePass);
        }
        // The ratio is the eight-pass error over the plain one, so smaller is better: an RMSE of 2
        // against 8 prints 0.25.
        std::printf("%-11s %-14s %-14s %-10.2f %-16s %s\n", sizeName(r.size).c_str(),
                    cell(r.plainError).c_str(), cell(r.frameError).c_str(),
                    r.frameError.rmse / r.plainError.rmse, multi.c_str(), multiMs.c_str());
    }
}

// The same results as printCostTable at full precision, one entry in "sizes" for each size. The
// reason the framebuffer path is missing is null when the path works.
nlohmann::json costJson(const RunInfo& run, const std::vector<CostResult>& results)
{
    nlohmann::json out = header(run);
    out["framebuffer_unavailable"] = run.noFramebufferPath.empty()
                                         ? nlohmann::json(nullptr)
                                         : nlohmann::json(run.noFramebufferPath);
    out["sizes"] = nlohmann::json::array();
    for (const CostResult& r : results) {
        // "multisample" starts as null and stays so when there are no multisamples, so the key is
        // present for every size and a reader need only test its value.
        nlohmann::json error = {{"plain_pass", json(r.plainError)},
                                {"eight_pass", json(r.frameError)},
                                {"multisample", nullptr}};
        if (r.multisamples > 0) {
            error["multisample"] = {{"samples", r.multisamples},
                                    {"rmse", r.multisampleError.rmse},
                                    {"worst", r.multisampleError.worst},
                                    {"pass_ms", json(r.multisamplePass)}};
        }
        // The ratio is computed as in the table, from the same path's median. "render_frame" holds
        // both paths, and the one that is not available becomes null through the optional overload
        // of json.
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

// Prints the header, the precision table, then for each size its measured points, its comparisons
// and the points that could not be measured. The last come after the table with their reasons,
// since they have no numbers to fill a row.
void printSweepTable(const RunInfo& run, const SweepRun& sweep)
{
    printHeader(run);
    std::printf(
        "Errors: RMSE against the ground truth, 0-255 a channel: mean ± standard deviation "
        "(min-max) over %d views of the scene shifted by fixed sub-pixel offsets; worst: the "
        "largest "
        "channel error in any of them; stored: the mean RMSE against the same samples averaged as "
        "stored values.\n"
        "Times: ms a frame as llvmpipe draws it here, median (interquartile range) over %d rounds "
        "that each time every point of the size once, in a shuffled order, after %d warm-up "
        "rounds.\n",
        kSweepViews, sweep.rounds, kWarmUpRounds);

    std::printf(
        "\nCodes 0-255 averaged over N passes of the same picture, weight 1/N: how many "
        "come back lower, and by at most how many steps\n");
    std::printf("%-8s", "passes");
    for (const PrecisionResult& p : sweep.precision) {
        std::printf(" %-24s", p.averaging == "accumulation" ? "accumulation buffer"
                                                            : "float framebuffer, linear");
    }
    std::printf("\n");
    // The row count and the pass numbers come from the last result. measurePrecision puts the
    // framebuffer there, which gets a row for every pass count, while the accumulation buffer's
    // list stays empty when it is unavailable. Reordering those results would lose the rows on
    // such a GL.
    const size_t rows = sweep.precision.empty() ? 0 : sweep.precision.back().shifts.size();
    for (size_t i = 0; i < rows; ++i) {
        std::printf("%-8d", sweep.precision.back().shifts[i].passes);
        for (const PrecisionResult& p : sweep.precision) {
            std::string text = "not available";
            // Rows are matched by index, which works because both lists are filled in the same
            // order of pass counts. A result with no such row keeps this text.
            if (i < p.shifts.size()) {
                const CodeShift& s = p.shifts[i];
                // Twelve codes lower by at most 1 and three higher reads "12, by 1; 3 higher";
                // with no change at all it is just "0".
                text =
                    std::to_string(s.fell) + (s.fell ? ", by " + std::to_string(s.mostFell) : "");
                if (s.rose) {
                    text += "; " + std::to_string(s.rose) + " higher";
                }
            }
            std::printf(" %-24s", text.c_str());
        }
        std::printf("\n");
    }

    for (const SweepResult& r : sweep.sizes) {
        std::printf("\n%s\n", sizeName(r.size).c_str());
        std::printf("%-40s %-6s %-7s %-24s %-30s %-6s %-7s %s\n", "technique", "space", "samples",
                    "ms a frame", "RMSE", "worst", "stored", "shimmer");
        // Pointers into sweep's own points, valid because sweep is const here and outlives the
        // loop. Each size starts with an empty list.
        std::vector<const SweepPoint*> missing;
        for (const SweepPoint& p : r.points) {
            if (!p.unavailable.empty()) {
                missing.push_back(&p);
                continue;
            }
            char ms[64];
            // The range in brackets is the interquartile one, q1 to q3, not the min and max that
            // cell(const Timing&) prints in the cost table.
            std::snprintf(ms, sizeof ms, "%.2f (%.2f-%.2f)", p.time.median, p.time.q1, p.time.q3);
            char stored[16];
            std::snprintf(stored, sizeof stored, "%.2f", p.storedError.mean);
            // The dash stays for a point without manyViews, whose shimmer was not measured and
            // must not be shown as 0.00.
            char shimmer[16] = "-";
            if (p.manyViews) {
                std::snprintf(shimmer, sizeof shimmer, "%.2f", p.shimmer.rmse);
            }
            // The samples column is passes times samples per pass: 2 passes of 4x multisampling
            // count as 8, which puts techniques with the same number of samples per pixel side by
            // side.
            std::printf("%-40s %-6s %-7d %-24s %-30s %-6d %-7s %s\n", describe(p).c_str(),
                        spaceCell(p).c_str(), p.passes * p.samples, ms, cell(p.error).c_str(),
                        p.error.worst, stored, shimmer);
        }
        // Errors of one picture directly against another rather than against the ground truth,
        // which is why they stand outside the table.
        for (const SweepComparison& c : r.comparisons) {
            std::printf("%s against %s, unshifted: %s\n", c.picture.c_str(), c.against.c_str(),
                        cell(c.error).c_str());
        }
        // The point's name is added to its description, since several points can share the same
        // words.
        for (const SweepPoint* p : missing) {
            std::printf("not available here: %s (%s): %s\n", describe(*p).c_str(), p->name.c_str(),
                        p->unavailable.c_str());
        }
    }
}

// Everything printSweepTable shows, together with what is needed to interpret or redraw it: the
// views, the offsets and sample positions, and the coverage errors. Those are computed here from
// the fixed patterns, not read from sweep.
nlohmann::json sweepJson(const RunInfo& run, const SweepRun& sweep)
{
    nlohmann::json out = header(run);
    // Made an array explicitly, as are the lists below, so that an empty one is written as [] and
    // not as null.
    out["views"] = nlohmann::json::array();
    for (const Jitter& view : sweepViews(kSweepViews)) {
        // Two numbers in braces become the array [x, y]. The library makes an object of a braced
        // list only when every element is itself a pair that starts with a string.
        out["views"].push_back({view.x, view.y});
    }
    out["rounds"] = sweep.rounds;
    out["warm_up_rounds"] = kWarmUpRounds;
    out["program_offsets"] = nlohmann::json::array();
    for (const Jitter& jitter : programPattern()) {
        out["program_offsets"].push_back({jitter.x, jitter.y});
    }
    // Where each pass samples, from the pixel's centre: the jitter's opposite.
    out["sample_positions"] = nlohmann::json::object();
    // One list serves both the positions and the coverage errors below, so the two objects have
    // the same keys. Adding a set here adds it to both. searchedPattern runs its search only the
    // first time it is asked for each size.
    const std::pair<const char*, JitterPattern> patterns[] = {
        {"program", programPattern()},
        {"hammersley-8", hammersleyPattern(8)},
        {"hammersley-16", hammersleyPattern(16)},
        {"searched-8", searchedPattern(8)},
        {"searched-16", searchedPattern(16)}};
    for (const auto& [name, pattern] : patterns) {
        nlohmann::json positions = nlohmann::json::array();
        for (const Jitter& jitter : pattern) {
            // A jitter of (0.25, -0.125) moves the image that way, so the pass samples at (-0.25,
            // 0.125). "program_offsets" above keeps the jitters themselves, with the opposite
            // signs.
            const Jitter at = samplePosition(jitter);
            positions.push_back({at.x, at.y});
        }
        out["sample_positions"][name] = positions;
    }
    // Each set's RMS coverage error over random straight edges: the scene plays no part.
    out["coverage_edges"] = kCoverageEdges;
    out["coverage_error"] = nlohmann::json::object();
    for (const auto& [name, pattern] : patterns) {
        // Uses the default edges and seed, the same for every set, so the numbers can be compared
        // with each other and match the count written above.
        out["coverage_error"][name] = coverageError(pattern);
    }
    out["shimmer_views"] = nlohmann::json::array();
    for (const Jitter& view : shimmerViews(kShimmerViews)) {
        out["shimmer_views"].push_back({view.x, view.y});
    }
    out["precision"] = nlohmann::json::array();
    for (const PrecisionResult& p : sweep.precision) {
        nlohmann::json rows = nlohmann::json::array();
        for (const CodeShift& s : p.shifts) {
            rows.push_back({{"passes", s.passes},
                            {"codes_lower", s.fell},
                            {"most_lower", s.mostFell},
                            {"codes_higher", s.rose},
                            {"most_higher", s.mostRose}});
        }
        // An unavailable averaging still gets an entry, with "available" false, the reason, and
        // whatever rows it has, normally an empty list. The reason is null when it is available.
        out["precision"].push_back(
            {{"averaging", p.averaging},
             {"available", p.unavailable.empty()},
             {"unavailable",
              p.unavailable.empty() ? nlohmann::json() : nlohmann::json(p.unavailable)},
             {"codes", rows}});
    }
    out["sizes"] = nlohmann::json::array();
    for (const SweepResult& r : sweep.sizes) {
        nlohmann::json points = nlohmann::json::array();
        for (const SweepPoint& p : r.points) {
            // These fields are written for every point, measured or not, so unavailable points
            // stay in their place in the list instead of being moved to the end as in the table.
            nlohmann::json point = {{"name", p.name},
                                    {"technique", techniqueName(p.technique)},
                                    {"space", p.space},
                                    {"pattern", p.pattern},
                                    {"passes", p.passes},
                                    {"samples", p.samples},
                                    {"samples_per_pixel", p.passes * p.samples},
                                    {"jitter_scale", p.jitterScale},
                                    {"available", p.unavailable.empty()}};
            // A measured point has times and errors, an unavailable one only its reason. The keys
            // that do not apply are absent rather than null, so a reader should check "available"
            // first, and look for "shimmer" before using it.
            if (p.unavailable.empty()) {
                point["time_ms"] = sweepJson(p.time);
                point["error"] = json(p.error);
                point["stored_error"] = json(p.storedError);
                if (p.manyViews) {
                    point["shimmer"] = json(p.shimmer);
                }
            } else {
                point["unavailable"] = p.unavailable;
            }
            points.push_back(point);
        }
        nlohmann::json comparisons = nlohmann::json::array();
        for (const SweepComparison& c : r.comparisons) {
            comparisons.push_back({{"picture", c.picture},
                                   {"against", c.against},
                                   {"rmse", c.error.rmse},
                                   {"worst", c.error.worst}});
        }
        out["sizes"].push_back({{"width", r.size.width},
                                {"height", r.size.height},
                                {"points", points},
                                {"comparisons", comparisons}});
    }
    return out;
}

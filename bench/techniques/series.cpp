// The sweep's plot lines, in the order they are drawn: which line lies over which is a choice
// about the whole plot, so they are listed here together, and each technique's points name
// theirs by id.
#include "bench/techniques/registry.h"

// Builds the list on the first call and hands out that same list afterwards. An entry's place sets
// both its drawing order and its place in the legend, so moving one changes which line covers
// which. The id is the text that planning code stores in a point's series, so renaming it here
// means renaming it there too. The points whose series is empty match no entry.
const std::vector<PlotSeries>& plotSeries()
{
    // Values are given by position in PlotSeries's field order, so a new field in the middle would
    // shift them all. A std::nullopt in fifth place leaves the samples per pixel unlabelled, and
    // in last place it keeps the line out of the shimmer plot, as for all four stored-value lines.
    // Lines may share a colour when the point type tells them apart: filter-linear and
    // msaa-filter-linear differ only by pt 2 and pt 1.
    static const std::vector<PlotSeries> series = {
        {"framebuffer", "jittered passes, float framebuffer", "linespoints pt 7", "#1f77b4", 0.9,
         "jittered passes, float framebuffer"},
        {"searched", "searched patterns, float framebuffer", "linespoints pt 11", "#9467bd",
         std::nullopt, "searched patterns, float framebuffer"},
        {"standard", "standard multisample positions as passes, float framebuffer",
         "linespoints pt 10", "#bcbd22", std::nullopt, "standard multisample positions as passes"},
        {"progressive", "progressive accumulation after 1, 8, 64 frames (ms: one frame)",
         "linespoints pt 14 dt 4", "#7f7f7f", 0.9, "progressive accumulation"},
        {"temporal", "temporal anti-aliasing along the pan (ms: one frame)", "points pt 14 ps 2",
         "#393b79", std::nullopt, "temporal anti-aliasing"},
        {"supersampling", "ordered-grid supersampling 2×2, 3×3, 4×4", "linespoints pt 15 ps 1.5",
         "#8c564b", -0.9, "ordered-grid supersampling"},
        {"filter-linear", "post-process filter, linear light", "points pt 2 ps 1.5", "#e377c2",
         std::nullopt, "post-process filter, linear light"},
        {"msaa-filter-linear", "4x multisampling + post-process filter, linear light",
         "points pt 1 ps 1.5", "#e377c2", std::nullopt, "4x multisampling + post-process filter"},
        {"filter-stored", "stored values: post-process filter, alone and after 4x",
         "points pt 2 ps 1", "#999999", std::nullopt, std::nullopt},
        {"accumulation", "jittered passes, accumulation buffer", "linespoints pt 6 dt 2", "#17becf",
         std::nullopt, std::nullopt},
        {"msaa-passes-linear", "multisampling × passes, sRGB resolve", "linespoints pt 9",
         "#ff7f0e", -0.9, "multisampling × passes, sRGB resolve"},
        {"msaa-linear", "multisampling, sRGB resolve", "points pt 5 ps 1.3", "#d62728",
         std::nullopt, "multisampling, sRGB resolve"},
        {"plain", "one plain pass", "points pt 3 ps 1.5", "black", std::nullopt, "one plain pass"},
        {"program-table", "the program's table, both averagings", "points pt 13 ps 1.5", "#2ca02c",
         std::nullopt, "the program's table"},
        {"program-frame", "renderFrame, both paths (one view)", "points pt 6 ps 3 lw 2", "black",
         std::nullopt, std::nullopt},
        {"msaa-stored", "stored values: multisampling", "points pt 4 ps 1.3", "#999999",
         std::nullopt, std::nullopt},
        {"msaa-passes-stored", "stored values: multisampling × passes", "linespoints pt 8 dt 3",
         "#999999", std::nullopt, std::nullopt},
        {"blend-stored", "stored values: the program's table blended", "points pt 12 ps 1.5",
         "#666666", std::nullopt, std::nullopt},
    };
    // The list is static, so callers may keep this reference after the call returns.
    return series;
}

// The benchmark's scenes' truths and frames, taken as the benchmark's sweep takes them.
#include "support/scene_truth.h"

#include <cctype>

#include "bench/metrics/quality.h"
#include "bench/patterns/patterns.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/techniques.h"

// Draws a scene for tests to compare, as supersampled ground truth returned in a picture or as the
// averaged frame left in GL's buffer, and turns scenes into readable test names.
Picture sceneTruth(const PassScene& scene, int size, AveragingSpace averaging)
{
    return supersampled(size, size, kSupersampling, truthTileSize(), averaging,
                        [&scene](const Region& region) { drawSceneRegion(scene, 1.0, region); });
}

void drawProgramFrame(const PassScene& scene, FrameAveraging averaging)
{
    if (averaging == FrameAveraging::Accumulation) {
        accumulatePasses(scene, 1.0, programPattern());
    } else {
        // The mean is fixed to linear light, so a truth compared with this frame should be
        // averaged in that space too.
        averagePassesInFramebuffer(scene, 1.0, programPattern(),
                                   *framebufferMean(AveragingSpace::LinearLight));
    }
}

std::string sceneTestName(const BenchScene& scene)
{
    std::string name;
    bool wordStart = true;
    for (const char* c = scene.name; *c != '\0'; ++c) {
        // The cast matters because isalnum is undefined for negative char values. Runs of
        // separators collapse: "a--2b" gives "A2b", the digit using up the word start.
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        wordStart = false;
    }
    return name;
}

// GoogleTest finds this by argument-dependent lookup; without it a scene pointer would print as an
// address.
void PrintTo(const BenchScene* scene, std::ostream* out)
{
    *out << scene->name;
}

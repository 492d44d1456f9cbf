// The benchmark's scenes as the tests draw them: each one's ground truth as the benchmark takes
// it, and its frame as renderFrame would average it.
#ifndef JITTERSCENE_TESTS_SCENE_TRUTH_H
#define JITTERSCENE_TESTS_SCENE_TRUTH_H

#include <ostream>
#include <string>

#include "antialias/antialias.h"
#include "bench/scenes/scenes.h"
#include "picture/picture.h"

// The ground truth of `scene` in a square window `size` pixels wide, the benchmark's samples a
// pixel each way, averaged as `averaging` says.
Picture sceneTruth(const PassScene& scene, int size, AveragingSpace averaging);

// The program's eight passes of `scene` in a square window, averaged `averaging`'s way as
// renderFrame averages its own: in the accumulation buffer, or by the renderer's framebuffer
// mean in linear light.
void drawProgramFrame(const PassScene& scene, FrameAveraging averaging);

// A scene's name as a test's: "checkerboard-mipmapped" is "CheckerboardMipmapped".
std::string sceneTestName(const BenchScene& scene);

// What a failing case over the scenes prints of its scene.
void PrintTo(const BenchScene* scene, std::ostream* out);

#endif

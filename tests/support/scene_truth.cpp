// The scene's ground truth, supersampled as the benchmark's sweep takes it.
#include "support/scene_truth.h"

#include "bench/metrics/quality.h"
#include "bench/sweep/sweep.h"
#include "scene/scene.h"

Picture sceneTruth(int size, AveragingSpace averaging)
{
    return supersampled(size, size, kSupersampling, truthTileSize(), averaging,
                        [](const Region& region) { drawSceneRegion(programScene(), 1.0, region); });
}

// The scene's ground truth as the benchmark takes it, for the tests that hold pictures to it.
#ifndef JITTERSCENE_TESTS_SCENE_TRUTH_H
#define JITTERSCENE_TESTS_SCENE_TRUTH_H

#include "antialias/antialias.h"
#include "picture/picture.h"

// The scene's ground truth in a square window `size` pixels wide, the benchmark's samples a
// pixel each way, averaged as `averaging` says.
Picture sceneTruth(int size, AveragingSpace averaging);

#endif

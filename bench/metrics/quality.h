// Measuring anti-aliasing: a supersampled, box-filtered ground truth and the error of a picture
// against it.
#ifndef JITTERSCENE_BENCH_QUALITY_H
#define JITTERSCENE_BENCH_QUALITY_H

#include <functional>

#include "antialias/antialias.h"
#include "picture/picture.h"

// sRGB's transfer function each way, on values from 0 to 1.
double linearFromSrgb(double encoded);
double srgbFromLinear(double linear);

// The 8-bit code of a mean of values 0-1 averaged in `space`: encoded back to sRGB from linear
// light, as it is when stored.
unsigned char codeOf(double mean, AveragingSpace space);

// "linear light" or "stored values".
const char* spaceName(AveragingSpace space);

// How this GL's accumulation buffer averages the colour buffer, found by averaging white
// and black in it; only a label for its figures, never the ground truth's choice. Needs an
// accumulation buffer; leaves the colour buffer cleared to black.
AveragingSpace accumulationAveraging();

// Part of a picture, as fractions of its width and height from the lower-left corner.
struct Region {
    double left, right, bottom, top;
};

// The same samples averaged both ways: in linear light (sRGB decoded, averaged, encoded), and
// as the values are stored.
struct SupersampledTruth {
    Picture linear;
    Picture stored;
};

// Renders a picture `factor` times larger in each direction, in tiles of at most `maxTile`
// pixels a side in an offscreen framebuffer, and box-filters it down to width x height.
// `draw` loads the projection for the region it is given and draws. Needs a current context
// with framebuffer objects; leaves the window's framebuffer bound and the viewport at
// width x height.
SupersampledTruth supersampledBoth(int width, int height, int factor, int maxTile,
                                   const std::function<void(const Region&)>& draw);

// The largest tile the ground truth draws in on this GL: its largest renderbuffer, and no more
// than 4096 pixels a side.
int truthTileSize();

// One of the two.
Picture supersampled(int width, int height, int factor, int maxTile, AveragingSpace averaging,
                     const std::function<void(const Region&)>& draw);

// `scene` with the frame's projection, unjittered, restricted to `region` of a window of the
// given aspect ratio.
void drawSceneRegion(const PassScene& scene, double aspect, const Region& region);

// Root-mean-square and largest difference of any channel, on the 0-255 scale.
struct PictureError {
    double rmse = 0.0;
    int worst = 0;
};

PictureError compare(const Picture& picture, const Picture& truth);

#endif

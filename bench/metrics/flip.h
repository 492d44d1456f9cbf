// FLIP, the perceptual difference of Andersson et al. (2020) between a reference picture and a
// test picture: how much a viewer sees them differ when flipping between the two, pixel by
// pixel in [0, 1], and its mean, for pictures shown on a display of low dynamic range.
#ifndef JITTERSCENE_BENCH_FLIP_H
#define JITTERSCENE_BENCH_FLIP_H

#include <memory>
#include <vector>

#include "picture/picture.h"

// Where the viewer sits: this far from a monitor this wide, showing this many pixels across.
// The default, a 0.7 m wide 3840-pixel monitor seen from 0.7 m, gives about 67 pixels per degree.
struct FlipViewing {
    double distanceMetres = 0.7;
    double monitorWidthMetres = 0.7;
    int monitorPixels = 3840;
};

// The pixels that fill one degree of the viewer's visual field at the monitor's centre. Throws
// std::invalid_argument unless distance, width and pixels are all positive.
double flipPixelsPerDegree(const FlipViewing& viewing);

// The error at each pixel, in [0, 1], row by row in the pictures' order.
struct FlipMap {
    int width = 0;
    int height = 0;
    std::vector<float> error;

    float at(int x, int y) const { return error[static_cast<size_t>(y) * width + x]; }
    double mean() const;
};

// Both pictures are read as 8-bit sRGB. Beyond the pictures' borders, the filters see the
// nearest border pixel (clamp to edge). Throws std::invalid_argument when the pictures differ
// in size, are empty, or hold fewer or more bytes than their size asks.
FlipMap flip(const Picture& reference, const Picture& test, const FlipViewing& viewing = {});

// The mean of flip(): the one number to rank pictures by.
double flipMean(const Picture& reference, const Picture& test, const FlipViewing& viewing = {});

// A reference picture as FLIP sees it, kept so that many test pictures are set against it
// without seeing it again each time. against() gives what flip() gives, with the same refusals,
// and may be called from several threads at once.
struct FlipSeen;
class FlipReference {
  public:
    explicit FlipReference(const Picture& reference, const FlipViewing& viewing = {});
    FlipMap against(const Picture& test) const;

  private:
    double pixelsPerDegree_;
    std::shared_ptr<const FlipSeen> seen_;
};

// A FLIP map as a picture to look at: black where the pictures agree, through purple and
// orange to pale yellow where they differ most.
Picture flipPicture(const FlipMap& map);

// The filters FLIP uses, exposed so that what is claimed of them can be checked.

// The channels of the opponent colour space that contrast sensitivity is filtered in.
enum class FlipChannel { Achromatic, RedGreen, BlueYellow };

// One separable term of a 2-D filter: weight * taps[x] * taps[y], taps centred on the middle one.
struct FlipSeparableTerm {
    double weight = 0.0;
    std::vector<double> taps;
};

// The contrast sensitivity filter of `channel` at `pixelsPerDegree`, as a sum of terms.
std::vector<FlipSeparableTerm> flipContrastFilter(FlipChannel channel, double pixelsPerDegree);

// The farthest, in pixels along either axis, that a pixel changes the error of another.
int flipReach(double pixelsPerDegree);

#endif

// Shimmer: how much a technique's picture changes as the scene moves by a fraction of a pixel,
// beyond what the truth itself changes. A still picture can match the truth well and still
// crawl along its edges when the camera moves.
#ifndef JITTERSCENE_BENCH_SHIMMER_H
#define JITTERSCENE_BENCH_SHIMMER_H

#include <optional>
#include <vector>

#include "bench/metrics/quality.h"
#include "picture/picture.h"

// Pictures of consecutive views, each a neighbouring sub-pixel shift of the last, taken one
// view at a time: the technique's picture and the truth's. For each step from one view to the
// next, the change of the technique's picture less the change of the truth's, channel by
// channel on the 0-255 scale; the result is the root mean square of that over every step,
// pixel and channel, and its largest magnitude. Zero when the technique changes exactly as the
// truth does, however far from it it is. It keeps only the last view's two pictures.
class ShimmerMeter {
  public:
    // Throws std::invalid_argument when the pictures' sizes differ from each other or from
    // the last view's.
    void add(const Picture& view, const Picture& truth);

    // Needs two views or more; throws std::logic_error before.
    PictureError result() const;

  private:
    std::optional<Picture> lastView_, lastTruth_;
    double squares_ = 0.0;
    double values_ = 0.0;
    int worst_ = 0;
    int steps_ = 0;
};

// The same over whole sequences: `views` and `truths` in order, as many of each, two or more.
PictureError shimmer(const std::vector<const Picture*>& views,
                     const std::vector<const Picture*>& truths);

#endif

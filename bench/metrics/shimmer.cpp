// Shimmer: the change from view to view that the truth does not have.
#include "bench/metrics/shimmer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

void ShimmerMeter::add(const Picture& view, const Picture& truth)
{
    // Checked before any state changes, so a refused pair leaves the meter as it was.
    if (view.rgb.size() != truth.rgb.size() ||
        (lastTruth_ && lastTruth_->rgb.size() != truth.rgb.size())) {
        throw std::invalid_argument("shimmer needs pictures of one size");
    }
    if (lastView_) {
        const std::vector<unsigned char>& from = lastView_->rgb;
        const std::vector<unsigned char>& truthFrom = lastTruth_->rgb;
        for (size_t i = 0; i < truth.rgb.size(); ++i) {
            // Subtracts the truth's own change from the view's: a view going from 100 to 110 while
            // the truth goes from 100 to 104 counts 6. An error that stays constant between views
            // cancels out and counts nothing.
            const int difference = (view.rgb[i] - from[i]) - (truth.rgb[i] - truthFrom[i]);
            squares_ += static_cast<double>(difference) * difference;
            worst_ = std::max(worst_, std::abs(difference));
        }
        values_ += static_cast<double>(truth.rgb.size());
        ++steps_;
    }
    // Replaced only after the loop, which still needs the previous pair; the first call does no
    // more than this.
    lastView_ = view;
    lastTruth_ = truth;
}

PictureError ShimmerMeter::result() const
{
    if (steps_ == 0) {
        throw std::logic_error("shimmer needs two views or more");
    }
    PictureError error;
    // Steps between empty pictures add no values, and then the error is 0 rather than 0 / 0.
    error.rmse = values_ > 0.0 ? std::sqrt(squares_ / values_) : 0.0;
    error.worst = worst_;
    return error;
}

// Views must come in display order, since each is measured against the one before it. Fewer than
// two make result() throw.
PictureError shimmer(const std::vector<const Picture*>& views,
                     const std::vector<const Picture*>& truths)
{
    if (views.size() != truths.size()) {
        throw std::invalid_argument("shimmer needs a truth for every view");
    }
    ShimmerMeter meter;
    for (size_t i = 0; i < views.size(); ++i) {
        meter.add(*views[i], *truths[i]);
    }
    return meter.result();
}

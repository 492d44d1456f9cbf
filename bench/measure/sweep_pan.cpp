// The sweep's pans: the slow one its shimmer is taken over, and the long one a point drawn frame
// by frame follows, against each frame's own ground truth.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "bench/measure/sweep.h"
#include "bench/measure/timing.h"

JitterPattern shimmerViews(int count)
{
    JitterPattern views;
    for (int i = 0; i < count; ++i) {
        const double t = (i + 0.5) / count - 0.5;
        views.push_back({t, 0.5 * t});
    }
    return views;
}

JitterPattern longPan(int frames)
{
    JitterPattern views;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i - (frames - 1)) / kShimmerViews;
        views.push_back({t, 0.5 * t});
    }
    return views;
}

double drawAlongPan(
    const SweepEntry& entry, WindowSize size,
    const std::function<void(const Picture& frame, const SupersampledTruth& truth)>& seen)
{
    const double aspect = static_cast<double>(size.width) / size.height;
    const JitterPattern views = longPan(entry.point.frames);
    if (entry.lead) {
        entry.lead(views[0]);
    }
    double firstFrameMs = 0.0;
    for (size_t f = 0; f < views.size(); ++f) {
        const Jitter view = views[f];
        const double ms = timeOnce([&] { entry.draw(view); });
        if (f == 0) {
            firstFrameMs = ms;
        }
        if (static_cast<int>(f) < entry.point.reportFrom) {
            continue;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const Picture frame = readPicture(size.width, size.height);
        // The scene moved by `view` pixels, as a jitter of `view` moves it.
        const double dx = view.x / size.width;
        const double dy = view.y / size.height;
        const SupersampledTruth truth = supersampledBoth(
            size.width, size.height, kSupersampling, truthTileSize(), [&](const Region& region) {
                drawSceneRegion(aspect, {region.left - dx, region.right - dx, region.bottom - dy,
                                         region.top - dy});
            });
        seen(frame, truth);
    }
    return firstFrameMs;
}

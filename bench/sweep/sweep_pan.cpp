// The sweep's motions: the slow pan its shimmer is taken over, and the long pan and the orbit a
// point drawn frame by frame follows, against each frame's own ground truth.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <deque>

#include "bench/metrics/timing.h"
#include "bench/sweep/sweep.h"

namespace {

// Depths differing by more than this share of a point's distance are two surfaces.
constexpr double kSameSurface = 0.03;

// One frame's camera and the depth of every pixel of an unjittered pass from it.
struct SeenDepth {
    Matrix viewProjection;
    std::vector<float> depth;
};

SeenDepth seenDepth(double aspect, const CameraPose& pose, WindowSize size)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawPosedPass(aspect, pose);
    SeenDepth seen{viewProjection(aspect, pose),
                   std::vector<float>(static_cast<size_t>(size.width) * size.height)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, size.height, GL_DEPTH_COMPONENT, GL_FLOAT, seen.depth.data());
    return seen;
}

double distanceOf(double windowDepth)
{
    return passNear * passFar / (passFar - windowDepth * (passFar - passNear));
}

// The pixels of `now` whose surface one of `before` saw behind something nearer, or not at
// all, off its window's edge.
std::vector<bool> uncovered(const SeenDepth& now, const std::deque<SeenDepth>& before,
                            WindowSize size)
{
    std::vector<bool> mask(now.depth.size(), false);
    std::vector<Matrix> into;
    const Matrix back = inverse(now.viewProjection);
    for (const SeenDepth& then : before) {
        into.push_back(product(then.viewProjection, back));
    }
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const size_t i = static_cast<size_t>(y) * size.width + x;
            const double d = now.depth[i];
            if (d >= 1.0) {
                continue;  // the background is the same black from everywhere
            }
            const double ndc[4] = {(x + 0.5) / size.width * 2 - 1, (y + 0.5) / size.height * 2 - 1,
                                   d * 2 - 1, 1};
            for (size_t b = 0; b < before.size() && !mask[i]; ++b) {
                double clip[4] = {0, 0, 0, 0};
                for (int row = 0; row < 4; ++row) {
                    for (int k = 0; k < 4; ++k) {
                        clip[row] += into[b][k * 4 + row] * ndc[k];
                    }
                }
                const int qx =
                    static_cast<int>(std::floor((clip[0] / clip[3] * 0.5 + 0.5) * size.width));
                const int qy =
                    static_cast<int>(std::floor((clip[1] / clip[3] * 0.5 + 0.5) * size.height));
                const double depth = clip[2] / clip[3] * 0.5 + 0.5;
                mask[i] = qx < 0 || qy < 0 || qx >= size.width || qy >= size.height ||
                          distanceOf(before[b].depth[static_cast<size_t>(qy) * size.width + qx]) <
                              distanceOf(depth) * (1.0 - kSameSurface);
            }
        }
    }
    return mask;
}

}  // namespace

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

std::vector<CameraPose> motionPoses(Motion motion, int frames)
{
    std::vector<CameraPose> poses;
    const JitterPattern pan = longPan(frames);
    for (int i = 0; i < frames; ++i) {
        if (motion == Motion::Pan) {
            poses.push_back({pan[static_cast<size_t>(i)], 0.0});
        } else {
            poses.push_back({{}, (i - (frames - 1)) * kOrbitDegreesPerFrame});
        }
    }
    return poses;
}

std::vector<MotionFirstUse> drawAlongMotion(
    const std::vector<const SweepEntry*>& entries, Motion motion, WindowSize size,
    const std::function<void(size_t entry, const Picture& frame, const MotionFrame& known)>& seen)
{
    std::vector<MotionFirstUse> firstUse(entries.size());
    if (entries.empty()) {
        return firstUse;
    }
    const double aspect = static_cast<double>(size.width) / size.height;
    const std::vector<CameraPose> poses = motionPoses(motion, entries[0]->point.frames);
    const int reportFrom = entries[0]->point.reportFrom;
    for (const SweepEntry* entry : entries) {
        if (entry->lead) {
            entry->lead(poses[0].shift);
        }
    }
    std::vector<Picture> frames(entries.size());
    std::deque<SeenDepth> depths;  // the frames before, the last one first
    for (size_t f = 0; f < poses.size(); ++f) {
        const CameraPose& pose = poses[f];
        for (size_t e = 0; e < entries.size(); ++e) {
            const SweepEntry& entry = *entries[e];
            if (entry.prepare) {
                const double prepared = timeOnce(entry.prepare);
                if (f == 0) {
                    firstUse[e].setupMs = prepared;
                }
            }
            const double ms = timeOnce([&] {
                if (entry.drawPosed) {
                    entry.drawPosed(pose);
                } else {
                    entry.draw(pose.shift);
                }
            });
            if (f == 0) {
                firstUse[e].firstFrameMs = ms;
            }
            if (static_cast<int>(f) >= reportFrom) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                frames[e] = readPicture(size.width, size.height);
            }
        }
        SeenDepth depth = seenDepth(aspect, pose, size);
        if (static_cast<int>(f) >= reportFrom) {
            MotionFrame known;
            known.uncovered = uncovered(depth, depths, size);
            known.truth = supersampledBoth(
                size.width, size.height, kSupersampling, truthTileSize(),
                [&](const Region& region) { drawPosedRegion(aspect, pose, size, region); });
            for (size_t e = 0; e < entries.size(); ++e) {
                seen(e, frames[e], known);
            }
        }
        depths.push_front(std::move(depth));
        if (depths.size() > static_cast<size_t>(kUncoveredFrames)) {
            depths.pop_back();
        }
    }
    return firstUse;
}

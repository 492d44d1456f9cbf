// The sweep's motions: the slow pan its shimmer is taken over, and the long pan and the orbit a
// point drawn frame by frame follows, against each frame's own ground truth.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "bench/measure/sweep.h"
#include "bench/measure/timing.h"

// Builds the camera paths and draws entries along them. shimmerViews spaces its shifts evenly
// around zero, while longPan and motionPoses end at the unshifted, unturned view. drawAlongMotion
// walks those poses frame by frame, drawing every entry at a pose before the next pose, and hands
// each reported picture to the callback with a supersampled truth of the same pose.
JitterPattern shimmerViews(int count)
{
    JitterPattern views;
    for (int i = 0; i < count; ++i) {
        // Midpoints of equal steps, symmetric about zero: a count of 4 gives -0.375, -0.125, 0.125
        // and 0.375.
        const double t = (i + 0.5) / count - 0.5;
        views.push_back({t, 0.5 * t});
    }
    return views;
}

JitterPattern longPan(int frames)
{
    JitterPattern views;
    for (int i = 0; i < frames; ++i) {
        // The last frame lands on t = 0, and each step is 1 / kShimmerViews whatever the number of
        // frames.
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

std::vector<double> drawAlongMotion(const std::vector<const SweepEntry*>& entries, Motion motion,
                                    WindowSize size,
                                    const std::function<void(size_t entry, const Picture& frame,
                                                             const SupersampledTruth& truth)>& seen)
{
    std::vector<double> firstFrameMs(entries.size(), 0.0);
    if (entries.empty()) {
        return firstFrameMs;
    }
    const double aspect = static_cast<double>(size.width) / size.height;
    const std::vector<CameraPose> poses = motionPoses(motion, entries[0]->point.frames);
    // The first entry's frames and reportFrom govern the whole run, so all entries passed together
    // must share them.
    const int reportFrom = entries[0]->point.reportFrom;
    for (const SweepEntry* entry : entries) {
        if (entry->lead) {
            // Runs once per entry, before any frame is drawn; along the orbit this shift is zero.
            entry->lead(poses[0].shift);
        }
    }
    std::vector<Picture> frames(entries.size());
    for (size_t f = 0; f < poses.size(); ++f) {
        const CameraPose& pose = poses[f];
        for (size_t e = 0; e < entries.size(); ++e) {
            const SweepEntry& entry = *entries[e];
            const double ms = timeOnce([&] {
                if (entry.drawPosed) {
                    entry.drawPosed(pose);
                } else {
                    entry.draw(pose.shift);
                }
            });
            if (f == 0) {
                firstFrameMs[e] = ms;
            }
            if (static_cast<int>(f) >= reportFrom) {
                // An entry may leave its own framebuffer bound, and the picture must be read
                // before the next entry draws over the window.
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                frames[e] = readPicture(size.width, size.height);
            }
        }
        if (static_cast<int>(f) < reportFrom) {
            continue;
        }
        // Drawn once per reported frame, after all pictures are read back, and shared by every
        // entry.
        const SupersampledTruth truth = supersampledBoth(
            size.width, size.height, kSupersampling, truthTileSize(),
            [&](const Region& region) { drawPosedRegion(aspect, pose, size, region); });
        for (size_t e = 0; e < entries.size(); ++e) {
            seen(e, frames[e], truth);
        }
    }
    return firstFrameMs;
}

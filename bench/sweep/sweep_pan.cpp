// The sweep's motions: the slow pan its shimmer is taken over, and the long pan and the orbits
// a point drawn frame by frame follows, against each frame's own ground truth and the pixels
// each frame uncovers.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <tuple>
#include <utility>

#include "bench/error.h"
#include "bench/metrics/timing.h"
#include "bench/sweep/sweep.h"

namespace {

// Depths differing by more than this share of a point's distance are two surfaces.
constexpr double kSameSurface = 0.03;
// How far from a pixel's centre, in pixels, the surface's own slope is allowed for: as far as
// a texel of its footprint can lie.
constexpr double kFootprintReach = 1.5;
// A texel of a footprint lies within this many pixels of the point each way: what is carried
// back from one any further has moved across the window by more than the footprint.
constexpr double kTexelReach = 1.0;
// A texel of a footprint weighted less than this is not in it: a point reprojected onto a
// texel's centre is that texel's alone, whatever rounding puts it a hair to one side.
constexpr double kLeastWeight = 1e-3;

// Each solid in its diffuse material, unlit, at the depth the fixed pipeline gives it.
const char* const kVertexSource = R"(#version 130
flat out vec4 solid;
void main()
{
    gl_Position = ftransform();
    solid = gl_FrontMaterial.diffuse;
}
)";
const char* const kFragmentSource = R"(#version 130
flat in vec4 solid;
void main()
{
    gl_FragColor = vec4(solid.rgb, 1.0);
}
)";

GLuint compiled(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

double distanceOf(double windowDepth)
{
    return passNear * passFar / (passFar - windowDepth * (passFar - passNear));
}

// The columns (or rows) of the bilinear footprint of `position` pixels along an axis of
// `extent`, within the window: first and last, none where last < first.
std::pair<int, int> footprint(double position, int extent)
{
    const double texel = position - 0.5;
    const double base = std::floor(texel);
    const double t = texel - base;
    const int first = static_cast<int>(base) + (t > 1.0 - kLeastWeight ? 1 : 0);
    const int last = static_cast<int>(base) + (t > kLeastWeight ? 1 : 0);
    return {std::max(first, 0), std::min(last, extent - 1)};
}

// A point of one frame carried into another by their cameras: where it lands (window pixels)
// and how far it is from that camera.
struct Carried {
    double x, y, distance;
};

Carried carried(const Matrix& into, double x, double y, double windowDepth, WindowSize size)
{
    const double ndc[4] = {x / size.width * 2 - 1, y / size.height * 2 - 1, windowDepth * 2 - 1, 1};
    double clip[4] = {0, 0, 0, 0};
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) {
            clip[row] += into[k * 4 + row] * ndc[k];
        }
    }
    return {(clip[0] / clip[3] * 0.5 + 0.5) * size.width,
            (clip[1] / clip[3] * 0.5 + 0.5) * size.height,
            distanceOf(clip[2] / clip[3] * 0.5 + 0.5)};
}

// How much the distance of the solid `frame` shows at pixel i changes to a nearest neighbour
// of the same solid: a steep surface (a sphere near its outline) changes by more than the
// tolerance from one texel to the next. A pixel with no such neighbour is a sliver of its
// solid, whose depth a pixel away nothing tells: infinite.
double slopeAt(const SeenFrame& frame, size_t i, WindowSize size)
{
    const int x = static_cast<int>(i % size.width), y = static_cast<int>(i / size.width);
    double slope = -1.0;
    const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& [dx, dy] : around) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= size.width || ny >= size.height) {
            continue;
        }
        const size_t n = static_cast<size_t>(ny) * size.width + nx;
        if (frame.depth[n] < 1.0 && frame.solid[n] == frame.solid[i]) {
            slope =
                std::max(slope, std::abs(distanceOf(frame.depth[n]) - distanceOf(frame.depth[i])));
        }
    }
    return slope < 0.0 ? std::numeric_limits<double>::infinity() : slope;
}

// What pixel i of `from` shows, looked for in `in` where the cameras carry it: the texels of
// its bilinear footprint there, and whether one of them holds it (the same solid at the same
// depth, or at any depth `anyDepth`; or the background for the background); none where they
// lie off the window.
struct Looked {
    Carried at;
    double slack;  // the distance it may differ by and still be the same surface
    int left, right, bottom, top;
    bool held;
};

Looked lookFor(const SeenFrame& from, size_t i, const SeenFrame& in, const Matrix& into,
               WindowSize size, bool anyDepth = false)
{
    const int x = static_cast<int>(i % size.width), y = static_cast<int>(i / size.width);
    const bool background = from.depth[i] >= 1.0;
    Looked looked{carried(into, x + 0.5, y + 0.5, from.depth[i], size), 0.0, 0, 0, 0, 0, false};
    std::tie(looked.left, looked.right) = footprint(looked.at.x, size.width);
    std::tie(looked.bottom, looked.top) = footprint(looked.at.y, size.height);
    looked.slack = looked.at.distance * kSameSurface +
                   (background ? 0.0 : slopeAt(from, i, size) * kFootprintReach);
    for (int qy = looked.bottom; qy <= looked.top && !looked.held; ++qy) {
        for (int qx = looked.left; qx <= looked.right && !looked.held; ++qx) {
            const size_t q = static_cast<size_t>(qy) * size.width + qx;
            const double seen = in.depth[q];
            looked.held = background
                              ? seen >= 1.0
                              : seen < 1.0 && in.solid[q] == from.solid[i] &&
                                    (anyDepth || std::abs(distanceOf(seen) - looked.at.distance) <=
                                                     looked.slack);
        }
    }
    return looked;
}

}  // namespace

SurfaceReader::SurfaceReader()
{
    vertexShader_ = compiled(GL_VERTEX_SHADER, kVertexSource);
    fragmentShader_ = compiled(GL_FRAGMENT_SHADER, kFragmentSource);
    GLint linked = GL_FALSE;
    if (vertexShader_ != 0 && fragmentShader_ != 0) {
        program_ = glCreateProgram();
        glAttachShader(program_, vertexShader_);
        glAttachShader(program_, fragmentShader_);
        glLinkProgram(program_);
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    }
    if (linked != GL_TRUE) {
        glDeleteProgram(program_);
        glDeleteShader(vertexShader_);
        glDeleteShader(fragmentShader_);
        throw BenchError(
            "the sweep's motions: this GL cannot run the GLSL 1.30 program that "
            "reads which solid each pixel shows");
    }
}

SurfaceReader::~SurfaceReader()
{
    glDeleteProgram(program_);
    glDeleteShader(vertexShader_);
    glDeleteShader(fragmentShader_);
}

SeenFrame SurfaceReader::read(WindowSize size, const std::function<void()>& draw) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DITHER);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glUseProgram(program_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    glUseProgram(0);
    glPopAttrib();
    Matrix projection{}, modelView{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.data());
    const size_t pixels = static_cast<size_t>(size.width) * size.height;
    SeenFrame seen{product(projection, modelView), std::vector<float>(pixels),
                   std::vector<unsigned>(pixels)};
    std::vector<unsigned char> rgb(3 * pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, size.height, GL_DEPTH_COMPONENT, GL_FLOAT, seen.depth.data());
    glReadPixels(0, 0, size.width, size.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    for (size_t i = 0; i < pixels; ++i) {
        seen.solid[i] = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    }
    return seen;
}

std::vector<bool> uncoveredPixels(const SeenFrame& now, const std::vector<const SeenFrame*>& before,
                                  WindowSize size)
{
    std::vector<bool> mask(now.depth.size(), false);
    std::vector<Matrix> into, back;
    const Matrix fromNow = inverse(now.viewProjection);
    for (const SeenFrame* then : before) {
        into.push_back(product(then->viewProjection, fromNow));
        back.push_back(product(now.viewProjection, inverse(then->viewProjection)));
    }
    for (size_t i = 0; i < mask.size(); ++i) {
        for (size_t b = 0; b < before.size() && !mask[i]; ++b) {
            const SeenFrame& then = *before[b];
            const Looked looked = lookFor(now, i, then, into[b], size);
            const bool off = looked.left > looked.right || looked.bottom > looked.top;
            if (looked.held || (off && now.depth[i] >= 1.0)) {
                // The background is the same from everywhere: where it comes in at the
                // window's edge nothing was hidden.
                continue;
            }
            // A sliver (or a gap) thinner than a pixel can lie between the texels of one frame
            // and over a pixel's centre in the next without anything moving across it: it is
            // uncovered only if some texel of its footprint showed, in front of it or beside it,
            // what is not beside it now. What lay behind it cannot have hidden it; and a solid's
            // own fold can be such a sliver in front of itself, so its depth is not asked.
            const double x = static_cast<double>(i % size.width) + 0.5;
            const double y = static_cast<double>(i / size.width) + 0.5;
            bool moved = off;
            for (int qy = looked.bottom; qy <= looked.top && !moved; ++qy) {
                for (int qx = looked.left; qx <= looked.right && !moved; ++qx) {
                    const size_t q = static_cast<size_t>(qy) * size.width + qx;
                    if (distanceOf(then.depth[q]) > looked.at.distance + looked.slack) {
                        continue;
                    }
                    const Looked again = lookFor(then, q, now, back[b], size, true);
                    moved = !again.held || std::abs(again.at.x - x) > kTexelReach ||
                            std::abs(again.at.y - y) > kTexelReach;
                }
            }
            mask[i] = moved;
        }
    }
    return mask;
}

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

double orbitDegreesPerFrame(Motion motion)
{
    return motion == Motion::FastOrbit ? kFastOrbitDegreesPerFrame
           : motion == Motion::Orbit   ? kOrbitDegreesPerFrame
                                       : 0.0;
}

bool drawsMotion(Motion motion, WindowSize size)
{
    return motion != Motion::Orbit || drawsTheOrbit(size);
}

std::vector<CameraPose> motionPoses(Motion motion, int frames)
{
    std::vector<CameraPose> poses;
    const JitterPattern pan = longPan(frames);
    for (int i = 0; i < frames; ++i) {
        if (motion == Motion::Pan) {
            poses.push_back({pan[static_cast<size_t>(i)], 0.0});
        } else {
            poses.push_back({{}, (i - (frames - 1)) * orbitDegreesPerFrame(motion)});
        }
    }
    return poses;
}

namespace {

// Each entry led up to the motion's first frame, to forget what the frames before it left.
void leadUp(const std::vector<const SweepEntry*>& entries, const CameraPose& first)
{
    for (const SweepEntry* entry : entries) {
        if (entry->lead) {
            entry->lead(first.shift);
        }
    }
}

bool anyToldUncovered(const std::vector<const SweepEntry*>& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const SweepEntry* entry) { return bool(entry->beforeFrame); });
}

// Frame f of every entry, each told first what the frame uncovers, its prepare untimed and its
// draw timed; from reportFrom on, each one's picture kept in `frames`.
void drawEntries(const std::vector<const SweepEntry*>& entries, size_t f, const CameraPose& pose,
                 const std::vector<bool>& justUncovered, int reportFrom, WindowSize size,
                 std::vector<Picture>& frames, std::vector<MotionFirstUse>& firstUse)
{
    for (size_t e = 0; e < entries.size(); ++e) {
        const SweepEntry& entry = *entries[e];
        if (entry.beforeFrame) {
            entry.beforeFrame(justUncovered);
        }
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
}

// What is known of a reported frame: its truth, and what it uncovered since any of `before`.
MotionFrame knownOf(const PassScene& scene, const CameraPose& pose, WindowSize size,
                    const SeenFrame& now, const std::deque<SeenFrame>& before)
{
    const double aspect = static_cast<double>(size.width) / size.height;
    MotionFrame known;
    std::vector<const SeenFrame*> earlier;
    for (const SeenFrame& then : before) {
        earlier.push_back(&then);
    }
    known.uncovered = uncoveredPixels(now, earlier, size);
    known.truth = supersampledBoth(
        size.width, size.height, kSupersampling, truthTileSize(),
        [&](const Region& region) { drawPosedRegion(scene, aspect, pose, size, region); });
    return known;
}

}  // namespace

std::vector<MotionFirstUse> drawAlongMotion(
    const std::vector<const SweepEntry*>& entries, const PassScene& scene, Motion motion,
    WindowSize size,
    const std::function<void(size_t entry, const Picture& frame, const MotionFrame& known)>& seen)
{
    std::vector<MotionFirstUse> firstUse(entries.size());
    if (entries.empty()) {
        return firstUse;
    }
    const double aspect = static_cast<double>(size.width) / size.height;
    const std::vector<CameraPose> poses = motionPoses(motion, entries[0]->point.frames);
    const int reportFrom = entries[0]->point.reportFrom;
    leadUp(entries, poses[0]);
    const bool toldUncovered = anyToldUncovered(entries);
    const SurfaceReader reader;
    std::vector<Picture> frames(entries.size());
    std::deque<SeenFrame> before;  // the frames before, the last one first
    for (size_t f = 0; f < poses.size(); ++f) {
        const CameraPose& pose = poses[f];
        // Seen first, so that an entry can be told what this frame uncovers before it draws.
        SeenFrame now = reader.read(size, [&] {
            loadPose(aspect, pose, {});
            scene.draw();
        });
        std::vector<bool> justUncovered;
        if (toldUncovered) {
            justUncovered = before.empty() ? std::vector<bool>(now.depth.size(), false)
                                           : uncoveredPixels(now, {&before.front()}, size);
        }
        drawEntries(entries, f, pose, justUncovered, reportFrom, size, frames, firstUse);
        if (static_cast<int>(f) >= reportFrom) {
            const MotionFrame known = knownOf(scene, pose, size, now, before);
            for (size_t e = 0; e < entries.size(); ++e) {
                seen(e, frames[e], known);
            }
        }
        before.push_front(std::move(now));
        if (before.size() > static_cast<size_t>(kUncoveredFrames)) {
            before.pop_back();
        }
    }
    return firstUse;
}

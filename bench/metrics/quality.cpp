// The ground truth is the scene rendered at many samples per pixel and box-filtered over one
// pixel: the mean colour of the pixel's square, which is what every technique here estimates.
#define GL_GLEXT_PROTOTYPES
#include "bench/metrics/quality.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "antialias/antialias.h"

namespace {

// The value each 8-bit code contributes to an average.
std::array<double, 256> decodingTable(AveragingSpace averaging)
{
    // Filled once per call so that the per-sample loop does a lookup rather than a pow for every
    // channel.
    std::array<double, 256> table{};
    for (int code = 0; code < 256; ++code) {
        const double c = code / 255.0;
        table[code] = averaging == AveragingSpace::LinearLight ? linearFromSrgb(c) : c;
    }
    return table;
}

// An offscreen colour and depth buffer of one tile's size, bound while it lives.
class TileFramebuffer {
  public:
    // The first renderbuffer holds colour, the second depth. The constructor leaves the
    // framebuffer bound, so whatever is drawn or read next goes to it without another bind.
    TileFramebuffer(int width, int height)
    {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[1]);
    }

    ~TileFramebuffer()
    {
        // Gives drawing back to the window's framebuffer before the names are deleted.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &framebuffer_);
    }

    // A copy would hold the same GL names, and both destructors would delete them.
    TileFramebuffer(const TileFramebuffer&) = delete;
    TileFramebuffer& operator=(const TileFramebuffer&) = delete;

  private:
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
};

}  // namespace

double linearFromSrgb(double encoded)
{
    // The curve is a straight line near black and a power above it: 0.02 decodes to about 0.0015,
    // 0.5 to about 0.214.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double srgbFromLinear(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Clamping comes before the scaling, so a mean a little outside 0 to 1 cannot wrap round in the
// narrowing to a byte. A mean of 0.5 gives 127.5, rounded to 128, as stored, but encodes to about
// 0.735, and so to 188, from linear light.
unsigned char codeOf(double mean, AveragingSpace space)
{
    const double c = space == AveragingSpace::LinearLight ? srgbFromLinear(mean) : mean;
    return static_cast<unsigned char>(std::lround(255.0 * std::clamp(c, 0.0, 1.0)));
}

const char* spaceName(AveragingSpace space)
{
    return space == AveragingSpace::LinearLight ? "linear light" : "stored values";
}

int truthTileSize()
{
    GLint maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    return std::min(maxRenderbuffer, 4096);
}

AveragingSpace accumulationAveraging()
{
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL_LOAD replaces what the accumulation buffer held, so no clear of it is needed first. White
    // enters at half weight here and black at half weight below, and GL_RETURN writes their sum
    // back to the colour buffer.
    glAccum(GL_LOAD, 0.5f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glAccum(GL_ACCUM, 0.5f);
    glAccum(GL_RETURN, 1.0f);
    // The clears cover the buffer evenly, so one pixel tells the result.
    const Picture mean = readPicture(1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Half of white is 128 as stored, and about 188 when encoded back from linear light.
    return mean.rgb[0] > 160 ? AveragingSpace::LinearLight : AveragingSpace::StoredValues;
}

SupersampledTruth supersampledBoth(int width, int height, int factor, int maxTile,
                                   const std::function<void(const Region&)>& draw)
{
    const std::array<double, 256> linear = decodingTable(AveragingSpace::LinearLight);
    const int fullWidth = width * factor;
    const int fullHeight = height * factor;
    // Whole output pixels per tile, so no output pixel straddles two tiles.
    const int tile = std::max(1, maxTile / factor) * factor;
    // Widened to size_t before multiplying, so a large picture's channel count does not overflow
    // an int.
    const size_t channels = 3 * static_cast<size_t>(width) * height;
    std::vector<double> linearSums(channels, 0.0);
    // Stored codes are summed as integers, which keeps this sum exact until the final division.
    std::vector<long> storedSums(channels, 0);
    {
        // The tile is a whole multiple of factor: with maxTile 4096 and factor 3 it is 1365 * 3 =
        // 4095. A picture smaller than that gets a framebuffer of its own size. The enclosing
        // block ends the framebuffer's life before the viewport is restored below.
        const TileFramebuffer framebuffer(std::min(tile, fullWidth), std::min(tile, fullHeight));
        for (int y0 = 0; y0 < fullHeight; y0 += tile) {
            for (int x0 = 0; x0 < fullWidth; x0 += tile) {
                // The last column and row of tiles may be cut short: a full width of 10000 in
                // tiles of 4096 leaves 1808 for the third.
                const int w = std::min(tile, fullWidth - x0);
                const int h = std::min(tile, fullHeight - y0);
                // Each tile is drawn at the framebuffer's own corner; only the region passed to
                // draw says where it lies in the whole picture.
                glViewport(0, 0, w, h);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                // One tile's right edge is the next one's left edge, computed from the same
                // integer, so tiles meet without gap or overlap. For a width of 10000, the second
                // tile of 4096 spans 0.4096 to 0.8192.
                draw({static_cast<double>(x0) / fullWidth, static_cast<double>(x0 + w) / fullWidth,
                      static_cast<double>(y0) / fullHeight,
                      static_cast<double>(y0 + h) / fullHeight});
                const Picture samples = readPicture(w, h);
                for (int y = 0; y < h; ++y) {
                    // Integer division sends each factor by factor block of samples to one output
                    // pixel: with factor 4, x0 4096 and x 5, sample column 4101 lands in output
                    // column 1025.
                    const size_t row = static_cast<size_t>((y0 + y) / factor) * width;
                    for (int x = 0; x < w; ++x) {
                        const unsigned char* in =
                            &samples.rgb[3 * (static_cast<size_t>(y) * w + x)];
                        const size_t out = 3 * (row + (x0 + x) / factor);
                        for (int c = 0; c < 3; ++c) {
                            // Both sums are fed by the same samples, so the two truths differ only
                            // in how they average.
                            linearSums[out + c] += linear[in[c]];
                            storedSums[out + c] += in[c];
                        }
                    }
                }
            }
        }
    }
    glViewport(0, 0, width, height);

    SupersampledTruth truth{{width, height, std::vector<unsigned char>(channels)},
                            {width, height, std::vector<unsigned char>(channels)}};
    // Every output pixel receives exactly factor * factor samples, so one divisor serves them all.
    const double samplesPerPixel = static_cast<double>(factor) * factor;
    for (size_t i = 0; i < channels; ++i) {
        truth.linear.rgb[i] = codeOf(linearSums[i] / samplesPerPixel, AveragingSpace::LinearLight);
        // The stored sum is in codes, hence the extra division by 255. With factor 4 and half the
        // 16 samples white, 2040 / 16 / 255 is 0.5, code 128; the linear truth for the same pixel
        // is 188.
        truth.stored.rgb[i] =
            codeOf(storedSums[i] / samplesPerPixel / 255.0, AveragingSpace::StoredValues);
    }
    return truth;
}

Picture supersampled(int width, int height, int factor, int maxTile, AveragingSpace averaging,
                     const std::function<void(const Region&)>& draw)
{
    // Both averages are computed and one is dropped, so a caller that wants both should call
    // supersampledBoth once rather than render twice through here.
    SupersampledTruth truth = supersampledBoth(width, height, factor, maxTile, draw);
    return averaging == AveragingSpace::LinearLight ? std::move(truth.linear)
                                                    : std::move(truth.stored);
}

void drawSceneRegion(const PassScene& scene, double aspect, const Region& region)
{
    // The passes' unjittered frustum, its bounds at the near plane.
    const double top = passNear * std::tan(passFovyDegrees / 2.0 * M_PI / 180.0);
    const double right = top * aspect;
    // Maps the region's fractions linearly onto the near plane: 0 gives -right, 1 gives right, and
    // with right at 2, a region from 0.25 to 0.5 spans -1 to 0. The full region 0 to 1 therefore
    // gives the whole frustum, and tiles together show the same view as one undivided drawing.
    jitteredFrustum(-right + 2.0 * right * region.left, -right + 2.0 * right * region.right,
                    -top + 2.0 * top * region.bottom, -top + 2.0 * top * region.top, passNear,
                    passFar, 0.0, 0.0, 0.0, 0.0, 1.0);
    scene.draw();
}

// Both pictures must have the same size and not be empty: the loop runs over the truth's values,
// reads the picture at the same index, and the mean divides by their count.
PictureError compare(const Picture& picture, const Picture& truth)
{
    PictureError error;
    double squares = 0.0;
    for (size_t i = 0; i < truth.rgb.size(); ++i) {
        // The bytes are promoted to int before subtracting, so the difference keeps its sign until
        // abs.
        const int difference = std::abs(picture.rgb[i] - truth.rgb[i]);
        squares += static_cast<double>(difference) * difference;
        error.worst = std::max(error.worst, difference);
    }
    // The mean is over channel values, not pixels: one pixel off by 3, 0 and 4 gives the root of
    // 25 / 3, about 2.89.
    error.rmse = std::sqrt(squares / truth.rgb.size());
    return error;
}

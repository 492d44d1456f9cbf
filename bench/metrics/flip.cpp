// FLIP: the colour pipeline and the feature pipeline over two pictures, and their combination.
#include "bench/metrics/flip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colour differences are compressed by this power before they are mapped to [0, 1].
constexpr double kColourExponent = 0.7;
// The share of the largest compressed difference that is spread over [0, kColourBreakError).
constexpr double kColourBreakShare = 0.4;
// The error at that share; the rest of the range rises slowly from here to 1.
constexpr double kColourBreakError = 0.95;
// The Hunt effect: chroma is seen in proportion to lightness, this much per unit of L*.
constexpr double kHuntScale = 0.01;
// The feature detectors' width in degrees; their Gaussian's deviation is half of it.
constexpr double kFeatureWidthDegrees = 0.082;
// Feature differences are compressed by this power.
constexpr double kFeatureExponent = 0.5;
// Gaussians are cut off this many standard deviations from their centre.
constexpr double kCutOffDeviations = 3.0;

// A contrast sensitivity function a1 exp(-b1 f^2) + a2 exp(-b2 f^2) of frequency f in cycles
// per degree. The single-Gaussian channels carry a second term of no weight.
struct Sensitivity {
    double a1, b1, a2, b2;
};
constexpr Sensitivity kAchromatic = {1.0, 0.0047, 0.0, 1e-5};
constexpr Sensitivity kRedGreen = {1.0, 0.0053, 0.0, 1e-5};
constexpr Sensitivity kBlueYellow = {34.1, 0.04, 13.5, 0.025};
// The widest of the terms, which sets one radius for all three filters.
constexpr double kWidestB = std::max(
    {kAchromatic.b1, kAchromatic.b2, kRedGreen.b1, kRedGreen.b2, kBlueYellow.b1, kBlueYellow.b2});

// Linear sRGB (D65) to CIE XYZ, and back.
using Matrix = std::array<std::array<double, 3>, 3>;
constexpr Matrix kRgbToXyz = {{{0.4124564, 0.3575761, 0.1804375},
                               {0.2126729, 0.7151522, 0.0721750},
                               {0.0193339, 0.1191920, 0.9503041}}};
constexpr Matrix kXyzToRgb = {{{3.2404542, -1.5371385, -0.4985314},
                               {-0.9692660, 1.8760108, 0.0415560},
                               {0.0556434, -0.2040259, 1.0572252}}};

using Colour = std::array<double, 3>;

Colour times(const Matrix& m, const Colour& c)
{
    Colour result{};
    for (int i = 0; i < 3; ++i) {
        result[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2];
    }
    return result;
}

// The white both opponent spaces are relative to: the XYZ of linear RGB (1, 1, 1).
const Colour& white()
{
    static const Colour kWhite = times(kRgbToXyz, {1.0, 1.0, 1.0});
    return kWhite;
}

double decodeSrgb(double code)
{
    return code <= 0.04045 ? code / 12.92 : std::pow((code + 0.055) / 1.055, 2.4);
}

// YyCxCz: CIELAB with its cube root left out, so that it is linear in XYZ and may be filtered.
Colour yyCxCz(const Colour& linearRgb)
{
    const Colour xyz = times(kRgbToXyz, linearRgb);
    const double x = xyz[0] / white()[0], y = xyz[1] / white()[1], z = xyz[2] / white()[2];
    return {116.0 * y - 16.0, 500.0 * (x - y), 200.0 * (y - z)};
}

Colour linearRgbOf(const Colour& opponent)
{
    const double y = (opponent[0] + 16.0) / 116.0;
    const Colour xyz = {(opponent[1] / 500.0 + y) * white()[0], y * white()[1],
                        (y - opponent[2] / 200.0) * white()[2]};
    return times(kXyzToRgb, xyz);
}

double labCurve(double t)
{
    constexpr double kDelta = 6.0 / 29.0;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}

// CIELAB with its chroma scaled by lightness, of a linear RGB colour clamped into the gamut.
Colour huntLab(Colour linearRgb)
{
    for (double& channel : linearRgb) {
        channel = std::clamp(channel, 0.0, 1.0);
    }
    const Colour xyz = times(kRgbToXyz, linearRgb);
    const double fx = labCurve(xyz[0] / white()[0]), fy = labCurve(xyz[1] / white()[1]),
                 fz = labCurve(xyz[2] / white()[2]);
    const double lightness = 116.0 * fy - 16.0;
    const double hunt = kHuntScale * lightness;
    return {lightness, hunt * 500.0 * (fx - fy), hunt * 200.0 * (fy - fz)};
}

// HyAB: lightness apart by city block, chroma by straight line, which holds for large differences.
double hyab(const Colour& a, const Colour& b)
{
    const double da = a[1] - b[1], db = a[2] - b[2];
    return std::abs(a[0] - b[0]) + std::sqrt(da * da + db * db);
}

// The colour difference mapped to [0, 1]; the largest is that of green and blue.
double colourError(double difference)
{
    static const double kLargest =
        std::pow(hyab(huntLab({0.0, 1.0, 0.0}), huntLab({0.0, 0.0, 1.0})), kColourExponent);
    const double compressed = std::pow(difference, kColourExponent);
    const double breakPoint = kColourBreakShare * kLargest;
    const double error = compressed < breakPoint
                             ? kColourBreakError * compressed / breakPoint
                             : kColourBreakError + (1.0 - kColourBreakError) *
                                                       (compressed - breakPoint) /
                                                       (kLargest - breakPoint);
    return std::min(error, 1.0);
}

int radiusOf(double deviationPixels)
{
    return static_cast<int>(std::ceil(kCutOffDeviations * deviationPixels));
}

int contrastRadius(double pixelsPerDegree)
{
    return radiusOf(std::sqrt(kWidestB / (2.0 * kPi * kPi)) * pixelsPerDegree);
}

double featureDeviation(double pixelsPerDegree)
{
    return 0.5 * kFeatureWidthDegrees * pixelsPerDegree;
}

// A picture's channel, one float a pixel.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// Filters along x, or along y, with `taps` centred on the middle one, clamping to the edge.
Plane filterAlong(bool alongX, const Plane& in, const std::vector<double>& weights)
{
    const std::vector<float> taps(weights.begin(), weights.end());
    const int radius = static_cast<int>(taps.size() / 2);
    Plane out{in.width, in.height, std::vector<float>(in.values.size(), 0.0f)};
    if (alongX) {
        std::vector<float> padded(in.width + 2 * radius);
        for (int y = 0; y < in.height; ++y) {
            const float* row = &in.values[static_cast<size_t>(y) * in.width];
            for (int x = 0; x < static_cast<int>(padded.size()); ++x) {
                padded[x] = row[std::clamp(x - radius, 0, in.width - 1)];
            }
            float* result = &out.values[static_cast<size_t>(y) * in.width];
            for (size_t i = 0; i < taps.size(); ++i) {
                for (int x = 0; x < in.width; ++x) {
                    result[x] += taps[i] * padded[x + i];
                }
            }
        }
        return out;
    }
    for (int y = 0; y < in.height; ++y) {
        float* result = &out.values[static_cast<size_t>(y) * in.width];
        for (size_t i = 0; i < taps.size(); ++i) {
            const int from = std::clamp(y + static_cast<int>(i) - radius, 0, in.height - 1);
            const float* row = &in.values[static_cast<size_t>(from) * in.width];
            for (int x = 0; x < in.width; ++x) {
                result[x] += taps[i] * row[x];
            }
        }
    }
    return out;
}

Plane filterSeparable(const Plane& in, const std::vector<FlipSeparableTerm>& terms)
{
    Plane sum{in.width, in.height, std::vector<float>(in.values.size(), 0.0f)};
    for (const FlipSeparableTerm& term : terms) {
        const Plane filtered = filterAlong(false, filterAlong(true, in, term.taps), term.taps);
        for (size_t i = 0; i < sum.values.size(); ++i) {
            sum.values[i] += static_cast<float>(term.weight) * filtered.values[i];
        }
    }
    return sum;
}

// Samples `shape` at -radius..radius and scales its positive taps to sum to 1 and its negative
// taps to -1, so that a detector's response to values in [0, 1] lies in [-1, 1].
template <typename Shape>
std::vector<double> detectorTaps(int radius, Shape shape)
{
    std::vector<double> taps;
    double positive = 0.0, negative = 0.0;
    for (int x = -radius; x <= radius; ++x) {
        taps.push_back(shape(x));
        (taps.back() > 0.0 ? positive : negative) += taps.back();
    }
    for (double& tap : taps) {
        tap /= tap > 0.0 ? positive : -negative;
    }
    return taps;
}

// What the feature detectors see in a picture's achromatic channel: the length of the gradient
// of Gaussian (edges) and of the pair of second derivatives across the axes (points).
struct Features {
    std::vector<float> edges;
    std::vector<float> points;
};

Features detectFeatures(const Plane& luminance, double pixelsPerDegree)
{
    const double deviation = featureDeviation(pixelsPerDegree);
    const int radius = radiusOf(deviation);
    const auto gaussian = [deviation](int x) {
        return std::exp(-0.5 * x * x / (deviation * deviation));
    };
    std::vector<double> smooth;
    for (int x = -radius; x <= radius; ++x) {
        smooth.push_back(gaussian(x));
    }
    const double smoothSum = std::accumulate(smooth.begin(), smooth.end(), 0.0);
    for (double& tap : smooth) {
        tap /= smoothSum;
    }
    const std::vector<double> first = detectorTaps(radius, [&](int x) { return -x * gaussian(x); });
    const std::vector<double> second = detectorTaps(
        radius, [&](int x) { return (x * x / (deviation * deviation) - 1.0) * gaussian(x); });

    const Plane smoothX = filterAlong(true, luminance, smooth);
    const Plane edgeX = filterAlong(false, filterAlong(true, luminance, first), smooth);
    const Plane edgeY = filterAlong(false, smoothX, first);
    const Plane pointX = filterAlong(false, filterAlong(true, luminance, second), smooth);
    const Plane pointY = filterAlong(false, smoothX, second);
    Features features{std::vector<float>(luminance.values.size()),
                      std::vector<float>(luminance.values.size())};
    for (size_t i = 0; i < luminance.values.size(); ++i) {
        // Responses lie in [-1, 1], so the plain length neither overflows nor underflows.
        features.edges[i] =
            std::sqrt(edgeX.values[i] * edgeX.values[i] + edgeY.values[i] * edgeY.values[i]);
        features.points[i] =
            std::sqrt(pointX.values[i] * pointX.values[i] + pointY.values[i] * pointY.values[i]);
    }
    return features;
}

// A picture as FLIP compares it: its filtered colours in Hunt-adjusted CIELAB, and its features.
struct Seen {
    int width = 0;
    int height = 0;
    std::vector<Colour> colours;
    Features features;
};

// Refuses a picture FLIP cannot read.
void checkPicture(const Picture& picture)
{
    if (picture.width <= 0 || picture.height <= 0) {
        throw std::invalid_argument("FLIP needs pictures of at least one pixel");
    }
    if (picture.rgb.size() != 3 * static_cast<size_t>(picture.width) * picture.height) {
        throw std::invalid_argument("FLIP needs three bytes for every pixel of a picture");
    }
}

Seen see(const Picture& picture, double pixelsPerDegree)
{
    std::array<double, 256> linear{};
    for (int code = 0; code < 256; ++code) {
        linear[code] = decodeSrgb(code / 255.0);
    }
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    std::array<Plane, 3> opponent;
    for (Plane& plane : opponent) {
        plane = {picture.width, picture.height, std::vector<float>(pixels)};
    }
    for (size_t i = 0; i < pixels; ++i) {
        const Colour c = yyCxCz({linear[picture.rgb[3 * i]], linear[picture.rgb[3 * i + 1]],
                                 linear[picture.rgb[3 * i + 2]]});
        for (int channel = 0; channel < 3; ++channel) {
            opponent[channel].values[i] = static_cast<float>(c[channel]);
        }
    }
    // Features are found in the luminance as shown, before contrast sensitivity blurs it.
    Plane luminance = opponent[0];
    for (float& value : luminance.values) {
        value = (value + 16.0f) / 116.0f;
    }
    Seen seen{picture.width, picture.height, std::vector<Colour>(pixels),
              detectFeatures(luminance, pixelsPerDegree)};
    const FlipChannel channels[] = {FlipChannel::Achromatic, FlipChannel::RedGreen,
                                    FlipChannel::BlueYellow};
    for (int channel = 0; channel < 3; ++channel) {
        opponent[channel] = filterSeparable(opponent[channel],
                                            flipContrastFilter(channels[channel], pixelsPerDegree));
    }
    for (size_t i = 0; i < pixels; ++i) {
        seen.colours[i] = huntLab(
            linearRgbOf({opponent[0].values[i], opponent[1].values[i], opponent[2].values[i]}));
    }
    return seen;
}

}  // namespace

double flipPixelsPerDegree(const FlipViewing& viewing)
{
    if (!(viewing.distanceMetres > 0.0) || !(viewing.monitorWidthMetres > 0.0) ||
        viewing.monitorPixels <= 0) {
        throw std::invalid_argument(
            "FLIP needs a positive viewing distance, monitor width and "
            "monitor resolution");
    }
    return viewing.distanceMetres * (viewing.monitorPixels / viewing.monitorWidthMetres) * kPi /
           180.0;
}

std::vector<FlipSeparableTerm> flipContrastFilter(FlipChannel channel, double pixelsPerDegree)
{
    const Sensitivity& s = channel == FlipChannel::Achromatic ? kAchromatic
                           : channel == FlipChannel::RedGreen ? kRedGreen
                                                              : kBlueYellow;
    const int radius = contrastRadius(pixelsPerDegree);
    // Each Gaussian of the sensitivity is, in space, a Gaussian of distance r in degrees,
    // a sqrt(pi / b) exp(-pi^2 r^2 / b), and so one product of a kernel along x and along y.
    // The weights make the whole 2-D kernel sum to 1, so a flat colour passes unchanged.
    std::vector<FlipSeparableTerm> terms;
    double total = 0.0;
    for (const auto& [a, b] : {std::pair{s.a1, s.b1}, std::pair{s.a2, s.b2}}) {
        if (a == 0.0) {
            continue;
        }
        FlipSeparableTerm term;
        for (int x = -radius; x <= radius; ++x) {
            const double degrees = x / pixelsPerDegree;
            term.taps.push_back(std::exp(-kPi * kPi * degrees * degrees / b));
        }
        const double sum = std::accumulate(term.taps.begin(), term.taps.end(), 0.0);
        for (double& tap : term.taps) {
            tap /= sum;
        }
        term.weight = a * std::sqrt(kPi / b) * sum * sum;
        total += term.weight;
        terms.push_back(term);
    }
    for (FlipSeparableTerm& term : terms) {
        term.weight /= total;
    }
    return terms;
}

int flipReach(double pixelsPerDegree)
{
    return std::max(contrastRadius(pixelsPerDegree), radiusOf(featureDeviation(pixelsPerDegree)));
}

double FlipMap::mean() const
{
    return error.empty() ? 0.0 : std::accumulate(error.begin(), error.end(), 0.0) / error.size();
}

struct FlipSeen : Seen {};

FlipReference::FlipReference(const Picture& reference, const FlipViewing& viewing)
    : pixelsPerDegree_(flipPixelsPerDegree(viewing))
{
    checkPicture(reference);
    seen_ = std::make_shared<const FlipSeen>(FlipSeen{see(reference, pixelsPerDegree_)});
}

FlipMap FlipReference::against(const Picture& test) const
{
    const Seen& a = *seen_;
    if (test.width != a.width || test.height != a.height) {
        throw std::invalid_argument("FLIP needs two pictures of one size");
    }
    checkPicture(test);
    const Seen b = see(test, pixelsPerDegree_);
    const size_t pixels = a.colours.size();
    FlipMap map{a.width, a.height, std::vector<float>(pixels)};
    for (size_t i = 0; i < pixels; ++i) {
        const double colour = colourError(hyab(a.colours[i], b.colours[i]));
        const double features =
            std::pow(std::max(std::abs(a.features.edges[i] - b.features.edges[i]),
                              std::abs(a.features.points[i] - b.features.points[i])) /
                         std::sqrt(2.0),
                     kFeatureExponent);
        // A difference in features raises the colour error towards 1.
        map.error[i] = static_cast<float>(std::pow(colour, 1.0 - std::min(features, 1.0)));
    }
    return map;
}

FlipMap flip(const Picture& reference, const Picture& test, const FlipViewing& viewing)
{
    if (reference.width != test.width || reference.height != test.height) {
        throw std::invalid_argument("FLIP needs two pictures of one size");
    }
    return FlipReference(reference, viewing).against(test);
}

double flipMean(const Picture& reference, const Picture& test, const FlipViewing& viewing)
{
    return flip(reference, test, viewing).mean();
}

Picture flipPicture(const FlipMap& map)
{
    // A ramp of even steps in error, dark to light, so more error always looks brighter.
    constexpr std::array<std::array<double, 3>, 5> kRamp = {
        {{0, 0, 4}, {81, 18, 124}, {183, 55, 121}, {252, 137, 97}, {252, 253, 191}}};
    Picture picture{map.width, map.height, {}};
    picture.rgb.reserve(3 * map.error.size());
    for (const float error : map.error) {
        const double at = std::clamp(static_cast<double>(error), 0.0, 1.0) * (kRamp.size() - 1);
        const size_t low = std::min(static_cast<size_t>(at), kRamp.size() - 2);
        const double share = at - static_cast<double>(low);
        for (int c = 0; c < 3; ++c) {
            picture.rgb.push_back(static_cast<unsigned char>(
                std::lround(kRamp[low][c] + share * (kRamp[low + 1][c] - kRamp[low][c]))));
        }
    }
    return picture;
}

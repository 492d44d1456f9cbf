// How closely GL's results must match the tests' own arithmetic, in one place. Each bound
// follows from the number formats involved, not from one rasterizer's rounding, and the same
// bounds hold on llvmpipe and on softpipe.
#ifndef JITTERSCENE_TESTS_TOLERANCE_H
#define JITTERSCENE_TESTS_TOLERANCE_H

// GL keeps matrices in single precision: entries agree to float rounding (2^-23 relative,
// with a little to spare), relative to the entry or to 1, whichever is larger.
inline constexpr double kMatrixTolerance = 4e-7;

// Window positions projected through those matrices agree to a small fraction of a pixel.
inline constexpr double kPixelTolerance = 1e-3;

// A channel of an 8-bit colour buffer, in steps of 1/255. The accumulation buffer rounds
// each of the eight weighted passes and the returned sum once more, so an accumulated
// frame may be two steps from the exact mean.
inline constexpr int kAccumulatedChannelTolerance = 2;

// A value that is filtered on the CPU and rounded once, like the benchmark's ground truth.
inline constexpr int kFilteredChannelTolerance = 1;

// Lit, flat-shaded facets vary in brightness, but each keeps its material's hue: a probe
// must be clearly coloured and within this many degrees of the material's hue.
inline constexpr double kHueToleranceDegrees = 10.0;
inline constexpr double kMinimumChroma = 0.15;

#endif

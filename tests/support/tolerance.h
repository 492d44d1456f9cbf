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

// A picture against its reference, which llvmpipe drew. Pictures of the same scene from two
// rasterizers differ where the edge rules of their triangle setup round apart: single pixels
// on outlines and facet edges, where a pixel takes the other side's colour. Softpipe against
// llvmpipe, measured: of 62,500 pixels in the frame at 250x250, 38 differ at all and 33 by more
// than one step (the worst by 34); of 120,000 at 400x300, 38 and 32 (worst 36); in one plain
// pass, 7 and 7 (worst 190, where a whole pixel changes sides). Every other pixel must be
// within one step of its reference, so a light moved enough to change shading by two steps
// fails; and at most 50 pixels may be further off, so one solid moved by one pixel (200 or
// more pixels change) fails too.
inline constexpr int kReferenceChannelTolerance = 1;
inline constexpr int kReferenceOutlierPixels = 50;

#endif

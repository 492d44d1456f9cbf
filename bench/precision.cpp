// The precision experiment: how far averaging N passes of the same picture moves its codes, in
// the accumulation buffer and in the renderer's framebuffer mean.
#define GL_GLEXT_PROTOTYPES
#include "bench/precision.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "bench/techniques.h"

std::vector<PrecisionResult> measurePrecision(const SweepGl& gl, const std::vector<int>& passes)
{
    // Code k at (k mod 16, k / 16), in grey.
    std::vector<unsigned char> codes(3 * 256);
    for (size_t i = 0; i < codes.size(); ++i) {
        codes[i] = static_cast<unsigned char>(i / 3);
    }
    const auto drawCodes = [&codes](Jitter) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_DEPTH_TEST);
        glWindowPos2i(0, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(16, 16, GL_RGB, GL_UNSIGNED_BYTE, codes.data());
        glPopAttrib();
    };
    const auto shiftOf = [](int n) {
        const Picture seen = readPicture(16, 16);
        CodeShift shift;
        shift.passes = n;
        for (int code = 0; code < 256; ++code) {
            int lowest = code;
            int highest = code;
            for (int c = 0; c < 3; ++c) {
                lowest = std::min<int>(lowest, seen.rgb[3 * code + c]);
                highest = std::max<int>(highest, seen.rgb[3 * code + c]);
            }
            if (lowest < code) {
                ++shift.fell;
                shift.mostFell = std::max(shift.mostFell, code - lowest);
            }
            if (highest > code) {
                ++shift.rose;
                shift.mostRose = std::max(shift.mostRose, highest - code);
            }
        }
        return shift;
    };

    PrecisionResult accumulation{"accumulation", gl.noAccumulation, {}};
    PrecisionResult framebuffer{"framebuffer", "", {}};
    for (const int n : passes) {
        const JitterPattern unmoved(static_cast<size_t>(n));
        if (accumulation.unavailable.empty()) {
            accumulate(unmoved, drawCodes);
            accumulation.shifts.push_back(shiftOf(n));
        }
        averageInFramebuffer(unmoved, AveragingSpace::LinearLight, drawCodes);
        framebuffer.shifts.push_back(shiftOf(n));
    }
    glClear(GL_COLOR_BUFFER_BIT);
    return {accumulation, framebuffer};
}

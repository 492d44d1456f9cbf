// The precision experiment: how far averaging N passes of the same picture moves its codes, in
// the accumulation buffer and in the renderer's framebuffer mean.
#define GL_GLEXT_PROTOTYPES
#include "bench/experiments/precision.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "bench/techniques/techniques.h"

std::vector<PrecisionResult> measurePrecision(const SweepGl& gl, const std::vector<int>& passes)
{
    // Code k at (k mod 16, k / 16), in grey: one pixel-sized square each, drawn through the
    // transform as any pass is, so that the framebuffer mean may flip it as it flips a pass.
    const auto drawCodes = [](Jitter) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0.0, viewport[2], 0.0, viewport[3], -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        for (int code = 0; code < 256; ++code) {
            const GLubyte grey = static_cast<GLubyte>(code);
            glColor3ub(grey, grey, grey);
            glRecti(code % 16, code / 16, code % 16 + 1, code / 16 + 1);
        }
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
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
    const std::shared_ptr<FramebufferMean> mean = framebufferMean(AveragingSpace::LinearLight);
    for (const int n : passes) {
        const JitterPattern unmoved(static_cast<size_t>(n));
        if (accumulation.unavailable.empty()) {
            accumulate(unmoved, drawCodes);
            accumulation.shifts.push_back(shiftOf(n));
        }
        averageInFramebuffer(unmoved, *mean, drawCodes);
        framebuffer.shifts.push_back(shiftOf(n));
    }
    glClear(GL_COLOR_BUFFER_BIT);
    return {accumulation, framebuffer};
}

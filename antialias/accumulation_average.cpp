// The passes added up in the window's accumulation buffer, each weighted an eighth.
#include <GL/gl.h>

#include "antialias/frame_averager.h"

namespace {

class AccumulationAverager : public FrameAverager {
  public:
    std::string begin(const GLint* /*viewport*/) override
    {
        glClear(GL_ACCUM_BUFFER_BIT);
        return {};
    }
    void beginPass(int /*index*/) override {}
    void endPass() override { glAccum(GL_ACCUM, 0.125f); }
    void end() override { glAccum(GL_RETURN, 1.0f); }
};

}  // namespace

std::unique_ptr<FrameAverager> makeAccumulationAverager()
{
    return std::make_unique<AccumulationAverager>();
}

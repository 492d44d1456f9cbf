// The picture pinned: what the program draws, compared pixel by pixel with reference pictures
// the program drew on llvmpipe. `reference_test --update-references` renews them; nothing else
// writes them.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "support/image.h"
#include "support/private_display.h"
#include "support/reference.h"
#include "support/renderer.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

bool updatingReferences = false;

// One picture that is pinned: its window size, how it is drawn into that window, and how the
// frame averages its passes. Both ways must give the same picture, so they share a reference.
struct ReferenceCase {
    const char* name;  // also its file, tests/reference/<name>.png
    int width, height;
    void (*draw)(double aspect);
    FrameAveraging averaging;
    // Framebuffer frames averaged through the texture units, on a GL without GLSL, rather
    // than in the shader.
    bool withoutGlsl = false;
};

void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << c.name << " averaged by " << averagingName(c.averaging)
         << (c.withoutGlsl ? " without GLSL" : "");
}

void frame(double /*aspect*/)
{
    renderFrame();
}

// One pass of the renderer's with no jitter, as a program without anti-aliasing draws.
void plainPass(double aspect)
{
    drawJitteredPass(programScene(), aspect, 0.0, 0.0);
}

const ReferenceCase kReferences[] = {
    {"frame-250x250", 250, 250, frame, FrameAveraging::Accumulation},
    // Reached by a real reshape: the aspect, the jitter's scale and the viewport all change,
    // and the framebuffer path's buffers take the new size.
    {"frame-400x300", 400, 300, frame, FrameAveraging::Accumulation},
    {"plain-250x250", 250, 250, plainPass, FrameAveraging::Accumulation},
    {"frame-250x250", 250, 250, frame, FrameAveraging::Framebuffer},
    {"frame-400x300", 400, 300, frame, FrameAveraging::Framebuffer},
    {"frame-250x250", 250, 250, frame, FrameAveraging::Framebuffer, true},
    {"frame-400x300", 400, 300, frame, FrameAveraging::Framebuffer, true},
};

class ReferenceTest : public SceneWindowTest, public testing::WithParamInterface<ReferenceCase> {
  protected:
    // A plain pass averages nothing, so it runs wherever there is a GL.
    ReferenceTest()
        : SceneWindowTest(GetParam().draw == frame ? std::optional(GetParam().averaging)
                                                   : std::nullopt)
    {
        if (GetParam().withoutGlsl) {
            setenv("MESA_GL_VERSION_OVERRIDE", kGlWithoutGlsl, 1);
        }
    }
};

TEST_P(ReferenceTest, PictureMatchesItsReference)
{
    const ReferenceCase& c = GetParam();
    if (c.width != kSize || c.height != kSize) {
        // A frame first, as the program shows before it is resized: the next one must not
        // keep anything of its size.
        c.draw(1.0);
        ASSERT_NO_FATAL_FAILURE(resizeWindow(c.width, c.height));
    }
    c.draw(static_cast<double>(c.width) / c.height);
    const Picture& observed = capture("observed");

    // The references are the accumulation buffer's pictures; the other path must match them.
    if (updatingReferences && c.averaging == FrameAveraging::Accumulation) {
        const std::string renderer = currentRendererString();
        ASSERT_EQ(rendererNamed(renderer), Renderer::Llvmpipe)
            << "references are made on llvmpipe, not on " << renderer;
        ASSERT_TRUE(writePng(referencePath(c.name), observed))
            << "cannot write " << referencePath(c.name);
        std::printf("wrote %s\n", referencePath(c.name).c_str());
        return;
    }

    const std::optional<Picture> reference = readPng(referencePath(c.name));
    ASSERT_TRUE(reference) << "no reference picture " << referencePath(c.name)
                           << "; make it with: script/test --update-references";
    keep("reference", *reference);
    if (reference->width == observed.width && reference->height == observed.height) {
        keep("difference", amplifiedDifference(observed, *reference));
    }
    EXPECT_TRUE(matchesReference(observed, *reference)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceTest, testing::ValuesIn(kReferences),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             if (info.param.averaging == FrameAveraging::Framebuffer) {
                                 name += "InFramebuffer";
                             }
                             if (info.param.withoutGlsl) {
                                 name += "WithoutGlsl";
                             }
                             return name;
                         });

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        updatingReferences = updatingReferences || std::strcmp(argv[i], "--update-references") == 0;
    }
    // Before any window: a refusal is one line, and no reference is touched.
    if (updatingReferences) {
        const std::string renderer = rendererStringOn(usePrivateDisplay());
        if (rendererNamed(renderer) != Renderer::Llvmpipe) {
            std::fprintf(stderr, "%s: references are made on llvmpipe, not on %s\n", argv[0],
                         renderer.empty() ? "a display without GL" : renderer.c_str());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}

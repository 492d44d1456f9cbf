// The window every drawing test runs in, made the way the program makes its own.
#include "support/scene_window.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "scene/scene.h"
#include "shell/shell.h"
#include "support/private_display.h"

namespace {

int displayCalls = 0;
int reshapedWidth = 0;
int reshapedHeight = 0;

// Tests draw when they choose; GLUT's redisplays are only counted.
void countRedisplay()
{
    ++displayCalls;
}

// The program's own handler, noting which size GLUT delivered.
void noteReshape(int width, int height)
{
    reshapedWidth = width;
    reshapedHeight = height;
    handleReshape(width, height);
}

// Runs GLUT's event processing until `done` holds, for five seconds at most.
template <typename Predicate>
bool processEventsUntil(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        glutMainLoopEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The program's display mode, without its accumulation buffer. Mesa's softpipe cannot draw
// into a single-buffered window (its front buffer reads back black, and a resize may crash
// it), so on softpipe the same frames are drawn into, and read back from, the back buffer of
// a double-buffered one.
unsigned int displayModeWithoutAccumulation()
{
    const char* driver = std::getenv("GALLIUM_DRIVER");
    const bool softpipe = driver != nullptr && std::string(driver) == "softpipe";
    return (softpipe ? GLUT_DOUBLE : GLUT_SINGLE) | GLUT_RGB | GLUT_DEPTH;
}

void initGlutOnce()
{
    static bool initialised = false;
    if (!initialised) {
        usePrivateDisplay();
        int argc = 1;
        char name[] = "jitterscene-tests";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        initialised = true;
    }
}

}  // namespace

std::string averagingName(FrameAveraging averaging)
{
    return averaging == FrameAveraging::Accumulation ? "Accumulation" : "Framebuffer";
}

void PrintTo(FrameAveraging averaging, std::ostream* out)
{
    *out << averagingName(averaging);
}

void SceneWindowTest::SetUp()
{
    initGlutOnce();
    const unsigned int withoutAccumulation = displayModeWithoutAccumulation();
    glutInitDisplayMode(withoutAccumulation | GLUT_ACCUM);
    const bool offered = glutGet(GLUT_DISPLAY_MODE_POSSIBLE);
    if (averaging_ == FrameAveraging::Accumulation && !offered) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const FrameAveraging averaging =
        averaging_.value_or(offered ? FrameAveraging::Accumulation : FrameAveraging::Framebuffer);
    hasAccumulationBuffer_ = averaging == FrameAveraging::Accumulation && offered;
    if (!hasAccumulationBuffer_) {
        glutInitDisplayMode(withoutAccumulation);
    }
    glutInitWindowSize(kSize, kSize);
    glutInitWindowPosition(100, 100);
    window_ = glutCreateWindow("jitterscene-tests");
    // A run meant for another Mesa driver must not pass on llvmpipe by a silent fallback.
    if (const char* driver = std::getenv("GALLIUM_DRIVER")) {
        const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        ASSERT_NE(renderer.find(driver), std::string::npos)
            << "GALLIUM_DRIVER=" << driver << " but the renderer is " << renderer;
    }
    initRenderState();
    // What renderFrame reports (a GL error its frame raised, say) fails the test.
    setRenderErrorCallback([](const std::string& why) { ADD_FAILURE() << "renderFrame: " << why; });
    if (averaging == FrameAveraging::Framebuffer) {
        const std::string missing = useFrameAveraging(FrameAveraging::Framebuffer);
        ASSERT_EQ(missing, "");
    }
    glutReshapeFunc(noteReshape);
    glutDisplayFunc(countRedisplay);
    displayCalls = 0;
    // Pixels of a window that is not yet on screen are undefined, so wait for the first expose.
    ASSERT_TRUE(processEventsUntil([] { return displayCalls > 0; }))
        << "the test window was never shown";
}

void SceneWindowTest::TearDown()
{
    if (window_ != 0) {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL error left behind";
        pictures_.saveIfFailed();
        // The framebuffer path's objects belong to this window's context.
        useFrameAveraging(FrameAveraging::Accumulation);
        // Pushes pending drawing to the window while it still exists.
        glFinish();
        glutDestroyWindow(window_);
        glutMainLoopEvent();
    }
}

void SceneWindowTest::resizeWindow(int width, int height)
{
    glutReshapeWindow(width, height);
    const bool reshaped =
        processEventsUntil([=] { return reshapedWidth == width && reshapedHeight == height; });
    ASSERT_TRUE(reshaped) << "GLUT never reported the window at " << width << "x" << height;
    // Mesa gives a resized window its new buffers at the next flush, or swap when it is
    // double-buffered, and what is drawn before that is lost or clipped to the old size. The
    // program's first frame after a resize is redrawn on the exposure that follows; a test
    // draws once the buffers are in place.
    glClear(GL_COLOR_BUFFER_BIT);
    if (glutGet(GLUT_WINDOW_DOUBLEBUFFER)) {
        glutSwapBuffers();
    }
    glFinish();
}

const Picture& SceneWindowTest::capture(const std::string& label)
{
    return pictures_.keep(label,
                          readPicture(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)));
}

const Picture& SceneWindowTest::keep(const std::string& label, Picture image)
{
    return pictures_.keep(label, std::move(image));
}

int SceneWindowTest::redisplayRequests()
{
    return displayCalls;
}

void SceneWindowTest::processEventsFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    processEventsUntil([end] { return std::chrono::steady_clock::now() > end; });
}

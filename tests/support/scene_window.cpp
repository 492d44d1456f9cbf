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
#include "support/renderer.h"

namespace {

// The side of the window that tells whether this GL reads back a single-buffered window.
constexpr int kProbeSize = 16;

// The window that told it, hidden until the test ends.
int probeWindow = 0;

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

// Whether this GL reads back what it drew into a single-buffered window of `mode`: two
// colours cleared in turn, each read back, so neither black nor a stale picture passes.
bool readsBackSingleBuffered(unsigned int mode)
{
    glutInitDisplayMode(GLUT_SINGLE | mode);
    glutInitWindowSize(kProbeSize, kProbeSize);
    glutInitWindowPosition(100, 100);
    const int window = glutCreateWindow("jitterscene-tests-probe");
    glutDisplayFunc(countRedisplay);
    displayCalls = 0;
    bool readsBack = processEventsUntil([] { return displayCalls > 0; });
    static const GLfloat kColours[][3] = {{1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    for (const auto& colour : kColours) {
        glClearColor(colour[0], colour[1], colour[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        const Picture seen = readPicture(kProbeSize, kProbeSize);
        for (size_t i = 0; i < seen.rgb.size(); ++i) {
            readsBack = readsBack && seen.rgb[i] == colour[i % 3] * 255;
        }
    }
    // Hidden, not destroyed: zink may still present its front buffer after glFinish, an X
    // error if the window is gone. TearDown destroys it.
    glFinish();
    glutHideWindow();
    probeWindow = window;
    return readsBack;
}

// The program's display mode, single-buffered, where this GL reads back such a window as
// drawn. Zink reads it back black or stale, though the window shows the frame; softpipe reads
// back a cleared colour, but not what glAccum returns, and a resize may crash it, which no
// probe can safely try, so it is known by name. On both the tests draw the same frames into,
// and read them back from, the back buffer of a double-buffered window.
unsigned int displayMode(unsigned int accumulation)
{
    const char* driver = std::getenv("GALLIUM_DRIVER");
    const bool softpipe = driver != nullptr && std::string(driver) == "softpipe";
    const unsigned int mode = GLUT_RGB | GLUT_DEPTH | accumulation;
    const bool single = !softpipe && readsBackSingleBuffered(mode);
    return (single ? GLUT_SINGLE : GLUT_DOUBLE) | mode;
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
    glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_DEPTH | GLUT_ACCUM);
    const bool offered = glutGet(GLUT_DISPLAY_MODE_POSSIBLE);
    if (averaging_ == FrameAveraging::Accumulation && !offered) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const FrameAveraging averaging =
        averaging_.value_or(offered ? FrameAveraging::Accumulation : FrameAveraging::Framebuffer);
    hasAccumulationBuffer_ = averaging == FrameAveraging::Accumulation && offered;
    glutInitDisplayMode(displayMode(hasAccumulationBuffer_ ? GLUT_ACCUM : 0));
    glutInitWindowSize(kSize, kSize);
    glutInitWindowPosition(100, 100);
    window_ = glutCreateWindow("jitterscene-tests");
    // A run meant for another Mesa driver must not pass on llvmpipe by a silent fallback.
    if (const char* driver = std::getenv("GALLIUM_DRIVER")) {
        const std::string renderer = currentRendererString();
        ASSERT_EQ(rendererName(rendererNamed(renderer)), std::string(driver))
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
        if (probeWindow != 0) {
            glutDestroyWindow(probeWindow);
            probeWindow = 0;
        }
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

void SceneWindowTest::presentFrame()
{
    if (glutGet(GLUT_WINDOW_DOUBLEBUFFER)) {
        glutSwapBuffers();
    }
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

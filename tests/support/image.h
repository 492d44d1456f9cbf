// Probing pictures with tolerance, and keeping the ones a test saw in case it fails.
#ifndef JITTERSCENE_TESTS_IMAGE_H
#define JITTERSCENE_TESTS_IMAGE_H

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb pixelAt(const Picture& image, int x, int y);

std::ostream& operator<<(std::ostream& out, const Rgb& colour);

// Whether some pixel has exactly this colour.
bool contains(const Picture& image, Rgb colour);

// Whether every pixel has the same colour.
bool isUniform(const Picture& image);

// How many pixels differ at all between two pictures of the same size.
int differingPixels(const Picture& a, const Picture& b);

// The smallest rectangle holding every pixel that is not black, edges included, in pixels from
// the lower left corner.
struct Box {
    double left, right, bottom, top;
};
Box litArea(const Picture& image);

// Passes when the lit area of `shown` is where the lit area of `fresh` (a frame at another
// size) puts it: the view angle is vertical, so the scene's distance from the window's centre,
// in pixels, scales with the height alone. A viewport, aspect or drawable size left from
// another size moves it.
testing::AssertionResult litAreaScalesLike(const Picture& shown, const Picture& fresh);

// An 8-bit RGB PNG file as a picture, rows bottom to top; none when the file is missing or
// is not such a PNG.
std::optional<Picture> readPng(const std::string& path);

// A file name of the running test's own: <Suite>.<Test><suffix>, in the working directory.
std::string testFileName(const std::string& suffix);

// Passes when every channel of the pixel at (x, y) is within `tolerance` of `expected`,
// and otherwise says where, what was expected and what was observed.
testing::AssertionResult probeRgb(const Picture& image, int x, int y, Rgb expected, int tolerance);

// Passes when every pixel of `observed` is within `tolerance` of `expected` in each channel,
// but for at most `allowedBeyond` pixels, and otherwise says how many pixels differ and where,
// what was expected and what was seen.
testing::AssertionResult picturesMatch(const Picture& observed, const Picture& expected,
                                       int tolerance, int allowedBeyond = 0);

// sRGB's transfer functions, on values from 0 to 1; and the identity, for averaging as stored.
double srgbToLinear(double c);
double linearToSrgb(double c);
double unchanged(double c);

// The per-channel mean of pictures of one size, taken after `decode` and encoded back, as 8-bit
// values.
Picture meanOf(const std::vector<const Picture*>& images, double (*decode)(double),
               double (*encode)(double));

// Remembers the pictures a test reads and saves them as PNGs if the test fails.
class PictureKeeper {
  public:
    const Picture& keep(const std::string& label, Picture image);
    // Saves every kept picture when the current test has failed, naming each file.
    void saveIfFailed();

  private:
    std::deque<std::pair<std::string, Picture>> pictures_;  // keeps references valid
};

#endif

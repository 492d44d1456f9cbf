// Comparing pictures with the references the program drew on llvmpipe.
#include "support/reference.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/image.h"
#include "support/tolerance.h"

// Locates reference pictures and compares pictures channel by channel. matchesReference reaches
// its verdict in one pass over the pixels, counting those beyond the tolerance and gathering the
// failure text on the way. amplifiedDifference makes a picture for the eye and has no part in that
// verdict.
std::string referencePath(const std::string& name)
{
    return std::string(JITTERSCENE_REFERENCE_DIR) + "/" + name + ".png";
}

Picture amplifiedDifference(const Picture& a, const Picture& b)
{
    // Size and indexing come from `a` alone, so `b` must have the same dimensions.
    Picture difference{a.width, a.height, std::vector<unsigned char>(a.rgb.size())};
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        // A difference of 3 gives 192, while 4 gives 256 and is capped at 255; uncapped, the cast
        // would turn it into 0, black.
        difference.rgb[i] =
            static_cast<unsigned char>(std::min(255, 64 * std::abs(a.rgb[i] - b.rgb[i])));
    }
    return difference;
}

testing::AssertionResult matchesReference(const Picture& observed, const Picture& reference,
                                          int tolerance)
{
    // The loops read both pictures at the same coordinates, so unequal sizes must stop here.
    if (observed.width != reference.width || observed.height != reference.height) {
        return testing::AssertionFailure()
               << "observed " << observed.width << "x" << observed.height << ", reference "
               << reference.width << "x" << reference.height;
    }
    int beyond = 0;
    int worst = 0;
    int worstX = 0;
    int worstY = 0;
    testing::Message firstFew;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const Rgb seen = pixelAt(observed, x, y);
            const Rgb expected = pixelAt(reference, x, y);
            const int difference =
                std::max({std::abs(seen.r - expected.r), std::abs(seen.g - expected.g),
                          std::abs(seen.b - expected.b)});
            if (difference > worst) {
                worst = difference;
                worstX = x;
                worstY = y;
            }
            // The count rises for each pixel beyond the tolerance, but only the first five are
            // described.
            if (difference > tolerance && ++beyond <= 5) {
                firstFew << "\n  (" << x << ", " << y << "): expected " << expected << ", observed "
                         << seen;
            }
        }
    }
    if (beyond <= kReferenceOutlierPixels) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << beyond << " pixels differ from the reference by more than " << tolerance
           << " in some channel (at most " << kReferenceOutlierPixels << " may); the worst by "
           << worst << " at (" << worstX << ", " << worstY
           << "), counted from the lower left; the first:" << firstFew;
}

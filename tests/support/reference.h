// The reference pictures in tests/reference/, and comparing a picture with one.
#ifndef JITTERSCENE_TESTS_REFERENCE_H
#define JITTERSCENE_TESTS_REFERENCE_H

#include <gtest/gtest.h>

#include <string>

#include "picture/picture.h"
#include "support/tolerance.h"

// tests/reference/<name>.png.
std::string referencePath(const std::string& name);

// Each channel's difference, times 64: a one-level change shows as a clear 64.
Picture amplifiedDifference(const Picture& a, const Picture& b);

// Passes when at most kReferenceOutlierPixels pixels have a channel more than `tolerance` from
// the reference; otherwise says how many, by how much, where.
testing::AssertionResult matchesReference(const Picture& observed, const Picture& reference,
                                          int tolerance = kReferenceChannelTolerance);

#endif

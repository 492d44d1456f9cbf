// The pieces every technique's points are made of, and the words their labels share.
#include "bench/techniques/sweep_points.h"

// Sets only the common fields; the others keep the values DeclaredPoint starts with until the
// technique fills them in.
DeclaredPoint sweepPoint(const std::string& name, const char* technique,
                         std::optional<AveragingSpace> space, const char* pattern, int passes,
                         int samples, const std::string& unavailable)
{
    DeclaredPoint point;
    point.name = name;
    point.technique = technique;
    point.space = space;
    point.pattern = pattern;
    point.passes = passes;
    point.samples = samples;
    point.unavailable = unavailable;
    return point;
}

// Only exactly 1 is singular: 8 gives "8-passes", and 0 would give "0-passes".
std::string passesName(int passes)
{
    return std::to_string(passes) + (passes == 1 ? "-pass" : "-passes");
}

std::string passesWord(int passes)
{
    return passes == 1 ? "pass" : "passes";
}

// Hammersley is a proper name and gains its capital; other patterns read as they are spelled.
std::string patternWords(const std::string& pattern)
{
    return pattern == "hammersley" ? "Hammersley" : pattern;
}

std::string spaceWords(AveragingSpace space)
{
    return spaceName(space);
}

// Whatever is not linear light ends in "stored".
std::string spaceSuffix(AveragingSpace space)
{
    return space == AveragingSpace::LinearLight ? "linear" : "stored";
}

// Judging and searching sample patterns by how well they measure edge coverage: the error an
// anti-aliased edge shows comes from exactly that, whatever the scene.
#include "bench/patterns/pattern_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// The edges the search chooses by: a grid of directions and distances, each moved at random
// within its cell by another seed than coverageError's, which converges faster than random
// edges alone.
constexpr int kSearchAngles = 256;
constexpr int kSearchDistances = 32;
constexpr unsigned kSearchSeed = 1;
constexpr int kMovesPerOffset = 200;

// A straight edge across the pixel: the points p with normal . p < distance are covered, and
// `area` of the pixel is.
struct Edge {
    double nx, ny, distance, area;
};

// A uniform double in [0, 1) from the generator's raw bits: the same on every standard
// library, which std::uniform_real_distribution is not.
double uniform(std::mt19937_64& random)
{
    return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

// The area of the pixel [-1/2, 1/2]^2 where normal . p < distance: the square clipped to the
// half-plane, by the shoelace formula.
double coveredArea(double nx, double ny, double distance)
{
    const double square[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    std::vector<std::pair<double, double>> clipped;
    for (int i = 0; i < 4; ++i) {
        const double* a = square[i];
        const double* b = square[(i + 1) % 4];
        const double da = distance - (nx * a[0] + ny * a[1]);
        const double db = distance - (nx * b[0] + ny * b[1]);
        if (da >= 0.0) {
            clipped.emplace_back(a[0], a[1]);
        }
        if ((da >= 0.0) != (db >= 0.0)) {
            const double t = da / (da - db);
            clipped.emplace_back(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]));
        }
    }
    double twice = 0.0;
    for (size_t i = 0; i < clipped.size(); ++i) {
        const auto& [x0, y0] = clipped[i];
        const auto& [x1, y1] = clipped[(i + 1) % clipped.size()];
        twice += x0 * y1 - x1 * y0;
    }
    return 0.5 * std::abs(twice);
}

// The edge whose normal is `turn` of the way round the circle and whose distance from the
// centre is `across` of the way from one side of the pixel to the other.
Edge edgeAt(double turn, double across)
{
    const double angle = 2.0 * M_PI * turn;
    const double nx = std::cos(angle);
    const double ny = std::sin(angle);
    // The farthest corner along the normal: every distance short of it crosses the pixel.
    const double reach = 0.5 * (std::abs(nx) + std::abs(ny));
    const double distance = reach * (2.0 * across - 1.0);
    return {nx, ny, distance, coveredArea(nx, ny, distance)};
}

// `count` edges from `seed`; near the axes, their normals (and so the edges themselves) within
// kNearAxisDegrees of horizontal or vertical, uniform over those four arcs.
std::vector<Edge> randomEdges(int count, unsigned seed, bool nearAxes = false)
{
    std::mt19937_64 random(seed);
    std::vector<Edge> edges;
    edges.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Drawn in this order on every compiler, which evaluates arguments in its own.
        double turn = uniform(random);
        if (nearAxes) {
            const double quarter = std::floor(4.0 * turn);
            turn = quarter / 4.0 + (4.0 * turn - quarter - 0.5) * (2.0 * kNearAxisDegrees / 360.0);
        }
        edges.push_back(edgeAt(turn, uniform(random)));
    }
    return edges;
}

std::vector<Edge> stratifiedEdges(int angles, int distances)
{
    std::mt19937_64 random(kSearchSeed);
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(angles) * distances);
    for (int a = 0; a < angles; ++a) {
        for (int d = 0; d < distances; ++d) {
            // Drawn in this order on every compiler, which evaluates arguments in its own.
            const double turn = (a + uniform(random)) / angles;
            edges.push_back(edgeAt(turn, (d + uniform(random)) / distances));
        }
    }
    return edges;
}

bool covers(const Edge& edge, const Jitter& offset)
{
    return edge.nx * offset.x + edge.ny * offset.y < edge.distance;
}

// A set being searched: each offset confined to a box of its own, the boxes strata of the
// pixel, and the set symmetric about the centre, so its mean is the centre exactly. Offset k
// lies at fraction (fx_[k], fy_[k]) across its box; offset n - 1 - k is its mirror image, and
// an offset that is its own mirror stays at the centre.
class Search {
  public:
    Search(int n, const std::vector<Edge>& edges) : n_(n), edges_(edges) {}

    // The ordered grid: gridShape(n)'s cells are the boxes, each offset at its cell's centre.
    void startOrdered()
    {
        const GridShape shape = gridShape(n_);
        boxes_.clear();
        for (int row = 0; row < shape.rows; ++row) {
            for (int column = 0; column < shape.columns; ++column) {
                boxes_.push_back({static_cast<double>(column) / shape.columns, 1.0 / shape.columns,
                                  static_cast<double>(row) / shape.rows, 1.0 / shape.rows});
            }
        }
        centre();
    }

    // The rotated grid: in each cell of gridShape(n), the offset's column and row of the n x n
    // grid are set by the cell's place in the other direction, so the n offsets form one
    // lattice with one offset in each of n columns and n rows, and each is boxed by its small
    // cell. It keeps both stratifications as it is searched.
    void startRotated()
    {
        const GridShape shape = gridShape(n_);
        boxes_.clear();
        for (int row = 0; row < shape.rows; ++row) {
            for (int column = 0; column < shape.columns; ++column) {
                const int x = column * shape.rows + row;
                const int y = row * shape.columns + column;
                boxes_.push_back(
                    {static_cast<double>(x) / n_, 1.0 / n_, static_cast<double>(y) / n_, 1.0 / n_});
            }
        }
        centre();
    }

    // Tries `moves` random moves of one offset and its mirror within their boxes, by up to
    // a reach that shrinks from half a box to nothing, keeping each that does not raise the
    // error.
    void improve(std::mt19937_64& random, int moves)
    {
        std::vector<int> movable;
        for (int k = 0; k < n_; ++k) {
            if (k < n_ - 1 - k) {
                movable.push_back(k);
            }
        }
        if (movable.empty()) {
            return;
        }
        for (int move = 0; move < moves; ++move) {
            const double reach = 0.5 * (1.0 - static_cast<double>(move) / moves);
            const int k = movable[random() % movable.size()];
            const int m = n_ - 1 - k;
            const Jitter before[2] = {offset(k), offset(m)};
            const double fx = fx_[k];
            const double fy = fy_[k];
            // Clear of the box's sides, so every offset is strictly inside its stratum.
            const auto within = [](double f) { return std::clamp(f, 0.01, 0.99); };
            fx_[k] = within(fx + reach * (2.0 * uniform(random) - 1.0));
            fy_[k] = within(fy + reach * (2.0 * uniform(random) - 1.0));
            fx_[m] = 1.0 - fx_[k];
            fy_[m] = 1.0 - fy_[k];
            if (!keepIfNoWorse(k, m, before)) {
                fx_[k] = fx;
                fy_[k] = fy;
                fx_[m] = 1.0 - fx;
                fy_[m] = 1.0 - fy;
            }
        }
    }

    double squaredError() const { return squaredError_; }

    JitterPattern pattern() const
    {
        JitterPattern offsets;
        for (int k = 0; k < n_; ++k) {
            offsets.push_back(offset(k));
        }
        return offsets;
    }

  private:
    // A box of the pixel, as fractions of it from its lower-left corner.
    struct Box {
        double left, width, bottom, height;
    };

    void centre()
    {
        fx_.assign(n_, 0.5);
        fy_.assign(n_, 0.5);
        recount();
    }

    Jitter offset(int k) const
    {
        const Box& box = boxes_[k];
        return {box.left + fx_[k] * box.width - 0.5, box.bottom + fy_[k] * box.height - 0.5};
    }

    double edgeError(size_t e, int count) const
    {
        const double error = static_cast<double>(count) / n_ - edges_[e].area;
        return error * error;
    }

    void recount()
    {
        counts_.assign(edges_.size(), 0);
        squaredError_ = 0.0;
        for (size_t e = 0; e < edges_.size(); ++e) {
            for (int k = 0; k < n_; ++k) {
                counts_[e] += covers(edges_[e], offset(k));
            }
            squaredError_ += edgeError(e, counts_[e]);
        }
    }

    // Offsets k and m have moved from `before`: keeps the move, with its counts, when the
    // error has not risen.
    bool keepIfNoWorse(int k, int m, const Jitter (&before)[2])
    {
        const Jitter after[2] = {offset(k), offset(m)};
        changed_.resize(edges_.size());
        double error = 0.0;
        for (size_t e = 0; e < edges_.size(); ++e) {
            const Edge& edge = edges_[e];
            changed_[e] = counts_[e] + covers(edge, after[0]) + covers(edge, after[1]) -
                          covers(edge, before[0]) - covers(edge, before[1]);
            error += edgeError(e, changed_[e]);
        }
        if (error > squaredError_) {
            return false;
        }
        squaredError_ = error;
        counts_.swap(changed_);
        return true;
    }

    int n_;
    const std::vector<Edge>& edges_;
    std::vector<Box> boxes_;
    std::vector<double> fx_, fy_;
    std::vector<int> counts_, changed_;
    double squaredError_ = 0.0;
};

double errorOver(const std::vector<Edge>& edges, const JitterPattern& pattern)
{
    double squares = 0.0;
    for (const Edge& edge : edges) {
        int covered = 0;
        for (const Jitter& offset : pattern) {
            covered += covers(edge, offset);
        }
        const double error = static_cast<double>(covered) / pattern.size() - edge.area;
        squares += error * error;
    }
    return std::sqrt(squares / static_cast<double>(edges.size()));
}

}  // namespace

double coverageError(const JitterPattern& pattern, int edges, unsigned seed)
{
    return errorOver(randomEdges(edges, seed), pattern);
}

double nearAxisCoverageError(const JitterPattern& pattern, int edges, unsigned seed)
{
    return errorOver(randomEdges(edges, seed, true), pattern);
}

GridShape gridShape(int n)
{
    int rows = static_cast<int>(std::sqrt(static_cast<double>(n)));
    while (n % rows != 0) {
        --rows;
    }
    return {n / rows, rows};
}

JitterPattern orderedGridPattern(int n)
{
    const GridShape shape = gridShape(n);
    JitterPattern pattern;
    for (int row = 0; row < shape.rows; ++row) {
        for (int column = 0; column < shape.columns; ++column) {
            pattern.push_back(
                {(column + 0.5) / shape.columns - 0.5, (row + 0.5) / shape.rows - 0.5});
        }
    }
    return pattern;
}

JitterPattern searchPattern(int n)
{
    static const std::vector<Edge> edges = stratifiedEdges(kSearchAngles, kSearchDistances);
    std::mt19937_64 random(static_cast<std::uint64_t>(n) * 7919u + kSearchSeed);
    Search search(n, edges);
    JitterPattern best;
    double bestError = 0.0;
    for (const auto start : {&Search::startOrdered, &Search::startRotated}) {
        (search.*start)();
        search.improve(random, kMovesPerOffset * n);
        if (best.empty() || search.squaredError() < bestError) {
            best = search.pattern();
            bestError = search.squaredError();
        }
    }
    return best;
}

const JitterPattern& searchedPattern(int n)
{
    static std::map<int, JitterPattern> found;
    auto place = found.find(n);
    if (place == found.end()) {
        place = found.emplace(n, searchPattern(n)).first;
    }
    return place->second;
}

std::vector<JudgedPattern> judgedPatterns()
{
    std::vector<JudgedPattern> judged = {
        {"program", programPattern()},         {"hammersley", hammersleyPattern(8)},
        {"hammersley", hammersleyPattern(16)}, {"searched", searchedPattern(8)},
        {"searched", searchedPattern(16)},     {"standard", standardPattern(8)},
        {"standard", standardPattern(16)}};
    for (JudgedPattern& set : judged) {
        set.coverageError = coverageError(set.pattern);
        set.nearAxisCoverageError = nearAxisCoverageError(set.pattern);
    }
    return judged;
}

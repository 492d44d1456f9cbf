// The program's own scene, as renderFrame draws it: four flat-shaded solids, aliased only at the
// edges of their facets.
#include "antialias/antialias.h"
#include "bench/scenes/scenes.h"

namespace {

class Solids : public PassScene {
  public:
    void draw() const override { programScene().draw(); }
};

}  // namespace

extern const BenchScene kSolidsScene{"solids", "the program's four flat-shaded solids",
                                     makeScene<Solids>};

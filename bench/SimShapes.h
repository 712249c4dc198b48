#pragma once

// The shapes the benchmarks draw their simulated documents of.

#include <tesk/sim/Application.h>

#include <cstdio>
#include <cstdlib>

namespace tesk::bench {

// A closed square path of side `side` whose lower left corner is at (x, y), placed `order` to
// `reference`. A path is made without anchors and takes its four only once its count is set, so
// a bench whose document failed to be drawn stops rather than measures an empty one.
inline sim::Id addSquarePath(sim::Document& d, std::int16_t order, sim::Id reference, double x, double y,
                             double side) {
    const auto corner = [](double px, double py) {
        return sdk::PathSegment{{px, py}, {px, py}, {px, py}, true};
    };
    sim::Id id = 0;
    if (d.newArt(sdk::art_type::path, order, reference, &id) != 0 || d.setSegmentCount(id, 4) != 0 ||
        d.setSegments(id, 0,
                      {corner(x, y + side), corner(x + side, y + side), corner(x + side, y), corner(x, y)}) !=
            0 ||
        d.setClosed(id, true) != 0) {
        std::fprintf(stderr, "bench: the simulated document refused a square path\n");
        std::exit(1);
    }
    return id;
}

} // namespace tesk::bench

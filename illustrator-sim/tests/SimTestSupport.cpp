/*
 * Computes the area enclosed by the segments' p points with the shoelace formula, treating every
 * side as straight.
 */
#include "SimTestSupport.h"

#include <cmath>

namespace tesk::sim::test {

double polygonArea(const std::vector<sdk::PathSegment>& s) {
    double a = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto& p = s[i].p;
        // The modulo joins the last point to the first, closing the outline.
        const auto& q = s[(i + 1) % s.size()].p;
        a += p.h * q.v - q.h * p.v;
    }
    return std::abs(a) / 2;
}

} // namespace tesk::sim::test

/*
 * Turns a polyline into a cubic Bézier path by cutting it at break points and halving each stretch
 * until a cubic fits. The entry function drops unusable points and answers very short input
 * itself. Otherwise the Fitter gives each point its tangents and a break flag, fits the ranges
 * between breaks in order, and links the segments into anchors. Preparation must come first,
 * because it fills the tangents and, for closed input, rotates the points that later indices refer
 * to.
 */
#include "geom/BezierFit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "geom/BezierFlatten.h"

namespace tesk::geom {

namespace {

// A squared distance: points closer than 1e-5 count as the same.
constexpr double kCoincidentSq = 1e-10;
constexpr double kZeroLength = 1e-12;
constexpr double kParallel = 1e-8;
// Cosine of about 20 degrees; a sharper turn than that is a corner.
constexpr double kSharpTurnCos = 0.94;
// Cosine of about 0.08 degrees, so handles must be almost exactly in line to count as smooth.
constexpr double kSmoothHandleCos = 0.999999;
constexpr double kLongEdgeFactor = 4.0;
constexpr int kFitDepthLimit = 13;
constexpr double kToleranceFloor = 0.005;

struct Vec {
    double x = 0.0;
    double y = 0.0;
};

Vec operator-(const GeomPoint& a, const GeomPoint& b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator+(const Vec& a, const Vec& b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator*(const Vec& v, double s) {
    return {v.x * s, v.y * s};
}
GeomPoint operator+(const GeomPoint& p, const Vec& v) {
    return {p.x + v.x, p.y + v.y};
}
GeomPoint operator-(const GeomPoint& p, const Vec& v) {
    return {p.x - v.x, p.y - v.y};
}
double dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y;
}
double cross(const Vec& a, const Vec& b) {
    return a.x * b.y - a.y * b.x;
}
double length(const Vec& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
double distanceSquared(const GeomPoint& a, const GeomPoint& b) {
    const Vec d = a - b;
    return dot(d, d);
}

// Zero-length vectors have no direction; a zero tangent keeps every later formula finite.
Vec unit(const Vec& v) {
    const double len = length(v);
    if (len <= kZeroLength) return {};
    return {v.x / len, v.y / len};
}

// A range starting at this point uses outTangent and one ending here uses inTangent. The two
// differ only at a sharp turn, which is also a break.
struct FitVertex {
    Vec inTangent;
    Vec outTangent;
    bool isBreak = false;
};

struct FitSegment {
    size_t startIndex = 0;
    size_t endIndex = 0;
    GeomPoint control1;
    GeomPoint control2;
};

class Fitter {
public:
    Fitter(std::vector<GeomPoint> points, double tol, bool closed, const std::function<void()>& checkpoint)
        : p_(std::move(points)), tol_(tol), closed_(closed), checkpoint_(checkpoint) {}

    BezierPath run() {
        if (closed_)
            prepareClosed();
        else
            prepareOpen();
        // A closed path carries a copy of its start as the last point, so both end there.
        const size_t last = p_.size() - 1;
        size_t s = 0;
        // Both preparations mark the last point as a break, so the final range is fitted too.
        for (size_t e = 1; e <= last; ++e) {
            if (!v_[e].isBreak) continue;
            fitSegmentRange(s, e, 0);
            s = e;
        }
        return buildAnchors();
    }

private:
    void prepareOpen() {
        const size_t n = p_.size();
        std::vector<double> len(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            len[i] = length(p_[i + 1] - p_[i]);
        v_.assign(n, {});
        const Vec first = unit(p_[1] - p_[0]);
        const Vec lastDir = unit(p_[n - 1] - p_[n - 2]);
        v_[0] = {first, first, true};
        v_[n - 1] = {lastDir, lastDir, true};
        for (size_t i = 1; i + 1 < n; ++i) {
            const Vec dIn = unit(p_[i] - p_[i - 1]);
            const Vec dOut = unit(p_[i + 1] - p_[i]);
            if (dot(dOut, dIn) < kSharpTurnCos) {
                v_[i] = {dIn, dOut, true};
            } else {
                // Each direction weighted by the other edge's length: the shorter edge says more
                // about the local tangent.
                const Vec t = unit(dIn * len[i] + dOut * len[i - 1]);
                v_[i] = {t, t, false};
            }
        }
    }

    // Needs at least five points, which the entry function ensures. Starting at the leftmost point
    // puts the seam on an extreme of the outline.
    void prepareClosed() {
        size_t n = p_.size();
        size_t leftmost = 0;
        for (size_t i = 1; i < n; ++i)
            if (p_[i].x < p_[leftmost].x) leftmost = i;
        std::rotate(p_.begin(), p_.begin() + static_cast<std::ptrdiff_t>(leftmost), p_.end());

        size_t maxX = 0, minY = 0, maxY = 0;
        for (size_t i = 1; i < n; ++i) {
            if (p_[i].x > p_[maxX].x) maxX = i;
            if (p_[i].y < p_[minY].y) minY = i;
            if (p_[i].y > p_[maxY].y) maxY = i;
        }

        len_.resize(n);
        for (size_t i = 0; i < n; ++i)
            len_[i] = length(p_[(i + 1) % n] - p_[i]);
        std::vector<bool> longEdge(n);
        // Reads len_, so the edge lengths have to be complete before this loop.
        for (size_t i = 0; i < n; ++i)
            longEdge[i] = isLongEdgeCorner(i);

        v_.assign(n, {});
        size_t breaks = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + n - 1) % n;
            const bool prevLong = longEdge[j];
            const bool nextLong = longEdge[i];
            const Vec dIn = unit(p_[i] - p_[j]);
            const Vec dOut = unit(p_[(i + 1) % n] - p_[i]);
            const bool sharp = dot(dOut, dIn) < kSharpTurnCos;
            FitVertex& v = v_[i];
            if (sharp) {
                v.inTangent = dIn;
                v.outTangent = dOut;
            } else {
                // Beside a long straight edge the curve must meet that edge tangentially.
                const Vec t = prevLong ? dIn : nextLong ? dOut : unit(dOut * len_[j] + dIn * len_[i]);
                v.inTangent = t;
                v.outTangent = t;
            }
            v.isBreak = sharp || prevLong || nextLong || i == 0 || i == maxX || i == minY || i == maxY;
            if (v.isBreak) ++breaks;
        }
        // With few breaks a range could run the whole way round, and its chord would have zero
        // length. Points 0, n/3 and 2n/3 are distinct for n of 5 or more, so at least three ranges
        // result; for n = 10 the added breaks are 3 and 6.
        if (breaks < 3) {
            v_[n / 3].isBreak = true;
            v_[2 * n / 3].isBreak = true;
        }
        // The last segment ends where the path began.
        p_.push_back(p_[0]);
        v_.push_back(v_[0]);
    }

    // Tells whether the edge from point i to i + 1 should stay straight: it must be over four
    // times as long as the longest of the two edges on either side, and turn enough at one end.
    // With neighbours up to 1, a length of 5 and a tolerance of 0.5, the sine of the turn must
    // exceed 0.2.
    bool isLongEdgeCorner(size_t i) const {
        const size_t n = len_.size();
        // The added 2n keeps the dividend positive, as % gives a negative remainder for a negative
        // one.
        const auto at = [n](size_t base, std::ptrdiff_t off) {
            return static_cast<size_t>(
                (static_cast<std::ptrdiff_t>(base) + off + static_cast<std::ptrdiff_t>(2 * n)) %
                static_cast<std::ptrdiff_t>(n));
        };
        const double m = std::max({len_[at(i, -2)], len_[at(i, -1)], len_[at(i, 1)], len_[at(i, 2)]});
        if (len_[i] <= kLongEdgeFactor * m) return false;
        const Vec dPrev = unit(p_[i] - p_[at(i, -1)]);
        const Vec dEdge = unit(p_[at(i, 1)] - p_[i]);
        const Vec dNext = unit(p_[at(i, 2)] - p_[at(i, 1)]);
        const double turn = std::max(std::fabs(cross(dPrev, dEdge)), std::fabs(cross(dEdge, dNext)));
        return 2 * tol_ < turn * len_[i];
    }

    // Recurses into the left half and loops on the right, so segments are appended in path order,
    // which buildAnchors relies on.
    void fitSegmentRange(size_t s, size_t e, int depth) {
        for (;;) {
            // Each round walks the points of its range once: the checkpoint is asked as often.
            if (checkpoint_) checkpoint_();
            // A single edge becomes a straight segment with its handles on its end points. Halving
            // gets there before the depth limit unless the range began with more than 16384 edges.
            if (e - s < 2 || depth > kFitDepthLimit) {
                segments_.push_back({s, e, p_[s], p_[e]});
                return;
            }
            const Vec chord = p_[e] - p_[s];
            const double d = length(chord);
            // A third of the chord is the fallback for parallel or zero tangents; along a straight
            // chord it spaces the control points evenly.
            double h0 = d / 3;
            double h1 = d / 3;
            const Vec t0 = v_[s].outTangent;
            const Vec t1 = v_[e].inTangent;
            const double x = t1.y * t0.x - t1.x * t0.y;
            if (std::fabs(x) > kParallel) {
                // Handles reach towards the intersection of the end tangents, shortened by the factor
                // that makes a circular arc exact for the angle between them.
                const double c = std::sqrt(std::max(0.0, (dot(t0, t1) + 1) / 2));
                const double k = (4.0 / 3.0) * c / (c + 1);
                // For a quarter circle from (0,0) to (1,1) with tangents (1,0) and (0,1), x is 1,
                // c is 0.7071 and k is 0.5523, so both handles are 0.5523 long.
                const double alpha = (t1.y * chord.x - t1.x * chord.y) * k / x;
                const double beta = (t0.x * chord.y - t0.y * chord.x) * k / x;
                // A negative length would point the handle backwards and one beyond the chord
                // could overshoot, so either case keeps both fallback lengths.
                if (alpha > 0 && beta > 0 && alpha <= d && beta <= d) {
                    h0 = alpha;
                    h1 = beta;
                }
            }
            const GeomPoint c1 = p_[s] + t0 * h0;
            const GeomPoint c2 = p_[e] - t1 * h1;
            if (fitWithinTolerance(s, e, c1, c2)) {
                segments_.push_back({s, e, c1, c2});
                return;
            }
            // At least two edges remain here, so m lies strictly between s and e. Point m is not a
            // break, so both halves share one tangent there and join smoothly.
            const size_t m = s + (e - s) / 2;
            ++depth;
            fitSegmentRange(s, m, depth);
            s = m;
        }
    }

    // Walks the candidate's flattened polyline and the input points together in order of their
    // projection on the chord; both must advance strictly and stay within 0.8 × tolerance of
    // each other's edges.
    bool fitWithinTolerance(size_t s, size_t e, const GeomPoint& c1, const GeomPoint& c2) const {
        const Vec chord = p_[e] - p_[s];
        const auto proj = [&](const GeomPoint& q) { return dot(q - p_[s], chord); };
        const double chordSq = dot(chord, chord);
        const double pc1 = proj(c1);
        const double pc2 = proj(c2);
        // Ordered projections keep the cubic from doubling back along the chord. The negated test
        // also rejects NaN.
        if (!(0 <= pc1 && pc1 <= pc2 && pc2 <= chordSq)) return false;

        std::vector<GeomPoint> f{p_[s]};
        // Flattening may use 0.2 of the tolerance and the walk below 0.8, which add up to the
        // whole, until the floor takes over for tolerances under 0.025.
        flattenCubicBezier(p_[s], c1, c2, p_[e], std::max(0.2 * tol_, kToleranceFloor), f, 0);

        // Point a is the last input point passed and f[i] the next curve point; lastA and lastF
        // are the projections of p_[a] and f[i - 1].
        size_t a = s;
        size_t i = 1;
        double lastA = 0;
        double lastF = 0;
        const double limit = (0.8 * tol_) * (0.8 * tol_);
        while (a < e) {
            if (i >= f.size()) return false;
            const double v = proj(p_[a + 1]);
            const double w = proj(f[i]);
            // Rejecting any step that does not advance also keeps both divisors below above zero.
            if (v <= lastA || w <= lastF) return false;
            // Whichever point comes first is compared with the other line's edge at the same
            // projection. A curve point at 3 on an input edge from 2 to 6 gives t = 0.25. On a tie
            // both indices advance.
            if (w < v) {
                const double t = (w - lastA) / (v - lastA);
                const GeomPoint q = p_[a] + (p_[a + 1] - p_[a]) * t;
                if (distanceSquared(f[i], q) > limit) return false;
            } else {
                const double t = (v - lastF) / (w - lastF);
                const GeomPoint q = f[i - 1] + (f[i] - f[i - 1]) * t;
                if (distanceSquared(p_[a + 1], q) > limit) return false;
                ++a;
                lastA = v;
            }
            if (w <= v) {
                ++i;
                lastF = w;
            }
        }
        return a == e && i == f.size();
    }

    // Each segment sets the out handle of the anchor before it and adds its end with the in
    // handle. For a closed path the last anchor repeats the first, so it hands over its in handle
    // and is removed.
    BezierPath buildAnchors() const {
        BezierPath anchors;
        anchors.reserve(segments_.size() + 1);
        anchors.push_back({p_[0], p_[0], p_[0], true});
        for (const FitSegment& seg : segments_) {
            anchors.back().out = seg.control1;
            const GeomPoint& end = p_[seg.endIndex];
            anchors.push_back({end, seg.control2, end, true});
        }
        if (closed_) {
            anchors.front().in = anchors.back().in;
            anchors.pop_back();
        }
        const size_t n = anchors.size();
        // The ends of an open path have one neighbour only and stay corners.
        const size_t from = closed_ ? 0 : 1;
        const size_t to = closed_ ? n : (n >= 1 ? n - 1 : 0);
        for (size_t i = from; i < to; ++i) {
            BezierAnchor& a = anchors[i];
            const BezierAnchor& prev = anchors[(i + n - 1) % n];
            const BezierAnchor& next = anchors[(i + 1) % n];
            // A handle lying on its anchor has no direction, so the neighbouring anchor stands in
            // for it.
            const GeomPoint in = distanceSquared(a.in, a.p) < kCoincidentSq ? prev.p : a.in;
            const GeomPoint out = distanceSquared(a.out, a.p) < kCoincidentSq ? next.p : a.out;
            a.corner = dot(unit(a.p - in), unit(out - a.p)) < kSmoothHandleCos;
        }
        return anchors;
    }

    std::vector<GeomPoint> p_;
    double tol_;
    bool closed_;
    std::vector<double> len_;
    std::vector<FitVertex> v_;
    std::vector<FitSegment> segments_;
    // A reference, so the function must outlive the Fitter.
    const std::function<void()>& checkpoint_;
};

} // namespace

BezierPath fitBezierPath(const GeomPolygon& points, double tolerance, bool closed,
                         const std::function<void()>& checkpoint) {
    std::vector<GeomPoint> pts;
    pts.reserve(points.size());
    for (const GeomPoint& pt : points) {
        if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) continue;
        // Compares with the last point kept, so a run of tiny steps still yields a point once it
        // has moved far enough.
        if (!pts.empty() && !(distanceSquared(pt, pts.back()) > kCoincidentSq)) continue;
        pts.push_back(pt);
    }
    if (closed && pts.size() >= 2 && distanceSquared(pts.back(), pts.front()) < kCoincidentSq) pts.pop_back();

    const size_t n = pts.size();
    // Written so that a NaN tolerance also falls back to the floor.
    const double tol = tolerance >= kToleranceFloor ? tolerance : kToleranceFloor;
    // The long-edge test looks at an edge and two on each side, so a closed path needs five
    // points.
    if (n < 2 || (!closed && n < 3) || (closed && n < 5)) {
        BezierPath anchors;
        anchors.reserve(n);
        for (const GeomPoint& pt : pts)
            anchors.push_back({pt, pt, pt, true});
        return anchors;
    }
    return Fitter(std::move(pts), tol, closed, checkpoint).run();
}

} // namespace tesk::geom

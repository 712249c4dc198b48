#include "LineFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesk::ocr {

// Takes the height three quarters of the way up the sorted list. With two commas of 3 and six
// letters of 20, index 6 gives 20. The result is at least 1, also for a line without glyphs.
double GlyphLine::letterHeight() const {
    std::vector<double> h;
    for (const GlyphBox& g : glyphs)
        h.push_back(g.height());
    if (h.empty()) return 1;
    std::sort(h.begin(), h.end());
    return std::max(1.0, h[std::min(h.size() - 1, h.size() * 3 / 4)]);
}

namespace {

// The band of the line's last few glyphs: it follows a tilted line as it climbs.
struct Band {
    // letter is the tallest of the glyphs looked at; lastWidth and lastCy belong to the very last
    // one.
    double top, bottom, letter, lastWidth, lastCy;
};

Band bandOf(const std::vector<GlyphBox>& g, double atX) {
    Band b{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 0, 0, 0};
    const std::size_t from = g.size() > 3 ? g.size() - 3 : 0;
    double mx = 0;
    for (std::size_t i = from; i < g.size(); ++i) {
        b.top = std::min(b.top, g[i].top);
        b.bottom = std::max(b.bottom, g[i].bottom);
        b.letter = std::max(b.letter, g[i].height());
        mx += g[i].cx();
    }
    mx /= static_cast<double>(g.size() - from);
    // On a steep line the band is carried along the line's slope to the glyph that is placed:
    // a tall letter after short ones climbs above a band left where the short ones stand.
    if (g.size() >= 3) {
        double cx = 0, cy = 0;
        for (const GlyphBox& q : g)
            cx += q.cx(), cy += q.cy();
        cx /= static_cast<double>(g.size());
        cy /= static_cast<double>(g.size());
        double sxy = 0, sxx = 0;
        for (const GlyphBox& q : g) {
            sxy += (q.cx() - cx) * (q.cy() - cy);
            sxx += (q.cx() - cx) * (q.cx() - cx);
        }
        if (sxx > 0) {
            const double shift = std::clamp(sxy / sxx, -1.0, 1.0) * (atX - mx);
            b.top += shift;
            b.bottom += shift;
        }
    }
    b.lastWidth = g.back().width();
    b.lastCy = g.back().cy();
    return b;
}

// Fits a straight line through the glyph centres by least squares. Lines with fewer than three
// glyphs, or shorter than 2.5 letter heights, count as level because a few centres say too little
// about the tilt.
double fitAngle(const std::vector<GlyphBox>& g, double letter) {
    if (g.size() < 3) return 0;
    const double span = g.back().cx() - g.front().cx();
    if (span < 2.5 * letter) return 0;
    double mx = 0, my = 0;
    for (const GlyphBox& b : g) {
        mx += b.cx();
        my += b.cy();
    }
    mx /= static_cast<double>(g.size());
    my /= static_cast<double>(g.size());
    double sxy = 0, sxx = 0;
    for (const GlyphBox& b : g) {
        sxy += (b.cx() - mx) * (b.cy() - my);
        sxx += (b.cx() - mx) * (b.cx() - mx);
    }
    if (sxx <= 0) return 0;
    // Centres at (0,0), (100,-10) and (200,-20) give a slope of -0.1, about -5.7 degrees: rising
    // to the right, as y points down.
    const double a = std::atan(sxy / sxx);
    // Letters of different heights shift box centres a little; below two degrees the line is level.
    return std::abs(a) < 2.0 * M_PI / 180 ? 0 : a;
}

} // namespace

std::vector<GlyphLine> findLines(std::vector<GlyphBox> boxes) {
    std::erase_if(boxes, [](const GlyphBox& b) {
        return !(b.width() > 0 && b.height() > 0) || !std::isfinite(b.left + b.top + b.right + b.bottom);
    });
    std::sort(boxes.begin(), boxes.end(), [](const GlyphBox& a, const GlyphBox& b) {
        return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
    struct Work {
        std::vector<GlyphBox> glyphs;
        double right;
    };
    std::vector<Work> lines;
    for (const GlyphBox& b : boxes) {
        int best = -1;
        double bestCost = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Band band = bandOf(lines[i].glyphs, b.cx());
            const double bh = band.bottom - band.top;
            const double overlap = std::min(band.bottom, b.bottom) - std::max(band.top, b.top);
            bool level = overlap >= 0.5 * std::min(b.height(), bh);
            // Punctuation is small: it belongs where its centre sits in the band.
            if (!level && b.height() < 0.5 * band.letter)
                level = b.cy() >= band.top - 0.1 * band.letter && b.cy() <= band.bottom + 0.1 * band.letter;
            // A glyph far taller than the line's letters starts a line of its own.
            if (level && b.height() > 2.4 * band.letter && lines[i].glyphs.size() > 1) level = false;
            if (!level) continue;
            const double gap = b.left - lines[i].right;
            const double reach = 1.6 * std::max(band.letter, b.height());
            if (gap > reach || gap < -0.6 * std::min(b.width(), band.lastWidth)) continue;
            const double cost = std::abs(gap) + 0.5 * std::abs(b.cy() - band.lastCy);
            if (cost < bestCost) {
                bestCost = cost;
                best = static_cast<int>(i);
            }
        }
        if (best < 0) {
            lines.push_back({{b}, b.right});
        } else {
            lines[static_cast<std::size_t>(best)].glyphs.push_back(b);
            lines[static_cast<std::size_t>(best)].right =
                std::max(lines[static_cast<std::size_t>(best)].right, b.right);
        }
    }
    std::vector<GlyphLine> out;
    for (Work& w : lines) {
        GlyphLine l;
        l.glyphs = std::move(w.glyphs);
        l.left = l.top = std::numeric_limits<double>::max();
        l.right = l.bottom = std::numeric_limits<double>::lowest();
        for (const GlyphBox& g : l.glyphs) {
            l.left = std::min(l.left, g.left);
            l.top = std::min(l.top, g.top);
            l.right = std::max(l.right, g.right);
            l.bottom = std::max(l.bottom, g.bottom);
        }
        l.angle = fitAngle(l.glyphs, l.letterHeight());
        if (l.angle != 0) {
            // Along a tilted line the order is the order along its direction.
            const double c = std::cos(l.angle), s = std::sin(l.angle);
            std::sort(l.glyphs.begin(), l.glyphs.end(), [c, s](const GlyphBox& a, const GlyphBox& b) {
                return a.cx() * c + a.cy() * s < b.cx() * c + b.cy() * s;
            });
        }
        out.push_back(std::move(l));
    }
    // Reading order: rows from the top, each row's lines from the left.
    std::stable_sort(out.begin(), out.end(),
                     [](const GlyphLine& a, const GlyphLine& b) { return a.top < b.top; });
    for (std::size_t row = 0; row < out.size();) {
        std::size_t end = row + 1;
        const double h = out[row].bottom - out[row].top;
        while (end < out.size() && std::min(out[row].bottom, out[end].bottom) - out[end].top >=
                                       0.5 * std::min(h, out[end].bottom - out[end].top))
            ++end;
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(row),
                         out.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const GlyphLine& a, const GlyphLine& b) { return a.left < b.left; });
        row = end;
    }
    return out;
}

} // namespace tesk::ocr

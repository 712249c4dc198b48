// What the designer sees during a session: the cursor of the session's spec and the HUD on the
// canvas (guides, coordinates, the gesture's rubber band or measurement, the hovered object's
// outline and the prompt).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "core/WholeNumber.h"
#include "ui/InteractiveTool.h"
#include "ui/Overlay.h"

namespace tesk::ui {

namespace {

constexpr double kPointsPerMm = 2.83464567;

using bridge::platform::SystemCursor;

// Names are matched exactly, including case. Anything else gives the cross, and so does crosshair,
// the default name applyCursor passes when the spec is no string.
SystemCursor systemCursorNamed(const std::string& name) {
    if (name == "arrow") return SystemCursor::Arrow;
    if (name == "hand") return SystemCursor::Hand;
    if (name == "ibeam") return SystemCursor::IBeam;
    if (name == "wait") return SystemCursor::Wait;
    if (name == "move" || name == "sizeAll") return SystemCursor::SizeAll;
    if (name == "resizeNS") return SystemCursor::SizeNS;
    if (name == "resizeEW") return SystemCursor::SizeWE;
    if (name == "resizeNESW") return SystemCursor::SizeNESW;
    if (name == "resizeNWSE") return SystemCursor::SizeNWSE;
    if (name == "no") return SystemCursor::No;
    return SystemCursor::Cross;
}

// How far beyond the cursor's square a line's ends are walked as given. A script may place path
// points anywhere; a line reaching further is cut to this frame first, or a far end would walk
// billions of pixels outside the square, every one skipped, on Illustrator's main thread.
constexpr int kCursorLineReach = 1024;
// Coordinates are held to this before they become integers, so that ends and their differences
// stay well inside the integer range.
constexpr double kCursorCoordinateLimit = 1 << 28;

// NaN and both infinities become 0 and are not held to the limit. The clamp must come before the
// cast, because converting a double outside the integer range is undefined. Halves go away from
// zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::round(std::clamp(v, -kCursorCoordinateLimit, kCursorCoordinateLimit)));
}

// Cuts the line from (x0, y0) to (x1, y1) to the square [lo, hi] in both directions (Liang and
// Barsky); false when no part of it lies inside.
bool clipCursorLine(double& x0, double& y0, double& x1, double& y1, double lo, double hi) {
    const double dx = x1 - x0, dy = y1 - y0;
    // The part of the line still inside, as fractions of its length: 0 is the first end, 1 the
    // second. Each of the four borders can narrow it.
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lo, hi - x0, y0 - lo, hi - y0};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this border, so there is no crossing to compute and a division
        // would be by zero. It is either wholly outside (q negative) or not limited by this
        // border.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the line enters across this border, which moves the start forward; a
        // positive one means it leaves, which moves the end back. Once the start passes the end,
        // nothing is left.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // With limits -1024 and 1056, the line from (-3000, 10) to (3000, 10) keeps the fractions 1976
    // / 6000 to 4056 / 6000 and ends up from (-1024, 10) to (1056, 10). The new first end waits in
    // ax and ay, because the second is still computed from the old x0 and y0.
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
    x0 = ax, y0 = ay;
    return true;
}

} // namespace

// Bresenham over all octants, both ends included; pixels outside the square are skipped. A line
// whose ends lie within kCursorLineReach of the square is walked exactly as given.
void drawCursorLine(std::vector<std::uint32_t>& pixels, int size, int x0, int y0, int x1, int y1,
                    std::uint32_t value) {
    // For a 32 pixel cursor the frame runs from -1024 to 1056 in both directions.
    const double lo = -kCursorLineReach, hi = static_cast<double>(size) + kCursorLineReach;
    auto outside = [&](int v) { return v < lo || v > hi; };
    if (outside(x0) || outside(y0) || outside(x1) || outside(y1)) {
        double ax = x0, ay = y0, bx = x1, by = y1;
        // A line that misses the frame misses the square as well, so nothing is drawn.
        if (!clipCursorLine(ax, ay, bx, by, lo, hi)) return;
        x0 = static_cast<int>(std::round(ax)), y0 = static_cast<int>(std::round(ay));
        x1 = static_cast<int>(std::round(bx)), y1 = static_cast<int>(std::round(by));
    }
    // dy is kept negative, so err = dx + dy weighs both directions in one number. From (0, 0) to
    // (3, 1), dx is 3, dy is -1 and err starts at 2; the walk sets (0, 0), (1, 0), (2, 1) and (3,
    // 1).
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // This test also protects the index: points between the square and the frame are walked
        // but have no pixel in the buffer.
        if (x0 >= 0 && y0 >= 0 && x0 < size && y0 < size)
            pixels[static_cast<std::size_t>(y0) * static_cast<std::size_t>(size) +
                   static_cast<std::size_t>(x0)] = value;
        // Tested after the pixel is set, so the last point is included and a line with equal ends
        // sets one pixel.
        if (x0 == x1 && y0 == y1) break;
        // Both tests use this one saved value, although the first may change err. That lets a
        // single round step in x and y together, which is a diagonal move.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void InteractiveTool::applyCursor() {
    // A spec that cannot be read (a `kind` or a custom key of another type) shows the system
    // cross: the hit test, the HUD and the press that follow in the same message must still run.
    try {
        // A spec that is no object yields end() and skips the custom branch, so find() is not
        // called on a string.
        const auto kind = cursorSpec_.is_object() ? cursorSpec_.find("kind") : cursorSpec_.end();
        if (kind != cursorSpec_.end() && kind->is_string() && *kind == "custom") {
            // A null handle falls through to the system cursor below, just as an exception does.
            if (bridge::platform::CursorHandle c = buildCustomCursor(cursorSpec_)) {
                bridge::platform::setCursor(c);
                return;
            }
        }
    } catch (const std::exception&) {
    }
    // A string spec names a system cursor. An object reaches this line when its kind is not custom
    // or its cursor could not be built, and shows the cross.
    const std::string name =
        cursorSpec_.is_string() ? cursorSpec_.get<std::string>() : std::string("crosshair");
    bridge::platform::setCursor(bridge::platform::loadSystemCursor(systemCursorNamed(name)));
}

bridge::platform::CursorHandle InteractiveTool::buildCustomCursor(const nlohmann::json& spec) {
    // The whole spec as text is the cache key, so a change to any of its values builds a new
    // cursor. The replace handler substitutes invalid UTF-8, which dump() would otherwise answer
    // with an exception.
    const std::string key = spec.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (const auto it = cursorCache_.find(key); it != cursorCache_.end()) return it->second;

    auto wholePx = [&](const char* key, int fallback) {
        const auto it = spec.find(key);
        return it == spec.end() ? fallback : bridge::wholeNumber<int>(*it);
    };
    // Size comes first, since the hotspot depends on it for its default and its limit. A sizePx of
    // 64 becomes 48; the hotspot then defaults to 24, and a hotspotX of 60 is held to 47, the last
    // column.
    const int size = std::clamp(wholePx("sizePx", 32), 16, 48);
    const int hotX = std::clamp(wholePx("hotspotX", size / 2), 0, size - 1);
    const int hotY = std::clamp(wholePx("hotspotY", size / 2), 0, size - 1);
    std::string color = spec.value("color", std::string("#2563EB"));
    if (!color.empty() && color[0] == '#') color.erase(0, 1);
    std::uint32_t r = 0x25, g = 0x63, b = 0xEB;
    // Six hexadecimal digits are needed, with or without the leading #. Anything else, such as
    // #F00, keeps the default blue set above. Checking the digits first means strtoul cannot stop
    // early or accept a sign.
    if (color.size() == 6 && color.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        const unsigned long v = std::strtoul(color.c_str(), nullptr, 16);
        r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    }
    // Pixels are 32-bit values with alpha in the top byte, then red, green and blue: #10B981
    // becomes 0xFF10B981. The buffer below starts at 0, which is fully transparent.
    const std::uint32_t ink = 0xFF000000u | (r << 16) | (g << 8) | b;
    const std::uint32_t white = 0xFFFFFFFFu;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);

    const auto rgba = spec.find("rgbaBase64");
    const auto paths = spec.find("paths");
    if (rgba != spec.end() && rgba->is_string()) {
        const std::vector<std::uint8_t> data = decodeBase64(rgba->get<std::string>());
        // Four bytes a pixel, so size 32 needs 4096. The test keeps the loop from reading past the
        // end of the data; surplus bytes are ignored.
        if (data.size() >= pixels.size() * 4) {
            // The input holds red, green, blue, alpha in that order, and alpha moves to the top:
            // the bytes 10 20 30 FF (hex) become 0xFF102030.
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = (std::uint32_t(data[4 * i + 3]) << 24) | (std::uint32_t(data[4 * i]) << 16) |
                            (std::uint32_t(data[4 * i + 1]) << 8) | std::uint32_t(data[4 * i + 2]);
        }
    } else if (paths != spec.end() && paths->is_array()) {
        // Path coordinates are given on a 24-unit grid, whatever the cursor size. At size 48 the
        // scale is 2, so (12, 6) lands on pixel (24, 12).
        const double scale = size / 24.0;
        for (const auto& line : *paths) {
            // A path is a flat list x, y, x, y and so on; fewer than four numbers make no segment,
            // so the entry is skipped.
            if (!line.is_array() || line.size() < 4) continue;
            std::vector<std::pair<int, int>> pts;
            // The bound i + 1 drops an unpaired last number: [2, 2, 10, 2, 10] gives two points
            // and one segment.
            for (std::size_t i = 0; i + 1 < line.size(); i += 2)
                pts.emplace_back(roundHalfAway(line[i].get<double>() * scale),
                                 roundHalfAway(line[i + 1].get<double>() * scale));
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                const auto [x0, y0] = pts[i];
                const auto [x1, y1] = pts[i + 1];
                // The white copies, one pixel to the right and one down, go first. The ink is
                // drawn over them, so white remains only beside the stroke.
                drawCursorLine(pixels, size, x0 + 1, y0, x1 + 1, y1, white);
                drawCursorLine(pixels, size, x0, y0 + 1, x1, y1 + 1, white);
                drawCursorLine(pixels, size, x0, y0, x1, y1, ink);
            }
        }
    } else {
        // The default cross. At size 32 the centre is 16 and the reach 10, so the arms run from
        // pixel 6 to 26, with ink on row and column 16 and white on 15 and 17.
        const int c = size / 2, reach = size / 3;
        for (int offset : {-1, 1}) {
            drawCursorLine(pixels, size, c - reach, c + offset, c + reach, c + offset, white);
            drawCursorLine(pixels, size, c + offset, c - reach, c + offset, c + reach, white);
        }
        // Both ink lines come after all four white ones. The white edges of one arm cross the
        // other arm, and drawn later they would cut gaps into its ink next to the centre.
        drawCursorLine(pixels, size, c - reach, c, c + reach, c, ink);
        drawCursorLine(pixels, size, c, c - reach, c, c + reach, ink);
    }

    bridge::platform::CursorHandle cursor = bridge::platform::createCursor(size, hotX, hotY, pixels.data());
    // Successful cursors are kept, so later calls with the same spec return at the cache lookup. A
    // failed creation is not stored and is tried again on the next call.
    if (cursor) cursorCache_[key] = cursor;
    return cursor;
}

// Rebuilds the list of HUD items from the current state and hands it over in one setLayer call.
// Nothing is carried over from the previous call, so an item disappears as soon as its condition
// no longer holds.
void InteractiveTool::drawHud(sdk::RealPoint point, bool snapped, const nlohmann::json& hit) {
    // The overlay items in artMm space take millimetres, whereas the cursor point and the anchor
    // are held in points.
    const double x = point.h / kPointsPerMm, y = point.v / kPointsPerMm;
    const double ax = anchorPt_.h / kPointsPerMm, ay = anchorPt_.v / kPointsPerMm;
    // Created as an array explicitly: when no item applies, the layer receives an empty list and
    // not a JSON null.
    nlohmann::json items = nlohmann::json::array();
    if (showFullCrosshair_)
        items.push_back({{"type", "crosshair"},
                         {"coordSpace", "artMm"},
                         {"x", x},
                         {"y", y},
                         {"fullViewport", true},
                         {"color", snapped ? std::string("#10B981") : guideColor_},
                         {"widthPx", 1},
                         {"dash", {4, 4}}});
    // With an anchor set, the gesture's own figure replaces the coordinates badge, even in a mode
    // that draws neither a rectangle nor a measurement.
    if (hasAnchor_) {
        if (mode_ == "dragRect") {
            // The drag may go in any direction from the anchor, so the edges are sorted, with top
            // the larger y. Anchor (10, 50) and cursor (30, 20) give left 10, right 30, top 50,
            // bottom 20 and the badge W:20.0 × H:30.0 mm.
            items.push_back({{"type", "rect"},
                             {"coordSpace", "artMm"},
                             {"left", std::min(x, ax)},
                             {"right", std::max(x, ax)},
                             {"top", std::max(y, ay)},
                             {"bottom", std::min(y, ay)},
                             {"stroke", guideColor_},
                             {"fill", guideColor_},
                             {"fillOpacity", 0.14},
                             {"widthPx", 1.8},
                             {"dash", {5, 3}}});
            char size[96];
            std::snprintf(size, sizeof size, "W:%.1f × H:%.1f mm", std::abs(x - ax), std::abs(y - ay));
            items.push_back({{"type", "badge"},
                             {"coordSpace", "artMm"},
                             {"x", x},
                             {"y", y},
                             {"text", size},
                             {"bgColor", guideColor_},
                             {"textColor", "#FFFFFF"}});
        } else if (mode_ == "pickTwoPoints") {
            items.push_back({{"type", "measure"},
                             {"coordSpace", "artMm"},
                             {"x1", ax},
                             {"y1", ay},
                             {"x2", x},
                             {"y2", y},
                             {"color", guideColor_},
                             {"widthPx", 2}});
        }
    } else if (showCoordsBadge_) {
        char coords[64];
        std::snprintf(coords, sizeof coords, "X:%.1f Y:%.1f mm", x, y);
        std::string text = coords;
        // Suffixes are appended in a fixed order: the snap mark first, then the type of the object
        // hit in brackets.
        if (snapped) text += " · 吸附";
        if (hit.is_object() && hit.value("hit", false))
            text += " [" + hit.value("hitType", std::string()) + "]";
        items.push_back({{"type", "badge"},
                         {"coordSpace", "artMm"},
                         {"x", x},
                         {"y", y},
                         {"text", text},
                         {"bgColor", snapped ? "#059669" : "#1E293B"},
                         {"textColor", "#FFFFFF"}});
    }
    if (hit.is_object()) {
        // The outline depends on boundsMm alone, not on the hit flag, and is drawn with or without
        // an anchor. A missing edge counts as 0, and the edges are passed on as given, without
        // sorting.
        if (const auto b = hit.find("boundsMm"); b != hit.end() && b->is_object())
            items.push_back({{"type", "rect"},
                             {"coordSpace", "artMm"},
                             {"left", b->value("leftMm", 0.0)},
                             {"top", b->value("topMm", 0.0)},
                             {"right", b->value("rightMm", 0.0)},
                             {"bottom", b->value("bottomMm", 0.0)},
                             {"stroke", "#F59E0B"},
                             {"widthPx", 1.5}});
    }
    // Placed in view pixels, unlike the items above, so the prompt keeps its place in the window
    // while the artwork is scrolled or zoomed.
    if (!prompt_.empty())
        items.push_back({{"type", "badge"},
                         {"coordSpace", "viewPx"},
                         {"x", 24},
                         {"y", 42},
                         {"text", prompt_ + "  (Esc 退出)"},
                         {"bgColor", "#0F172A"},
                         {"textColor", "#F8FAFC"}});
    Overlay::instance().setLayer(Overlay::kInteractLayer,
                                 {{"visible", true}, {"antiAlias", true}, {"items", items}});
}

} // namespace tesk::ui

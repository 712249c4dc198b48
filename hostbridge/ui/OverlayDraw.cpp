// One overlay item drawn into one view during "AI Draw". An item never fails loudly: an unknown
// type or a point that cannot be placed simply draws nothing. Every drawn item reports its
// footprint to the pass's union so that later invalidation covers it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/UnicodeString.h"
#include "core/WholeNumber.h"
#include "ui/Overlay.h"

namespace tesk::ui {

namespace {

// 72 points to the inch divided by 25.4 mm to the inch.
constexpr double kPointsPerMm = 2.83464567;
const sdk::DrawerColor kWhite{65535, 65535, 65535};

// Anything that does not fit an int32 becomes 0, because converting such a double would be
// undefined behaviour. -2.5 gives -3.
std::int32_t roundToInt(double v) {
    // NaN has to be caught here: it would pass both range comparisons below, which are false for
    // it.
    if (!std::isfinite(v)) return 0;
    const double r = std::round(v); // halves away from zero
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    return static_cast<std::int32_t>(r);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bundles the item's JSON with guarded drawer calls. It holds references only, so it must not
// outlive the drawItem() call that builds it.
struct Item {
    const Overlay::DrawContext& ctx;
    const nlohmann::json& j;
    bool viewPx;
    sdk::DrawerColor stroke;

    // A missing key gives the fallback, but a key of the wrong type throws, which ends this item
    // in Overlay::draw().
    double num(const char* key, double fallback) const { return j.value(key, fallback); }
    std::string text(const char* key, const std::string& fallback) const { return j.value(key, fallback); }
    bool flag(const char* key, bool fallback) const { return j.value(key, fallback); }
    // A measure's offset in whole pixels, held within what any screen shows: a larger one would
    // take its points out of the drawing calls' pixel range.
    int offsetPx() const {
        constexpr std::int32_t kMaxOffsetPx = 1 << 16;
        const auto it = j.find("offsetPx");
        if (it == j.end()) return 0;
        return std::clamp(bridge::wholeNumber<std::int32_t>(*it), -kMaxOffsetPx, kMaxOffsetPx);
    }

    // Turns item coordinates into view pixels. In viewPx they are only rounded and this cannot
    // fail; otherwise they are millimetres, so 10 becomes about 28.35 pt before the view converts
    // it. On false, `out` must not be used.
    bool place(double x, double y, sdk::IntPoint* out) const {
        if (viewPx) {
            *out = {roundToInt(x), roundToInt(y)};
            return true;
        }
        if (!ctx.views || !ctx.views->ArtworkPointToViewPoint || !ctx.view) return false;
        const sdk::RealPoint p{x * kPointsPerMm, y * kPointsPerMm};
        return ctx.views->ArtworkPointToViewPoint(ctx.view, &p, out) == 0;
    }

    // The drawer's functions may be absent from the suite, so each setter and primitive tests its
    // own and does nothing without it.
    void setColor(const sdk::DrawerColor& c) const {
        if (ctx.drawer->SetColor) ctx.drawer->SetColor(ctx.drawerHandle, &c);
    }
    void setOpacity(double o) const {
        if (ctx.drawer->SetOpacity) ctx.drawer->SetOpacity(ctx.drawerHandle, o);
    }
    void setWidth(double w) const {
        if (ctx.drawer->SetLineWidth) ctx.drawer->SetLineWidth(ctx.drawerHandle, w);
    }
    void line(sdk::IntPoint a, sdk::IntPoint b) const {
        if (ctx.drawer->DrawLine) ctx.drawer->DrawLine(ctx.drawerHandle, &a, &b);
    }
    void rect(const sdk::IntRect& r, bool fill) const {
        if (ctx.drawer->DrawRect) ctx.drawer->DrawRect(ctx.drawerHandle, &r, fill);
    }
};

// Needed because artwork Y grows upwards and view Y downwards, so an item's "top" may well be the
// larger pixel value.
sdk::IntRect normalisedRect(sdk::IntPoint a, sdk::IntPoint b) {
    return {std::min(a.h, b.h), std::min(a.v, b.v), std::max(a.h, b.h), std::max(a.v, b.v)};
}

// Sets width, opacity, highlight mode and dashes for every item, defaults included, so that
// nothing carries over from the item drawn before. The colour is left to the shapes.
void applyItemLineStyle(const Item& it) {
    const auto& d = *it.ctx.drawer;
    const auto h = it.ctx.drawerHandle;
    const double lineWidth = it.num("lineWidth", 1.5);
    // `widthPx` wins over `lineWidth`, and the result is held between 0.5 and 24.
    it.setWidth(std::clamp(it.num("widthPx", lineWidth), 0.5, 24.0));
    it.setOpacity(std::clamp(it.num("opacity", 1.0), 0.02, 1.0));
    if (d.SetHighlightMode) d.SetHighlightMode(h, it.flag("highlightMode", false));
    std::vector<float> dashes;
    const auto dash = it.j.find("dash");
    if (dash != it.j.end() && dash->is_array() && !dash->empty() && d.SetLineDashedEx) {
        for (const auto& e : *dash) {
            if (!e.is_number()) continue;
            // Entries are raised to at least 1 and non-numbers are skipped, up to 12 in all: [0,
            // 4, "x", 6] gives 1, 4, 6.
            dashes.push_back(static_cast<float>(std::max(e.get<double>(), 1.0)));
            if (dashes.size() == 12) break;
        }
    }
    if (!dashes.empty()) {
        if (d.SetLineDashed) d.SetLineDashed(h, true);
        d.SetLineDashedEx(h, dashes.data(), static_cast<std::int32_t>(dashes.size()));
    } else if (d.SetLineDashed) {
        // Reached without a usable pattern; the previous item may have left dashes on.
        d.SetLineDashed(h, false);
    }
}

// Draws two strokes from the tip, each going `size` back along the shaft and half of that to one
// side. With from (0, 0), tip (100, 0) and size 7 they end at (93, 4) and (93, -4).
void drawArrowHead(const Item& it, sdk::IntPoint tip, sdk::IntPoint from, double size = 7) {
    const double dx = tip.h - from.h, dy = tip.v - from.v;
    const double len = std::hypot(dx, dy);
    // Too short to have a direction, and a length of 0 would divide by zero.
    if (len < 1) return;
    const double ux = dx / len, uy = dy / len;
    const sdk::IntPoint b1{roundToInt(tip.h - ux * size - uy * size / 2),
                           roundToInt(tip.v - uy * size + ux * size / 2)};
    const sdk::IntPoint b2{roundToInt(tip.h - ux * size + uy * size / 2),
                           roundToInt(tip.v - uy * size - ux * size / 2)};
    it.line(tip, b1);
    it.line(tip, b2);
}

// Draws a 22 px high box with a white border and the text inside. It switches dashes off and
// opacity to 1 and leaves its own width and colour behind, so the shapes call it as their last
// step.
void drawLabelChip(const Item& it, const std::string& text, sdk::IntPoint anchor, const sdk::DrawerColor& bg,
                   const sdk::DrawerColor& fg, bool centred) {
    const auto& d = *it.ctx.drawer;
    const auto h = it.ctx.drawerHandle;
    if (text.empty() || !d.DrawText) return;
    if (d.SetFontSize) d.SetFontSize(h, 11.5);
    if (d.SetLineDashed) d.SetLineDashed(h, false);
    it.setOpacity(1.0);
    bridge::UnicodeString str;
    try {
        str = bridge::toUnicodeString(text);
    } catch (const bridge::SdkError&) {
        return;
    }
    // An estimate of 7 px per byte plus 16 px padding, at least 42: "12.50 mm" has 8 bytes and
    // gets 72. Characters of several bytes make it wider.
    std::int32_t w = std::max<std::int32_t>(42, static_cast<std::int32_t>(7 * text.size() + 16));
    if (d.GetTextBounds) {
        const sdk::IntPoint origin{0, 0};
        sdk::IntRect b{};
        if (d.GetTextBounds(h, str.handle(), &origin, true, true, &b) == 0) {
            const std::int32_t m = std::abs(b.right - b.left);
            // Only a plausible measurement replaces the estimate; a text measured at 50 px gives a
            // chip of 66.
            if (m >= 9 && m <= 503) w = m + 16;
        }
    }
    sdk::IntRect r{};
    // Centred puts the middle of the chip on the anchor; otherwise the anchor is its lower-left
    // corner. Adding the full w after taking off w / 2 keeps an odd width exact.
    if (centred)
        r = {anchor.h - w / 2, anchor.v - 11, anchor.h - w / 2 + w, anchor.v + 11};
    else
        r = {anchor.h, anchor.v - 22, anchor.h + w, anchor.v};
    it.setColor(bg);
    it.rect(r, true);
    it.setColor(kWhite);
    it.setWidth(1);
    it.rect(r, false);
    it.setColor(fg);
    // Half of the 16 px padding lies to the left of the text, and the baseline sits 6 px above the
    // bottom edge.
    const sdk::IntPoint at{r.left + 8, r.bottom - 6};
    d.DrawText(h, str.handle(), &at, true);
    it.ctx.drawn.addRect(r.left, r.top, r.right, r.bottom);
}

// The label takes the item's own colour as its background.
void chip(const Item& it, const std::string& text, sdk::IntPoint anchor, bool centred) {
    drawLabelChip(it, text, anchor, it.stroke, kWhite, centred);
}

// A label key that is a string (a chip is drawn for a non-empty one).
bool labelOf(const Item& it, std::string* out) {
    // A label that is no string counts as missing instead of throwing, so the shape is still
    // drawn. `out` is then left as it was.
    const auto l = it.j.find("label");
    if (l == it.j.end() || !l->is_string()) return false;
    *out = l->get<std::string>();
    return true;
}

} // namespace

// Multiplying by 257 spreads 8 bits over 16, so that 255 becomes exactly 65535. "#2563EB" gives
// 9509, 25443, 60395.
sdk::DrawerColor parseHexColor(const std::string& text, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const sdk::DrawerColor fallback{static_cast<std::uint16_t>(r * 257), static_cast<std::uint16_t>(g * 257),
                                    static_cast<std::uint16_t>(b * 257)};
    std::string s = text;
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    // Also keeps the loop below within the six entries of v.
    if (s.size() != 6 && s.size() != 3) return fallback;
    int v[6];
    // A single character that is no hex digit rejects the whole text; no channel is taken over in
    // part.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((v[i] = hexDigit(s[i])) < 0) return fallback;
    auto widen = [](int byte) { return static_cast<std::uint16_t>(byte * 257); };
    // Each short digit stands for itself doubled, and times 17 does that: F (15) becomes 255.
    if (s.size() == 3) return {widen(v[0] * 17), widen(v[1] * 17), widen(v[2] * 17)};
    return {widen(v[0] * 16 + v[1]), widen(v[2] * 16 + v[3]), widen(v[4] * 16 + v[5])};
}

// Collects 6 bits per character and hands out a byte as soon as 8 are waiting. "TWFu" gives the
// bytes of "Man": T (19) and W (22) make 1238, and shifted right by the 4 bits left over that is
// 77, "M".
std::vector<std::uint8_t> decodeBase64(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            // `count` is the number of low bits still unused. Older bits stay above them and are
            // masked off, and fewer than 8 left at the end are dropped.
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// Reads the common keys, sets the line style, then runs the one branch that matches `type`. A
// branch places its points before it draws with them and adds its footprint to the shared union.
void Overlay::drawItem(const DrawContext& ctx) {
    const nlohmann::json& j = ctx.item;
    const std::string type = j.value("type", std::string());
    const std::string space = j.value("coordSpace", std::string("artMm"));
    const std::string strokeText = j.value("stroke", std::string("#2563EB"));
    // `color` wins over `stroke`. A text that cannot be parsed falls back to the same blue as a
    // missing one.
    const std::string colorText = j.value("color", strokeText);
    Item it{ctx, j, space == "viewPx", parseHexColor(colorText, 0x25, 0x63, 0xEB)};
    applyItemLineStyle(it);
    const sdk::IntRect& vp = ctx.viewport;
    PixelUnion& u = ctx.drawn;
    const auto& d = *ctx.drawer;
    const auto h = ctx.drawerHandle;

    if (type == "infiniteHLine" || type == "infiniteVLine") {
        const bool horizontal = type == "infiniteHLine";
        // `posMm` wins over `y` or `x`. In spite of its name it is taken as pixels when the item
        // is in viewPx.
        const double pos = j.value("posMm", j.value(horizontal ? "y" : "x", 0.0));
        sdk::IntPoint p{};
        // Only one coordinate matters; the other is 0 just to have a point to convert.
        if (!it.place(horizontal ? 0.0 : pos, horizontal ? pos : 0.0, &p)) return;
        it.setColor(it.stroke);
        if (horizontal) {
            // The viewport is already 32 px larger than the view, so the ends of the line lie out
            // of sight.
            it.line({vp.left, p.v}, {vp.right, p.v});
            u.addRect(vp.left, p.v - 16, vp.right, p.v + 16);
        } else {
            it.line({p.h, vp.top}, {p.h, vp.bottom});
            u.addRect(p.h - 16, vp.top, p.h + 16, vp.bottom);
        }
        // Makes Overlay answer the host's invalidate message with the whole viewport instead of
        // the pixel rectangle remembered from this pass. Set only after the position could be
        // placed.
        fullViewportDrawn_ = true;
        std::string label;
        // The anchors allow for the 32 px around the view: 48 from the left is 16 px inside it,
        // and 60 from the top leaves a 22 px high chip 6 px below the edge.
        if (labelOf(it, &label))
            chip(it, label,
                 horizontal ? sdk::IntPoint{vp.left + 48, p.v - 4} : sdk::IntPoint{p.h + 6, vp.top + 60},
                 false);
        return;
    }

    if (type == "crosshair") {
        const double x = j.value("x", j.value("xMm", 0.0)), y = j.value("y", j.value("yMm", 0.0));
        const bool full = it.flag("fullViewport", false);
        const int s = static_cast<int>(std::clamp(it.num("sizePx", 12), 4.0, 200.0));
        sdk::IntPoint p{};
        if (!it.place(x, y, &p)) return;
        it.setColor(it.stroke);
        if (full) {
            it.line({vp.left, p.v}, {vp.right, p.v});
            it.line({p.h, vp.top}, {p.h, vp.bottom});
            fullViewportDrawn_ = true;
            u.addRect(vp.left, vp.top, vp.right, vp.bottom);
        } else {
            it.line({p.h - s, p.v}, {p.h + s, p.v});
            it.line({p.h, p.v - s}, {p.h, p.v + s});
            u.addRect(p.h - (s + 6), p.v - (s + 6), p.h + (s + 6), p.v + (s + 6));
        }
        return;
    }

    if (type == "line" || type == "measure") {
        sdk::IntPoint p1{}, p2{};
        const double x1 = it.num("x1", 0), y1 = it.num("y1", 0), x2 = it.num("x2", 0), y2 = it.num("y2", 0);
        // Both ends are needed; with one of them unplaced nothing is drawn.
        if (!it.place(x1, y1, &p1) || !it.place(x2, y2, &p2)) return;
        if (type == "line") {
            const std::string arrows = it.text("arrows", "none");
            it.setColor(it.stroke);
            it.line(p1, p2);
            // The first point passed is the tip, so the "end" arrow sits on p2 and points away
            // from p1.
            if (arrows == "end" || arrows == "both") drawArrowHead(it, p2, p1);
            if (arrows == "start" || arrows == "both") drawArrowHead(it, p1, p2);
            // Boxes at the two ends are enough, since the union is a bounding box and covers the
            // line between them; 10 px also takes in the 7 px arrow heads.
            u.addPointBox(p1, 10);
            u.addPointBox(p2, 10);
            return;
        }
        const int n = it.offsetPx();
        const std::string given = it.text("text", "");
        sdk::IntPoint q1 = p1, q2 = p2;
        if (n != 0) {
            const double dx = p2.h - p1.h, dy = p2.v - p1.v;
            // The minimum of 1 avoids dividing by zero when both ends fall on one pixel; the
            // offset is then 0.
            const double len = std::max(std::hypot(dx, dy), 1.0);
            // The direction p1 to p2 turned by a quarter and scaled to n pixels. From (0, 0) to
            // (100, 0) with n = 20 it is (0, 20), below the line as pixel Y runs down; a negative
            // n goes above, and swapping the ends swaps the side.
            const sdk::IntPoint o{roundToInt(-dy / len * n), roundToInt(dx / len * n)};
            q1 = {p1.h + o.h, p1.v + o.v};
            q2 = {p2.h + o.h, p2.v + o.v};
            it.setColor(it.stroke);
            // The two connecting lines are fainter than the measure. Afterwards the opacity is 1,
            // so the item's own `opacity` acts on the measure line only without an offset.
            it.setOpacity(0.55);
            it.line(p1, q1);
            it.line(p2, q2);
            it.setOpacity(1.0);
        }
        it.setColor(it.stroke);
        it.line(q1, q2);
        drawArrowHead(it, q1, q2);
        drawArrowHead(it, q2, q1);
        for (const sdk::IntPoint& p : {p1, p2, q1, q2})
            u.addPointBox(p, 14);
        std::string label = given;
        // The length comes from the item's millimetres, not from pixels, so zooming does not
        // change it: (0, 0) to (30, 40) reads "50.00 mm". Pixel items have no such length and show
        // only a given text.
        if (label.empty() && space == "artMm") {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f mm", std::hypot(x2 - x1, y2 - y1));
            label = buf;
        }
        if (!label.empty()) chip(it, label, {(q1.h + q2.h) / 2, (q1.v + q2.v) / 2 - 12}, true);
        return;
    }

    if (type == "rect" || type == "highlightBox") {
        sdk::IntPoint a{}, b{};
        if (!it.place(it.num("left", 0), it.num("top", 0), &a) ||
            !it.place(it.num("right", 0), it.num("bottom", 0), &b))
            return;
        sdk::IntRect r = normalisedRect(a, b);
        std::string label;
        const bool hasLabel = labelOf(it, &label);
        if (type == "rect") {
            const auto fill = j.find("fill");
            // A fill that is no string is ignored here, whereas in an ellipse or polygon it throws
            // and the item fails.
            if (fill != j.end() && fill->is_string() && !fill->get<std::string>().empty()) {
                // `fillOpacity` comes first, then `opacity`, then 0.16, held between 0.02 and 1.
                it.setOpacity(std::clamp(j.value("fillOpacity", j.value("opacity", 0.16)), 0.02, 1.0));
                it.setColor(parseHexColor(fill->get<std::string>(), 0x25, 0x63, 0xEB));
                it.rect(r, true);
                // The outline below must not inherit the opacity of the fill.
                it.setOpacity(j.value("opacity", 1.0));
            }
            // An empty `stroke` leaves the outline out, even when `color` is given; otherwise
            // `color` decides its colour.
            if (!strokeText.empty()) {
                it.setColor(it.stroke);
                it.rect(r, false);
            }
            u.addRect(r.left - 10, r.top - 10, r.right + 10, r.bottom + 10);
            if (hasLabel) chip(it, label, {r.left, r.top - 4}, false);
            return;
        }
        // Keeps a tiny target visible. The missing width is split over both sides in whole pixels:
        // 4 grows by 6 each way to 16, 5 by 5 each way to 15.
        if (r.right - r.left < 16) {
            const int grow = (16 - (r.right - r.left)) / 2;
            r.left -= grow, r.right += grow;
        }
        if (r.bottom - r.top < 16) {
            const int grow = (16 - (r.bottom - r.top)) / 2;
            r.top -= grow, r.bottom += grow;
        }
        const sdk::IntRect box{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4};
        it.setOpacity(0.12);
        it.setColor(it.stroke);
        it.rect(box, true);
        it.setOpacity(1.0);
        it.setColor(kWhite);
        // The white frame goes first and the coloured one of half its width on top, which leaves a
        // white rim on both sides that stands out from dark and light artwork. These widths and
        // opacities replace those of the item's style.
        it.setWidth(5);
        it.rect(box, false);
        it.setColor(it.stroke);
        it.setWidth(2.5);
        it.rect(box, false);
        u.addRect(box.left - 12, box.top - 12, box.right + 12, box.bottom + 12);
        if (hasLabel && !label.empty()) chip(it, label, {box.left, box.top - 6}, false);
        return;
    }

    if (type == "ellipse") {
        const double cx = it.num("cx", 0), cy = it.num("cy", 0), rx = it.num("rx", 5);
        const double ry = j.value("ry", rx);
        sdk::IntPoint a{}, b{};
        // Opposite corners of the bounding box: centre (50, 20) and radii 5 give (45, 25) and (55,
        // 15). In viewPx the first is the lower one, which normalisedRect() evens out.
        if (!it.place(cx - rx, cy + ry, &a) || !it.place(cx + rx, cy - ry, &b)) return;
        const sdk::IntRect e = normalisedRect(a, b);
        const std::string fill = it.text("fill", "");
        if (!fill.empty()) {
            it.setOpacity(it.num("fillOpacity", 0.18));
            it.setColor(parseHexColor(fill, 0x25, 0x63, 0xEB));
            if (d.DrawEllipse) d.DrawEllipse(h, &e, true);
            // Set back for the outline, which would otherwise be as faint as the fill.
            it.setOpacity(it.num("opacity", 1.0));
        }
        it.setColor(it.stroke);
        if (d.DrawEllipse) d.DrawEllipse(h, &e, false);
        u.addRect(e.left - 8, e.top - 8, e.right + 8, e.bottom + 8);
        return;
    }

    if (type == "polygon") {
        const auto pts = j.find("points");
        if (pts == j.end() || !pts->is_array()) return;
        std::vector<sdk::IntPoint> placed;
        for (const auto& e : *pts) {
            // Entries without two values and points that cannot be placed are left out and the
            // rest is joined up. A coordinate that is no number throws and ends the item.
            if (!e.is_array() || e.size() < 2) continue;
            sdk::IntPoint p{};
            if (!it.place(e[0].get<double>(), e[1].get<double>(), &p)) continue;
            placed.push_back(p);
            u.addPointBox(p, 8);
        }
        if (placed.size() < 2) return;
        const std::string fill = it.text("fill", "");
        const auto count = static_cast<std::int32_t>(placed.size());
        if (!fill.empty() && placed.size() >= 3) {
            it.setOpacity(it.num("fillOpacity", 0.16));
            it.setColor(parseHexColor(fill, 0x25, 0x63, 0xEB));
            if (d.DrawPolygon) d.DrawPolygon(h, placed.data(), count, true);
            it.setOpacity(it.num("opacity", 1.0));
        }
        it.setColor(it.stroke);
        // Two points cannot enclose an area, so they are drawn as a single line even when `closed`
        // is true.
        if (it.flag("closed", true) && placed.size() >= 3) {
            if (d.DrawPolygon) d.DrawPolygon(h, placed.data(), count, false);
        } else {
            // Stops one short of the end, since each step uses the next point too: four points
            // give three lines.
            for (std::size_t i = 0; i + 1 < placed.size(); ++i)
                it.line(placed[i], placed[i + 1]);
        }
        return;
    }

    if (type == "bezier") {
        const auto start = j.find("start");
        const auto curves = j.find("curves");
        if (start == j.end() || curves == j.end() || !curves->is_array()) return;
        if (!start->is_array() || start->size() < 2) return;
        sdk::IntPoint s{};
        if (!it.place((*start)[0].get<double>(), (*start)[1].get<double>(), &s)) return;
        u.addPointBox(s, 10);
        std::vector<sdk::DrawerBezierPiece> pieces;
        for (const auto& rec : *curves) {
            // A record is six numbers: x and y of the first control point, of the second, and of
            // the end.
            if (!rec.is_array() || rec.size() < 6) continue;
            sdk::DrawerBezierPiece piece{};
            if (!it.place(rec[0].get<double>(), rec[1].get<double>(), &piece.control1) ||
                !it.place(rec[2].get<double>(), rec[3].get<double>(), &piece.control2) ||
                !it.place(rec[4].get<double>(), rec[5].get<double>(), &piece.end))
                continue;
            // Kept only when all three points could be placed. A dropped piece leaves no gap: the
            // next one starts from the last end that was kept.
            pieces.push_back(piece);
            u.addPointBox(piece.end, 12);
        }
        if (pieces.empty() || !d.DrawBezier) return;
        it.setColor(it.stroke);
        d.DrawBezier(h, &s, pieces.data(), static_cast<std::int32_t>(pieces.size()), it.flag("fill", false));
        return;
    }

    if (type == "badge") {
        const std::string text = it.text("text", "");
        // The background looks at `bgColor` and `color` but not at `stroke`, unlike the other
        // items.
        const std::string bg = j.value("bgColor", j.value("color", std::string("#2563EB")));
        const std::string fg = it.text("textColor", "#FFFFFF");
        sdk::IntPoint p{};
        // The point is the chip's lower-left corner, or its middle with `centered`. The item's
        // `opacity` has no effect, as drawLabelChip() sets it to 1.
        if (text.empty() || !it.place(it.num("x", 0), it.num("y", 0), &p)) return;
        drawLabelChip(it, text, p, parseHexColor(bg, 0x25, 0x63, 0xEB), parseHexColor(fg, 0xFF, 0xFF, 0xFF),
                      it.flag("centered", false));
        return;
    }

    if (type == "png") {
        const auto b64 = j.find("base64");
        if (b64 == j.end() || !b64->is_string() || !d.DrawPNGImage) return;
        // Decoded again at every repaint, since nothing is cached. Line breaks in the text do no
        // harm, as the decoder skips them.
        const std::vector<std::uint8_t> bytes = decodeBase64(b64->get<std::string>());
        if (bytes.empty()) return;
        sdk::IntPoint p{};
        if (!it.place(it.num("x", 0), it.num("y", 0), &p)) return;
        d.DrawPNGImage(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &p);
        u.addPointBox(p, 128);
        return;
    }
}

} // namespace tesk::ui

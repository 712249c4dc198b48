/*
 * Draws a document's art tree with cairo, onto a caller's context or into an image of its own. The
 * entry points set up a Painter, which walks layers and groups from bottom to top and hands
 * objects to the method for their type; these build paths or surfaces in document points and paint
 * them through the context's current matrix. render() adds the surface and the view matrix around
 * that walk and copies the result out as unpremultiplied bytes, which writePng() premultiplies
 * again. The path and source are state shared through the context, so drawing methods set their
 * own source and leave the path empty.
 */
#include "tesk/sim/Render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "tesk/sim/Fonts.h"
#include "tesk/sim/Glyphs.h"

namespace tesk::sim {

namespace at = sdk::art_type;
namespace ck = sdk::color_kind;

namespace {

// The host's blending modes as cairo composites of the object onto what lies below it.
cairo_operator_t blendOperator(std::int32_t mode) {
    // Indexed directly by the mode number, so the order of the entries is what ties a mode to its
    // operator.
    static const cairo_operator_t kOps[] = {
        CAIRO_OPERATOR_OVER,           CAIRO_OPERATOR_MULTIPLY,       CAIRO_OPERATOR_SCREEN,
        CAIRO_OPERATOR_OVERLAY,        CAIRO_OPERATOR_SOFT_LIGHT,     CAIRO_OPERATOR_HARD_LIGHT,
        CAIRO_OPERATOR_COLOR_DODGE,    CAIRO_OPERATOR_COLOR_BURN,     CAIRO_OPERATOR_DARKEN,
        CAIRO_OPERATOR_LIGHTEN,        CAIRO_OPERATOR_DIFFERENCE,     CAIRO_OPERATOR_EXCLUSION,
        CAIRO_OPERATOR_HSL_HUE,        CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR,
        CAIRO_OPERATOR_HSL_LUMINOSITY,
    };
    // The bound 16 is the length of the table; a mode outside it is drawn as plain painting over.
    return mode >= 0 && mode < 16 ? kOps[mode] : CAIRO_OPERATOR_OVER;
}

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Inks run from 0 to 1. Cyan 0.5 with black 0.2 gives a red of 0.5 × 0.8 = 0.4, and full black
// gives 0 in all three channels whatever the other inks are.
Rgb processToRgb(const sdk::ProcessColor& c) {
    // The plain conversion without a colour profile: 1 − ink, darkened by black.
    return {(1 - c.cyan) * (1 - c.black), (1 - c.magenta) * (1 - c.black), (1 - c.yellow) * (1 - c.black)};
}

// Tint counts away from the full colour: 0 keeps it and 1 gives white. With a full red of 0.2 and
// a tint of 0.75 the strength is 0.25, so the result is 1 − 0.25 × 0.8 = 0.8.
Rgb customToRgb(const CustomColor& c, double tint) {
    Rgb full =
        c.definition.kind == sdk::custom_color_kind::rgb
            ? Rgb{c.definition.value.rgb.red, c.definition.value.rgb.green, c.definition.value.rgb.blue}
            : processToRgb(c.definition.value.process);
    const double strength = std::clamp(1 - tint, 0.0, 1.0);
    return {1 - strength * (1 - full.r), 1 - strength * (1 - full.g), 1 - strength * (1 - full.b)};
}

// Borrows the document and the context without owning either, so both must outlive it. The drawAll
// flag handed down the walk means that the choice was already made higher up, and whatever lies
// below is drawn without asking only_.
class Painter {
public:
    Painter(const Document& doc, cairo_t* cr) : doc_(doc), cr_(cr) {}

    void setOnly(const std::vector<Id>& only) {
        for (Id id : only) {
            only_.insert(id);
            // Their ancestors are walked through, not drawn.
            for (const ArtNode* n = doc_.findArt(id); n; n = doc_.findArt(n->parent))
                path_.insert(n->id);
        }
    }

    // The layer list has the topmost layer first, so it is walked backwards to let upper layers
    // paint over lower ones.
    void document() {
        const auto& top = doc_.state().topLayers;
        for (auto it = top.rbegin(); it != top.rend(); ++it)
            layer(*it, false);
    }

    // The objects in the order given, bottom first as they stack in the document.
    void objects(const std::vector<Id>& art) {
        // A full listing of the document, topmost first, since the caller's own order says nothing
        // about stacking. It is walked backwards below to paint from the bottom.
        std::vector<Id> order = doc_.documentOrder();
        std::set<Id> wanted(art.begin(), art.end());
        // An object inside another one of the set is drawn with it.
        for (Id id : art)
            for (const ArtNode* n = doc_.findArt(id); n && n->parent; n = doc_.findArt(n->parent))
                if (n->parent != id && wanted.count(n->parent)) {
                    // The search climbs through all ancestors, so nesting of several wanted
                    // objects works in any order: with A in B in C, dropping B first still lets A
                    // find C, and C alone remains to draw them all.
                    wanted.erase(id);
                    break;
                }
        // Erasing on a match both tests for the id and marks it as drawn, so what remains in the
        // set afterwards is the art that the document order did not contain.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (wanted.erase(*it)) this->art(*it, true);
        // Art outside the layers (mask art, live sources) last, as given.
        for (Id id : art)
            if (wanted.count(id)) this->art(id, true);
    }

private:
    // An invisible layer takes everything inside it out of the drawing, even objects that were
    // asked for by id, because the walk ends here before reaching them.
    void layer(Id layerId, bool inherited) {
        const LayerNode* l = doc_.findLayer(layerId);
        if (!l || !l->visible) return;
        children(*doc_.findArt(l->artGroup), inherited);
    }

    // Plain descent without a clip, used for layers and for groups that are merely passed through.
    // A group that is drawn itself goes through group() instead, which applies its clipping path.
    void children(const ArtNode& n, bool drawAll) {
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            art(*it, drawAll);
    }

    // An empty only_ stands for no restriction, so every id passes; with ids in it, an object must
    // be listed or lie inside one that is being drawn.
    bool selectedForDrawing(Id id, bool drawAll) const { return drawAll || only_.empty() || only_.count(id); }

    void art(Id id, bool drawAll) {
        const ArtNode* n = doc_.findArt(id);
        if (!n || n->hidden) return;
        // This node stands for a nested layer, so layer() decides on its visibility. That comes
        // before the selection test, since a layer is a container to walk through and its contents
        // are tested one by one.
        if (n->layerOf) return layer(n->layerOf, drawAll);
        const bool draw = selectedForDrawing(id, drawAll);
        // Neither asked for nor on the way to something asked for. The whole subtree can be
        // skipped, because setOnly() stored every ancestor of the requested ids in path_.
        if (!draw && !path_.count(id)) return;
        if (!draw) {
            // An ancestor of what is asked for: go through it without its own paint.
            if (n->type == at::group) children(*n, false);
            return;
        }
        const bool fade = n->opacity < 1 || n->blendMode != sdk::blend_mode::normal;
        // The object is painted into a temporary group first, so that opacity and blending act on
        // the finished result. At opacity 0.5 a stroke and the fill under it then fade as one,
        // instead of the fill showing through the stroke.
        if (fade) cairo_push_group(cr_);
        switch (n->type) {
        case at::group:
            group(*n);
            break;
        case at::path:
        case at::compound_path:
            shape(*n);
            break;
        case at::plugin:
            live(*n);
            break;
        case at::raster:
            if (n->pixels)
                image(*n);
            else
                box(*n, true);
            break;
        case at::placed:
            if (n->pixels)
                image(*n);
            else
                box(*n, true);
            break;
        case at::text_frame:
            text(*n);
            break;
        default:
            box(*n, false);
            break;
        }
        if (fade) {
            cairo_pop_group_to_source(cr_);
            // The operator is part of the context's state; without the save and restore, the
            // objects drawn afterwards would blend in this mode too.
            cairo_save(cr_);
            cairo_set_operator(cr_, blendOperator(n->blendMode));
            cairo_paint_with_alpha(cr_, n->opacity);
            cairo_restore(cr_);
        }
    }

    void group(const ArtNode& n) {
        cairo_save(cr_);
        bool clipping = false;
        if (n.clipped) {
            // The outlines of all mask children are collected in one path and clipped once.
            // Clipping by one after the other would leave just the area they have in common, since
            // a cairo clip can only shrink.
            cairo_new_path(cr_);
            for (Id c : n.children) {
                const ArtNode* child = doc_.findArt(c);
                if (child && child->clipMask) {
                    outline(*child);
                    clipping = true;
                }
            }
            if (clipping) {
                cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
                cairo_clip(cr_);
            }
        }
        // Children from here on get drawAll set, because the group as a whole was chosen. If the
        // group has no mask child, clipping stays false and the children are drawn without a clip.
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
            const ArtNode* child = doc_.findArt(*it);
            if (child && child->clipMask && clipping) continue; // the clipping path itself draws nothing
            art(*it, true);
        }
        // Restoring the saved state is also what lifts the clip again for the objects after this
        // group.
        cairo_restore(cr_);
    }

    // Each curve leaves a point by its out handle and reaches the next by that one's in handle.
    // Four points make three curves when open and four when closed, the last one wrapping round to
    // the first point.
    void segments(const std::vector<sdk::PathSegment>& s, bool closed) {
        // Needed before both lines below: there is no first point to move to, and size() − 1 would
        // wrap round to a huge count.
        if (s.empty()) return;
        cairo_move_to(cr_, s[0].p.h, s[0].p.v);
        const std::size_t count = closed ? s.size() : s.size() - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& a = s[i];
            const auto& b = s[(i + 1) % s.size()];
            cairo_curve_to(cr_, a.out.h, a.out.v, b.in.h, b.in.v, b.p.h, b.p.v);
        }
        if (closed) cairo_close_path(cr_);
    }

    // Adds to the current path without clearing or painting it, so that group() can join several
    // masks and shape() can treat a compound path as one figure whose inner paths cut holes.
    // Guides and hidden parts add nothing, and neither do other types of art.
    void outline(const ArtNode& n) {
        if (n.type == at::path) {
            if (!n.guide) segments(n.segments, n.closed);
        } else if (n.type == at::compound_path) {
            for (Id c : n.children)
                if (const ArtNode* p = doc_.findArt(c); p && !p->hidden) outline(*p);
        }
    }

    // Sets the context's source for the fill or stroke that follows. False means that there is
    // nothing to paint with, and callers must then skip the painting, or the colour left by an
    // earlier object would be used.
    bool source(const sdk::Color& c) {
        switch (c.kind) {
        case ck::gray:
            // The grey value is an amount of ink, so 0.2 becomes a light 0.8 in each channel.
            cairo_set_source_rgb(cr_, 1 - c.value.gray.gray, 1 - c.value.gray.gray, 1 - c.value.gray.gray);
            return true;
        case ck::process: {
            const Rgb v = processToRgb(c.value.process);
            cairo_set_source_rgb(cr_, v.r, v.g, v.b);
            return true;
        }
        case ck::rgb:
            cairo_set_source_rgb(cr_, c.value.rgb.red, c.value.rgb.green, c.value.rgb.blue);
            return true;
        case ck::custom: {
            // The colour handle carries the document's id in the pointer value itself, so it is
            // cast back to an id and looked up, not dereferenced.
            const CustomColor* col =
                doc_.findColor(static_cast<Id>(reinterpret_cast<std::uintptr_t>(c.value.custom.color)));
            if (!col) return false;
            const Rgb v = customToRgb(*col, c.value.custom.tint);
            cairo_set_source_rgb(cr_, v.r, v.g, v.b);
            return true;
        }
        case ck::gradient:
            return gradient(c.value.gradient);
        case ck::pattern:
            // Patterns are not drawn as such; a middle grey marks the area they cover.
            cairo_set_source_rgb(cr_, 0.5, 0.5, 0.5);
            return true;
        default:
            return false;
        }
    }

    bool gradient(const sdk::GradientStyle& g) {
        const Gradient* gr = doc_.findGradient(static_cast<Id>(reinterpret_cast<std::uintptr_t>(g.gradient)));
        if (!gr) return false;
        const double a = g.angle * std::numbers::pi / 180;
        // A linear gradient runs from the origin over the given length in the direction of the
        // angle: with 90 degrees and a length of 100 it ends 100 points straight along the
        // vertical axis. A radial one grows from radius 0 at the origin to that length.
        cairo_pattern_t* p =
            gr->type == sdk::gradient_type::radial
                ? cairo_pattern_create_radial(g.origin.h, g.origin.v, 0, g.origin.h, g.origin.v, g.length)
                : cairo_pattern_create_linear(g.origin.h, g.origin.v, g.origin.h + std::cos(a) * g.length,
                                              g.origin.v + std::sin(a) * g.length);
        for (const auto& s : gr->stops) {
            // White remains for a stop whose colour kind is not handled below or whose custom
            // colour the document does not know.
            Rgb v{1, 1, 1};
            if (s.color.kind == ck::gray)
                v = {1 - s.color.value.gray.gray, 1 - s.color.value.gray.gray, 1 - s.color.value.gray.gray};
            else if (s.color.kind == ck::process)
                v = processToRgb(s.color.value.process);
            else if (s.color.kind == ck::rgb)
                v = {s.color.value.rgb.red, s.color.value.rgb.green, s.color.value.rgb.blue};
            else if (s.color.kind == ck::custom) {
                if (const CustomColor* col = doc_.findColor(
                        static_cast<Id>(reinterpret_cast<std::uintptr_t>(s.color.value.custom.color))))
                    v = customToRgb(*col, s.color.value.custom.tint);
            }
            // Ramp points are percentages, while cairo wants offsets from 0 to 1, so 25 becomes
            // 0.25.
            cairo_pattern_add_color_stop_rgba(p, s.rampPoint / 100, v.r, v.g, v.b, s.opacity);
        }
        cairo_set_source(cr_, p);
        // The context took its own reference when the source was set, so this gives up just the
        // one from creation.
        cairo_pattern_destroy(p);
        return true;
    }

    void shape(const ArtNode& n) {
        if (n.type == at::path && n.guide) return;
        const sdk::PathStyle* s = doc_.styleOf(n.id);
        if (!s) return;
        cairo_new_path(cr_);
        outline(n);
        if (s->fillPaint && source(s->fill.color)) {
            cairo_set_fill_rule(cr_, s->evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            // The path is kept because the stroke below follows the same outline. Filling comes
            // first so that the stroke lies on top, covering the inner half of its width.
            cairo_fill_preserve(cr_);
        }
        if (s->strokePaint && s->stroke.width > 0 && source(s->stroke.color)) {
            cairo_set_line_width(cr_, s->stroke.width);
            cairo_set_line_cap(cr_, s->stroke.cap == 1   ? CAIRO_LINE_CAP_ROUND
                                    : s->stroke.cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr_, s->stroke.join == 1   ? CAIRO_LINE_JOIN_ROUND
                                     : s->stroke.join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr_, std::max(1.0, s->stroke.miterLimit));
            // Both branches set the dash, since the context remembers it and a solid line would
            // otherwise inherit the dashes of an earlier shape.
            if (s->stroke.dash.count > 0)
                cairo_set_dash(cr_, s->stroke.dash.lengths, s->stroke.dash.count, s->stroke.dash.offset);
            else
                cairo_set_dash(cr_, nullptr, 0, 0);
            cairo_stroke_preserve(cr_);
        }
        // Drops the path that the preserving calls left behind, which would otherwise be added to
        // the next object's path.
        cairo_new_path(cr_);
    }

    // Draws the pieces in list order, so later ones cover earlier ones. The matrix is applied
    // point by point to the polygons, and all polygons of a piece go into one path and are filled
    // together.
    void live(const ArtNode& n) {
        for (const LivePiece& piece : n.livePieces) {
            cairo_new_path(cr_);
            for (const auto& poly : piece.polygons) {
                for (std::size_t i = 0; i < poly.size(); ++i) {
                    const RealPoint p = apply(n.matrix, poly[i]);
                    if (i == 0)
                        cairo_move_to(cr_, p.h, p.v);
                    else
                        cairo_line_to(cr_, p.h, p.v);
                }
                cairo_close_path(cr_);
            }
            if (piece.style.fillPaint && source(piece.style.fill.color)) cairo_fill(cr_);
            cairo_new_path(cr_);
        }
    }

    // The story's characters where the layout puts them, each in its own font, size and paint.
    void text(const ArtNode& n) {
        const TextStory* story = doc_.findStory(n.story);
        if (!story) return box(n, false);
        const FrameLayout layout = doc_.layoutFrame(n.id);
        // Point text is laid out in its own coordinates and needs the object's matrix; for the
        // other kinds the layout is used as it stands, through an identity matrix.
        const RealMatrix m = n.textKind == sdk::text_kind::point ? n.matrix : RealMatrix{1, 0, 0, 1, 0, 0};
        const CharStyle defaults = doc_.textDefaults();
        for (const TextLine& line : layout.lines) {
            double x = line.x;
            for (std::int32_t i = line.start; i < line.end;) {
                const std::size_t at = static_cast<std::size_t>(i);
                char32_t cp = story->text[at];
                std::size_t len = 1;
                if (cp >= 0xD800 && cp <= 0xDBFF && at + 1 < story->text.size() &&
                    story->text[at + 1] >= 0xDC00 && story->text[at + 1] <= 0xDFFF) {
                    // Joins a surrogate pair into one character. D83D DE00 gives 0x10000 + (0x3D
                    // << 10) + 0x200 = 0x1F600, and the loop then steps over both units.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(story->text[at + 1]) - 0xDC00);
                    len = 2;
                }
                const CharStyle e = effectiveStyle(story->styleAt(at), defaults);
                const double adv = advanceOf(cp, e);
                // Spaces, control characters and text without paint leave no mark, but their
                // advance is still added to x below, so the characters after them keep their
                // places.
                if (cp > 0x20 && cp != 0x3000 && (e.fillOn || e.strokeOn)) {
                    const std::string glyph = utf16ToUtf8(story->text.substr(at, len));
                    cairo_save(cr_);
                    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
                    cairo_transform(cr_, &cm);
                    cairo_translate(cr_, x, line.baseline);
                    // The document's Y axis points up while cairo's glyphs are built for Y down;
                    // the negative vertical scale turns them upright again.
                    cairo_scale(cr_, e.hscale, -e.vscale);
                    selectDrawingFace(cr_, e, cp);
                    cairo_set_font_size(cr_, e.size);
                    // Shown as text, so that PDF and SVG files keep it live with its font.
                    if (e.fillOn && source(e.fill)) {
                        cairo_move_to(cr_, 0, 0);
                        cairo_show_text(cr_, glyph.c_str());
                    }
                    if (e.strokeOn && source(e.stroke)) {
                        // Showing the text moved the current point to the end of the glyph, so the
                        // outline starts again from the glyph's own origin.
                        cairo_new_path(cr_);
                        cairo_move_to(cr_, 0, 0);
                        cairo_text_path(cr_, glyph.c_str());
                        // The width follows the font size with a lower limit: 12 points give 0.3,
                        // while 2 points would give 0.05 and are raised to 0.1.
                        cairo_set_line_width(cr_, std::max(0.1, e.size / 40));
                        cairo_stroke(cr_);
                    }
                    cairo_new_path(cr_);
                    cairo_restore(cr_);
                }
                x += adv;
                i += static_cast<std::int32_t>(len);
            }
        }
    }

    // Raster pixels (RGB with or without alpha, grey) stretched over the base rectangle.
    void image(const ArtNode& n) {
        const int w = n.pixelWidth, h = n.pixelHeight, bpp = n.pixelBytes;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        const auto& px = *n.pixels;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                             static_cast<std::size_t>(x)) *
                                            static_cast<std::size_t>(bpp)];
                // Where the pixel has alpha, it comes first: alpha, red, green, blue for four
                // bytes and alpha, grey for two. The other layouts are opaque.
                std::uint32_t a = 255, r = 0, g = 0, b = 0;
                if (bpp >= 4 && n.pixelColorSpace == 1)
                    a = p[0], r = p[1], g = p[2], b = p[3];
                else if (bpp == 3)
                    r = p[0], g = p[1], b = p[2];
                else if (bpp == 2)
                    a = p[0], r = g = b = p[1];
                else
                    r = g = b = p[0];
                // Cairo's ARGB32 expects colours already multiplied by alpha. The 127 rounds to
                // the nearest value: 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
                auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                row[x] = (a << 24) | (pre(r) << 16) | (pre(g) << 8) | pre(b);
            }
        }
        // The pixels were written behind cairo's back, and it has to be told before it uses the
        // surface as a source.
        cairo_surface_mark_dirty(s);
        const RealRect r = n.baseRect;
        cairo_save(cr_);
        cairo_matrix_t cm{n.matrix.a, n.matrix.b, n.matrix.c, n.matrix.d, n.matrix.tx, n.matrix.ty};
        cairo_transform(cr_, &cm);
        cairo_translate(cr_, r.left, r.top);
        // Pixel row 0 belongs at the top edge and rows run downwards, hence the negative vertical
        // scale. An image 200 pixels wide over 100 points gets a horizontal scale of 0.5.
        cairo_scale(cr_, (r.right - r.left) / w, -(r.top - r.bottom) / h);
        cairo_set_source_surface(cr_, s, 0, 0);
        // Paints everywhere the clip allows, but the source is transparent beyond its edges, so
        // just the base rectangle changes.
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(s);
    }

    void box(const ArtNode& n, bool filled) {
        const RealRect r = n.baseRect;
        cairo_save(cr_);
        const RealMatrix& m = n.matrix;
        cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
        cairo_transform(cr_, &cm);
        cairo_rectangle(cr_, r.left, r.bottom, r.right - r.left, r.top - r.bottom);
        // The path keeps the transformed corners when the matrix is put back. Stroking after the
        // restore gives a line of even width, which the object's own matrix does not stretch.
        cairo_restore(cr_);
        if (filled) {
            cairo_set_source_rgb(cr_, 0.75, 0.75, 0.75);
            cairo_fill(cr_);
        } else {
            cairo_set_source_rgb(cr_, 0, 0, 0);
            cairo_set_line_width(cr_, 0.5);
            cairo_stroke(cr_);
        }
    }

    const Document& doc_;
    cairo_t* cr_;
    // The ids to draw with everything inside them; empty means the whole document.
    std::set<Id> only_;
    // The ids in only_ together with all their ancestors, which is how art() knows which branches
    // lead to something requested.
    std::set<Id> path_;
};

} // namespace

// Packs the four stored bytes, in the order alpha, red, green, blue, into one 0xAARRGGBB value.
// Positions outside the image give 0, which reads as fully transparent.
std::uint32_t RenderedImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return (std::uint32_t(argb[i]) << 24) | (std::uint32_t(argb[i + 1]) << 16) |
           (std::uint32_t(argb[i + 2]) << 8) | std::uint32_t(argb[i + 3]);
}

cairo_matrix_t viewMatrix(const RealRect& rect, double pixelsPerPoint) {
    const RealRect area = normalised(rect);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, pixelsPerPoint, -pixelsPerPoint);
    // Cairo applies the translation to a point before the scale set above. With left 10, top 100
    // and 2 pixels per point, the point (15, 90) lands on pixel (10, 20), and the top left corner
    // on (0, 0).
    cairo_matrix_translate(&m, -area.left, -area.top);
    return m;
}

// The context must already carry the matrix from document points to its target. The save and
// restore keep the painter's colours, line settings and fonts out of the caller's state.
void paintDocument(cairo_t* cr, const Document& doc, const PaintOptions& options) {
    cairo_save(cr);
    Painter painter(doc, cr);
    painter.setOnly(options.only);
    painter.document();
    cairo_restore(cr);
}

// No restriction is set here, as objects() makes its own choice and draws what it picks complete
// with its contents.
void paintArt(cairo_t* cr, const Document& doc, const std::vector<Id>& art) {
    cairo_save(cr);
    Painter painter(doc, cr);
    painter.objects(art);
    cairo_restore(cr);
}

RenderedImage render(const Document& doc, const RenderOptions& o) {
    RenderedImage out;
    const RealRect area = normalised(o.area);
    // Sizes are rounded to whole pixels, so 10.25 points at 2 pixels per point make 21. An empty
    // area still gives an image of one pixel, as the surface needs a size above zero.
    out.width = std::max(1, static_cast<int>(std::lround((area.right - area.left) * o.pixelsPerPoint)));
    out.height = std::max(1, static_cast<int>(std::lround((area.top - area.bottom) * o.pixelsPerPoint)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width, out.height);
    cairo_t* cr = cairo_create(surface);
    // A new image surface starts out fully transparent, so white is painted just when a background
    // is wanted.
    if (!o.transparent) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    // Document points, Y up, onto pixels, Y down.
    const cairo_matrix_t view = viewMatrix(area, o.pixelsPerPoint);
    cairo_set_matrix(cr, &view);
    paintDocument(cr, doc, PaintOptions{o.only});
    cairo_destroy(cr);
    // Finishes pending drawing, so that the memory read below holds the final pixels.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    out.argb.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            const std::uint32_t p = row[x]; // premultiplied, native-endian 0xAARRGGBB
            const std::uint32_t a = p >> 24;
            // Undoes the multiplication by alpha with rounding: 100 at alpha 128 becomes (25500 +
            // 64) / 128 = 199. Alpha 0 has no colour to recover and would divide by zero, so it
            // yields 0.
            auto un = [a](std::uint32_t c) {
                return a ? static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a))
                         : std::uint8_t(0);
            };
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                   static_cast<std::size_t>(x)) *
                                  4;
            out.argb[i] = static_cast<std::uint8_t>(a);
            out.argb[i + 1] = un((p >> 16) & 0xFF);
            out.argb[i + 2] = un((p >> 8) & 0xFF);
            out.argb[i + 3] = un(p & 0xFF);
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

// Reads through pixel() and multiplies by alpha again, because a cairo surface holds premultiplied
// colours. Returns false if cairo reports a failure to write the file.
bool writePng(const RenderedImage& image, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixel(x, y);
            const std::uint32_t a = p >> 24;
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre((p >> 16) & 0xFF) << 16) | (pre((p >> 8) & 0xFF) << 8) | pre(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

} // namespace tesk::sim

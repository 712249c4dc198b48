/*
 * Picks a cairo font face for a character, measures its advance and extracts its outline as
 * contours of anchors and handles. Drawing, measuring and outlining choose the face by the same
 * route, so layout and artwork agree on the font. Measuring and outlining run on private one-pixel
 * contexts under a shared mutex, and measured advances are cached for the life of the process.
 */
#include "tesk/sim/Glyphs.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "tesk/sim/Fonts.h"
#include "tesk/sim/Text.h"

namespace tesk::sim {

namespace {

struct Face {
    std::string family;
    cairo_font_slant_t slant = CAIRO_FONT_SLANT_NORMAL;
    cairo_font_weight_t weight = CAIRO_FONT_WEIGHT_NORMAL;
    bool real = false; // a font file of the catalogue draws it
};

// Slant and weight come from a case-sensitive search of the style name, so "Bold Oblique" sets
// both and "SemiBold" counts as bold. With no catalogue font, the generic sans-serif family is
// used and real stays false.
Face faceFor(const CharStyle& e, char32_t cp) {
    Face face;
    const FontRecord* f = fontCatalogue().drawingFont(e.font, isWide(cp));
    face.family = f ? f->family : "sans-serif";
    face.real = f && !f->file.empty();
    const std::string style = f ? f->style : "";
    if (style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos)
        face.slant = CAIRO_FONT_SLANT_ITALIC;
    if (style.find("Bold") != std::string::npos) face.weight = CAIRO_FONT_WEIGHT_BOLD;
    return face;
}

// Unhinted outlines and metrics: the drawn letters, their outlines and the layout's advances
// stay the same at every zoom.
void applyFace(cairo_t* cr, const Face& face) {
    // Cairo copies the options when they are set, so they can be destroyed straight away.
    cairo_select_font_face(cr, face.family.c_str(), face.slant, face.weight);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// A context that draws nowhere, for measuring and taking paths.
struct Scratch {
    // Members are initialised in declaration order, so the surface must stay above the context
    // built on it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Scratch() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// The mutex is not recursive: code holding it must not call drawingAdvance() or glyphContours(),
// which both lock it.
std::mutex& glyphMutex() {
    static std::mutex m;
    return m;
}

bool samePoint(const RealPoint& a, const RealPoint& b) {
    return std::abs(a.h - b.h) < 1e-9 && std::abs(a.v - b.v) < 1e-9;
}

} // namespace

// Sets the face and its options but not the size, which the caller sets.
void selectDrawingFace(cairo_t* cr, const CharStyle& effective, char32_t cp) {
    applyFace(cr, faceFor(effective, cp));
}

// Returns false and leaves *advance untouched when no font file stands behind the face, so the
// caller needs its own estimate.
bool drawingAdvance(char32_t cp, const CharStyle& e, double* advance) {
    const Face face = faceFor(e, cp);
    if (!face.real) return false;
    // Family, slant, weight and character identify a measurement. Size and horizontal scale stay
    // out because they are multiplied in afterwards.
    std::string key = face.family;
    key += '\x01';
    key += static_cast<char>('0' + face.slant);
    key += static_cast<char>('0' + face.weight);
    key += utf8Of(cp);
    std::lock_guard<std::mutex> lock(glyphMutex());
    // Advances at 1 pt, measured once per face and character.
    static std::unordered_map<std::string, double> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        static Scratch scratch;
        applyFace(scratch.cr, face);
        // Measured at 1000 and divided back to 1 pt. An advance of 600 is stored as 0.6, and at
        // size 12 with hscale 0.5 it yields 3.6. A result that is not finite is stored as 0.5.
        cairo_set_font_size(scratch.cr, 1000);
        cairo_text_extents_t te;
        const std::string text = utf8Of(cp);
        cairo_text_extents(scratch.cr, text.c_str(), &te);
        it = cache.emplace(std::move(key), std::isfinite(te.x_advance) ? te.x_advance / 1000 : 0.5).first;
    }
    *advance = it->second * e.size * e.hscale;
    return true;
}

// The text traced is utf8; cp only selects the face. x and baseline are in the space before m, and
// the contours come back with m applied.
std::vector<std::vector<PathSegment>> glyphContours(const std::string& utf8, char32_t cp, const CharStyle& e,
                                                    const RealMatrix& m, double x, double baseline) {
    std::vector<std::vector<PathSegment>> out;
    std::lock_guard<std::mutex> lock(glyphMutex());
    static Scratch scratch;
    cairo_t* cr = scratch.cr;
    // The context is reused between calls, so the state changed below is saved and later restored.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    // The same steps as the renderer's, from the document's space.
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    // Cairo applies the latest transform first: glyph points are scaled, moved to x and baseline,
    // then mapped by m. The negative vertical scale turns cairo's downward y into the document's
    // upward v.
    cairo_transform(cr, &cm);
    cairo_translate(cr, x, baseline);
    cairo_scale(cr, e.hscale, -e.vscale);
    selectDrawingFace(cr, e, cp);
    cairo_set_font_size(cr, e.size);
    cairo_move_to(cr, 0, 0);
    cairo_text_path(cr, utf8.c_str());
    // Cairo returns path points in the current user space, so resetting the matrix before the copy
    // yields them fully transformed.
    cairo_identity_matrix(cr);
    cairo_path_t* path = cairo_copy_path(cr);
    // The path is not part of the state cairo_restore() brings back, so it is cleared here.
    cairo_new_path(cr);
    cairo_restore(cr);
    std::vector<PathSegment> contour;
    const auto finish = [&] {
        // A contour that ends back on its start closes there: the last anchor's incoming
        // handle moves to the first anchor.
        if (contour.size() > 1 && samePoint(contour.front().p, contour.back().p)) {
            contour.front().in = contour.back().in;
            contour.pop_back();
        }
        // An anchor is smooth only if both handles stand away from it. This runs after the merge
        // above, when the first anchor has its final incoming handle.
        for (PathSegment& s : contour)
            s.corner = samePoint(s.in, s.p) || samePoint(s.out, s.p);
        // Lone anchors are dropped, such as the one from the move that cairo adds after closing a
        // subpath.
        if (contour.size() >= 2) out.push_back(std::move(contour));
        contour.clear();
    };
    const auto anchor = [](double px, double py) {
        const RealPoint p{px, py};
        return PathSegment{p, p, p, true};
    };
    // Each element is a header followed by its points, and the header's length covers both, so the
    // step is 2 for a line and 4 for a curve.
    for (int i = 0; path && path->status == CAIRO_STATUS_SUCCESS && i < path->num_data;
         i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            finish();
            contour.push_back(anchor(d[1].point.x, d[1].point.y));
            break;
        case CAIRO_PATH_LINE_TO:
            if (!contour.empty()) contour.push_back(anchor(d[1].point.x, d[1].point.y));
            break;
        // The first control point belongs to the previous anchor as its outgoing handle, the
        // second to the new anchor as its incoming one.
        case CAIRO_PATH_CURVE_TO:
            if (contour.empty()) break;
            contour.back().out = {d[1].point.x, d[1].point.y};
            contour.push_back(anchor(d[3].point.x, d[3].point.y));
            contour.back().in = {d[2].point.x, d[2].point.y};
            break;
        case CAIRO_PATH_CLOSE_PATH:
            finish();
            break;
        }
    }
    // Collects a last contour that no close element ended; after a close this does nothing.
    finish();
    if (path) cairo_path_destroy(path);
    return out;
}

} // namespace tesk::sim

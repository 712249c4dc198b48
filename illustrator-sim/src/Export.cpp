/*
 * Writes a document to PNG, JPEG, PDF and SVG files by painting it through cairo. For the raster
 * formats renderSurface paints into memory, and the pixels then go to cairo's PNG writer or row by
 * row to libjpeg. PDF takes two passes: cairo draws the artboards into a side file, then qpdf adds
 * page boxes and spot separations and writes the final file. The writers return a bool, and those
 * for PDF and SVG also fill an optional error text. Two helpers map drive-letter paths to local
 * ones and choose the area covered by visible art.
 */
#include "tesk/sim/Export.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <jpeglib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tesk/sim/Render.h"

namespace tesk::sim {

namespace fs = std::filesystem;

// Turns a path as the host would write it into a local one. TESK_DRIVE_MAP holds items such as
// C=/srv/c separated by semicolons; with that item, c:\art\a.pdf becomes /srv/c/art/a.pdf. A path
// without a drive letter just gets its slashes changed.
std::string hostFilePath(const std::string& p) {
    // A backslash separates folders in every form, as it does for Illustrator on Windows.
    if (p.size() < 2 || p[1] != ':' || !std::isalpha(static_cast<unsigned char>(p[0]))) {
        std::string local = p;
        std::replace(local.begin(), local.end(), '\\', '/');
        return local;
    }
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    const char* env = std::getenv("TESK_DRIVE_MAP");
    std::string map = env ? env : "";
    std::string root;
    // There is no break on a match, so the last item for a drive wins. An item needs more than two
    // characters, which means that an empty root as in "C=" is ignored.
    for (std::size_t pos = 0; pos < map.size();) {
        std::size_t end = map.find(';', pos);
        if (end == std::string::npos) end = map.size();
        const std::string item = map.substr(pos, end - pos);
        if (item.size() > 2 && item[1] == '=' && std::toupper(static_cast<unsigned char>(item[0])) == drive)
            root = item.substr(2);
        pos = end + 1;
    }
    std::string rest = p.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (root.empty()) return p; // a drive this machine does not have: a file of that odd name
    // relative_path drops the leading slash. With it, the / operator would see an absolute path
    // and discard root.
    return (fs::path(root) / fs::path(rest).relative_path()).lexically_normal().string();
}

// Unites the bounds of the unhidden direct children of visible top layers. It falls back to the
// active artboard, and to a fixed page when there are no artboards.
RealRect documentArtArea(const Document& doc) {
    std::optional<RealRect> r;
    for (Id l : doc.state().topLayers) {
        const LayerNode* layer = doc.findLayer(l);
        if (!layer || !layer->visible) continue;
        for (Id c : doc.findArt(layer->artGroup)->children) {
            const ArtNode* n = doc.findArt(c);
            if (!n || n->hidden) continue;
            if (auto b = doc.bounds(c)) r = r ? unite(*r, *b) : *b;
        }
    }
    // A union without width or height, such as a single horizontal line, also counts as no area,
    // since it could not be scaled to an image.
    if (r && r->right - r->left > 0 && r->top - r->bottom > 0) return *r;
    const auto& boards = doc.state().artboards;
    if (boards.empty()) return {0, 841.89, 595.28, 0};
    // The clamp keeps an index outside the list usable: 5 with two artboards picks the second one.
    return boards[static_cast<std::size_t>(std::clamp<std::int32_t>(
                      doc.state().activeArtboard, 0, static_cast<std::int32_t>(boards.size()) - 1))]
        .rect;
}

namespace {

// The caller owns the returned surface and must destroy it. Without alpha the matte is painted
// first, so uncovered pixels show that colour.
cairo_surface_t* renderSurface(const Document& doc, const RasterExport& e, bool alpha) {
    cairo_surface_t* s =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, e.width, e.height);
    cairo_t* cr = cairo_create(s);
    if (!alpha) {
        cairo_set_source_rgb(cr, e.matte[0], e.matte[1], e.matte[2]);
        cairo_paint(cr);
    }
    const RealRect a = normalised(e.area);
    cairo_matrix_t m;
    // Maps the area's top left corner to pixel (0, 0) and flips y, which grows upward in the
    // document and downward in cairo. For an area 200 wide and 100 high on 400 by 200 pixels the
    // scales are 2 and -2, so the bottom right corner lands on (400, 200). The small minimum
    // prevents a division by zero for an empty area.
    cairo_matrix_init_scale(&m, e.width / std::max(1e-9, a.right - a.left),
                            -e.height / std::max(1e-9, a.top - a.bottom));
    cairo_matrix_translate(&m, -a.left, -a.top);
    cairo_set_matrix(cr, &m);
    if (e.only.empty())
        paintDocument(cr, doc);
    else
        paintArt(cr, doc, e.only);
    cairo_destroy(cr);
    // Needed before the JPEG writer reads the pixel memory directly, as cairo may still hold
    // pending drawing.
    cairo_surface_flush(s);
    return s;
}

} // namespace

bool writePngFile(const Document& doc, const RasterExport& e, const std::string& path) {
    if (e.width < 1 || e.height < 1) return false;
    cairo_surface_t* s = renderSurface(doc, e, e.transparent);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Ignores e.transparent, because JPEG has no alpha channel; the matte fills the background
// instead.
bool writeJpegFile(const Document& doc, const RasterExport& e, const std::string& path) {
    if (e.width < 1 || e.height < 1) return false;
    cairo_surface_t* s = renderSurface(doc, e, false);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        cairo_surface_destroy(s);
        return false;
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr jerr{};
    // libjpeg needs its error manager in place before the compressor is created.
    c.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(e.width);
    c.image_height = static_cast<JDIMENSION>(e.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Depends on the input colour space set above, and would reset the quality if it ran after
    // jpeg_set_quality.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, std::clamp(e.jpegQuality, 0, 100), TRUE);
    jpeg_start_compress(&c, TRUE);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // The stride is in bytes and may include padding, so row starts are computed from it and not
    // from the width.
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<unsigned char> row(static_cast<std::size_t>(e.width) * 3);
    for (int y = 0; y < e.height; ++y) {
        const auto* px =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < e.width; ++x) {
            // An RGB24 pixel is one native 32-bit value with red in the higher bits, so shifting
            // works for either byte order: 0x00FF8000 gives 255, 128, 0.
            row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>((px[x] >> 16) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>((px[x] >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(px[x] & 0xFF);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Closing flushes what stdio still buffers, so its result belongs to the success of the write.
    const bool ok = std::fclose(f) == 0;
    cairo_surface_destroy(s);
    return ok;
}

namespace {

// Draws two short lines outward from each corner of t, in document coordinates. Gap and length are
// each half the bleed, with 3 as the least value: a bleed of 10 gives marks from 5 to 10 units
// outside the corner, no bleed gives 1.5 to 3.
void drawTrimMarks(cairo_t* cr, const RealRect& t, double bleed) {
    const double gap = std::max(bleed, 3.0) * 0.5, len = std::max(bleed, 3.0) * 0.5;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.25);
    for (double x : {t.left, t.right})
        for (double y : {t.top, t.bottom}) {
            // The signs point away from the rectangle; the top edge uses +1 because y grows upward
            // here.
            const double sx = x == t.left ? -1 : 1, sy = y == t.top ? 1 : -1;
            cairo_move_to(cr, x + sx * gap, y);
            cairo_line_to(cr, x + sx * (gap + len), y);
            cairo_move_to(cr, x, y + sy * gap);
            cairo_line_to(cr, x, y + sy * (gap + len));
        }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The spot colours the document paints with (paths and text).
std::vector<const CustomColor*> spotsInUse(const Document& doc) {
    std::set<Id> used;
    auto note = [&](const sdk::Color& c) {
        // Reverses the cast made when the colour was stored: the handle is the document id.
        if (c.kind == sdk::color_kind::custom)
            used.insert(static_cast<Id>(reinterpret_cast<std::uintptr_t>(c.value.custom.color)));
    };
    for (const auto& [id, n] : doc.state().art) {
        if (n.type == sdk::art_type::path || n.type == sdk::art_type::compound_path) {
            // The paint flags are tested first, so a colour left in an unpainted fill or stroke
            // does not count as used.
            if (n.style.fillPaint) note(n.style.fill.color);
            if (n.style.strokePaint) note(n.style.stroke.color);
        }
    }
    for (const auto& [id, s] : doc.state().stories)
        for (const CharStyle& st : s.palette) {
            // A character style may leave attributes unassigned, and its colour fields count only
            // when the matching bit is set.
            if (st.assigned & char_attr::fillColor) note(st.fill);
            if (st.assigned & char_attr::strokeColor) note(st.stroke);
        }
    std::vector<const CustomColor*> out;
    // Walks the document's colour list instead of the set, so the result follows the document's
    // order. Colours without the spot flag are dropped here. The pointers refer into the document
    // and must not outlive a change to it.
    for (Id id : doc.state().colorOrder)
        if (const CustomColor* c = doc.findColor(id);
            c && used.count(id) && (c->definition.flags & sdk::custom_color_flag::spot))
            out.push_back(c);
    return out;
}

// Takes the edges in the order PDF rectangles use: left, bottom, right, top.
QPDFObjectHandle box(double l, double b, double r, double t) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    for (double v : {l, b, r, t})
        a.appendItem(QPDFObjectHandle::newReal(v, 4));
    return a;
}

} // namespace

// An empty e.artboards means all artboards. Indices count from 0 but messages from 1, so index 4
// is reported as artboard 5. They are checked before any file is created, so a bad index leaves
// the disk untouched.
bool writePdfFile(const Document& doc, const PdfExport& e, const std::string& path, std::string* error) {
    const auto& boards = doc.state().artboards;
    std::vector<int> pages = e.artboards;
    if (pages.empty())
        for (std::size_t i = 0; i < boards.size(); ++i)
            pages.push_back(static_cast<int>(i));
    for (int p : pages)
        if (p < 0 || static_cast<std::size_t>(p) >= boards.size()) {
            if (error) *error = "no artboard " + std::to_string(p + 1);
            return false;
        }
    if (pages.empty()) {
        if (error) *error = "no artboards";
        return false;
    }
    const std::string drawn = path + ".cairo";
    const double bl = e.bleedLeft, br = e.bleedRight, bt = e.bleedTop, bb = e.bleedBottom;
    // The page is the artboard plus the bleed on each side: 200 by 100 with 10 all round gives 220
    // by 120. Both passes use this function, so the drawing and the page boxes agree.
    auto pageSize = [&](int p) {
        const RealRect r = normalised(boards[static_cast<std::size_t>(p)].rect);
        return std::pair<double, double>{r.right - r.left + bl + br, r.top - r.bottom + bt + bb};
    };
    cairo_surface_t* s =
        cairo_pdf_surface_create(drawn.c_str(), pageSize(pages[0]).first, pageSize(pages[0]).second);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        if (error) *error = "cannot write " + path;
        return false;
    }
    // Must come before any drawing. This limits what cairo emits; the version in the final file is
    // set by qpdf below.
    cairo_pdf_surface_restrict_to_version(s, e.minorVersion <= 4 ? CAIRO_PDF_VERSION_1_4
                                                                 : CAIRO_PDF_VERSION_1_5);
    for (int p : pages) {
        const auto [w, h] = pageSize(p);
        // Artboards may differ in size, and cairo takes a new size only before anything is drawn
        // on the page.
        cairo_pdf_surface_set_size(s, w, h);
        cairo_t* cr = cairo_create(s);
        const RealRect r = normalised(boards[static_cast<std::size_t>(p)].rect);
        // The viewed rectangle grows by the same bleeds as pageSize, so art that reaches over the
        // artboard edge fills the bleed.
        const cairo_matrix_t m = viewMatrix({r.left - bl, r.top + bt, r.right + br, r.bottom - bb}, 1.0);
        cairo_set_matrix(cr, &m);
        paintDocument(cr, doc);
        if (e.trimMarks) drawTrimMarks(cr, r, std::max({bl, br, bt, bb}));
        cairo_destroy(cr);
        cairo_surface_show_page(s);
    }
    // Finishing writes the rest of the file, so the status is read after it to catch late write
    // errors.
    cairo_surface_finish(s);
    const bool drawnOk = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!drawnOk) {
        std::remove(drawn.c_str());
        if (error) *error = "cannot write " + path;
        return false;
    }
    // What cairo does not write: the page boxes, separations, the version asked for and
    // page dictionaries outside object streams, so that a byte scanner sees every page.
    try {
        QPDF pdf;
        pdf.processFile(drawn.c_str());
        const auto spots = spotsInUse(doc);
        std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
        // Relies on cairo having written the pages in the order of the list, so that page i
        // belongs to pages[i].
        for (std::size_t i = 0; i < all.size() && i < pages.size(); ++i) {
            QPDFObjectHandle page = all[i].getObjectHandle();
            const auto [w, h] = pageSize(pages[i]);
            page.replaceKey("/MediaBox", box(0, 0, w, h));
            // PDF pages have their origin at the bottom left, so the bottom bleed is the lower
            // offset. In the 220 by 120 example the box is 10, 10, 210, 110.
            page.replaceKey("/TrimBox", box(bl, bb, w - br, h - bt));
            page.replaceKey("/BleedBox", box(0, 0, w, h));
            if (!spots.empty()) {
                QPDFObjectHandle res = page.getKey("/Resources");
                // A missing entry comes back as a null object, so a dictionary is created and
                // attached. The handles share the underlying object, which lets the later
                // additions to cs reach the page.
                if (!res.isDictionary()) {
                    res = QPDFObjectHandle::newDictionary();
                    page.replaceKey("/Resources", res);
                }
                QPDFObjectHandle cs = res.getKey("/ColorSpace");
                if (!cs.isDictionary()) {
                    cs = QPDFObjectHandle::newDictionary();
                    res.replaceKey("/ColorSpace", cs);
                }
                int n = 0;
                for (const CustomColor* c : spots) {
                    // A spot colour not defined in process values is given full black as its
                    // substitute.
                    sdk::ProcessColor v{0, 0, 0, 1};
                    if (c->definition.kind == sdk::custom_color_kind::process)
                        v = c->definition.value.process;
                    // Scales linearly from no ink at tint 0 to the colour's values at tint 1: with
                    // cyan 0.8, a tint of 0.5 gives 0.4.
                    QPDFObjectHandle fn = QPDFObjectHandle::parse(
                        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [" + std::to_string(v.cyan) +
                        " " + std::to_string(v.magenta) + " " + std::to_string(v.yellow) + " " +
                        std::to_string(v.black) + "] /N 1 >>");
                    QPDFObjectHandle sep = QPDFObjectHandle::newArray();
                    sep.appendItem(QPDFObjectHandle::newName("/Separation"));
                    sep.appendItem(QPDFObjectHandle::newName("/" + c->name));
                    sep.appendItem(QPDFObjectHandle::newName("/DeviceCMYK"));
                    sep.appendItem(fn);
                    // The names run CS0, CS1 and so on, starting again on each page. The page
                    // content was drawn before, so these entries declare the inks without changing
                    // the drawing.
                    cs.replaceKey("/CS" + std::to_string(n++), sep);
                }
            }
            if (e.privateData) {
                // A fixed marker that holds no document data.
                page.replaceKey("/PieceInfo",
                                QPDFObjectHandle::parse(
                                    "<< /Illustrator << /Private << /AIPrivateData1 (tesk) >> >> >>"));
            }
        }
        QPDFWriter w(pdf, path.c_str());
        w.setObjectStreamMode(qpdf_o_disable);
        // Forced so that the file carries the requested version whatever cairo wrote, within 1.3
        // to 1.7: a request of 9 gives 1.7.
        w.forcePDFVersion("1." + std::to_string(std::clamp(e.minorVersion, 3, 7)));
        w.write();
    } catch (const std::exception& ex) {
        std::remove(drawn.c_str());
        if (error) *error = ex.what();
        return false;
    }
    // qpdf reads objects from the side file as it needs them, so the file has to stay until
    // write() is done and pdf is gone.
    std::remove(drawn.c_str());
    return true;
}

// Writes one artboard without bleed, at one SVG unit per document unit. The status is checked
// twice: after creation, and after finishing, when cairo has written the output.
bool writeSvgFile(const Document& doc, int artboard, const std::string& path, std::string* error) {
    const auto& boards = doc.state().artboards;
    if (artboard < 0 || static_cast<std::size_t>(artboard) >= boards.size()) {
        if (error) *error = "no artboard " + std::to_string(artboard + 1);
        return false;
    }
    const RealRect r = normalised(boards[static_cast<std::size_t>(artboard)].rect);
    cairo_surface_t* s = cairo_svg_surface_create(path.c_str(), r.right - r.left, r.top - r.bottom);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        if (error) *error = "cannot write " + path;
        return false;
    }
    cairo_t* cr = cairo_create(s);
    const cairo_matrix_t m = viewMatrix(r, 1.0);
    cairo_set_matrix(cr, &m);
    paintDocument(cr, doc);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}

} // namespace tesk::sim

// Action Manager (save as PDF, export SVG), File Path, Data Filter, Image Optimization (PNG,
// JPEG), Art Set, Rasterize, Raster and Placed suites: the exports, the preview capture and the
// images placed from files.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "SuiteCommon.h"
#include "tesk/sdk/file_suites.h"
#include "tesk/sim/Export.h"
#include "tesk/sim/Render.h"

namespace tesk::sim {
namespace {
using namespace suites;
namespace fs = std::filesystem;

// Suite ids, -1 until registerExportSuites stores what host.add returns. The entry functions below
// hand their suite's id and a slot number to TESK_SIM_ENTRY, so registration has to run before any
// of them is called.
int kAction = -1, kPath = -1, kFilter = -1, kImage = -1, kSet = -1, kRasterize = -1, kRaster = -1,
    kPlaced = -1;

// Table that owns one kind of object handed out through the suites. Callers hold a handle made
// from the id, and the functions look it up again on every call, so a handle whose entry is gone
// is answered with an error instead of being dereferenced. The std::map keeps pointers from find()
// stable while other entries are added or erased.
template <class T> struct Objects {
    std::map<Id, T> items;
    Id add(T v) {
        const Id id = newId();
        items.emplace(id, std::move(v));
        // One counter is shared by the tables of blocks, paths, filters and sets, so it shows how
        // many objects callers still have to dispose of.
        ++app().mutableCounters().liveExportObjects;
        return id;
    }
    T* find(const void* h) {
        auto it = items.find(idOf(h));
        return it == items.end() ? nullptr : &it->second;
    }
    bool erase(const void* h) {
        // An unknown or already erased handle returns before the decrement, so disposing twice
        // cannot lower the counter twice.
        if (!items.erase(idOf(h))) return false;
        --app().mutableCounters().liveExportObjects;
        return true;
    }
};

using ParamValue = std::variant<std::int32_t, std::string, bool, double>;
// Parameters of one action, keyed by the four-character codes that key() builds. Each value keeps
// the type it was put with, and get() finds it again only under that same type.
struct ParamBlock {
    std::map<std::uint32_t, ParamValue> values;
};
// Write target for one image. It moves from created (newFilter) to linked (linkFilter), which
// rasterTo requires, to erased (unlinkFilter).
struct FilterObj {
    std::string path; // as given
    bool linked = false;
};

Objects<ParamBlock> g_blocks;
Objects<std::string> g_paths;
Objects<FilterObj> g_filters;
Objects<std::vector<Id>> g_sets;

// Packs four characters with the first in the highest byte: key("name") gives 0x6E616D65. The
// array reference of size 5 accepts only four-letter literals plus terminator, so a wrong length
// fails to compile. The casts to unsigned char stop characters above 127 from sign-extending into
// the other bytes.
constexpr std::uint32_t key(const char (&c)[5]) {
    return (std::uint32_t(static_cast<unsigned char>(c[0])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(c[1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(c[2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(c[3]));
}

// ---- Action Manager ---------------------------------------------------------------------------------

Err newBlock(sdk::ActionParamsRef* b) {
    TESK_SIM_ENTRY(kAction, 0);
    if (!b) return err::bad_parameter;
    *b = handleOf<sdk::ActionParamsRef>(g_blocks.add({}));
    return err::none;
}
Err deleteBlock(sdk::ActionParamsRef b) {
    TESK_SIM_ENTRY(kAction, 1);
    return g_blocks.erase(b) ? err::none : err::bad_parameter;
}
// Slot is a template argument because the suite table holds plain function pointers: each
// instantiation is a separate function that reports its own slot, 2 for integers, 5 for booleans
// and 8 for reals. Putting the same key again replaces the value, even with another type.
template <int Slot, class T> Err put(sdk::ActionParamsRef b, std::uint32_t k, T v) {
    TESK_SIM_ENTRY(kAction, Slot);
    ParamBlock* p = g_blocks.find(b);
    if (!p) return err::bad_parameter;
    p->values[k] = v;
    return err::none;
}
Err putString(sdk::ActionParamsRef b, std::uint32_t k, const char* v) {
    TESK_SIM_ENTRY(kAction, 3);
    ParamBlock* p = g_blocks.find(b);
    if (!p || !v) return err::bad_parameter;
    // The explicit std::string copies the text, so the caller may free its buffer, and keeps the
    // pointer from being converted to the variant's bool alternative.
    p->values[k] = std::string(v);
    return err::none;
}
// Stores the same std::string alternative as putString, so play() reads "name" or "frmt" the same
// way whichever of the two was used.
Err putUnicode(sdk::ActionParamsRef b, std::uint32_t k, sdk::UnicodeStringHandle v) {
    TESK_SIM_ENTRY(kAction, 4);
    ParamBlock* p = g_blocks.find(b);
    const auto s = stringValue(v);
    if (!p || !s) return err::bad_parameter;
    p->values[k] = *s;
    return err::none;
}
// The type name must be given but is not kept. The value is stored as a plain 32-bit integer, so
// get() cannot tell it from one put with PutInteger.
Err putEnum(sdk::ActionParamsRef b, std::uint32_t k, const char* type, std::int32_t v) {
    TESK_SIM_ENTRY(kAction, 6);
    ParamBlock* p = g_blocks.find(b);
    if (!p || !type) return err::bad_parameter;
    p->values[k] = v;
    return err::none;
}

// Null means either that the key is missing or that it holds another type. No conversion takes
// place: a value put as an integer is not found by get<double>.
template <class T> const T* get(const ParamBlock& b, std::uint32_t k) {
    auto it = b.values.find(k);
    return it == b.values.end() ? nullptr : std::get_if<T>(&it->second);
}

// "4,1" or "1-3" into 0-based artboard indices; empty when the text is not a range.
std::vector<int> parseRange(const std::string& text, std::size_t count) {
    std::vector<int> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        const std::size_t dash = item.find('-');
        // std::stoi throws on an empty or non-numeric item and on overflow. One bad item discards
        // the whole list, including numbers already read, and the exception stays inside this
        // function instead of reaching play() and its caller.
        try {
            if (dash == std::string::npos) {
                out.push_back(std::stoi(item) - 1);
            } else {
                const int a = std::stoi(item.substr(0, dash)), b = std::stoi(item.substr(dash + 1));
                // The size test ends a huge span early: with 3 artboards, "2-9999" stops after 4
                // entries.
                for (int i = a; i <= b && out.size() <= count; ++i)
                    out.push_back(i - 1);
            }
        } catch (...) {
            return {};
        }
        pos = end + 1;
    }
    return out;
}

// Runs one export from the values collected in the block. The event name and the "frmt" value must
// both match a known pair, otherwise nothing is written and the call is refused. A writer that
// fails gives cant_happen, with its reason in the log. The block is only read, so it can be played
// again and the caller still has to delete it.
Err play(const char* event, std::int32_t, sdk::ActionParamsRef b) {
    TESK_SIM_ENTRY(kAction, 7);
    ParamBlock* p = g_blocks.find(b);
    Document* d = doc();
    if (!p || !event || !d) return err::bad_parameter;
    const std::string* name = get<std::string>(*p, key("name"));
    const std::string* format = get<std::string>(*p, key("frmt"));
    if (!name || name->empty() || !format) return err::bad_parameter;
    const std::string path = hostFilePath(*name);
    const std::size_t boards = d->state().artboards.size();
    std::vector<int> range;
    const bool* useBoards = get<bool>(*p, key("smab"));
    const bool* all = get<bool>(*p, key("sall"));
    // The range counts unless "smab" is present and false or "sall" is present and true. With both
    // flags missing, "sran" alone is enough. In the other cases range stays empty.
    if (const std::string* r = get<std::string>(*p, key("sran"));
        r && (!useBoards || *useBoards) && !(all && *all))
        range = parseRange(*r, boards);
    std::string error;
    bool ok = false;
    if (std::string(event) == "adobe_saveDocumentAs" && *format == "PDF File Format") {
        PdfExport e;
        e.artboards = range;
        // The stored number is 16 above the minor version: 20 gives 4. Results outside 3 to 7 are
        // pulled to the nearest end, so 10 gives 3.
        if (const std::int32_t* comp = get<std::int32_t>(*p, key("comp")))
            e.minorVersion = std::clamp(*comp - 16, 3, 7);
        // The host takes the bleed in points as a real number; whole points still count.
        auto bleed = [&](const char(&k)[5]) {
            // A real value wins over an integer under the same key because get() matches types
            // exactly and is asked for the double first. Negative and non-finite bleeds become 0,
            // as does a missing one.
            if (const double* r = get<double>(*p, key(k))) return std::isfinite(*r) ? std::max(0.0, *r) : 0.0;
            const std::int32_t* v = get<std::int32_t>(*p, key(k));
            return v ? static_cast<double>(std::max(0, *v)) : 0.0;
        };
        e.bleedTop = bleed("btop");
        e.bleedBottom = bleed("bbtm");
        e.bleedLeft = bleed("blft");
        e.bleedRight = bleed("brht");
        const bool* marks = get<bool>(*p, key("ptrm"));
        e.trimMarks = marks && *marks;
        const bool* keep = get<bool>(*p, key("rdtr"));
        e.privateData = keep && *keep;
        ok = writePdfFile(*d, e, path, &error);
    } else if (std::string(event) == "adobe_exportDocument" && *format == "svg file format") {
        // An SVG holds a single artboard: the first one in the range, so "4,1" exports index 3, or
        // the active artboard when no range applies.
        const int board = range.empty() ? d->state().activeArtboard : range.front();
        ok = writeSvgFile(*d, board, path, &error);
    } else {
        app().log("PlayActionEvent: unknown event or format: " + std::string(event) + " / " + *format);
        return err::bad_parameter;
    }
    if (!ok) app().log("PlayActionEvent " + std::string(event) + " failed: " + error);
    return ok ? err::none : err::cant_happen;
}

// ---- File paths and data filters -------------------------------------------------------------------------

Err newPath(sdk::UnicodeStringHandle s, sdk::FilePathRef* out) {
    TESK_SIM_ENTRY(kPath, 0);
    const auto v = stringValue(s);
    if (!v || !out || v->empty()) return err::bad_parameter;
    *out = handleOf<sdk::FilePathRef>(g_paths.add(*v));
    return err::none;
}
Err disposePath(sdk::FilePathRef p) {
    TESK_SIM_ENTRY(kPath, 1);
    return g_paths.erase(p) ? err::none : err::bad_parameter;
}
// Returns the text exactly as newPath received it. The translation by hostFilePath is done where a
// file is opened or written, so callers do not see the host's form.
Err fullPath(sdk::FilePathRef p, sdk::UnicodeStringHandle s) {
    TESK_SIM_ENTRY(kPath, 2);
    const std::string* v = g_paths.find(p);
    if (!v || !hostString(s)) return err::bad_parameter;
    setStringValue(s, *v);
    return err::none;
}

// Copies the path text into the filter, so the path reference may be disposed of right after this
// call. The mode "write" is the only one accepted.
Err newFilter(sdk::FilePathRef p, const char* mode, std::uint32_t, std::uint32_t, sdk::DataFilterRef* out) {
    TESK_SIM_ENTRY(kFilter, 0);
    const std::string* v = g_paths.find(p);
    if (!v || !mode || !out || std::string(mode) != "write") return err::bad_parameter;
    *out = handleOf<sdk::DataFilterRef>(g_filters.add({*v, false}));
    return err::none;
}
// Filters do not form chains here: prev must be null, and a filter can be linked once.
Err linkFilter(sdk::DataFilterRef prev, sdk::DataFilterRef next) {
    TESK_SIM_ENTRY(kFilter, 1);
    FilterObj* f = g_filters.find(next);
    if (prev || !f || f->linked) return err::bad_parameter;
    // Opening for writing creates or empties the file.
    FILE* file = std::fopen(hostFilePath(f->path).c_str(), "wb");
    if (!file) return err::cant_happen;
    std::fclose(file);
    f->linked = true;
    return err::none;
}
// Erases the filter, so its reference is dead afterwards. With no chains there is no following
// filter to report, and next is set to null even when the filter is unknown.
Err unlinkFilter(sdk::DataFilterRef filter, sdk::DataFilterRef* next) {
    TESK_SIM_ENTRY(kFilter, 2);
    if (next) *next = nullptr;
    return g_filters.erase(filter) ? err::none : err::bad_parameter;
}

// ---- Image Optimization
// -------------------------------------------------------------------------------------

Err rasterTo(sdk::ArtHandle art, sdk::DataFilterRef filter, const sdk::PngParams& p,
             const sdk::RealRect* crop, bool transparent, const sdk::Rgb16* matte, bool jpeg,
             std::int32_t quality) {
    FilterObj* f = g_filters.find(filter);
    Document* d = doc();
    if (!f || !f->linked || !d) return err::bad_parameter;
    if (art && !liveArt(d, art)) return err::bad_art;
    // Written as !(x > 0) so that NaN is refused too; a plain x <= 0 would let it through.
    if (!(p.resolution > 0) || !std::isfinite(p.resolution)) return err::bad_parameter;
    RasterExport e;
    // A crop box with four zero sides counts as no crop, which lets callers leave the field of the
    // parameter struct empty.
    const bool cropped = crop && (crop->left || crop->top || crop->right || crop->bottom);
    // The area comes from the crop box first, then the bounds of the art, then the extent of the
    // document's art. Normalising puts left below right and bottom below top, which the size
    // calculation relies on.
    if (cropped)
        e.area = normalised(*crop);
    else if (art) {
        const auto b = d->bounds(idOf(art));
        if (!b) return err::no_bounds;
        e.area = normalised(*b);
    } else
        e.area = documentArtArea(*d);
    // Limits the drawing to this object. Without it, neighbours overlapping the same area would
    // appear in the image.
    if (art) e.only.assign(1, idOf(art));
    // A positive requested size wins. Otherwise points become pixels at 72 points per inch: 144 pt
    // at a resolution of 150 gives 300 pixels.
    e.width = p.outWidth > 0
                  ? p.outWidth
                  : static_cast<int>(std::lround((e.area.right - e.area.left) * p.resolution / 72));
    e.height = p.outHeight > 0
                   ? p.outHeight
                   : static_cast<int>(std::lround((e.area.top - e.area.bottom) * p.resolution / 72));
    // The lower limit keeps very thin art, whose size rounds to 0, at one pixel. Each side is
    // clamped alone, so a very long image loses its proportions at the upper limit.
    e.width = std::clamp(e.width, 1, 16384);
    e.height = std::clamp(e.height, 1, 16384);
    e.transparent = transparent;
    if (matte)
        e.matte[0] = matte->red / 65535.0, e.matte[1] = matte->green / 65535.0,
        e.matte[2] = matte->blue / 65535.0;
    e.jpegQuality = quality;
    const std::string path = hostFilePath(f->path);
    const bool ok = jpeg ? writeJpegFile(*d, e, path) : writePngFile(*d, e, path);
    return ok ? err::none : err::cant_happen;
}

Err makePng24(sdk::ArtHandle art, sdk::DataFilterRef filter, const sdk::Png24Params* p, void*) {
    TESK_SIM_ENTRY(kImage, 0);
    if (!p) return err::bad_parameter;
    // The image is transparent only when both the alpha output and the transparent background are
    // requested. The matte is passed on in either case.
    return rasterTo(art, filter, p->base, &p->cropBox, p->base.outAlpha && p->backgroundIsTransparent,
                    &p->matte, false, 0);
}
Err makePng(sdk::ArtHandle art, sdk::DataFilterRef filter, const sdk::PngParams* p) {
    TESK_SIM_ENTRY(kImage, 1);
    if (!p) return err::bad_parameter;
    return rasterTo(art, filter, *p, nullptr, p->outAlpha, nullptr, false, 0);
}
Err makeJpeg(sdk::ArtHandle art, sdk::DataFilterRef filter, const sdk::JpegParams* p) {
    TESK_SIM_ENTRY(kImage, 2);
    if (!p) return err::bad_parameter;
    // Reuses the PNG parameters just to carry the resolution and size into rasterTo. No crop box
    // or matte is passed and transparency is off, so the area is that of the art or of the
    // document.
    const sdk::PngParams base{false, 0, 0, p->resolution, false, p->outWidth, p->outHeight};
    return rasterTo(art, filter, base, nullptr, false, nullptr, true, p->quality);
}

// ---- Art sets, rasterizing and raster pixels
// -------------------------------------------------------------------

Err newSet(sdk::ArtSetRef* s) {
    TESK_SIM_ENTRY(kSet, 0);
    if (!s) return err::bad_parameter;
    *s = handleOf<sdk::ArtSetRef>(g_sets.add({}));
    return err::none;
}
// Takes the address of the reference so that it can clear the caller's copy after the set is
// erased.
Err disposeSet(sdk::ArtSetRef* s) {
    TESK_SIM_ENTRY(kSet, 1);
    if (!s || !g_sets.erase(*s)) return err::bad_parameter;
    *s = nullptr;
    return err::none;
}
Err countSet(sdk::ArtSetRef s, std::size_t* n) {
    TESK_SIM_ENTRY(kSet, 2);
    auto* v = g_sets.find(s);
    if (!v || !n) return err::bad_parameter;
    *n = v->size();
    return err::none;
}
// Stores the id and not the node, and checks that the art is live at this moment only. Adding the
// same object twice is not filtered out, and countSet then counts it twice.
Err addToSet(sdk::ArtSetRef s, sdk::ArtHandle art) {
    TESK_SIM_ENTRY(kSet, 3);
    auto* v = g_sets.find(s);
    if (!v) return err::bad_parameter;
    if (!liveArt(doc(), art)) return err::bad_art;
    v->push_back(idOf(art));
    return err::none;
}

// Renders the members of the set into pixels and adds them to the document as a new raster object.
// The set and its source objects are left as they are. Arguments are checked before mayChange, so
// bad input is reported as such even without a transaction, and out stays null on later failures.
Err rasterize(sdk::ArtSetRef set, const sdk::RasterizeSettings* st, const sdk::RealRect* bounds,
              std::int16_t order, sdk::ArtHandle reference, sdk::ArtHandle* out, void*) {
    TESK_SIM_ENTRY(kRasterize, 0);
    auto* members = g_sets.find(set);
    Document* d = doc();
    if (!members || !st || !bounds || !out || !d) return err::bad_parameter;
    *out = nullptr;
    if (members->empty() || !(st->resolution > 0) || !std::isfinite(st->resolution))
        return err::bad_parameter;
    if (st->type != sdk::raster_type::argb && st->type != sdk::raster_type::rgb) return err::bad_parameter;
    if (!mayChange("Rasterize")) return err::no_transaction;
    const RealRect r = normalised(*bounds);
    RenderOptions ro;
    ro.area = r;
    // Resolution is per inch and the renderer wants pixels per point, so 144 becomes 2.
    ro.pixelsPerPoint = st->resolution / 72;
    ro.only = *members;
    ro.transparent = st->type == sdk::raster_type::argb;
    const RenderedImage img = render(*d, ro);
    std::vector<std::uint8_t> data;
    const int bytes = st->type == sdk::raster_type::argb ? 4 : 3;
    data.reserve(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * bytes);
    // The renderer delivers four bytes per pixel with alpha first. For the rgb type the alpha byte
    // is skipped, so a 2 by 2 image shrinks from 16 to 12 bytes, matching the channel count passed
    // to newRaster.
    for (std::size_t i = 0; i + 3 < img.argb.size(); i += 4) {
        if (bytes == 4) data.push_back(img.argb[i]);
        for (int c = 1; c < 4; ++c)
            data.push_back(img.argb[i + static_cast<std::size_t>(c)]);
    }
    // Placed above the topmost object of the set unless told otherwise.
    Id ref = idOf(reference);
    std::int16_t po = order;
    // Without a reference, or with order 0, the position is found here. The first member met in
    // document order is the topmost one, whatever order the members were added in.
    if (!ref || order == 0) {
        const std::vector<Id> orderOfDoc = d->documentOrder();
        for (Id id : orderOfDoc)
            if (std::find(members->begin(), members->end(), id) != members->end()) {
                ref = id;
                break;
            }
        po = sdk::paint_order::above;
        // If no member is found in the document order, or the one found is not valid, the raster
        // goes above everything with no reference. The test of ref in the next step depends on
        // this reset.
        if (!ref || !d->isValidArt(ref, false)) ref = 0, po = sdk::paint_order::above_all;
        // A whole layer in the set: on top inside it.
        if (ref && d->findArt(ref)->layerOf) po = sdk::paint_order::inside_on_top;
    }
    Id id = 0;
    // The pixel buffer is moved into the document and must not be used after this call. The handle
    // is written to out only on success.
    if (Err e2 = d->newRaster(ref, po, r, img.width, img.height, static_cast<std::int16_t>(bytes),
                              sdk::raster_color_space::rgb, std::move(data), &id))
        return e2;
    *out = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

Err rasterInfo(sdk::ArtHandle art, sdk::RasterRecord* info) {
    TESK_SIM_ENTRY_ART(kRaster, 0, art);
    const ArtNode* n = liveArt(doc(), art);
    // Separates the two failures: art that is not live gives bad_art, while a null info on live
    // art gives bad_parameter.
    if (!n || !info) return n ? err::bad_parameter : err::bad_art;
    if (n->type != sdk::art_type::raster || !n->pixels) return err::bad_parameter;
    *info = {};
    info->bounds = {0, 0, n->pixelWidth, n->pixelHeight};
    // Rows are packed without padding, the layout rasterTile also assumes: 10 pixels of 3 bytes
    // give 30 bytes per row and 24 bits per pixel.
    info->byteWidth = n->pixelWidth * n->pixelBytes;
    info->colorSpace = n->pixelColorSpace;
    info->bitsPerPixel = static_cast<std::int16_t>(n->pixelBytes * 8);
    return err::none;
}

// Copies a block of pixels from the art into the caller's buffer, whose layout the tile describes.
// The buffer must be large enough for the target slice, since its size is not part of the
// arguments.
Err rasterTile(sdk::ArtHandle art, const sdk::RasterSlice* from, const sdk::RasterTile* tile,
               const sdk::RasterSlice* to) {
    TESK_SIM_ENTRY_ART(kRaster, 1, art);
    const ArtNode* n = liveArt(doc(), art);
    if (!n || !from || !tile || !to || !tile->data) return n ? err::bad_parameter : err::bad_art;
    if (!n->pixels) return err::bad_parameter;
    const int w = n->pixelWidth, h = n->pixelHeight, bpp = n->pixelBytes;
    // The source slice must lie inside the image, with right, bottom and back exclusive, and both
    // slices must have the same width and height, as nothing is scaled. Channels are taken from
    // the source slice; front and back of the target are not read.
    if (from->top < 0 || from->left < 0 || from->bottom > h || from->right > w || from->front < 0 ||
        from->back > bpp || from->bottom - from->top != to->bottom - to->top ||
        from->right - from->left != to->right - to->left)
        return err::bad_parameter;
    auto* dst = static_cast<std::uint8_t*>(tile->data);
    const auto& src = *n->pixels;
    for (int y = 0; y < from->bottom - from->top; ++y)
        for (int x = 0; x < from->right - from->left; ++x)
            for (int c = from->front; c < from->back; ++c) {
                // With a width of 10 and 4 bytes per pixel, row 2, column 3, channel 1 is byte (2
                // * 10 + 3) * 4 + 1 = 93.
                const std::size_t s = (static_cast<std::size_t>(from->top + y) * static_cast<std::size_t>(w) +
                                       static_cast<std::size_t>(from->left + x)) *
                                          static_cast<std::size_t>(bpp) +
                                      static_cast<std::size_t>(c);
                // The same sum serves interleaved and planar buffers. Interleaved with rowBytes
                // 40, colBytes 4, planeBytes 0 and an interleave entry of 1, row 1, column 2 lands
                // at 40 + 8 + 1 = 49. A planar buffer moves from channel to channel through
                // planeBytes instead. Channels are counted from the front of the source slice, so
                // the first one copied uses entry 0.
                const std::ptrdiff_t dOff =
                    static_cast<std::ptrdiff_t>(to->top + y) * tile->rowBytes +
                    static_cast<std::ptrdiff_t>(to->left + x) * tile->colBytes +
                    static_cast<std::ptrdiff_t>(tile->channelInterleave[c - from->front]) +
                    static_cast<std::ptrdiff_t>(c - from->front) * tile->planeBytes;
                dst[dOff] = src[s];
            }
    return err::none;
}

// ---- Placed images
// ------------------------------------------------------------------------------------------

Err execPlace(sdk::PlaceRequest* r) {
    TESK_SIM_ENTRY(kPlaced, 0);
    Document* d = doc();
    if (!r || !d) return err::bad_parameter;
    // Cleared before the other checks, so a refused request does not leave an old handle in the
    // struct.
    r->placed = nullptr;
    const std::string* path = g_paths.find(r->file);
    // There is no dialog or template handling, so a request must switch both off or it is refused.
    if (!path || !r->disableTemplates || r->showOptionsDialog) return err::bad_parameter;
    if (!mayChange("ExecPlaceRequest")) return err::no_transaction;
    Id id = 0;
    std::string error;
    // Passes both forms of the path: the translated one and the text the caller gave.
    if (Err e = d->placeImageFile(hostFilePath(*path), *path, r->linked, &id, &error)) {
        if (!error.empty()) app().log("ExecPlaceRequest: " + error);
        return e;
    }
    r->placed = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

Err setPlacedFile(sdk::ArtHandle art, sdk::FilePathRef file) {
    TESK_SIM_ENTRY_ART(kPlaced, 1, art);
    Document* d = doc();
    const std::string* path = g_paths.find(file);
    if (!liveArt(d, art)) return err::bad_art;
    if (!path) return err::bad_parameter;
    if (!mayChange("SetPlacedFileSpecification")) return err::no_transaction;
    std::string error;
    const Err e = d->setPlacedFile(idOf(art), hostFilePath(*path), *path, &error);
    if (e && !error.empty()) app().log("SetPlacedFileSpecification: " + error);
    return e;
}

// Each successful call creates a new path object that belongs to the caller, who has to release it
// with disposePath. Until then it counts as a live export object.
Err getPlacedFile(sdk::ArtHandle art, sdk::FilePathRef* file) {
    TESK_SIM_ENTRY_ART(kPlaced, 2, art);
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    if (!file || n->type != sdk::art_type::placed || n->placedFile.empty()) return err::bad_parameter;
    *file = handleOf<sdk::FilePathRef>(g_paths.add(n->placedFile));
    return err::none;
}

Err getPlacedMatrix(sdk::ArtHandle art, sdk::RealMatrix* m) {
    TESK_SIM_ENTRY_ART(kPlaced, 3, art);
    const ArtNode* n = liveArt(doc(), art);
    if (!n) return err::bad_art;
    if (!m || n->type != sdk::art_type::placed) return err::bad_parameter;
    *m = {n->matrix.a, n->matrix.b, n->matrix.c, n->matrix.d, n->matrix.tx, n->matrix.ty};
    return err::none;
}

// Turns placed art into native art through embedPlaced and returns the handle of the result. The
// output is cleared before the art is checked, so it is null after every later failure.
Err makeNative(sdk::ArtHandle art, sdk::ArtHandle* native, bool askForParams) {
    TESK_SIM_ENTRY_ART(kPlaced, 4, art);
    Document* d = doc();
    if (!native) return err::bad_parameter;
    *native = nullptr;
    if (!liveArt(d, art)) return err::bad_art;
    if (askForParams) return err::bad_parameter; // no dialogs here
    if (!mayChange("MakePlacedNative")) return err::no_transaction;
    Id id = 0;
    if (Err e = d->embedPlaced(idOf(art), &id)) return e;
    *native = handleOf<sdk::ArtHandle>(id);
    return err::none;
}

} // namespace

// Fills the function tables and registers them with the host, keeping the returned ids for the
// entry functions. Each table starts value-initialised, so an entry without an assignment is a
// null pointer.
void registerExportSuites(SuiteHost& host) {
    sdk::ActionManagerSuite a{};
    a.NewParamBlock = &newBlock;
    a.DeleteParamBlock = &deleteBlock;
    // The template number has to agree with the slot of the entry it is assigned to; the other
    // functions carry theirs in their first line.
    a.PutInteger = &put<2, std::int32_t>;
    a.PutString = &putString;
    a.PutUnicodeString = &putUnicode;
    a.PutBoolean = &put<5, bool>;
    a.PutEnumerated = &putEnum;
    a.PlayActionEvent = &play;
    a.PutReal = &put<8, double>;
    // The action manager is registered with two version constants, and both are given the same
    // table, including PutReal.
    kAction = host.add(sdk::kActionManagerSuiteName,
                       {sdk::kActionManagerSuiteVersion, sdk::kActionManagerSuiteRealVersion}, a);

    sdk::FilePathSuite fp{};
    fp.NewFilePath = &newPath;
    fp.DisposeFilePath = &disposePath;
    fp.GetFullPath = &fullPath;
    kPath = host.add(sdk::kFilePathSuiteName, {sdk::kFilePathSuiteVersion}, fp);

    sdk::DataFilterSuite df{};
    df.NewFileDataFilter = &newFilter;
    df.LinkDataFilter = &linkFilter;
    df.UnlinkDataFilter = &unlinkFilter;
    kFilter = host.add(sdk::kDataFilterSuiteName, {sdk::kDataFilterSuiteVersion}, df);

    sdk::ImageOptimizationSuite io{};
    io.MakePNG24 = &makePng24;
    io.MakePNG = &makePng;
    io.MakeJPEG = &makeJpeg;
    kImage = host.add(sdk::kImageOptimizationSuiteName, {sdk::kImageOptimizationSuiteVersion}, io);

    sdk::ArtSetSuite as{};
    as.NewArtSet = &newSet;
    as.DisposeArtSet = &disposeSet;
    as.CountArtSet = &countSet;
    as.AddArtToArtSet = &addToSet;
    kSet = host.add(sdk::kArtSetSuiteName, {sdk::kArtSetSuiteVersion}, as);

    sdk::RasterizeSuite rz{};
    rz.Rasterize = &rasterize;
    kRasterize = host.add(sdk::kRasterizeSuiteName, {sdk::kRasterizeSuiteVersion}, rz);

    sdk::RasterSuite r{};
    r.GetRasterInfo = &rasterInfo;
    r.GetRasterTile = &rasterTile;
    kRaster = host.add(sdk::kRasterSuiteName, {sdk::kRasterSuiteVersion}, r);

    sdk::PlacedSuite pl{};
    pl.ExecPlaceRequest = &execPlace;
    pl.SetPlacedFileSpecification = &setPlacedFile;
    pl.GetPlacedFileSpecification = &getPlacedFile;
    pl.GetPlacedMatrix = &getPlacedMatrix;
    pl.MakePlacedNative = &makeNative;
    kPlaced = host.add(sdk::kPlacedSuiteName, {sdk::kPlacedSuiteVersion}, pl);
}

} // namespace tesk::sim

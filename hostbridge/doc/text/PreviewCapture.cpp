// doc.capturePreviewPng: a part of the document rasterised into an in-memory Windows BMP.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ArtTraversal.h"
#include "core/Log.h"
#include "doc/text/PreviewCapture.h"
#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Renders a rectangle of the document into temporary raster art and turns the preview's pixels
// into a BMP held in memory. The preview function picks the rectangle, fills an art set, lowers
// the resolution to fit pixel limits, rasterises, copies the pixels and passes them to encodeBmp
// and, if wanted, base64Encode. RegionRaster offers the rasterising half to other exports and
// keeps its raster for as long as the object lives. Both share a retry for locked layers, and both
// must dispose of the raster before the layer is locked again.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low byte goes first, as BMP headers require: 54 is written as 54, 0, 0, 0.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Halves round up, and the clamp comes before the cast because converting an out-of-range double
// is undefined.
std::uint8_t roundByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// A layer counts as open only if no ancestor is locked. The walk ends at the root, at a layer that
// names itself as parent, or after kMaxAncestorWalk steps, so a cyclic chain can't hang it.
bool editableThroughParents(const sdk::LayerSuite* layers, sdk::LayerHandle layer) {
    for (int level = 0; layer && level < kMaxAncestorWalk; ++level) {
        bool editable = true;
        // A failed query doesn't count as locked; only a definite "not editable" rules the layer
        // out.
        if (layers->GetLayerEditable && layers->GetLayerEditable(layer, &editable) == 0 && !editable)
            return false;
        sdk::LayerHandle parent = nullptr;
        if (!layers->GetLayerParent || layers->GetLayerParent(layer, &parent) != 0 || parent == layer) break;
        layer = parent;
    }
    return true;
}

// The host puts the raster it makes above the set's topmost object, and refuses when that object
// sits on a locked layer, though the capture keeps locked layers (a locked die line on top is
// usual). Asked again, the raster goes on top of the first layer open for editing; with every
// layer locked, the top layer is opened for the call and `relock` names it, to be locked again
// once the raster is disposed (the host refuses to dispose art of a locked layer). Nothing of
// this stays in the document.
sdk::Err rasterizeOffLockedLayers(const HostSuites& s, const sdk::RasterizeSuite* rz, sdk::ArtSetRef set,
                                  const sdk::RasterizeSettings& st, const sdk::RealRect& r,
                                  ArtHandle* rasterArt, sdk::LayerHandle* relock) {
    const auto* layers = layerSuite(&s);
    const auto* art = artSuite(&s);
    // Returning the same locked code leaves the caller with the error it already had.
    if (!layers || !art || !art->GetFirstArtOfLayer) return sdk::err::locked;
    LayerList all;
    listAllLayers(s, all);
    for (sdk::LayerHandle layer : all) {
        ArtHandle group = nullptr;
        if (!editableThroughParents(layers, layer) || art->GetFirstArtOfLayer(layer, &group) != 0 || !group)
            continue;
        *rasterArt = nullptr;
        // The first open layer with a group decides: its result is returned, success or not, and
        // later layers are not tried.
        return rz->Rasterize(set, &st, &r, sdk::paint_order::inside_on_top, group, rasterArt, nullptr);
    }
    if (all.empty() || !layers->SetLayerEditable) return sdk::err::locked;
    sdk::LayerHandle top = all.front();
    ArtHandle group = nullptr;
    // The group is looked up before the lock is opened, so a failure in either step leaves the
    // layer as it was.
    if (art->GetFirstArtOfLayer(top, &group) != 0 || !group || layers->SetLayerEditable(top, true) != 0)
        return sdk::err::locked;
    *relock = top;
    *rasterArt = nullptr;
    const sdk::Err e =
        rz->Rasterize(set, &st, &r, sdk::paint_order::inside_on_top, group, rasterArt, nullptr);
    // Without a raster there is nothing to dispose of later, so the lock is restored here and
    // relock is cleared. Callers may therefore leave on an error without touching the layer.
    if (e != 0 || !*rasterArt) {
        layers->SetLayerEditable(top, false);
        *relock = nullptr;
    }
    return e;
}

} // namespace

// The work is done in the constructor, which reports no error: a caller judges the outcome by
// raster() and empty(). The early returns cover missing suites and a refused art set.
RegionRaster::RegionRaster(const HostSuites* s, const sdk::RealRect& rect, double resolution)
    : s_(s), edits_(s) {
    const auto* art = artSuite(s);
    const auto* sets = s ? s->get<sdk::ArtSetSuite>(HostSuites::ArtSet) : nullptr;
    const auto* rz = s ? s->get<sdk::RasterizeSuite>(HostSuites::Rasterize) : nullptr;
    if (!art || !sets || !rz || !rz->Rasterize || !sets->NewArtSet || !sets->AddArtToArtSet) return;
    sdk::ArtSetRef set = nullptr;
    if (sets->NewArtSet(&set) != 0 || !set) return;
    ArtList items;
    collectLayerArt(*s, false, true, "", items);
    std::size_t added = 0;
    for (ArtHandle a : items)
        if (!hasAttr(s, a, sdk::art_attr::hidden) && sets->AddArtToArtSet(set, a) == 0) ++added;
    // Recorded apart from the raster so that a caller can tell a region with nothing visible in
    // the document from a failed rendering.
    empty_ = added == 0;
    if (!empty_) {
        const double longest = std::max(std::fabs(rect.right - rect.left), std::fabs(rect.top - rect.bottom));
        // The longer side is held to 8192 pixels by lowering the resolution. For 7200 points at
        // 150 the cap is 8192 * 72 / 7200 = 81.92.
        const double res = longest > 0 ? std::min(resolution, 8192 * 72.0 / longest) : resolution;
        const sdk::RasterizeSettings st{sdk::raster_type::rgb, res, 2, 0, 0, false};
        sdk::Err e = rz->Rasterize(set, &st, &rect, 0, nullptr, &raster_, nullptr);
        if (e == sdk::err::locked) e = rasterizeOffLockedLayers(*s, rz, set, st, rect, &raster_, &relock_);
        // A handle that came with an error is dropped, so the destructor won't try to dispose of
        // it.
        if (e != 0) raster_ = nullptr;
    }
    if (sets->DisposeArtSet) sets->DisposeArtSet(&set);
}

// The order is fixed: dispose of the raster while its layer is still open, then lock the layer,
// and finish the edits last so that both changes fall within them.
RegionRaster::~RegionRaster() {
    if (raster_) {
        forgetArtId(raster_);
        if (const auto* art = artSuite(s_); art && art->DisposeArt) art->DisposeArt(raster_);
    }
    if (relock_)
        if (const auto* layers = layerSuite(s_); layers && layers->SetLayerEditable)
            layers->SetLayerEditable(relock_, false);
    edits_.finish();
}

std::string base64Encode(const std::vector<std::uint8_t>& data) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Testing i + 2 rather than size - 2 matters, because the unsigned subtraction would wrap for
    // fewer than two bytes. Three bytes give four characters: 77, 97, 110 become "TWFu".
    for (; i + 2 < data.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two give three and "=". A single 77 becomes
    // "TQ==".
    if (i < data.size()) {
        std::uint32_t v = std::uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) v |= std::uint32_t(data[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Despite its name, bpp counts bytes per pixel of the input, which must be packed without row
// padding and run from the top row down. The output has 32 bits per pixel when transparent,
// otherwise 24 with the background blended in.
std::vector<std::uint8_t> encodeBmp(std::int32_t width, std::int32_t height,
                                    const std::vector<std::uint8_t>& pixels, int bpp, int colorSpace,
                                    bool transparent, std::uint8_t bgR, std::uint8_t bgG, std::uint8_t bgB) {
    std::vector<std::uint8_t> b;
    // An empty result is the failure signal that the preview function tests for.
    if (width <= 0 || height <= 0) return b;
    // The pixels start after the 14-byte file header and an info header of 108 or 40 bytes.
    const std::uint32_t offset = transparent ? 122 : 54;
    // BMP rows are multiples of four bytes: three pixels of 24 bits take 9 and are padded to 12.
    // Rows of 32-bit pixels need no padding.
    const std::uint32_t row = transparent ? static_cast<std::uint32_t>(width) * 4
                                          : (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = row * static_cast<std::uint32_t>(height);
    b.reserve(offset + imageSize);
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + imageSize);
    put16(b, 0);
    put16(b, 0);
    put32(b, offset);
    put32(b, transparent ? 108 : 40);
    put32(b, static_cast<std::uint32_t>(width));
    // A positive height declares the rows bottom-up, which is why the pixel loop below starts at
    // the last row.
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, transparent ? 32 : 24);
    // Value 3 announces channel masks, which the transparent branch then has to supply.
    put32(b, transparent ? 3 : 0);
    put32(b, imageSize);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    if (transparent) {
        // Read as little-endian words, these masks match the blue, green, red, alpha byte order
        // written below.
        put32(b, 0x00FF0000);
        put32(b, 0x0000FF00);
        put32(b, 0x000000FF);
        put32(b, 0xFF000000);
        put32(b, 0x73524742);
        // The zeros complete the header: 40 bytes so far, 16 of masks, 4 for the field above and
        // 48 here make 108.
        for (int i = 0; i < 48; ++i)
            b.push_back(0);
    }
    const std::size_t px = static_cast<std::size_t>(std::max(bpp, 1));
    // With too few input bytes the buffer isn't read at all, and the image consists of the
    // background colour alone.
    const bool full =
        pixels.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * px;
    for (std::int32_t y = height - 1; y >= 0; --y) {
        const std::size_t start = b.size();
        for (std::int32_t x = 0; x < width; ++x) {
            double r = bgR, g = bgG, bl = bgB, a = transparent ? 0 : 255;
            if (full) {
                const std::uint8_t* p =
                    &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                            px];
                // Four ink channels are turned into RGB, each darkened by the fourth. With no
                // first ink and 51 in the fourth, red is 255 * 0.8 = 204. A fifth byte, if
                // present, comes first and is alpha.
                if (colorSpace == 2 && bpp >= 4) {
                    const std::uint8_t* c = bpp >= 5 ? p + 1 : p;
                    a = bpp >= 5 ? p[0] : 255;
                    r = roundByte(255 * (1 - c[0] / 255.0) * (1 - c[3] / 255.0));
                    g = roundByte(255 * (1 - c[1] / 255.0) * (1 - c[3] / 255.0));
                    bl = roundByte(255 * (1 - c[2] / 255.0) * (1 - c[3] / 255.0));
                } else if (colorSpace != 0 && colorSpace != 2 && bpp == 4) {
                    a = p[0], r = p[1], g = p[2], bl = p[3];
                } else if (colorSpace != 0 && bpp == 3) {
                    r = p[0], g = p[1], bl = p[2], a = 255;
                } else if (bpp == 2) {
                    a = p[0], r = g = bl = p[1];
                } else if (bpp == 1) {
                    r = g = bl = p[0], a = 255;
                }
            }
            // Opaque output is blended in integers, with 127 added to round to nearest. Black at
            // alpha 128 over 226 gives (226 * 127 + 127) / 255 = 113. Transparent output keeps the
            // colour as it is and stores alpha beside it.
            auto ch = [&](double v, double bg) {
                if (transparent) return static_cast<std::uint8_t>(v);
                const int ai = static_cast<int>(a);
                return static_cast<std::uint8_t>(
                    (static_cast<int>(bg) * (255 - ai) + ai * static_cast<int>(v) + 127) / 255);
            };
            b.push_back(ch(bl, bgB));
            b.push_back(ch(g, bgG));
            b.push_back(ch(r, bgR));
            if (transparent) b.push_back(static_cast<std::uint8_t>(a));
        }
        while (b.size() - start < row)
            b.push_back(0);
    }
    return b;
}

// The rectangle comes from the first source that yields one: boundsMm, the selection if
// selectedOnly is set, the active artboard, then a fixed page. What is drawn in it is settled
// separately, by the art set.
JSValue docCapturePreviewPng(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        const JSValueConst opts = argc >= 1 && JS_IsObject(argv[0]) ? argv[0] : JS_UNDEFINED;
        double dpi = std::clamp(getOptNumber(ctx, opts, "dpi", 72), 36.0, 1200.0);
        const bool selectedOnly = getOptBool(ctx, opts, "selectedOnly", false);
        const bool includeDataUrl = getOptBool(ctx, opts, "includeDataUrl", true);
        const std::string bg = toLowerAscii(getOptString(ctx, opts, "background", "gray"));
        const bool transparent = bg == "transparent" || bg == "alpha" || bg == "none";
        const std::uint8_t bgR = bg == "white" ? 255 : 226, bgG = bg == "white" ? 255 : 232,
                           bgB = bg == "white" ? 255 : 240;
        HostSuites* s = currentHostSuites();
        const sdk::ArtSuite* art = artSuite(s);
        const auto* sets = s ? s->get<sdk::ArtSetSuite>(HostSuites::ArtSet) : nullptr;
        const auto* rz = s ? s->get<sdk::RasterizeSuite>(HostSuites::Rasterize) : nullptr;
        const auto* raster = s ? s->get<sdk::RasterSuite>(HostSuites::Raster) : nullptr;
        if (!art || !sets || !rz || !raster)
            return throwJsError(ctx, "当前 Illustrator 宿主缺少 AIRasterize / AIRaster 套件");

        sdk::RealRect r{};
        bool have = false, selectionRect = false, selection = false, skipNormalise = false;
        JSValue bounds = getPropOrUndefined(ctx, opts, "boundsMm");
        if (JS_IsObject(bounds)) {
            const double l = getOptNumber(ctx, bounds, "leftMm", 0),
                         t = getOptNumber(ctx, bounds, "topMm", 0),
                         rr = getOptNumber(ctx, bounds, "rightMm", 0),
                         b = getOptNumber(ctx, bounds, "bottomMm", 0);
            // Bounds with a side of 0.05 mm or less are ignored, and the next source is tried.
            if (std::fabs(rr - l) > 0.05 && std::fabs(t - b) > 0.05) {
                r = {l * kPtPerMm, t * kPtPerMm, rr * kPtPerMm, b * kPtPerMm};
                have = true;
                // Given bounds plus selectedOnly restrict the drawn art to the selection, but the
                // rectangle stays as asked, without the margin added to a selection's own bounds.
                selection = selectedOnly;
            }
        }
        JS_FreeValue(ctx, bounds);
        if (!have && selectedOnly) {
            for (ArtHandle a : getSelectedArt(*s)) {
                sdk::RealRect b{};
                if (!getClipAwareBounds(*s, a, &b, 0)) continue;
                if (!have)
                    r = b;
                else
                    r = {std::min(r.left, b.left), std::max(r.top, b.top), std::max(r.right, b.right),
                         std::min(r.bottom, b.bottom)};
                have = true;
            }
            if (have) selectionRect = selection = true;
        }
        if (!have) {
            const auto* ab = artboardSuite(s);
            sdk::ArtboardListHandle list = nullptr;
            if (ab && ab->GetArtboardList && ab->GetArtboardList(&list) == 0 && list) {
                std::int32_t active = 0;
                if (!ab->GetActive || ab->GetActive(list, &active) != 0) active = 0;
                sdk::ArtboardPropertiesHandle props = nullptr;
                if (ab->NewProperties && ab->NewProperties(&props) == 0 && props) {
                    if (ab->GetArtboardProperties && ab->GetArtboardProperties(list, active, props) == 0 &&
                        ab->GetPosition && ab->GetPosition(props, &r) == 0)
                        have = true;
                    if (ab->DisposeProperties) ab->DisposeProperties(props);
                }
                if (ab->ReleaseArtboardList) ab->ReleaseArtboardList(list);
            }
        }
        if (!have) {
            r = {0, static_cast<double>(841.89f), static_cast<double>(595.28f), 0};
            skipNormalise = true;
        }
        if (!skipNormalise) {
            // Callers may give corners in either order. Afterwards left <= right and bottom <=
            // top, and a side under 1 point is widened to 10 so that there is an area to render.
            if (r.left > r.right) std::swap(r.left, r.right);
            if (r.bottom > r.top) std::swap(r.top, r.bottom);
            if (r.right - r.left < 1) r.right = r.left + 10;
            if (r.top - r.bottom < 1) r.top = r.bottom + 10;
        }
        if (selectionRect) {
            // The margin is 4 % of the longer side but at least 1.5 points: 100 points get 4,
            // while 20 points would get 0.8 and get 1.5.
            const double m = std::max(1.5, 0.04 * std::max(r.right - r.left, r.top - r.bottom));
            r = {r.left - m, r.top + m, r.right + m, r.bottom - m};
        }

        sdk::ArtSetRef set = nullptr;
        if (!sets->NewArtSet || sets->NewArtSet(&set) != 0 || !set)
            return throwJsError(ctx, "无法初始化 AIArtSet");
        // The guard holds a pointer to the local set and disposes of it on each way out, including
        // the exceptions returned further down.
        struct SetGuard {
            const sdk::ArtSetSuite* sets;
            sdk::ArtSetRef* set;
            ~SetGuard() {
                if (*set && sets->DisposeArtSet) sets->DisposeArtSet(set);
            }
        } setGuard{sets, &set};
        auto add = [&](ArtHandle a) {
            if (sets->AddArtToArtSet) sets->AddArtToArtSet(set, a);
        };
        const auto* m = matchingSuite(s);
        const auto* mem = memorySuite(s);
        if (selection && m && mem && m->GetSelectedArt) {
            sdk::ArtHandle** list = nullptr;
            std::int32_t count = 0;
            if (m->GetSelectedArt(&list, &count) == 0 && list) {
                for (std::int32_t i = 0; i < count; ++i) {
                    ArtHandle a = (*list)[i];
                    if (hasAttr(s, a, sdk::art_attr::hidden)) continue;
                    bool skip = false;
                    ArtHandle p = nullptr;
                    if (art->GetArtParent && art->GetArtParent(a, &p) == 0) {
                        for (int depth = 0; p && depth < 64; ++depth) {
                            ArtHandle pp = nullptr;
                            if (!art->GetArtParent || art->GetArtParent(p, &pp) != 0) break;
                            // Art inside a selected group is skipped, since the group brings it
                            // along and it would otherwise be in the set twice. A selected
                            // ancestor that has no parent of its own doesn't count.
                            if (pp && hasAttr(s, p, sdk::art_attr::selected)) {
                                skip = true;
                                break;
                            }
                            p = pp;
                        }
                    }
                    if (!skip) add(a);
                }
            }
            if (list && mem->DisposeHandle) mem->DisposeHandle(list);
        } else if (layerSuite(s)) {
            ArtList items;
            collectLayerArt(*s, false, true, "", items);
            for (ArtHandle a : items)
                if (!hasAttr(s, a, sdk::art_attr::hidden)) add(a);
        }
        std::size_t count = 0;
        if (sets->CountArtSet) sets->CountArtSet(set, &count);
        const double widthMm = std::fabs(r.right - r.left) / kPtPerMm;
        const double heightMm = std::fabs(r.top - r.bottom) / kPtPerMm;
        std::vector<std::uint8_t> bmp;
        bool alpha = transparent;
        std::string mode = "airasterize";
        if (count > 0) {
            const double L = std::max(std::fabs(r.right - r.left), std::fabs(r.top - r.bottom));
            // 115200 / L holds the longer side to 1600 pixels, unless that would take the
            // resolution below 18. At 842 points the limit is about 136.8.
            if (L > 0.01 && dpi > 115200 / L) dpi = std::max(115200 / L, 18.0);
            const double area =
                (std::fabs(r.top - r.bottom) * dpi / 72) * (std::fabs(r.right - r.left) * dpi / 72);
            // Pixel count grows with the square of the resolution, hence the root. A 1000-point
            // square at 115.2 has 2560000 pixels and drops to about 113.8.
            if (area > 2500000) dpi = std::max(dpi * std::sqrt(2500000 / area), 18.0);
            // The floor above still asks a rectangle metres long for tens of thousands of pixels
            // a side, gigabytes the host cannot hold: never more than 8192 pixels a side, as the
            // region raster.
            if (L > 0.01 && dpi > 8192 * 72.0 / L) dpi = 8192 * 72.0 / L;
            sdk::RasterizeSettings st{sdk::raster_type::argb, dpi, 2, 0, 0, false};
            ArtHandle rasterArt = nullptr;
            sdk::LayerHandle relock = nullptr;
            // The settings are captured by reference, so changing st.type is enough to make the
            // second call ask for another format.
            const auto attempt = [&]() -> sdk::Err {
                if (!rz->Rasterize) return sdk::err::suite_not_found;
                rasterArt = nullptr;
                sdk::Err err = rz->Rasterize(set, &st, &r, 0, nullptr, &rasterArt, nullptr);
                if (err == sdk::err::locked)
                    err = rasterizeOffLockedLayers(*s, rz, set, st, r, &rasterArt, &relock);
                return err;
            };
            sdk::Err e = attempt();
            // If the host gives no raster with alpha, RGB is tried once more. Success without a
            // raster becomes an error, because the steps below need the handle.
            if (e != 0 || !rasterArt) {
                st.type = sdk::raster_type::rgb;
                e = attempt();
                if (e == 0 && !rasterArt) e = sdk::err::bad_parameter;
            }
            if (e != 0) {
                logLine("AIRasterizeSuite::Rasterize preview failed: err=" + std::to_string(e));
                return throwJsError(ctx, "画布栅格化预览失败 (code=" + std::to_string(e) + ")");
            }
            sdk::RasterRecord info{};
            if (raster->GetRasterInfo && raster->GetRasterInfo(rasterArt, &info) == 0) {
                const std::int32_t w = info.bounds.right - info.bounds.left;
                const std::int32_t h = info.bounds.bottom - info.bounds.top;
                // Rounded up to 1 so that a depth under eight bits doesn't give a zero-sized
                // buffer. More than five bytes is beyond what encodeBmp can interpret.
                const int bpp = std::max(1, info.bitsPerPixel / 8);
                if (w >= 1 && h >= 1 && bpp <= 5) {
                    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                                     static_cast<std::size_t>(bpp),
                                                 0);
                    sdk::RasterSlice slice{0, 0, h, w, 0, bpp};
                    sdk::RasterTile tile{};
                    tile.data = px.data();
                    // Rows are packed without padding because encodeBmp computes its offsets from
                    // width and bpp alone.
                    tile.rowBytes = w * bpp;
                    tile.colBytes = bpp;
                    tile.planeBytes = 0;
                    tile.bounds = slice;
                    for (int c = 0; c < bpp && c < 8; ++c)
                        tile.channelInterleave[c] = static_cast<std::int16_t>(c);
                    const sdk::Err te = raster->GetRasterTile
                                            ? raster->GetRasterTile(rasterArt, &slice, &tile, &slice)
                                            : sdk::err::suite_not_found;
                    // A failed read is only logged here. The empty bmp raises the exception later,
                    // after the raster has been disposed of and the layer locked.
                    if (te != 0)
                        logLine("AIRasterSuite::GetRasterTile preview failed: err=" + std::to_string(te));
                    else
                        bmp = encodeBmp(w, h, px, bpp, info.colorSpace & 0xF, transparent, bgR, bgG, bgB);
                }
            }
            forgetArtId(rasterArt);
            if (art->DisposeArt) art->DisposeArt(rasterArt);
            // A non-null relock means the retry already went through the layer suite, so it is
            // used here without a test.
            if (relock) layerSuite(s)->SetLayerEditable(relock, false);
        } else {
            mode = "empty_artboard";
            // With nothing to draw, a white picture of the same proportions is made: 480 pixels on
            // the longer side and at least 120 on the shorter. For 210 x 297 mm that is 339 x 480.
            const double ratio = heightMm <= 0.01 ? 1 : widthMm / heightMm;
            std::int32_t w = 480, h = 480;
            if (ratio >= 1)
                h = std::max(120, static_cast<int>(std::floor(480 / ratio + 0.5)));
            else
                w = std::max(120, static_cast<int>(std::floor(ratio * 480 + 0.5)));
            std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 255);
            bmp = encodeBmp(w, h, px, 3, 1, transparent, bgR, bgG, bgB);
        }
        if (bmp.empty()) return throwJsError(ctx, "读取画布预览像素失败");
        // Width and height are read back from the header at offsets 18 and 22, which serves both
        // branches and reports the size the picture really has.
        const std::int32_t pw =
            static_cast<std::int32_t>(bmp[18] | (bmp[19] << 8) | (bmp[20] << 16) | (bmp[21] << 24));
        const std::int32_t ph =
            static_cast<std::int32_t>(bmp[22] | (bmp[23] << 8) | (bmp[24] << 16) | (bmp[25] << 24));
        JSValue out = JS_NewObject(ctx);
        setString(ctx, out, "path", "(in-memory)");
        setString(ctx, out, "captureMode", mode);
        setInt(ctx, out, "bytes", static_cast<std::int64_t>(bmp.size()));
        setInt(ctx, out, "pixelWidth", pw);
        setInt(ctx, out, "pixelHeight", ph);
        setNumber(ctx, out, "widthMm", widthMm);
        setNumber(ctx, out, "heightMm", heightMm);
        setBool(ctx, out, "channelOrderFixed", true);
        setBool(ctx, out, "transparent", alpha);
        // Above 16777216 bytes the data URL is left out without an error, as base64 would make
        // over 22 million characters of it. The sizes are still returned.
        if (includeDataUrl && bmp.size() <= 16777216)
            setString(ctx, out, "dataUrl", "data:image/bmp;base64," + base64Encode(bmp));
        return out;
    });
}

} // namespace tesk::bridge

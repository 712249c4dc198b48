// doc.listImages, doc.embedImages and doc.placeImage: the linked and embedded images of the
// document, and an image file brought in fitted to the artboard or the selection.
#include <tesk/sdk/file_suites.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "doc/DocApiFrame.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/text/TextShared.h"
#include "platform/Platform.h"

namespace tesk::bridge {

namespace {

const sdk::PlacedSuite* placedSuite(const HostSuites* s) {
    return s ? s->get<sdk::PlacedSuite>(HostSuites::Placed) : nullptr;
}
const sdk::RasterSuite* rasterSuite(const HostSuites* s) {
    return s ? s->get<sdk::RasterSuite>(HostSuites::Raster) : nullptr;
}
const sdk::FilePathSuite* filePathSuite(const HostSuites* s) {
    return s ? s->get<sdk::FilePathSuite>(HostSuites::FilePath) : nullptr;
}

// The scale is the power of ten to keep: with 10, 299.96 becomes 2999.6, then 3000, then 300.
double roundTo(double v, double scale) {
    return std::round(v * scale) / scale; // halves away from zero
}

// Walks depth first and appends images in the order it meets them. Anything nested deeper than
// kMaxItemDepth is left out without an error, and so is art whose type cannot be read.
void visitImages(const HostSuites* s, ArtHandle art, int depth, std::unordered_set<ArtHandle>& seen,
                 ArtList& out) {
    if (!art || depth > kMaxItemDepth) return;
    std::int16_t type = 0;
    if (!artType(s, art, type)) return;
    if (type == sdk::art_type::placed || type == sdk::art_type::raster) {
        // The set is shared by the whole walk, because a selection can hold a group and also an
        // image inside it, which would then be reached twice.
        if (seen.insert(art).second) out.push_back(art);
        return;
    }
    if (type != sdk::art_type::group) return;
    for (ArtHandle c : childrenOf(s, art))
        visitImages(s, c, depth + 1, seen, out);
}

// Placed and raster objects under the selection or the layers, each once, inside groups, clip
// groups and sublayers but not inside compound paths, symbols or plug-in art.
ArtList collectImageArt(const HostSuites* s, bool selectedOnly) {
    ArtList out;
    if (!artSuite(s)) return out;
    std::unordered_set<ArtHandle> seen;
    if (selectedOnly) {
        for (ArtHandle a : getSelectedArt(*s))
            visitImages(s, a, 0, seen, out);
        return out;
    }
    const auto* l = layerSuite(s);
    std::int32_t count = 0;
    if (!l || !l->CountLayers || !l->GetNthLayer || l->CountLayers(&count) != 0) return out;
    for (std::int32_t i = 0; i < count; ++i) {
        sdk::LayerHandle layer = nullptr;
        // A layer that cannot be fetched is skipped, and the images of the other layers are still
        // collected.
        if (l->GetNthLayer(i, &layer) != 0 || !layer) continue;
        // The walk starts at the children of the layer's group, so depth 0 is the same level as a
        // directly selected object in the other branch.
        if (ArtHandle group = layerGroupOf(s, layer))
            for (ArtHandle c : childrenOf(s, group))
                visitImages(s, c, 0, seen, out);
    }
    return out;
}

// The linked file's full path; "" when it cannot be read.
std::string placedFilePath(const HostSuites* s, ArtHandle art) {
    const auto* p = placedSuite(s);
    const auto* fp = filePathSuite(s);
    if (!p || !fp || !p->GetPlacedFileSpecification || !fp->GetFullPath) return {};
    sdk::FilePathRef file = nullptr;
    if (p->GetPlacedFileSpecification(art, &file) != 0 || !file) return {};
    HostText text;
    std::string out;
    // The text is taken out before the path is disposed, and a failed read falls through to the
    // same disposal with an empty result.
    if (text && fp->GetFullPath(file, text.get()) == 0) out = text.utf8();
    if (fp->DisposeFilePath) fp->DisposeFilePath(file);
    return out;
}

// The bounds are differenced with abs, so the direction in which the host runs them does not
// matter. On false the outputs are left untouched, and callers reset their own values. The colour
// space is optional and may be null.
bool rasterPixelSize(const HostSuites* s, ArtHandle art, std::int32_t& w, std::int32_t& h,
                     std::int16_t* space) {
    const auto* r = rasterSuite(s);
    sdk::RasterRecord info{};
    if (!r || !r->GetRasterInfo || r->GetRasterInfo(art, &info) != 0) return false;
    w = std::abs(info.bounds.right - info.bounds.left);
    h = std::abs(info.bounds.bottom - info.bounds.top);
    if (space) *space = info.colorSpace;
    return true;
}

const char* colorSpaceName(std::int16_t space) {
    static const char* const names[] = {"Gray", "RGB", "CMYK", "Lab", "Separation", "NChannel", "Indexed"};
    // Only the low four bits choose the name; higher bits are ignored, so 0x12 masks to 2 and
    // reads "CMYK". Masked values 7 to 15 have no entry and must not index the table.
    const int k = space & 0x0F;
    return k < 7 ? names[k] : "Unknown";
}

// Turns placed art into raster art; the new object, or null when the host refuses.
ArtHandle embedPlaced(const HostSuites* s, ArtHandle art) {
    const auto* p = placedSuite(s);
    ArtHandle native = nullptr;
    if (!p || !p->MakePlacedNative || p->MakePlacedNative(art, &native, false) != 0 || !native)
        return nullptr;
    // The placed object has been replaced by the new one, so the id kept for its handle is
    // dropped. After a refusal the art is still there and keeps its id.
    forgetArtId(art);
    return native;
}

// The clip-aware bounds, else the Art suite's; false when neither can be had.
bool boxOf(const HostSuites* s, ArtHandle art, sdk::RealRect& r) {
    return getClipAwareBounds(*s, art, &r, 0) || rawBounds(s, art, r);
}

// The active artboard's rectangle, or A4 portrait when it cannot be read.
sdk::RealRect activeArtboardBox(const HostSuites* s) {
    const sdk::RealRect a4{0, static_cast<float>(841.89), static_cast<float>(595.28), 0};
    const auto* ab = artboardSuite(s);
    // The entries that produce the answer are checked up front, so nothing has been acquired yet
    // when the fallback is returned here.
    if (!ab || !ab->GetArtboardList || !ab->GetActive || !ab->NewProperties || !ab->GetArtboardProperties ||
        !ab->GetPosition)
        return a4;
    sdk::ArtboardListHandle list = nullptr;
    if (ab->GetArtboardList(&list) != 0 || !list) return a4;
    sdk::RealRect r = a4;
    std::int32_t index = 0;
    sdk::ArtboardPropertiesHandle props = nullptr;
    bool ok = false;
    if (ab->GetActive(list, &index) == 0 && ab->NewProperties(&props) == 0 && props) {
        sdk::RealRect got{};
        if (ab->GetArtboardProperties(list, index, props) == 0 && ab->GetPosition(props, &got) == 0) {
            // Puts the corners in order so that right is not less than left and top not less than
            // bottom. docPlaceImage subtracts them in that direction and would otherwise get
            // negative sizes.
            r = {std::min(got.left, got.right), std::max(got.top, got.bottom), std::max(got.left, got.right),
                 std::min(got.top, got.bottom)};
            ok = true;
        }
    }
    // Both cleanups run on failed reads too, which is why the steps above record their outcome in
    // ok instead of returning. The properties go before the list they were read from.
    if (props && ab->DisposeProperties) ab->DisposeProperties(props);
    if (ab->ReleaseArtboardList) ab->ReleaseArtboardList(list);
    return ok ? r : a4;
}

// The platform path library's extension: from the last dot of the file name, none when the
// name's only dot is its first character.
std::string lowerExtension(const std::string& path) {
    // Cutting at the last separator of either kind keeps dots in folder names out of it:
    // "C:\a.b\photo.PNG" gives ".png", while "C:\a.b\photo" gives an empty text.
    const std::size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return {};
    return toLowerAscii(name.substr(dot));
}

// Returns a new object that may still be linked even when embedding was asked for; the caller
// looks at its type and converts it. The Art and Placed suites are used without a null test, so
// the caller must have checked them first.
ArtHandle placeFile(const HostSuites* s, const std::string& path, bool embed) {
    const auto* p = placedSuite(s);
    const auto* fp = filePathSuite(s);
    const auto* art = artSuite(s);
    HostText text(path);
    sdk::FilePathRef file = nullptr;
    if (!fp || !fp->NewFilePath || !text || fp->NewFilePath(text.get(), &file) != 0 || !file) return nullptr;
    ArtHandle placed = nullptr;
    if (p->ExecPlaceRequest) {
        // The second field is the embed wish turned round. The object is read back only after a 0
        // answer, and a request that succeeds without handing one over still goes on to the
        // fallback.
        sdk::PlaceRequest request{file, !embed, true, false, nullptr};
        if (p->ExecPlaceRequest(&request) == 0) placed = request.placed;
    }
    if (!placed && art->NewArt) {
        // A host that refuses the request may still link a new placed object to the file.
        if (art->NewArt(sdk::art_type::placed, sdk::paint_order::above_all, nullptr, &placed) != 0)
            placed = nullptr;
        // A placed object that could not be tied to the file is disposed again, so a failure
        // leaves no empty object in the document.
        if (placed && (!p->SetPlacedFileSpecification || p->SetPlacedFileSpecification(placed, file) != 0)) {
            if (art->DisposeArt) art->DisposeArt(placed);
            placed = nullptr;
        }
    }
    if (fp->DisposeFilePath) fp->DisposeFilePath(file);
    return placed;
}

} // namespace

// Builds one record per image. All records carry the same keys, and values that could not be read
// keep their defaults: 0 for sizes and dpi, an empty path, "Unknown" for the colour space.
JSValue docListImages(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const JSValueConst opts = argc >= 1 ? argv[0] : JS_UNDEFINED;
        const ArtList images = collectImageArt(s, getOptBool(ctx, opts, "selectedOnly", false));
        JSValue out = JS_NewArray(ctx);
        std::uint32_t n = 0;
        for (ArtHandle a : images) {
            if (scriptDeadlinePassed(ctx)) {
                // QuickJS values are reference counted, so the half-filled array has to be
                // released by hand before leaving.
                JS_FreeValue(ctx, out);
                return JS_EXCEPTION;
            }
            const std::int16_t type = artTypeOr(s, a, sdk::art_type::unknown);
            sdk::RealRect b{};
            double w = 0, h = 0;
            if (getClipAwareBounds(*s, a, &b, 0)) {
                w = std::fabs(b.right - b.left);
                h = std::fabs(b.top - b.bottom);
            }
            std::string file;
            std::string space = "Unknown";
            std::int32_t pw = 0, ph = 0;
            double dpi = 0;
            if (type == sdk::art_type::placed && placedSuite(s)) {
                file = placedFilePath(s, a);
                sdk::RealMatrix m{};
                const auto* p = placedSuite(s);
                if (p->GetPlacedMatrix && p->GetPlacedMatrix(a, &m) == 0) {
                    // The length of the matrix's first axis is the horizontal scale and stays the
                    // same under rotation. With a = 0.24 and b = 0 the result is 72 / 0.24 = 300
                    // dpi, and a quarter turn, a = 0 and b = 0.24, gives 300 as well. A near-zero
                    // scale leaves dpi at 0 instead of dividing by it.
                    const double scale = std::sqrt(m.a * m.a + m.b * m.b);
                    if (scale > 0.000001) dpi = 72 / scale;
                }
            } else if (type == sdk::art_type::raster && rasterSuite(s)) {
                std::int16_t cs = 0;
                if (rasterPixelSize(s, a, pw, ph, &cs)) {
                    space = colorSpaceName(cs);
                    // Embedded art is measured from its box: 1200 pixels across 288 points are
                    // 1200 over 4 inches, so 300 dpi.
                    if (w > 0.0001 && pw > 0) dpi = pw / (w / 72);
                } else {
                    pw = ph = 0;
                }
            }
            JSValue rec = JS_NewObject(ctx);
            setInt(ctx, rec, "id", artToId(a));
            setString(ctx, rec, "kind", type == sdk::art_type::placed ? "linked" : "embedded");
            setString(ctx, rec, "layer", layerNameOfArt(s, a));
            setString(ctx, rec, "filePath", file);
            setString(ctx, rec, "colorSpace", space);
            setInt(ctx, rec, "pixelWidth", pw);
            setInt(ctx, rec, "pixelHeight", ph);
            setNumber(ctx, rec, "effectiveDpi", roundTo(dpi, 10));
            setNumber(ctx, rec, "widthMm", ptToMm(w));
            setNumber(ctx, rec, "heightMm", ptToMm(h));
            // JS_SetPropertyUint32 takes over the reference to the record, so it must not be freed
            // here.
            JS_SetPropertyUint32(ctx, out, n++, rec);
        }
        return out;
    });
}

JSValue docEmbedImages(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        if (!placedSuite(s)) return throwInternalError(ctx, "Placed suite unavailable");
        const JSValueConst opts = argc >= 1 ? argv[0] : JS_UNDEFINED;
        std::int32_t embedded = 0, failed = 0;
        // The list is complete before the first conversion, so replacing objects does not disturb
        // the walk through the layers. Images that are already raster art count neither as
        // embedded nor as failed, and a refusal does not stop the rest.
        for (ArtHandle a : collectImageArt(s, getOptBool(ctx, opts, "selectedOnly", false))) {
            if (artTypeOr(s, a, sdk::art_type::unknown) != sdk::art_type::placed) continue;
            if (embedPlaced(s, a))
                ++embedded;
            else
                ++failed;
        }
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "embeddedCount", embedded);
        setInt(ctx, out, "failedCount", failed);
        return out;
    });
}

// Works in a fixed order: check the arguments, read the selection and the artboard, place the
// file, embed it, move it to its layer, scale and position it, clip it, select it, then measure it
// for the result. The argument checks come before the first change, so a rejected call leaves the
// document as it was.
JSValue docPlaceImage(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsString(argv[0]))
            return throwTypeError(ctx, "placeImage(filePath, opts?) requires a filePath string");
        HostSuites* s = currentHostSuites();
        const auto* art = artSuite(s);
        if (!art || !placedSuite(s) || !mathSuite(s) || !transformSuite(s))
            return throwJsError(ctx, "当前 Illustrator 宿主缺少 AIPlaced / AITransformArt 套件");
        std::string path;
        // A failed conversion is treated like an empty path and reported with the same message.
        if (!toStdString(ctx, argv[0], path)) path.clear();
        if (path.empty()) return throwJsError(ctx, "图片文件路径不能为空");
        if (!platform::regularFileExists(path))
            return throwJsError(ctx, "待置入的图片文件不存在，请重新生成或下载");
        const std::string ext = lowerExtension(path);
        if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".webp")
            return throwJsError(ctx, "仅支持置入 PNG、JPG 或 WebP 图片文件");

        const JSValueConst opts = argc >= 2 ? argv[1] : JS_UNDEFINED;
        const std::string mode = toLowerAscii(getOptString(ctx, opts, "mode", "artboard_center"));
        const bool embed = getOptBool(ctx, opts, "embed", true);
        const bool fillArtboard = getOptBool(ctx, opts, "fillArtboard", false);
        // The share of the artboard the image may take: 0.85 by default, 1.0 with fillArtboard. A
        // value given by the script wins over both and is held between 0.1 and 2.0, so an image
        // may deliberately overlap the artboard.
        const double cov =
            std::clamp(getOptNumber(ctx, opts, "maxCoverage", fillArtboard ? 1.0 : 0.85), 0.1, 2.0);
        const double gapMm = std::clamp(getOptNumber(ctx, opts, "gapMm", 10), 0.0, 500.0);
        const std::string layerName = getOptString(ctx, opts, "layerName", "");
        // Any text other than "contain" means cover.
        const bool contain = toLowerAscii(getOptString(ctx, opts, "fitMode", "cover")) == "contain";

        const ArtList selected = getSelectedArt(*s);
        sdk::RealRect sel{};
        bool haveSel = false;
        ArtHandle maskCandidate = nullptr;
        for (ArtHandle a : selected) {
            sdk::RealRect b{};
            if (getClipAwareBounds(*s, a, &b, 0)) {
                // The first box is taken as it is. Merging it into the zeroed rectangle would
                // stretch the union to the document origin.
                if (!haveSel)
                    sel = b;
                else
                    sel = {std::min(sel.left, b.left), std::max(sel.top, b.top), std::max(sel.right, b.right),
                           std::min(sel.bottom, b.bottom)};
                haveSel = true;
            }
            const std::int16_t t = artTypeOr(s, a, sdk::art_type::unknown);
            // Only the first path or compound path in the selection can become the mask; the
            // others still count towards the selection box.
            if (!maskCandidate && (t == sdk::art_type::path || t == sdk::art_type::compound_path))
                maskCandidate = a;
        }
        const sdk::RealRect board = activeArtboardBox(s);

        // The selection and the artboard have been read by now, since placing may itself change
        // what is selected.
        ArtHandle image = placeFile(s, path, embed);
        if (!image) return throwJsError(ctx, "Illustrator 置入图片失败，请确认当前图层未锁定且文件可读");
        bool embedded = false;
        const std::int16_t placedType = artTypeOr(s, image, sdk::art_type::unknown);
        // The host may hand back art that is still linked although embedding was wanted. When the
        // conversion is refused too, the linked object is kept and reported with embedded false
        // rather than failing the call.
        if (placedType == sdk::art_type::placed) {
            if (embed)
                if (ArtHandle native = embedPlaced(s, image)) {
                    image = native;
                    embedded = true;
                }
        } else {
            embedded = placedType == sdk::art_type::raster || placedType == sdk::art_type::group;
        }
        if (!layerName.empty() && layerSuite(s)) moveToLayerTop(s, image, layerName);

        std::int32_t pw = 0, ph = 0;
        if (!(artTypeOr(s, image, sdk::art_type::unknown) == sdk::art_type::raster && rasterSuite(s) &&
              rasterPixelSize(s, image, pw, ph, nullptr)))
            pw = ph = 0;
        sdk::RealRect ib{};
        if (!boxOf(s, image, ib)) ib = {0, 0, 0, 0};
        // The floors of one point keep the scale divisions below away from zero when the bounds
        // could not be read.
        const double iw = std::max(ib.right - ib.left, 1.0), ih = std::max(ib.top - ib.bottom, 1.0);
        // Without raster data the size in points before scaling stands in for the pixel count. A
        // linked image 400 points wide reports 400 pixels, and once scaled to 200 points its dpi
        // comes out as 144.
        if (pw < 1) pw = static_cast<std::int32_t>(std::round(iw));
        if (ph < 1) ph = static_cast<std::int32_t>(std::round(ih));

        // The smaller ratio wins, so the whole image stays inside the allowed share. On A4 with
        // 0.85, a 1000 by 500 point image gets min(1.431, 0.506) = 0.506 and ends about 506 points
        // wide. fitMode has no influence here.
        const double sa = std::min(std::max(board.top - board.bottom, 10.0) * cov / ih,
                                   std::max(board.right - board.left, 10.0) * cov / iw);
        double scale = sa;
        double cx = (board.left + board.right) / 2, cy = (board.top + board.bottom) / 2;
        std::string usedMode = "artboard_center";
        // A selection mode without usable selection bounds keeps the artboard values set above and
        // is reported as "artboard_center", as is an unknown mode.
        if ((mode == "selection_fit" || mode == "selection_mask") && haveSel) {
            const double sw = std::max(sel.right - sel.left, 1.0), sh = std::max(sel.top - sel.bottom, 1.0);
            // For a selection of 200 by 100 and an image of 400 by 400 the ratios are 0.5 and
            // 0.25. Contain takes 0.25 and gives 100 by 100; cover takes 0.5 and gives 200 by 200,
            // which overlaps the selection in height.
            scale = contain ? std::min(sw / iw, sh / ih) : std::max(sw / iw, sh / ih);
            cx = (sel.left + sel.right) / 2;
            cy = (sel.top + sel.bottom) / 2;
            usedMode = mode;
        } else if (mode == "beside_artboard") {
            // Half the scaled width is added because cx is the centre: the image's left edge then
            // lies exactly the gap away from the artboard's right edge. The vertical centre stays
            // that of the artboard.
            cx = board.right + mmToPt(gapMm) + iw * sa / 2;
            usedMode = mode;
        }
        if (scale > 0.0001 && std::isfinite(scale)) {
            MatrixBuilder m(s);
            // The order matters: the image's centre goes to the origin first, so scaling does not
            // shift it, and only then to the target point.
            m.translate(-(ib.left + ib.right) / 2, -(ib.top + ib.bottom) / 2)
                .scale(scale, scale)
                .translate(cx, cy);
            transformArt(s, image, m.m, scale, 65);
        }

        ArtHandle result = image;
        bool clipped = false;
        const auto* group = groupSuite(s);
        if (mode == "selection_mask" && maskCandidate && group) {
            ArtHandle clip = nullptr;
            // The group is created at the mask path's place in the stacking order. The image is
            // moved into it from wherever it was, including the layer named in the options.
            if (art->NewArt &&
                art->NewArt(sdk::art_type::group, sdk::paint_order::above, maskCandidate, &clip) == 0 &&
                clip) {
                if (group->SetGroupClipped) group->SetGroupClipped(clip, true);
                if (art->ReorderArt) {
                    art->ReorderArt(image, sdk::paint_order::inside_at_bottom, clip);
                    // Illustrator clips with the topmost object of a clip group, so the path goes
                    // on top and the image to the bottom.
                    art->ReorderArt(maskCandidate, sdk::paint_order::inside_on_top, clip);
                }
                setAttr(s, maskCandidate, sdk::art_attr::clip_mask, true);
                // From here the selection, the returned id and the final size refer to the group,
                // while the pixel counts remain those of the image.
                result = clip;
                clipped = true;
            }
        }
        if (matchingSuite(s) && memorySuite(s)) {
            const auto* m = matchingSuite(s);
            const auto* mem = memorySuite(s);
            sdk::ArtHandle** list = nullptr;
            std::int32_t count = 0;
            // The old selection is cleared object by object so that only the result ends up
            // selected. The host allocates this list, and it has to be given back through the
            // memory suite.
            if (m->GetSelectedArt && m->GetSelectedArt(&list, &count) == 0 && list) {
                for (std::int32_t i = 0; i < count; ++i)
                    setAttr(s, (*list)[i], sdk::art_attr::selected, false);
            }
            if (list && mem->DisposeHandle) mem->DisposeHandle(list);
            setAttr(s, result, sdk::art_attr::selected, true);
        }

        sdk::RealRect fb{};
        if (!boxOf(s, result, fb)) fb = {0, 0, 0, 0};
        const double fw = std::max(fb.right - fb.left, 0.01), fh = std::max(fb.top - fb.bottom, 0.01);
        // The dpi follows from the final width, after scaling. A width of 0.1 points or less is
        // too small to divide by and reports 72.
        const double dpi = pw > 0 && fw > 0.1 ? pw / (fw / 72) : 72;
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "id", artToId(result));
        setString(ctx, out, "mode", usedMode);
        setNumber(ctx, out, "widthMm", roundTo(ptToMm(fw), 100));
        setNumber(ctx, out, "heightMm", roundTo(ptToMm(fh), 100));
        setInt(ctx, out, "pixelWidth", pw);
        setInt(ctx, out, "pixelHeight", ph);
        setNumber(ctx, out, "effectiveDpi", roundTo(dpi, 10));
        setBool(ctx, out, "embedded", embedded);
        setBool(ctx, out, "clipped", clipped);
        return out;
    });
}

} // namespace tesk::bridge

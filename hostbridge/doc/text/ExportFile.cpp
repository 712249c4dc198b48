// doc.exportFile: the document as PNG, JPEG, PDF or SVG, after the output-path guard.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/Log.h"
#include "doc/text/ExportFile.h"
#include "doc/text/PreviewCapture.h"
#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"
#include "platform/Platform.h"

namespace tesk::bridge {

namespace {

// Takes one export request from script to a file on disk. docExportFile reads the arguments, has
// checkOutputPath judge the path before a folder is made or the host is asked to write, then
// splits by format. PNG and JPEG go to exportRasterImage, where each encoding attempt passes
// through runWriter: the host writes into a temporary neighbour file, which is moved over the
// target once it has content. PDF and SVG are handed to the host as an action event with a
// parameter block. A non-zero host error ends in a script exception, otherwise the script gets the
// format, path and byte count.
constexpr std::uint32_t fourCC(const char (&c)[5]) {
    return (std::uint32_t(static_cast<unsigned char>(c[0])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(c[1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(c[2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(c[3]));
}

// Gives an empty string when there is no folder to create: no separator, a root such as "/a.png",
// or a bare drive such as "C:\a.png", where the cut falls at index 2. "C:\out\a.png" gives
// "C:\out".
std::string parentFolder(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return {};
    if (cut == 2 && path[1] == ':') return {};
    return path.substr(0, cut);
}

// This lookup and the two below return null without host suites. exportRasterImage tests the three
// results once, before runWriter uses two of them unchecked.
const sdk::ImageOptimizationSuite* imageSuite(const HostSuites* s) {
    return s ? s->get<sdk::ImageOptimizationSuite>(HostSuites::ImageOptimization) : nullptr;
}
const sdk::DataFilterSuite* filterSuite(const HostSuites* s) {
    return s ? s->get<sdk::DataFilterSuite>(HostSuites::DataFilter) : nullptr;
}
const sdk::FilePathSuite* filePathSuite(const HostSuites* s) {
    return s ? s->get<sdk::FilePathSuite>(HostSuites::FilePath) : nullptr;
}

// The name an image is written under before it replaces the target: beside it (the same
// volume, so the move is one step), with the target's extension last.
std::string partialPath(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    const std::size_t dot = path.find_last_of('.');
    // A dot counts as an extension only after the last separator. "D:\out\a.png" becomes
    // "D:\out\a.tesk-part.png", while "D:\v1.2\a" just gets the suffix at its end.
    if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return path + ".tesk-part";
    return path.substr(0, dot) + ".tesk-part" + path.substr(dot);
}

// One writer: a file data filter on a temporary path around one Image Optimization call. The
// image replaces the target only once it is whole, so a failed export keeps an earlier file.
template <class Call> sdk::Err runWriter(const HostSuites* s, const std::string& path, Call&& call) {
    const std::string temporary = partialPath(path);
    // A leftover from an interrupted export must go first, or the size test after the call could
    // take its bytes for this run's output.
    platform::removeOutputFile(temporary);
    // Both suites are dereferenced below without a null test, so a caller has to have found them
    // beforehand.
    const auto* fp = filePathSuite(s);
    const auto* df = filterSuite(s);
    HostText text(temporary);
    sdk::FilePathRef file = nullptr;
    if (!text || !fp->NewFilePath || fp->NewFilePath(text.get(), &file) != 0 || !file)
        return sdk::err::bad_parameter;
    // From here each return, early or late, gives the file path reference back to the host.
    struct FileGuard {
        const sdk::FilePathSuite* fp;
        sdk::FilePathRef f;
        ~FileGuard() {
            if (fp->DisposeFilePath) fp->DisposeFilePath(f);
        }
    } guard{fp, file};
    sdk::DataFilterRef filter = nullptr;
    if (!df->NewFileDataFilter) return sdk::err::bad_parameter;
    if (sdk::Err e = df->NewFileDataFilter(file, "write", fourCC("ART5"), fourCC("PNGf"), &filter)) return e;
    if (!filter) return sdk::err::bad_parameter;
    sdk::DataFilterRef next = nullptr;
    if (!df->LinkDataFilter) return sdk::err::bad_parameter;
    // With null as the previous filter, this one is the whole chain. A refused link still goes
    // through the unlink call, because the filter already exists.
    if (sdk::Err e = df->LinkDataFilter(nullptr, filter)) {
        if (df->UnlinkDataFilter) df->UnlinkDataFilter(filter, &next);
        return e;
    }
    const sdk::Err e = call(filter);
    // Unlinking precedes the size check and the move, so both act on a file that the filter has
    // been detached from.
    if (df->UnlinkDataFilter) df->UnlinkDataFilter(filter, &next);
    // The order of the tests matters: the move comes last, so a host error or a zero-byte result
    // leaves the target untouched. An empty file and a failed move both come back as image_empty.
    if (e == 0 && platform::outputFileSize(temporary) > 0 && platform::moveOutputFile(temporary, path))
        return 0;
    platform::removeOutputFile(temporary);
    return e != 0 ? e : sdk::err::image_empty;
}

} // namespace

bool checkOutputPath(const std::string& utf8Path, std::string* message) {
    std::string c = platform::canonicalOutputPath(utf8Path);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of non-ASCII UTF-8 text can be.
    for (char& ch : c)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c.empty()) {
        if (message) *message = "输出路径无效";
        return false;
    }
    // The match is a plain prefix on the lower-cased canonical form, so "c:\program files" also
    // covers "c:\program files (x86)".
    for (const char* prefix : {"c:\\windows", "c:\\program files", "c:\\programdata", "c:\\system32"}) {
        const std::string p = prefix;
        if (c.size() >= p.size() && c.compare(0, p.size(), p) == 0) {
            if (message) *message = "安全沙箱拒绝写入系统目录";
            return false;
        }
    }
    return true;
}

RasterPixelSize rasterPixelSize(double widthPt, double heightPt, double res) {
    const double sw = widthPt > 0.1 ? widthPt * res / 72.0 : 0;
    const double sh = heightPt > 0.1 ? heightPt * res / 72.0 : 0;
    // A long label held to 8192 pixels on one side alone came out squeezed along it.
    const double longer = std::max(sw, sh);
    // For 7200 x 720 points at 150 the sides are 15000 and 1500 pixels. The factor 8192 / 15000
    // turns them into 8192 and 819.
    const double fit = longer > 8192 ? 8192 / longer : 1;
    // Zero is kept apart from small: a side that shrinks below half a pixel is raised to 1, since
    // 0 would hand its size to the host. The negated test also sends NaN to 0.
    auto pixels = [fit](double v) -> std::int32_t {
        if (!(v > 0)) return 0;
        return static_cast<std::int32_t>(std::clamp(std::floor(v * fit + 0.5), 1.0, 8192.0));
    };
    return {pixels(sw), pixels(sh)};
}

bool exportRasterImage(const HostSuites* s, const std::string& format, const std::string& path, double dpi,
                       bool transparent, std::int32_t quality, const sdk::RealRect* crop, ArtHandle art,
                       sdk::Err* code) {
    const auto* io = imageSuite(s);
    if (!io || !filterSuite(s) || !filePathSuite(s)) {
        if (code) *code = sdk::err::suite_not_found;
        return false;
    }
    // The temporary file lies beside the target, so the folder has to exist before runWriter opens
    // its filter.
    platform::createOutputFolder(parentFolder(path));
    const float res = static_cast<float>(std::clamp(dpi, 36.0, 600.0));
    std::int32_t w = 0, h = 0;
    // Absolute differences make the test independent of the rectangle's orientation. If a side is
    // 0.1 point or less, w and h stay 0 and the host derives the size from the resolution.
    const bool cropped =
        crop && std::fabs(crop->right - crop->left) > 0.1 && std::fabs(crop->top - crop->bottom) > 0.1;
    if (cropped) {
        const RasterPixelSize px =
            rasterPixelSize(std::fabs(crop->right - crop->left), std::fabs(crop->top - crop->bottom), res);
        w = px.width;
        h = px.height;
    }
    sdk::Err e = sdk::err::bad_parameter;
    if (format == "jpg" || format == "jpeg") {
        sdk::JpegParams p{std::clamp(quality, 10, 100), 1, 3, 0, res, false, w, h};
        // The JPEG entry takes no crop box: given no art it squeezes the whole document into the
        // pixel size. A crop of the whole document is given the rectangle's raster instead.
        std::optional<RegionRaster> region;
        // The region owns a temporary raster in the document and removes it in its destructor. It
        // is declared outside the writer call so that the raster outlives the encoding.
        if (cropped && !art) region.emplace(s, *crop, res);
        ArtHandle source = region ? region->raster() : art;
        // A missing raster is an error only when the region had something to draw. An empty region
        // goes on with null art.
        if (region && !source && !region->empty())
            e = sdk::err::bad_parameter;
        else
            e = io->MakeJPEG
                    ? runWriter(s, path, [&](sdk::DataFilterRef f) { return io->MakeJPEG(source, f, &p); })
                    : sdk::err::suite_not_found;
    } else {
        auto png24 = [&](bool withCrop, std::int32_t pw, std::int32_t ph) {
            sdk::Png24Params p{};
            p.base = {false, 255, 0, res, transparent, pw, ph};
            p.antialias = 2;
            p.cropBox = withCrop && crop ? *crop : sdk::RealRect{0, 0, 0, 0};
            p.backgroundIsTransparent = transparent;
            p.matte = {65535, 65535, 65535};
            return io->MakePNG24
                       ? runWriter(s, path,
                                   [&](sdk::DataFilterRef f) { return io->MakePNG24(art, f, &p, nullptr); })
                       : sdk::err::suite_not_found;
        };
        // PNG has up to three attempts, each a full runWriter pass. The second gives up the crop
        // box and the pixel size, so its image is no longer cut to the rectangle.
        e = png24(crop != nullptr, w, h);
        if (e != 0 && crop) e = png24(false, 0, 0);
        // The last resort takes no crop box but keeps the pixel size. It also serves a host whose
        // suite lacks MakePNG24. The code reported afterwards belongs to the last attempt made.
        if (e != 0 && io->MakePNG) {
            sdk::PngParams p{false, 255, 0, res, transparent, w, h};
            e = runWriter(s, path, [&](sdk::DataFilterRef f) { return io->MakePNG(art, f, &p); });
        }
    }
    if (code) *code = e;
    if (e != 0) logLine("exportRasterImage failed: fmt=" + format + " err=" + std::to_string(e));
    return e == 0;
}

JSValue docExportFile(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 2)
            return throwTypeError(ctx,
                                  "exportFile(format, outputPath, opts?) requires format and outputPath");
        std::string format, path;
        // A failed conversion is not reported here. It leaves an empty format, which matches no
        // branch and ends in the unsupported-format error.
        if (!toStdString(ctx, argv[0], format)) format.clear();
        if (!toStdString(ctx, argv[1], path)) path.clear();
        format = toLowerAscii(format);
        std::string refusal;
        if (!checkOutputPath(path, &refusal)) return throwJsError(ctx, refusal);
        const JSValueConst opts = argc >= 3 && JS_IsObject(argv[2]) ? argv[2] : JS_UNDEFINED;
        const double dpi = getOptNumber(ctx, opts, "dpi", 150);
        const bool transparent = getOptBool(ctx, opts, "transparent", true);
        const double quality = getOptNumber(ctx, opts, "quality", 90);
        const bool crop = getOptBool(ctx, opts, "cropToActiveArtboard", true);
        HostSuites* s = currentHostSuites();
        if (format == "png" || format == "jpg" || format == "jpeg") {
            sdk::RealRect rect{};
            bool haveRect = false;
            const auto* ab = artboardSuite(s);
            // The release function is required up front, so a list is not fetched that could not
            // be given back.
            if (crop && ab && ab->GetArtboardList && ab->ReleaseArtboardList) {
                sdk::ArtboardListHandle list = nullptr;
                if (ab->GetArtboardList(&list) == 0 && list) {
                    std::int32_t active = 0;
                    // If the host can't name the active artboard, index 0 is used. If no position
                    // can be read, haveRect stays false and the export runs uncropped.
                    if (!ab->GetActive || ab->GetActive(list, &active) != 0) active = 0;
                    sdk::ArtboardPropertiesHandle props = nullptr;
                    if (ab->NewProperties && ab->NewProperties(&props) == 0 && props) {
                        if (ab->GetArtboardProperties &&
                            ab->GetArtboardProperties(list, active, props) == 0 && ab->GetPosition &&
                            ab->GetPosition(props, &rect) == 0)
                            haveRect = true;
                        if (ab->DisposeProperties) ab->DisposeProperties(props);
                    }
                    ab->ReleaseArtboardList(list);
                }
            }
            // Converting a double outside the int32 range is undefined, so the value is bounded
            // first. A quality of 1e12 becomes 2000000000 here and 100 in exportRasterImage.
            const auto q = static_cast<std::int32_t>(std::clamp(std::trunc(quality), -2.0e9, 2.0e9));
            if (!exportRasterImage(s, format, path, dpi, transparent, q, haveRect ? &rect : nullptr, nullptr,
                                   nullptr))
                return throwJsError(ctx, "栅格化导出 PNG/JPG 失败");
        } else if (format == "pdf" || format == "svg") {
            const auto* am = s ? s->get<sdk::ActionManagerSuite>(HostSuites::ActionManager) : nullptr;
            if (!am) return throwInternalError(ctx, "ActionManager suite unavailable");
            platform::createOutputFolder(parentFolder(path));
            sdk::ActionParamsRef block = nullptr;
            if (!am->NewParamBlock || am->NewParamBlock(&block) != 0 || !block)
                return throwJsError(ctx, "创建导出动作参数失败");
            HostText name(path);
            if (am->PutUnicodeString && name) am->PutUnicodeString(block, fourCC("name"), name.get());
            // PDF is played as a save-as event and SVG as an export event, which also gets the
            // extension. The raster options dpi, quality, transparent and cropToActiveArtboard
            // have no effect on this branch.
            const char* event = "adobe_saveDocumentAs";
            if (format == "pdf") {
                if (am->PutString) am->PutString(block, fourCC("frmt"), "PDF File Format");
            } else {
                if (am->PutString) am->PutString(block, fourCC("frmt"), "svg file format");
                if (am->PutString) am->PutString(block, fourCC("extn"), "svg");
                event = "adobe_exportDocument";
            }
            // The result is held back rather than thrown at once, so that the parameter block is
            // deleted on failure too.
            const sdk::Err e =
                am->PlayActionEvent ? am->PlayActionEvent(event, 0, block) : sdk::err::suite_not_found;
            if (am->DeleteParamBlock) am->DeleteParamBlock(block);
            if (e != 0) return throwJsError(ctx, "原生导出 PDF/SVG 失败");
        } else {
            return throwJsError(ctx, "不支持的导出格式，可选: png / jpg / pdf / svg");
        }
        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", true);
        setString(ctx, out, "format", format);
        setString(ctx, out, "path", path);
        const long long size = platform::outputFileSize(path);
        setInt(ctx, out, "bytes", size < 0 ? 0 : size);
        return out;
    });
}

} // namespace tesk::bridge

// doc.exportArtboards: chosen artboards into a folder, one file each or one PDF of them all.
#include <algorithm>
#include <cmath>

#include "doc/DocApiFrame.h"
#include "doc/TemporaryEdits.h"
#include "doc/items/ExportCommon.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/text/TextShared.h"
#include "platform/Platform.h"

namespace tesk::bridge {

namespace {

// `index` is the host's zero-based position in the artboard list, kept because readArtboards can
// skip entries; file names and artboard ranges use index + 1. `rect` is already normalised when it
// is stored.
struct ArtboardExportEntry {
    std::int32_t index = 0;
    std::string name;
    sdk::RealRect rect{};
};

// docExportArtboards assigns every member, so the fallbacks in its getOpt calls decide what a
// script gets by default, and the values here have to agree with them. `transparent` bears only on
// PNG, `quality` only on JPEG and `combined` only on PDF.
struct Options {
    std::string outputDir;
    std::string format = "pdf";
    std::string prefix;
    double dpi = 150;
    std::int32_t quality = 90;
    bool transparent = true;
    bool combined = false;
    bool outlineText = false;
    PdfSaveOptions pdf;
};

// The vertical axis grows upwards, so top is the larger value: left 100, top 0, right 0, bottom 50
// comes out as 0, 50, 100, 0.
sdk::RealRect normalisedRect(const sdk::RealRect& r) {
    return {std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
            std::min(r.top, r.bottom)};
}

// Every artboard whose properties can be read, in artboard order; false when the list cannot
// be had.
bool readArtboards(const HostSuites* s, std::vector<ArtboardExportEntry>& out) {
    const auto* ab = artboardSuite(s);
    sdk::ArtboardListHandle list = nullptr;
    if (!ab->GetArtboardList || ab->GetArtboardList(&list) != 0 || !list) return false;
    std::int32_t count = 0;
    // A count that cannot be had is taken as zero, so the function still returns true with an
    // empty list, and the caller then reports that there is no artboard to export.
    if (!ab->GetCount || ab->GetCount(list, &count) != 0) count = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        sdk::ArtboardPropertiesHandle props = nullptr;
        if (!ab->NewProperties || ab->NewProperties(&props) != 0 || !props) continue;
        sdk::RealRect rect{};
        if (ab->GetArtboardProperties && ab->GetArtboardProperties(list, i, props) == 0 && ab->GetPosition &&
            ab->GetPosition(props, &rect) == 0) {
            ArtboardExportEntry e;
            e.index = i;
            e.rect = normalisedRect(rect);
            HostText name;
            if (name && ab->GetName && ab->GetName(props, name.get()) == 0) e.name = name.utf8();
            // An artboard without a readable name is called after its one-based number: index 2
            // becomes Artboard_3.
            if (e.name.empty()) e.name = "Artboard_" + std::to_string(i + 1);
            out.push_back(std::move(e));
        }
        // Reached after a failed read as well, so each properties value made in the loop is given
        // back before the next one.
        if (ab->DisposeProperties) ab->DisposeProperties(props);
    }
    if (ab->ReleaseArtboardList) ab->ReleaseArtboardList(list);
    return true;
}

// The chosen entries: the `indices` array in its order (repeats kept), else all.
std::vector<ArtboardExportEntry> chooseEntries(JSContext* ctx, JSValueConst opts,
                                               const std::vector<ArtboardExportEntry>& all, bool& given) {
    JSValue indices = getPropOrUndefined(ctx, opts, "indices");
    // Even an empty array counts as a choice: when it holds no usable index the result is empty,
    // and the caller refuses the call instead of exporting everything.
    given = JS_IsArray(indices);
    if (!given) {
        JS_FreeValue(ctx, indices);
        return all;
    }
    std::vector<ArtboardExportEntry> out;
    const std::int32_t n = arrayLength(ctx, indices);
    for (std::int32_t i = 0; i < n; ++i) {
        if (scriptDeadlinePassed(ctx)) {
            // A JSValue has no destructor, so the array is freed by hand before the throw. The
            // return type has no room for JS_EXCEPTION, which is why the deadline leaves as a C++
            // exception.
            JS_FreeValue(ctx, indices);
            throw ScriptDeadlineReached{};
        }
        JSValue v = getIndexOrUndefined(ctx, indices, static_cast<std::uint32_t>(i));
        std::int32_t k = 0;
        const bool ok = toInt32(ctx, v, k);
        JS_FreeValue(ctx, v);
        // Values that do not convert, are negative or lie past the end are dropped without an
        // error: with three entries, [2, 0, 7, 2] selects 2, 0 and 2.
        if (ok && k >= 0 && static_cast<std::size_t>(k) < all.size())
            out.push_back(all[static_cast<std::size_t>(k)]);
    }
    JS_FreeValue(ctx, indices);
    return out;
}

// Plays one save-as or export action into the temporary path and commits it.
bool playAndCommit(const HostSuites* s, const Options& o, const std::string& tempPath,
                   const std::string& finalPath, const std::string& range) {
    const auto* am = actionSuite(s);
    if (!am) return false;
    sdk::ActionParamsRef block = nullptr;
    if (!am->NewParamBlock || am->NewParamBlock(&block) != 0 || !block) return false;
    const char* event = "adobe_saveDocumentAs";
    if (o.format == "pdf") {
        fillPdfSaveParams(o.pdf, block, tempPath, range);
    } else {
        HostText name(tempPath);
        if (am->PutUnicodeString && name) am->PutUnicodeString(block, fourCC("name"), name.get());
        if (am->PutString) {
            am->PutString(block, fourCC("frmt"), "svg file format");
            am->PutString(block, fourCC("extn"), "svg");
        }
        // The same keys fillPdfSaveParams sets when a PDF has a range; `range` holds one-based
        // artboard numbers.
        if (am->PutBoolean) {
            am->PutBoolean(block, fourCC("smab"), true);
            am->PutBoolean(block, fourCC("sall"), false);
        }
        if (am->PutString) am->PutString(block, fourCC("sran"), range.c_str());
        event = "adobe_exportDocument";
    }
    const sdk::Err e = am->PlayActionEvent ? am->PlayActionEvent(event, 0, block) : sdk::err::suite_not_found;
    // Deleted before the result is looked at, so a refused action does not leak the block.
    if (am->DeleteParamBlock) am->DeleteParamBlock(block);
    // The final path is touched only after the host reports success. On false the caller removes
    // whatever lies under the temporary name.
    return e == 0 && commitTempFile(utf8ToWide(tempPath), utf8ToWide(finalPath));
}

} // namespace

// Options are read and checked first, then the folder is made, the artboards are read and chosen,
// and each file is written under a temporary name and moved into place. Bad arguments throw, but a
// file that fails while being written is merely absent from `files`.
JSValue docExportArtboards(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsObject(argv[0]))
            return throwTypeError(ctx, "exportArtboards(opts) requires an options object with outputDir");
        HostSuites* s = currentHostSuites();
        if (!artboardSuite(s)) return throwInternalError(ctx, "Artboard suite unavailable");
        const JSValueConst opts = argv[0];
        Options o;
        o.outputDir = getOptString(ctx, opts, "outputDir", "");
        o.format = toLowerAscii(getOptString(ctx, opts, "format", "pdf"));
        o.prefix = getOptString(ctx, opts, "prefix", "");
        // Out-of-range numbers are pulled to the nearest limit, not refused: 1200 dpi becomes 600
        // and 10 becomes 36.
        o.dpi = std::clamp(getOptNumber(ctx, opts, "dpi", 150), 36.0, 600.0);
        o.quality = std::clamp(getOptInt(ctx, opts, "quality", 90), 10, 100);
        o.transparent = getOptBool(ctx, opts, "transparent", true);
        o.combined = getOptBool(ctx, opts, "combined", false);
        o.outlineText = getOptBool(ctx, opts, "outlineText", false);
        o.pdf.suites = s;
        o.pdf.preserveEditability = getOptBool(ctx, opts, "preserveEditability", false);
        o.pdf.trimMarks = getOptBool(ctx, opts, "trimMarks", false);
        o.pdf.bleedMm = std::max(0.0, getOptNumber(ctx, opts, "bleedMm", 0));
        o.pdf.pdfCompatibility = getOptString(ctx, opts, "pdfCompatibility", "1.6");
        if (o.outputDir.empty()) return throwJsError(ctx, "exportArtboards 需要指定 outputDir");
        if (o.format != "pdf" && o.format != "png" && o.format != "jpg" && o.format != "jpeg" &&
            o.format != "svg")
            return throwJsError(ctx, "不支持的格式，可选: pdf | png | jpg | svg");
        const std::u16string wideDir = utf8ToWide(o.outputDir);
        std::string refusal;
        // Checked before the folder is created, so a refused path leaves nothing on disk.
        if (!checkExportFolder(wideDir, &refusal)) return throwJsError(ctx, refusal);
        platform::createOutputFolder(o.outputDir);

        std::vector<ArtboardExportEntry> all;
        if (!readArtboards(s, all)) return throwJsError(ctx, "读取画板列表失败");
        if (all.empty()) return throwJsError(ctx, "文档中没有可导出的画板");
        bool indicesGiven = false;
        const std::vector<ArtboardExportEntry> chosen = chooseEntries(ctx, opts, all, indicesGiven);
        if (chosen.empty()) return throwJsError(ctx, "指定的画板索引无效");

        // The text outlines are taken back before the return.
        TemporaryEditsScope edits(s);
        // Made only after the arguments have passed, so a refused call has not touched the
        // artwork. When enabled, it hides text frames that are neither hidden nor locked and puts
        // outlines made from copies in their place.
        TextOutlineScope outlines(s, o.outlineText);
        const std::string ext = o.format == "jpeg" ? "jpg" : o.format;
        const std::string base = sanitizeFileName(o.prefix.empty() ? documentDisplayName(*s) : o.prefix);
        JSValue files = JS_NewArray(ctx);
        std::uint32_t count = 0;
        // `combined` counts for PDF only; with another format the flag is ignored and each
        // artboard gets its own file.
        if (o.format == "pdf" && o.combined) {
            if (!actionSuite(s)) {
                // `files` is not yet attached to a result object, so an early return has to free
                // it.
                JS_FreeValue(ctx, files);
                outlines.restore();
                return throwInternalError(ctx, "ActionManager suite unavailable");
            }
            std::string range;
            // Indices 0, 2 and 3 become the text "1,3,4", in the order they were chosen.
            for (const ArtboardExportEntry& e : chosen)
                range += (range.empty() ? "" : ",") + std::to_string(e.index + 1);
            // exportFileName adds an underscore when the base is a reserved device name, so con
            // would give con_.pdf.
            const std::string name = exportFileName(base, "pdf");
            const std::string finalPath = joinExportPath(o.outputDir, name);
            // The temporary file lies in the target folder, and an earlier export under the final
            // name stays in place until the new one is complete.
            const std::string tempPath = joinExportPath(o.outputDir, kTempFilePrefix + name);
            if (!playAndCommit(s, o, tempPath, finalPath, range)) {
                // A file the host began and could not finish would lie in the folder beside
                // the designer's files.
                platform::removeOutputFile(tempPath);
            } else {
                JSValue f = JS_NewObject(ctx);
                setString(ctx, f, "path", finalPath);
                setInt(ctx, f, "bytes", exportedFileBytes(finalPath));
                setString(ctx, f, "artboards", range);
                // JS_SetPropertyUint32 takes over the reference to `f`, so it is not freed here.
                JS_SetPropertyUint32(ctx, files, count++, f);
            }
        } else {
            for (const ArtboardExportEntry& e : chosen) {
                if (scriptDeadlinePassed(ctx)) {
                    JS_FreeValue(ctx, files);
                    return JS_EXCEPTION;
                }
                // Base Poster, index 2 and name Front/Back give Poster_3_Front_Back.png. The
                // number keeps artboards of the same name from overwriting each other.
                const std::string name =
                    base + "_" + std::to_string(e.index + 1) + "_" + sanitizeFileName(e.name) + "." + ext;
                const std::string finalPath = joinExportPath(o.outputDir, name);
                const std::string tempPath = joinExportPath(o.outputDir, kTempFilePrefix + name);
                bool ok = false;
                // Raster formats are cut out by the artboard's rectangle, while PDF and SVG pass
                // its one-based number to the host's action.
                if (o.format == "png" || o.format == "jpg" || o.format == "jpeg") {
                    ok = exportRasterRect(s, o.format, pathToUtf8(utf8ToWide(tempPath)), o.dpi, o.transparent,
                                          o.quality, e.rect) &&
                         commitTempFile(utf8ToWide(tempPath), utf8ToWide(finalPath));
                } else {
                    ok = playAndCommit(s, o, tempPath, finalPath, std::to_string(e.index + 1));
                }
                if (!ok) {
                    // One failed artboard does not stop the run: its partial file is removed and
                    // the loop goes on to the next.
                    platform::removeOutputFile(tempPath);
                    continue;
                }
                JSValue f = JS_NewObject(ctx);
                setInt(ctx, f, "artboardIndex", e.index);
                setString(ctx, f, "artboardName", e.name);
                setString(ctx, f, "path", finalPath);
                setInt(ctx, f, "bytes", exportedFileBytes(finalPath));
                JS_SetPropertyUint32(ctx, files, count++, f);
            }
        }
        const std::int32_t outlined = outlines.convertedCount();
        // Deletes the outlines and shows the hidden text frames again, before the surrounding edit
        // scope is finished.
        outlines.restore();
        edits.finish();
        JSValue out = JS_NewObject(ctx);
        // True as soon as one file was written: if two of five artboards fail, `ok` is still true
        // and exportedCount is 3. A combined PDF counts as one file.
        setBool(ctx, out, "ok", count > 0);
        // Reports the extension in use, so a request for jpeg is answered with jpg.
        setString(ctx, out, "format", ext);
        setInt(ctx, out, "exportedCount", count);
        setInt(ctx, out, "outlinedTextFrames", outlined);
        setProp(ctx, out, "files", files);
        return out;
    });
}

} // namespace tesk::bridge

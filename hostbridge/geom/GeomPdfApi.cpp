/*
 * Exposes the geometry kernel and the PDF inspector to scripts as natives on two global objects. A
 * native checks its argument count, then works inside guarded, which turns C++ exceptions into
 * script exceptions. The geometry natives read arguments under a PointBudget, call the kernel and
 * build fresh script values from its result; the PDF native instead takes a path and hands the
 * inspector a stop check. The one piece of mutable shared state is the PDF locator, which
 * installGeomPdfApi must store before a script can rely on it.
 */
#include "geom/GeomPdfApi.h"

#include <quickjs.h>

#include "core/NativeGuard.h"
#include "core/NativeTable.h"
#include "core/ScriptDeadline.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geom/AbandonableWork.h"
#include "geom/BezierFit.h"
#include "geom/GeomScriptValues.h"
#include "geom/OffsetPipeline.h"
#include "geom/PathMeasure.h"
#include "geom/PdfInspector.h"
#include "geom/PolygonBoolean.h"

namespace tesk::geom {

namespace {

// Set by the script host for every run; the same plain function for all of them.
std::atomic<PdfFileLocator> g_locatePdf{nullptr};

using namespace script;

// Runs a native body behind the shared guard; a ScriptException means the script's exception
// is already pending and travels on as it is. Internal failures name the module.
template <typename Body> JSValue guarded(JSContext* ctx, Body&& body) {
    // The two kernel exceptions are caught inside the shared guard, so they reach the script with
    // their own text; anything else thrown by the body passes on to guardNative.
    return bridge::guardNative(
        ctx,
        [&]() -> JSValue {
            try {
                return body();
            } catch (const GeomTooLarge& e) {
                // The text goes in as an argument to "%s", never as the format, so a percent sign
                // in a message is printed as it stands.
                return JS_ThrowRangeError(ctx, "%s", e.what());
            } catch (const AbandonedWorkBusy& e) {
                return JS_ThrowPlainError(ctx, "%s", e.what());
            }
        },
        "geom: ");
}

// The limits of a kernel call made for this script: the default size, and the script's deadline
// asked between the kernel's steps.
GeomLimits scriptLimits(JSContext* ctx) {
    GeomLimits limits;
    // The lambda keeps ctx as a bare pointer, so the limits must not outlive the native call they
    // were made for.
    limits.checkpoint = [ctx] { bridge::throwIfScriptDeadlinePassed(ctx); };
    return limits;
}

// Changes only the bytes A to Z, whatever the locale, so multi-byte UTF-8 text passes through
// untouched: "Union" becomes "union".
void lowerAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

JSValue geomBoolean(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 2)
        return JS_ThrowTypeError(ctx, "geom.boolean(polysA, polysB, op?) requires at least 2 arguments");
    return guarded(ctx, [&] {
        // One budget serves both sets, so the bound applies to their sum: with the default of
        // 1000000 points, 600000 in the first set leaves 400000 for the second, and reading stops
        // at the first point beyond that.
        PointBudget budget(ctx, "geom.boolean: 两组多边形的点数合计超过上限：请先简化路径或分批运算");
        const GeomPolygons a = readPolygonSet(ctx, argv[0], budget);
        const GeomPolygons b = readPolygonSet(ctx, argv[1], budget);
        std::string op = "union";
        if (argc >= 3 && !JS_IsUndefined(argv[2])) {
            // Converted into a string of its own, so that a failed conversion leaves op at "union"
            // whatever it did to s.
            std::string s;
            if (toStringOr(ctx, argv[2], s)) op = std::move(s);
        }
        lowerAscii(op);
        return polygonsToJs(ctx, booleanPolygons(a, b, op, scriptLimits(ctx)));
    });
}

JSValue geomOffset(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 2)
        return JS_ThrowTypeError(ctx, "geom.offset(polys, deltaMm, opts?) requires polys and deltaMm");
    return guarded(ctx, [&] {
        PointBudget budget(ctx, "geom.offset: 输入多边形的点数超过上限：请先简化路径或分批外扩");
        const GeomPolygons polys = readPolygonSet(ctx, argv[0], budget);
        OffsetOptions o;
        // A delta that does not convert is NaN, which offsets nothing.
        o.delta = toNumberOr(ctx, argv[1], std::numeric_limits<double>::quiet_NaN());
        const Options opts(ctx, argc, argv, 2);
        o.joinType = opts.string("joinType", "round");
        o.miterLimit = opts.number("miterLimit", 2);
        // The lower bounds here and below keep a script from asking for an extremely fine result:
        // arcToleranceMm 0 becomes 0.01, simplifyMm 0 becomes 0.005. Options has already replaced
        // a number that is not finite by its default, so std::max never meets a NaN.
        o.arcTolerance = std::max(opts.number("arcToleranceMm", 0.05), 0.01);
        o.simplify = std::max(opts.number("simplifyMm", 0.03), 0.005);
        o.outerOnly = opts.boolean("outerOnly", false);
        o.fitBezier = opts.boolean("fitBezier", true);
        o.tolerance = std::max(opts.number("toleranceMm", 0.02), 0.005);
        o.limits = scriptLimits(ctx);

        // The pipeline reports an oversized outline as a flag instead of an exception; throwing
        // GeomTooLarge here gives the script the same RangeError as an oversized input.
        const OffsetResult r = runOffsetPipeline(polys, o);
        if (r.tooLarge)
            throw GeomTooLarge(
                "geom.offset: 外扩轮廓的点数将超过上限：请减小 deltaMm 或增大 arcToleranceMm / toleranceMm");
        Value out(ctx, newObject(ctx));
        setProp(ctx, out.get(), "ok", JS_NewBool(ctx, r.ok));
        setProp(ctx, out.get(), "contours", polygonsToJs(ctx, r.contours));
        // The array is held by a Value while it is filled, so leaving through an exception frees
        // it together with the curves already stored.
        Value curves(ctx, JS_NewArray(ctx));
        if (JS_IsException(curves.get())) throw ScriptException{};
        uint32_t i = 0;
        for (const BezierPath& path : r.curves)
            if (JS_SetPropertyUint32(ctx, curves.get(), i++, anchorsToJs(ctx, path)) < 0)
                throw ScriptException{};
        // release gives up the Value's reference, because setProp takes the array over; passing
        // get() instead would have it freed twice.
        setProp(ctx, out.get(), "curves", curves.release());
        // The extents are used only from a result that is ok; otherwise both sizes are 0 and the
        // script should look at ok first.
        setProp(ctx, out.get(), "widthMm", JS_NewFloat64(ctx, r.ok ? r.maxX - r.minX : 0.0));
        setProp(ctx, out.get(), "heightMm", JS_NewFloat64(ctx, r.ok ? r.maxY - r.minY : 0.0));
        return out.release();
    });
}

JSValue geomFitBezier(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "geom.fitBezier(pointsMm, opts?) requires points array");
    return guarded(ctx, [&] {
        PointBudget budget(ctx, "geom.fitBezier: 输入的点数超过上限：请先减少点数或分段拟合");
        const GeomPolygon points = readPoints(ctx, argv[0], budget);
        const Options opts(ctx, argc, argv, 1);
        // Paths count as closed here unless the script says otherwise, while dividePath defaults
        // to open.
        const bool closed = opts.boolean("closed", true);
        const double tolerance = std::max(opts.number("toleranceMm", 0.02), 0.002);
        // The temporary limits live until the end of this full expression, so the checkpoint
        // passed by reference stays valid during the whole fit.
        return anchorsToJs(ctx, fitBezierPath(points, tolerance, closed, scriptLimits(ctx).checkpoint));
    });
}

JSValue geomDividePath(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "geom.dividePath(anchorsOrPointsMm, opts?) requires path");
    return guarded(ctx, [&] {
        PointBudget budget(ctx, "geom.dividePath: 输入的锚点数超过上限：请先减少锚点或分段处理");
        const BezierPath anchors = readAnchors(ctx, argv[0], budget);
        const Options opts(ctx, argc, argv, 1);
        const bool closed = opts.boolean("closed", false);
        // Both count and stepMm are handed on with their defaults, 10 and 0; choosing between them
        // is left to dividePath.
        const int32_t count = opts.integer("count", 10);
        const double step = opts.number("stepMm", 0);
        return samplesToJs(ctx, dividePath(anchors, closed, count, step, scriptLimits(ctx)));
    });
}

JSValue geomMeasure(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "geom.measure(polysMm, closed?) requires polygons");
    return guarded(ctx, [&] {
        PointBudget budget(ctx, "geom.measure: 输入多边形的点数超过上限：请先简化路径或分批测量");
        const GeomPolygons polys = readPolygonSet(ctx, argv[0], budget);
        // Only an argument left out means closed. One that is passed goes by its truthiness, so an
        // explicit undefined measures the paths as open.
        const bool closed = argc < 2 ? true : truthy(ctx, argv[1]);
        const PolygonMeasure m = measurePolygons(polys, closed);
        // Without a contour there is no extent to subtract, so width and height are set to 0
        // instead of being computed from minX to maxY.
        const bool any = m.contourCount > 0;
        Value out(ctx, newObject(ctx));
        setProp(ctx, out.get(), "contourCount", JS_NewInt32(ctx, m.contourCount));
        setProp(ctx, out.get(), "totalAreaMm2", JS_NewFloat64(ctx, m.totalArea));
        setProp(ctx, out.get(), "totalLengthMm", JS_NewFloat64(ctx, m.totalLength));
        setProp(ctx, out.get(), "minX", JS_NewFloat64(ctx, m.minX));
        setProp(ctx, out.get(), "maxX", JS_NewFloat64(ctx, m.maxX));
        setProp(ctx, out.get(), "minY", JS_NewFloat64(ctx, m.minY));
        setProp(ctx, out.get(), "maxY", JS_NewFloat64(ctx, m.maxY));
        setProp(ctx, out.get(), "widthMm", JS_NewFloat64(ctx, any ? m.maxX - m.minX : 0.0));
        setProp(ctx, out.get(), "heightMm", JS_NewFloat64(ctx, any ? m.maxY - m.minY : 0.0));
        return out.release();
    });
}

JSValue pdfBoxToJs(JSContext* ctx, const PdfBox& box) {
    // A box that is not valid becomes null, so a script can tell it from a box of zero size.
    if (!box.valid) return JS_NULL;
    Value out(ctx, newObject(ctx));
    setProp(ctx, out.get(), "widthMm", JS_NewFloat64(ctx, box.widthMm));
    setProp(ctx, out.get(), "heightMm", JS_NewFloat64(ctx, box.heightMm));
    setProp(ctx, out.get(), "x0Pt", JS_NewFloat64(ctx, box.x0));
    setProp(ctx, out.get(), "y0Pt", JS_NewFloat64(ctx, box.y0));
    setProp(ctx, out.get(), "x1Pt", JS_NewFloat64(ctx, box.x1));
    setProp(ctx, out.get(), "y1Pt", JS_NewFloat64(ctx, box.y1));
    return out.release();
}

// Builds an array by calling convert on each item in order. convert must return a value it no
// longer owns, since the array takes it over, and may either throw or return an exception value;
// in both cases the partly filled array is freed by its Value.
template <typename Item, typename Convert>
JSValue listToJs(JSContext* ctx, const std::vector<Item>& items, Convert convert) {
    Value arr(ctx, JS_NewArray(ctx));
    if (JS_IsException(arr.get())) throw ScriptException{};
    uint32_t i = 0;
    for (const Item& item : items) {
        // The lists are capped, but building thousands of objects still takes a while.
        if ((i & 255) == 0) bridge::throwIfScriptDeadlinePassed(ctx);
        JSValue v = convert(item);
        // An exception value is caught before it is stored. JS_SetPropertyUint32 consumes v even
        // when it fails, so v needs no freeing here. The index moves on only with a store, which
        // makes the deadline check above run at items 0, 256, 512 and so on.
        if (JS_IsException(v) || JS_SetPropertyUint32(ctx, arr.get(), i++, v) < 0) throw ScriptException{};
    }
    return arr.release();
}

// Called only for an inspection that succeeded, which is why ok is a constant true; failures reach
// the script as exceptions from pdfInspect.
JSValue inspectionToJs(JSContext* ctx, const PdfInspection& r) {
    Value out(ctx, newObject(ctx));
    // Passes the length along, so a name holding a zero byte is not cut short there.
    const auto str = [&](const std::string& s) { return JS_NewStringLen(ctx, s.data(), s.size()); };
    setProp(ctx, out.get(), "ok", JS_NewBool(ctx, true));
    setProp(ctx, out.get(), "filePath", str(r.filePath));
    setProp(ctx, out.get(), "fileBytes", JS_NewInt64(ctx, r.fileBytes));
    setProp(ctx, out.get(), "pdfVersion", str(r.pdfVersion));
    setProp(ctx, out.get(), "encrypted", JS_NewBool(ctx, r.encrypted));
    setProp(ctx, out.get(), "hasIllustratorPrivateData", JS_NewBool(ctx, r.hasIllustratorPrivateData));
    setProp(ctx, out.get(), "pageCount", JS_NewInt32(ctx, r.pageCount));
    setProp(ctx, out.get(), "pages", listToJs(ctx, r.pages, [&](const PdfPageInfo& p) {
                Value page(ctx, newObject(ctx));
                setProp(ctx, page.get(), "pageNumber", JS_NewInt32(ctx, p.pageNumber));
                setProp(ctx, page.get(), "rotationDeg", JS_NewInt32(ctx, p.rotationDeg));
                setProp(ctx, page.get(), "mediaBox", pdfBoxToJs(ctx, p.mediaBox));
                setProp(ctx, page.get(), "trimBox", pdfBoxToJs(ctx, p.trimBox));
                setProp(ctx, page.get(), "bleedBox", pdfBoxToJs(ctx, p.bleedBox));
                setProp(ctx, page.get(), "cropBox", pdfBoxToJs(ctx, p.cropBox));
                return page.release();
            }));
    setProp(ctx, out.get(), "spotColors", listToJs(ctx, r.spotColors, str));
    setProp(ctx, out.get(), "fonts", listToJs(ctx, r.fonts, str));
    setProp(ctx, out.get(), "layers", listToJs(ctx, r.layers, str));
    setProp(ctx, out.get(), "images", listToJs(ctx, r.images, [&](const PdfImageInfo& im) {
                Value image(ctx, newObject(ctx));
                setProp(ctx, image.get(), "widthPx", JS_NewInt32(ctx, im.widthPx));
                setProp(ctx, image.get(), "heightPx", JS_NewInt32(ctx, im.heightPx));
                setProp(ctx, image.get(), "bitsPerComponent", JS_NewInt32(ctx, im.bitsPerComponent));
                setProp(ctx, image.get(), "colorSpace", str(im.colorSpace));
                return image.release();
            }));
    // Counts the listed images, so it always equals the length of the images array.
    setProp(ctx, out.get(), "imageCount", JS_NewInt32(ctx, static_cast<int32_t>(r.images.size())));
    return out.release();
}

JSValue pdfInspect(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "pdf.inspect(filePath) requires a file path");
    return guarded(ctx, [&] {
        std::string path;
        // A value that does not convert is treated like an empty path and gets the same message.
        if (!toStringOr(ctx, argv[0], path)) path.clear();
        if (path.empty()) return JS_ThrowPlainError(ctx, "PDF 文件路径不能为空");
        // A big file is scanned for a while on Illustrator's main thread: the scan stops at the
        // script's deadline like any native loop.
        const PdfStopCheck stop = [ctx] { return bridge::scriptDeadlinePassed(ctx); };
        // A path the locator cannot convert (no UTF-8) is read as it is written, as without one.
        std::optional<std::filesystem::path> file;
        // The pointer is loaded once, so the one tested is the one called. When it is null or
        // throws a std::exception, file stays empty and the path is read as written.
        if (const PdfFileLocator locate = g_locatePdf.load()) try {
                file = locate(path);
            } catch (const std::exception&) {
            }
        const PdfInspection r = file ? inspectPdfFile(*file, path, stop) : inspectPdfFile(path, stop);
        // Tested before ok, so a scan cut short by the deadline ends as a deadline and not as an
        // ordinary PDF error.
        if (r.stopped) throw bridge::ScriptDeadlineReached{};
        if (!r.ok) return JS_ThrowPlainError(ctx, "%s", r.message.c_str());
        return inspectionToJs(ctx, r);
    });
}

// The number after each function matches the parameters in its usage message, optional ones
// included: boolean(polysA, polysB, op?) has 3. Keep both in step when a parameter is added.
const bridge::NativeSpec kGeomNatives[] = {
    {"boolean", geomBoolean, 3},       {"offset", geomOffset, 3},   {"fitBezier", geomFitBezier, 2},
    {"dividePath", geomDividePath, 2}, {"measure", geomMeasure, 2},
};

const bridge::NativeSpec kPdfNatives[] = {
    {"inspect", pdfInspect, 1},
};

// The table is built on first use and kept for the life of the module, so installing into several
// contexts and counting share one instance.
const bridge::NativeNamespace& geomNamespace() {
    static const bridge::NativeNamespace ns = [] {
        bridge::NativeNamespace n("geom");
        n.add(kGeomNatives);
        return n;
    }();
    return ns;
}

const bridge::NativeNamespace& pdfNamespace() {
    static const bridge::NativeNamespace ns = [] {
        bridge::NativeNamespace n("pdf");
        n.add(kPdfNatives);
        return n;
    }();
    return ns;
}

} // namespace

void installGeomPdfApi(JSContext* ctx, PdfFileLocator locate) {
    // Replaces the locator for every context, not just this one; a null locate also clears an
    // earlier one.
    g_locatePdf.store(locate);
    JSValue global = JS_GetGlobalObject(ctx);
    geomNamespace().installOn(ctx, global);
    pdfNamespace().installOn(ctx, global);
    // JS_GetGlobalObject returns a reference of its own, which has to be given back once both
    // namespaces are installed.
    JS_FreeValue(ctx, global);
}

// Needs no context: the count comes from the same tables that are installed, so a native added to
// either one is counted without a change here.
std::size_t geomPdfNativeCount() {
    return geomNamespace().nativeCount() + pdfNamespace().nativeCount();
}

} // namespace tesk::geom

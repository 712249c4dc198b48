#include "geom/GeomPdfApi.h"

#include <quickjs.h>

#include "core/NativeGuard.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "geom/BezierFit.h"
#include "geom/GeomScriptValues.h"
#include "geom/OffsetPipeline.h"
#include "geom/PathMeasure.h"
#include "geom/PolygonBoolean.h"

namespace tesk::geom {

namespace {

using namespace script;

// Runs a native body behind the shared guard; a ScriptException means the script's exception
// is already pending and travels on as it is. Internal failures name the module.
template <typename Body> JSValue guarded(JSContext* ctx, Body&& body) {
    return bridge::guardNative(ctx, std::forward<Body>(body), "geom: ");
}

void lowerAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

JSValue geomBoolean(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 2)
        return JS_ThrowTypeError(ctx, "geom.boolean(polysA, polysB, op?) requires at least 2 arguments");
    return guarded(ctx, [&] {
        const GeomPolygons a = readPolygonSet(ctx, argv[0]);
        const GeomPolygons b = readPolygonSet(ctx, argv[1]);
        std::string op = "union";
        if (argc >= 3 && !JS_IsUndefined(argv[2])) {
            std::string s;
            if (toStringOr(ctx, argv[2], s)) op = std::move(s);
        }
        lowerAscii(op);
        return polygonsToJs(ctx, booleanPolygons(a, b, op));
    });
}

JSValue geomOffset(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 2)
        return JS_ThrowTypeError(ctx, "geom.offset(polys, deltaMm, opts?) requires polys and deltaMm");
    return guarded(ctx, [&] {
        const GeomPolygons polys = readPolygonSet(ctx, argv[0]);
        OffsetOptions o;
        // A delta that does not convert is NaN, which offsets nothing.
        o.delta = toNumberOr(ctx, argv[1], std::numeric_limits<double>::quiet_NaN());
        const Options opts(ctx, argc, argv, 2);
        o.joinType = opts.string("joinType", "round");
        o.miterLimit = opts.number("miterLimit", 2);
        o.arcTolerance = std::max(opts.number("arcToleranceMm", 0.05), 0.01);
        o.simplify = std::max(opts.number("simplifyMm", 0.03), 0.005);
        o.outerOnly = opts.boolean("outerOnly", false);
        o.fitBezier = opts.boolean("fitBezier", true);
        o.tolerance = std::max(opts.number("toleranceMm", 0.02), 0.005);

        const OffsetResult r = runOffsetPipeline(polys, o);
        Value out(ctx, newObject(ctx));
        setProp(ctx, out.get(), "ok", JS_NewBool(ctx, r.ok));
        setProp(ctx, out.get(), "contours", polygonsToJs(ctx, r.contours));
        Value curves(ctx, JS_NewArray(ctx));
        if (JS_IsException(curves.get())) throw ScriptException{};
        uint32_t i = 0;
        for (const BezierPath& path : r.curves)
            if (JS_SetPropertyUint32(ctx, curves.get(), i++, anchorsToJs(ctx, path)) < 0)
                throw ScriptException{};
        setProp(ctx, out.get(), "curves", curves.release());
        setProp(ctx, out.get(), "widthMm", JS_NewFloat64(ctx, r.ok ? r.maxX - r.minX : 0.0));
        setProp(ctx, out.get(), "heightMm", JS_NewFloat64(ctx, r.ok ? r.maxY - r.minY : 0.0));
        return out.release();
    });
}

JSValue geomFitBezier(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "geom.fitBezier(pointsMm, opts?) requires points array");
    return guarded(ctx, [&] {
        const GeomPolygon points = readPoints(ctx, argv[0]);
        const Options opts(ctx, argc, argv, 1);
        const bool closed = opts.boolean("closed", true);
        const double tolerance = std::max(opts.number("toleranceMm", 0.02), 0.002);
        return anchorsToJs(ctx, fitBezierPath(points, tolerance, closed));
    });
}

JSValue geomDividePath(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "geom.dividePath(anchorsOrPointsMm, opts?) requires path");
    return guarded(ctx, [&] {
        const BezierPath anchors = readAnchors(ctx, argv[0]);
        const Options opts(ctx, argc, argv, 1);
        const bool closed = opts.boolean("closed", false);
        const int32_t count = opts.integer("count", 10);
        const double step = opts.number("stepMm", 0);
        return samplesToJs(ctx, dividePath(anchors, closed, count, step));
    });
}

JSValue geomMeasure(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "geom.measure(polysMm, closed?) requires polygons");
    return guarded(ctx, [&] {
        const GeomPolygons polys = readPolygonSet(ctx, argv[0]);
        const bool closed = argc < 2 ? true : truthy(ctx, argv[1]);
        const PolygonMeasure m = measurePolygons(polys, closed);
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

JSValue pdfInspect(JSContext* ctx, JSValueConst, int argc, JSValueConst*) {
    if (argc < 1) return JS_ThrowTypeError(ctx, "pdf.inspect(filePath) requires a file path");
    return JS_ThrowPlainError(ctx, "pdf.inspect 暂不可用：此版本的插件还不能检查 PDF 文件，请更新插件后再试");
}

void defineFunction(JSContext* ctx, JSValueConst obj, const char* name, JSCFunction* fn, int length) {
    JS_SetPropertyStr(ctx, obj, name, bridge::newGuardedFunction(ctx, fn, name, length));
}

} // namespace

void installGeomPdfApi(JSContext* ctx) {
    JSValue global = JS_GetGlobalObject(ctx);

    JSValue geomObj = JS_NewObject(ctx);
    defineFunction(ctx, geomObj, "boolean", geomBoolean, 3);
    defineFunction(ctx, geomObj, "offset", geomOffset, 3);
    defineFunction(ctx, geomObj, "fitBezier", geomFitBezier, 2);
    defineFunction(ctx, geomObj, "dividePath", geomDividePath, 2);
    defineFunction(ctx, geomObj, "measure", geomMeasure, 2);
    JS_SetPropertyStr(ctx, global, "geom", geomObj);

    JSValue pdfObj = JS_NewObject(ctx);
    defineFunction(ctx, pdfObj, "inspect", pdfInspect, 1);
    JS_SetPropertyStr(ctx, global, "pdf", pdfObj);

    JS_FreeValue(ctx, global);
}

} // namespace tesk::geom

#include "geom/GeomPdfApi.h"

#include <quickjs.h>

namespace tesk::geom {

namespace {

JSValue pdfInspect(JSContext* ctx, JSValueConst, int argc, JSValueConst*) {
  if (argc < 1) return JS_ThrowTypeError(ctx, "pdf.inspect(filePath) requires a file path");
  return JS_ThrowPlainError(ctx, "pdf.inspect 暂不可用：此版本的插件还不能检查 PDF 文件，请更新插件后再试");
}

}  // namespace

void installGeomPdfApi(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);

  JSValue geomObj = JS_NewObject(ctx);
  JS_SetPropertyStr(ctx, global, "geom", geomObj);

  JSValue pdfObj = JS_NewObject(ctx);
  JS_SetPropertyStr(ctx, pdfObj, "inspect", JS_NewCFunction(ctx, pdfInspect, "inspect", 1));
  JS_SetPropertyStr(ctx, global, "pdf", pdfObj);

  JS_FreeValue(ctx, global);
}

}  // namespace tesk::geom

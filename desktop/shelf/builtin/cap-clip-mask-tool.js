// Clipping masks made for the selection or per artboard, or released in the selection.
const missing = (v) => v === undefined || v === null;
const action = params.action ? String(params.action) : "createSelection";
if (action === "release") {
  const r = doc.releaseClipMasks({ selectedOnly: true, removeMaskPaths: Boolean(missing(params.removeMaskPaths) ? false : params.removeMaskPaths) });
  console.log(`已释放 ${r.releasedCount || 0} 个剪切蒙版`);
  return r;
}
const mode = action === "createArtboards" ? "artboards" : "selection";
const r = doc.makeClipMask({ mode: mode, marginMm: Number(missing(params.marginMm) ? 0.0 : params.marginMm) });
// The count the native reports: an artboard pass that found nothing made no group.
console.log(`已创建剪切蒙版（模式：${mode} · 数量 ${r.maskedCount || 0}）`);
return r;

// A spot-colour die-cut line around the selection by the plug-in's die-cut generator.
const absent = (v) => v === undefined || v === null;
const mm = absent(params.offsetMm) ? 2 : Number(params.offsetMm);
const spot = params.spotName ? String(params.spotName) : "DieCut_Spot";
const join = params.joinType ? String(params.joinType) : "round";
const outerOnly = absent(params.outerOnly) ? true : Boolean(params.outerOnly);
const fitToleranceMm = Math.max(0.005, absent(params.fitToleranceMm) ? 0.02 : Number(params.fitToleranceMm));
const layerName = params.layerName ? String(params.layerName) : "DieCut";
const strokeWidthPt = Math.max(0.1, absent(params.strokeWidthPt) ? 1 : Number(params.strokeWidthPt));

const res = doc.addDieCutOffset(mm, spot, join, {
  outerOnly: outerOnly,
  fitToleranceMm: fitToleranceMm,
  layerName: layerName,
  strokeWidthPt: strokeWidthPt,
  overprint: true,
});
const isClipper = String(res.engine || "").startsWith("clipper2");
const modeLabel = outerOnly ? "仅外轮廓" : "含内轮廓";
const eng = isClipper ? `Clipper2 ${modeLabel}(${res.contours}条/${res.points}锚点)` : "外框刀线";
console.log(`已生成${eng}（${res.widthMm.toFixed(1)} × ${res.heightMm.toFixed(1)} mm · 专色 ${res.spotColor} · 图层 ${res.layer}）`);
return res;

// The selected stroked paths get a dash pattern, a stroke width and an end cap.
const missing = (v) => v === undefined || v === null;
const dashPt = Number(missing(params.dashPt) ? 6.0 : params.dashPt);
const gapPt = Number(missing(params.gapPt) ? 4.0 : params.gapPt);
const widthPt = Number(missing(params.strokeWidthPt) ? 0.5 : params.strokeWidthPt);
const cap = params.cap ? String(params.cap) : "butt";
const res = doc.batchNormalizeStrokes({ selectedOnly: true, setWidthPt: widthPt, cap: cap, dashArray: [dashPt, gapPt] });
console.log(`已将 ${res.modifiedPaths} 条选中路径设为虚线（${dashPt}pt / ${gapPt}pt · 线宽 ${widthPt}pt）`);
return res;

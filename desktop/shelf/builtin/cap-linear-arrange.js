// The selected objects side by side or one below the other at a fixed gap, aligned across.
const items = doc.getSelectionItems();
if (!items || items.length < 2) throw new Error("请至少选中 2 个对象进行线性排列");
const horizontal = (params.direction ? String(params.direction) : "horizontal") === "horizontal";
const gap = Number(params.gapMm === undefined || params.gapMm === null ? 5.0 : params.gapMm);
const align = params.align ? String(params.align) : "center";
// Array sort is stable, so equal keys keep the selection order.
const sorted = items.slice().sort(horizontal ? (p, q) => p.leftMm - q.leftMm : (p, q) => q.topMm - p.topMm);
const F = sorted[0];
const midY = (F.topMm + F.bottomMm) * 0.5;
const midX = (F.leftMm + F.rightMm) * 0.5;
let cursor = horizontal ? F.leftMm : F.topMm;
const ops = [];
for (const it of sorted) {
  if (horizontal) {
    let top = it.topMm;
    if (align === "top") top = F.topMm;
    else if (align === "bottom") top = F.bottomMm + it.heightMm;
    else if (align === "center") top = midY + it.heightMm * 0.5;
    ops.push({ id: it.id, setLeftMm: cursor, setTopMm: top });
    cursor += it.widthMm + gap;
  } else {
    let left = it.leftMm;
    if (align === "left" || align === "top") left = F.leftMm;
    else if (align === "right" || align === "bottom") left = F.rightMm - it.widthMm;
    else if (align === "center") left = midX - it.widthMm * 0.5;
    ops.push({ id: it.id, setLeftMm: left, setTopMm: cursor });
    cursor -= it.heightMm + gap;
  }
}
const res = doc.transformItems(ops);
console.log(`已将 ${res.processed} 个对象` + (horizontal ? "水平" : "垂直") + `排列（间距 ${gap}mm）`);
return res;

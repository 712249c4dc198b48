// The selected objects, in selection order, centred in the cells of a grid.
const items = doc.getSelectionItems();
if (!items || items.length < 2) throw new Error("请至少选中 2 个对象进行矩阵排列");
const absent = (v) => v === undefined || v === null;
const cols = Math.max(1, Math.round(Number(absent(params.cols) ? 4 : params.cols)));
const gapX = Number(absent(params.gapXmm) ? 5.0 : params.gapXmm);
const gapY = Number(absent(params.gapYmm) ? 5.0 : params.gapYmm);
let left = Infinity, top = -Infinity, W = 0, H = 0;
for (const it of items) {
  left = Math.min(left, it.leftMm);
  top = Math.max(top, it.topMm);
  W = Math.max(W, it.widthMm);
  H = Math.max(H, it.heightMm);
}
const ops = items.map((it, i) => {
  const r = Math.floor(i / cols), k = i % cols;
  const cellLeft = left + k * (W + gapX);
  const cellTop = top - r * (H + gapY);
  return { id: it.id, setLeftMm: cellLeft + (W - it.widthMm) * 0.5, setTopMm: cellTop - (H - it.heightMm) * 0.5 };
});
const res = doc.transformItems(ops);
console.log(`已将 ${res.processed} 个对象排成 ${cols} 列矩阵（间距 ${gapX}×${gapY}mm）`);
return { processed: res.processed, cols: cols, rows: Math.ceil(items.length / cols) };

// Copies of the selection, block after block, in one direction.
const items = doc.getSelectionItems();
const bounds = doc.getSelectionBounds();
if (!items || !items.length) throw new Error("请先选中要克隆的对象");
const absent = (v) => v === undefined || v === null;
const dir = params.direction ? String(params.direction) : "right";
const count = Math.max(1, Math.min(50, Math.round(Number(absent(params.count) ? 3 : params.count))));
const gap = Number(absent(params.gapMm) ? 3 : params.gapMm);
const stepX = bounds.widthMm + gap;
const stepY = bounds.heightMm + gap;
const ops = [];
for (let k = 1; k <= count; ++k) {
  const tx = dir === "right" ? k * stepX : dir === "left" ? -k * stepX : 0;
  const ty = dir === "up" ? k * stepY : dir === "down" ? -k * stepY : 0;
  for (const it of items) ops.push({ id: it.id, txMm: tx, tyMm: ty, copy: true });
}
const res = doc.transformItems(ops);
console.log(`已向「${dir}」克隆 ${count} 份（新建 ${res.copied} 个对象 · 间距 ${gap}mm）`);
return res;

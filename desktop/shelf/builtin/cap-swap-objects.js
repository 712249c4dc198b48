// Two selected objects trade places, by their centres or by their top-left corners.
const items = doc.getSelectionItems();
if (!items || items.length !== 2) throw new Error("请先恰好选中 2 个需要互换位置的对象");
const mode = params.anchor ? String(params.anchor) : "center";
const a = items[0], b = items[1];
let ax, ay, bx, by;
if (mode === "topLeft") {
  ax = b.leftMm - a.leftMm; ay = b.topMm - a.topMm;
  bx = a.leftMm - b.leftMm; by = a.topMm - b.topMm;
} else {
  const cx = (o) => (o.leftMm + o.rightMm) * 0.5;
  const cy = (o) => (o.topMm + o.bottomMm) * 0.5;
  ax = cx(b) - cx(a); ay = cy(b) - cy(a);
  bx = cx(a) - cx(b); by = cy(a) - cy(b);
}
const res = doc.transformItems([{ id: a.id, txMm: ax, tyMm: ay }, { id: b.id, txMm: bx, tyMm: by }]);
console.log("已互换 2 个对象位置（对齐基准：" + (mode === "topLeft" ? "左上角" : "中心点") + "）");
return res;

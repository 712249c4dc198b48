// A frame around the selection: rectangle, rounded rectangle, ellipse or hexagon, or a guide.
const b = doc.getSelectionBounds();
if (!b || !b.count) throw new Error("请先选中参考对象");
const missing = (v) => v === undefined || v === null;
const shape = params.shapeType ? String(params.shapeType) : "roundedRect";
const margin = Number(missing(params.marginMm) ? 2.0 : params.marginMm);
const radius = Number(missing(params.cornerRadiusMm) ? 3.0 : params.cornerRadiusMm);
const asGuide = Boolean(missing(params.asGuide) ? false : params.asGuide);
const res = doc.addShape(shape, {
  xMm: b.leftMm - margin,
  yMm: b.topMm + margin,
  widthMm: b.widthMm + 2 * margin,
  heightMm: b.heightMm + 2 * margin,
  cornerRadiusMm: radius,
  strokeWidthPt: 0.5,
  strokeCmyk: [100, 0, 0, 0],
  asGuide: asGuide,
});
console.log(`已绘制辅助${asGuide ? '参考线' : '图形'}（${shape} · ${(b.widthMm + margin * 2).toFixed(1)}×${(b.heightMm + margin * 2).toFixed(1)}mm）`);
return res;

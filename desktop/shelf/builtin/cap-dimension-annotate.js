// Width and height dimension lines with end ticks and millimetre labels around the selection.
const b = doc.getSelectionBounds();
if (!b || !b.count) throw new Error("请先在画板中选中至少一个对象");
const missing = (v) => v === undefined || v === null;
const gap = Number(missing(params.gapMm) ? 4.0 : params.gapMm);
const tick = Number(missing(params.tickMm) ? 1.8 : params.tickMm);
const fontSize = Number(missing(params.fontSizePt) ? 9.0 : params.fontSizePt);
const dec = Math.min(3, Math.max(0, Math.round(Number(missing(params.decimals) ? 1 : params.decimals))));
const layer = params.layerName ? String(params.layerName) : "Dimensions";
const spot = params.spotColor ? String(params.spotColor) : "";
const style = { closed: false, layer: layer, strokeWidthPt: 0.5, strokeCmyk: [100, 0, 0, 0] };
if (spot) style.spotColor = spot;
const line = (x1, y1, x2, y2) => doc.addPath([[x1, y1], [x2, y2]], style);
const textOpts = { fontSizePt: fontSize, layer: layer, fillSpot: spot };

const y = b.topMm + gap;
line(b.leftMm, y, b.rightMm, y);
line(b.leftMm, y - tick, b.leftMm, y + tick);
line(b.rightMm, y - tick, b.rightMm, y + tick);
const wLabel = `${b.widthMm.toFixed(dec)} mm`;
doc.addText(wLabel, (b.leftMm + b.rightMm) * 0.5 - 6, b.topMm + gap + 2.0, textOpts);

const x = b.rightMm + gap;
line(x, b.bottomMm, x, b.topMm);
line(x - tick, b.topMm, x + tick, b.topMm);
line(x - tick, b.bottomMm, x + tick, b.bottomMm);
const hLabel = `${b.heightMm.toFixed(dec)} mm`;
doc.addText(hLabel, b.rightMm + gap + 2.0, (b.topMm + b.bottomMm) * 0.5 - 1.5, textOpts);

console.log(`已在「${layer}」图层生成尺寸标注：宽 ${wLabel} × 高 ${hLabel}（共 ${b.count} 个对象）`);
return { widthMm: b.widthMm, heightMm: b.heightMm, layer: layer, count: b.count };

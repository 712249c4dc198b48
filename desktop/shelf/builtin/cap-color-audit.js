// Colour statistics of the document or the selection.
const absent = (v) => v === undefined || v === null;
const res = doc.scanColors({
  selectedOnly: Boolean(absent(params.selectedOnly) ? false : params.selectedOnly),
  hairlinePt: Number(absent(params.hairlinePt) ? 0.25 : params.hairlinePt),
});
console.log(`扫描 ${res.scannedPaths} 路径：CMYK ${res.cmykCount} · RGB ${res.rgbCount} · 专色 ${res.spotCount} · 四色黑 ${res.richBlackCount} · 细线 ${res.hairlineStrokeCount}`);
return res;

// The selection repeated as a grid; optionally the active artboard fitted around all art.
const absent = (v) => v === undefined || v === null;
const cols = Math.max(1, Math.round(Number(absent(params.cols) ? 3 : params.cols)));
const rows = Math.max(1, Math.round(Number(absent(params.rows) ? 2 : params.rows)));
const gapX = Number(absent(params.gapXmm) ? 3 : params.gapXmm);
const gapY = Number(absent(params.gapYmm) ? 3 : params.gapYmm);
const fit = Boolean(absent(params.fitArtboard) ? false : params.fitArtboard);
const res = doc.cloneSelectedGrid(cols, rows, gapX, gapY);
let abInfo = null;
if (fit) {
  doc.menuCommand("selectall");
  abInfo = doc.fitArtboardToSelection(Number(absent(params.artboardMarginMm) ? 5 : params.artboardMarginMm));
}
let msg = `拼版完成：${res.cols}列 × ${res.rows}行（新建 ${res.created} 个副本，单件 ${res.cellWidthMm.toFixed(1)}×${res.cellHeightMm.toFixed(1)} mm）`;
if (abInfo) msg += ` · 画板已适配至 ${abInfo.widthMm.toFixed(1)}×${abInfo.heightMm.toFixed(1)} mm`;
console.log(msg);
return { grid: res, artboard: abInfo };

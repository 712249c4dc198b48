// Every artboard of the document laid out in rows of a given number of columns.
const absent = (v) => v === undefined || v === null;
const cols = Math.max(1, Math.round(Number(absent(params.cols) ? 3 : params.cols)));
const gapXmm = Number(absent(params.gapXmm) ? 20 : params.gapXmm);
const gapYmm = Number(absent(params.gapYmm) ? 20 : params.gapYmm);
const res = doc.manageArtboards("arrangeGrid", { cols: cols, gapXmm: gapXmm, gapYmm: gapYmm });
console.log(`已将 ${res.arrangedCount || 0} 个画板排成 ${cols} 列（间距 ${gapXmm}×${gapYmm}mm）`);
return res;

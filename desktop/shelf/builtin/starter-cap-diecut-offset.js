// A die-cut line in a spot colour, the given millimetres outside the selection.
const mm = params.offsetMm === undefined || params.offsetMm === null ? 2.0 : Number(params.offsetMm);
const spot = params.spotName ? String(params.spotName) : "DieCut_Spot";
const res = doc.addDieCutOffset(mm, spot);
console.log(`已生成刀线 #${res.id}（${res.widthMm.toFixed(1)} × ${res.heightMm.toFixed(1)} mm）`);
return res;

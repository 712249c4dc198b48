// A rectangle around the selection, the margin outside its bounds, on the layer "Guides".
const margin = params.marginMm === undefined || params.marginMm === null ? 1.5 : Number(params.marginMm);
const res = doc.addRectBorder(margin, "Guides");
console.log(`已添加矩形边框 #${res.id}（${res.widthMm.toFixed(1)} × ${res.heightMm.toFixed(1)} mm）`);
return res;

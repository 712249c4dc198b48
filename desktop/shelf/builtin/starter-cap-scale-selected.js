// The selection scaled by one factor about its centre.
const f = params.factor === undefined || params.factor === null ? 1.25 : Number(params.factor);
const n = doc.scaleSelected(f);
console.log(`已将 ${n} 个选中对象等比缩放 ${f} 倍`);
return { modified: n, factor: f };

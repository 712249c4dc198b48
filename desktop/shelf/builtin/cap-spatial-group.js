// Objects that overlap, touch or lie within the gap of each other become one group each.
const gapMm = Number(params.gapMm === undefined || params.gapMm === null ? 1 : params.gapMm);
const res = doc.spatialGroupSelected({ gapMm: gapMm });
// With fewer than two objects nothing is clustered: every selected object is a cluster of its own.
const clusters = res.clusterCount === undefined ? res.inputCount : res.clusterCount;
console.log(`智能群组完成：按间距 ≤${gapMm}mm 自动聚类为 ${clusters} 个独立群组`);
return res;

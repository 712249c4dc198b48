// Total length (how many metres of cutting rule) and closed area of the selected paths.
const res = doc.getPathMetrics({ selectedOnly: true });
const length = Number(res.totalLengthMm || 0);
const m = (length / 1000.0).toFixed(3);
const cm2 = (Number(res.totalAreaMm2 || 0) / 100.0).toFixed(2);
console.log(`路径度量：总长 ${Number(res.totalLengthMm || 0).toFixed(1)} mm (${m} m) · 总面积 ${cm2} cm²`);
return res;

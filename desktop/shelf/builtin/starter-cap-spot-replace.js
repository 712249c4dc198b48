// Every path painted with one spot colour gets another in its place.
const from = params.fromSpot ? String(params.fromSpot) : "PANTONE 185 C";
const to = params.toSpot ? String(params.toSpot) : "PANTONE 485 C";
const total = doc.count();
const changed = doc.replaceSpotColor(from, to);
console.log(`扫描 ${total} 个路径，已替换 ${changed} 处专色（${from} → ${to}）`);
return { totalScanned: total, replaced: changed, from: from, to: to };

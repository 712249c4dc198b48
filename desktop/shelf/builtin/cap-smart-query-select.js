// Selects the objects of the document that match a type, a spot colour, a layer and a width.
const query = {};
const type = params.type ? String(params.type) : "";
if (type && type !== "all") query.type = type;
const spot = (params.spotColor ? String(params.spotColor) : "").trim();
if (spot) query.spotColor = spot;
const layer = (params.layer ? String(params.layer) : "").trim();
if (layer) query.layer = layer;
const maxWidth = Number(params.maxWidthMm === undefined || params.maxWidthMm === null ? 0 : params.maxWidthMm);
if (maxWidth > 0) query.maxWidthMm = maxWidth;
const res = doc.selectByQuery(query);
console.log(`共扫描 ${res.scanned} 个对象，已精准选中 ${res.matched} 个匹配对象`);
return res;

// One artboard around each selected top-level object, named by its place in the selection.
const marginMm = Number(params.marginMm === undefined || params.marginMm === null ? 3 : params.marginMm);
const prefix = params.prefix ? String(params.prefix) : "Artboard";
const res = doc.manageArtboards("createFromSelection", { marginMm: marginMm, prefix: prefix });
console.log(`已为选中对象新建 ${res.createdCount || 0} 个独立画板（留白 ${marginMm}mm）`);
return res;

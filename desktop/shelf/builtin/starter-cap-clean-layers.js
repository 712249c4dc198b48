// Top-level layers without art are deleted; the last layer always stays.
const n = doc.removeEmptyLayers();
console.log(`已清理 ${n} 个空图层`);
return { removedEmptyLayers: n };

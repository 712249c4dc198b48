// Guides, stray points, empty paths and then empty layers removed from the whole document.
const missing = (v) => v === undefined || v === null;
const flag = (v, d) => Boolean(missing(v) ? d : v);
const cln = doc.cleanupDocument({
  removeGuides: flag(params.removeGuides, true),
  removeStrayPoints: flag(params.removeStrayPoints, true),
  removeEmptyPaths: flag(params.removeEmptyPaths, true),
  unlockAll: flag(params.unlockAll, false),
  unhideAll: flag(params.unhideAll, false),
});
const emptyLayers = flag(params.removeEmptyLayers, true) ? doc.removeEmptyLayers() : 0;
console.log(`清理完成：参考线 ${cln.removedGuides || 0} · 孤点 ${cln.removedStrayPoints || 0} · 空路径 ${cln.removedEmptyPaths || 0} · 空图层 ${emptyLayers}`);
return { cleanup: cln, removedEmptyLayers: emptyLayers };

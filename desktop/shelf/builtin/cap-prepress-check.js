// Preflight of the whole document; optionally outlines every text and removes empty layers.
// Everything is read before anything changes.
const absent = (v) => v === undefined || v === null;
const stats = doc.getStats();
const spots = doc.listSpotColors();
const layers = doc.listLayers();
const textsBefore = doc.listTexts(false);
const colors = doc.scanColors({ selectedOnly: false });

let outlined = 0;
if (Boolean(absent(params.outlineAllText) ? false : params.outlineAllText) && textsBefore.length) {
  doc.selectByQuery({ type: "text" });
  outlined = doc.outlineTextSelected();
}
let cleanedLayers = 0;
if (Boolean(absent(params.cleanEmptyLayers) ? true : params.cleanEmptyLayers)) cleanedLayers = doc.removeEmptyLayers();

const spotSummary = spots.length ? spots.map((s) => `${s.name}(${s.usedCount})`).join("、") : "无专色";
console.log(`文档「${stats.documentName}」：${stats.totalPaths} 路径 · ${layers.length} 图层 · ${stats.artboardCount || 1} 画板`);
console.log(`色彩体检：RGB ${colors.rgbCount || 0} 处 · 四色黑 ${colors.richBlackCount || 0} 处 · 极细线 ${colors.hairlineStrokeCount || 0} 处`);
console.log(`专色：${spotSummary} | 未转曲文本：${textsBefore.length} 处` +
            (outlined !== 0 ? `（已转曲 ${outlined}）` : "") +
            (cleanedLayers !== 0 ? ` · 清空层 ${cleanedLayers}` : ""));
return { stats: stats, colors: colors, spotsCount: spots.length, textsBefore: textsBefore.length, outlined: outlined, cleanedLayers: cleanedLayers };

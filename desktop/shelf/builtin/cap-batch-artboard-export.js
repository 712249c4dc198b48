// Every artboard exported as its own file; text is outlined in the files only and stays live
// in the document.
const absent = (v) => v === undefined || v === null;
const outputDir = (params.outputDir ? String(params.outputDir) : "C:/Users/Public/tesk_exports").trim();
const format = params.format ? String(params.format) : "pdf";
const res = doc.exportArtboards({
  outputDir: outputDir,
  format: format,
  prefix: params.prefix ? String(params.prefix) : "page",
  dpi: Number(absent(params.dpi) ? 300 : params.dpi),
  outlineText: Boolean(absent(params.outlineText) ? true : params.outlineText),
  trimMarks: Boolean(absent(params.trimMarks) ? false : params.trimMarks),
  bleedMm: Number(absent(params.bleedMm) ? 3 : params.bleedMm),
});
console.log(`多画板导出完成：共导出 ${res.exportedCount} 个 ${format.toUpperCase()} 文件至 ${outputDir}`);
return res;

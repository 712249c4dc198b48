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
// The native skips an artboard whose file cannot be written; with none written the run has
// produced nothing, and telling the designer it is done would send them looking for files that
// are not there.
if (!res || !res.exportedCount)
  throw new Error(`没有导出任何画板文件到 ${outputDir}：请确认该文件夹可以写入、磁盘空间充足，` +
                  `且同名文件没有被其他程序打开，然后重试`);
console.log(`多画板导出完成：共导出 ${res.exportedCount} 个 ${format.toUpperCase()} 文件至 ${outputDir}`);
// The native goes on past an artboard it could not write; a designer handing the files to the
// printer must learn which pages are missing rather than count the files themselves.
const written = new Set((res.files || []).map((f) => f.artboardIndex));
const missing = doc.getArtboards().filter((a) => a && !written.has(a.index));
if (missing.length)
  console.log(`有 ${missing.length} 个画板未能导出：` +
              missing.map((a) => `#${a.index + 1}「${a.name || `Artboard_${a.index + 1}`}」`).join("、") +
              `。请确认同名文件没有被其他程序打开、磁盘空间充足，然后重新导出`);
return res;

// The active artboard fitted to the selection and, when asked, exported as one file.
const absent = (v) => v === undefined || v === null;
const ab = doc.fitArtboardToSelection(Number(absent(params.marginMm) ? 3 : params.marginMm));
const outputPath = (params.outputPath ? String(params.outputPath) : "").trim();
let exp = null;
if (Boolean(absent(params.doExport) ? false : params.doExport) && outputPath) {
  const format = params.format ? String(params.format) : "png";
  const dpi = Number(absent(params.dpi) ? 150 : params.dpi);
  // The file's extension follows the format chosen: the form's default path ends in .png, and a
  // PDF or SVG written under that name opens in no reader as what it is. The format's extension
  // goes after the whole name the designer gave: swapping the extension instead would write
  // box.png's PDF over the box.pdf beside it, a file nobody named here.
  const extensions = { png: [".png"], jpg: [".jpg", ".jpeg"], jpeg: [".jpg", ".jpeg"], pdf: [".pdf"], svg: [".svg"] };
  const known = /\.(png|jpe?g|pdf|svg)$/i;
  const wanted = extensions[format.toLowerCase()];
  let path = outputPath;
  if (wanted && known.test(path) && !wanted.some((e) => path.toLowerCase().endsWith(e))) path += wanted[0];
  exp = doc.exportFile(format, path, {
    dpi: dpi,
    transparent: Boolean(absent(params.transparent) ? true : params.transparent),
    cropToActiveArtboard: true,
  });
}
console.log(`画板 #${ab.artboardIndex + 1} 已适配至 ${ab.widthMm.toFixed(1)} × ${ab.heightMm.toFixed(1)} mm` +
            (exp ? ` · 已导出 ${exp.format.toUpperCase()} (${(exp.bytes / 1024).toFixed(1)} KB)` : ""));
return { artboard: ab, exported: exp };

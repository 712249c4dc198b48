// Every selected object resized on its own to a target width, height or box.
const items = doc.getSelectionItems();
if (!items || !items.length) throw new Error("请先选中需要统一尺寸的对象");
const absent = (v) => v === undefined || v === null;
const mode = params.mode ? String(params.mode) : "widthKeepRatio";
const wMm = Number(absent(params.widthMm) ? 50 : params.widthMm);
const hMm = Number(absent(params.heightMm) ? 50 : params.heightMm);
const ops = items.map((it) => {
  if (mode === "widthKeepRatio" && it.widthMm > 0) {
    const f = wMm / it.widthMm;
    return { id: it.id, scaleX: f, scaleY: f };
  }
  if (mode === "heightKeepRatio" && it.heightMm > 0) {
    const f = hMm / it.heightMm;
    return { id: it.id, scaleX: f, scaleY: f };
  }
  if (mode === "fitBox" && it.widthMm > 0 && it.heightMm > 0) {
    const f = Math.min(wMm / it.widthMm, hMm / it.heightMm);
    return { id: it.id, scaleX: f, scaleY: f };
  }
  return { id: it.id, setWidthMm: wMm, setHeightMm: hMm };
});
const res = doc.transformItems(ops);
console.log(`已批量调整 ${res.processed} 个对象尺寸（目标 ${wMm}×${hMm}mm · ${mode}）`);
return res;

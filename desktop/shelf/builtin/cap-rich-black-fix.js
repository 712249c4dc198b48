// Rich four-colour blacks and very dark RGB colours become single black K100.
const absent = (v) => v === undefined || v === null;
const overprint = absent(params.overprint) ? true : Boolean(params.overprint);
const res = doc.convertRichBlackToSingleBlack({
  selectedOnly: absent(params.selectedOnly) ? false : Boolean(params.selectedOnly),
  minK: absent(params.minK) ? 80 : Number(params.minK),
  minOtherSum: absent(params.minOtherSum) ? 30 : Number(params.minOtherSum),
  convertRgbBlack: absent(params.convertRgbBlack) ? true : Boolean(params.convertRgbBlack),
  overprint: overprint,
});
console.log(`四色黑治理完成：共转换 ${res.convertedPaths} 条路径为纯单黑 K100（` + (overprint ? "已设叠印" : "未设叠印") + "）");
return res;

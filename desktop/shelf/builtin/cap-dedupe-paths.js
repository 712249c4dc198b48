// Deletes paths that lie exactly on an earlier path, forwards or backwards.
const absent = (v) => v === undefined || v === null;
const res = doc.removeDuplicatePaths({
  selectedOnly: Boolean(absent(params.selectedOnly) ? false : params.selectedOnly),
  toleranceMm: Number(absent(params.toleranceMm) ? 0.05 : params.toleranceMm),
});
console.log(`路径去重完成：已移除 ${res.removedDuplicates} 条完全重叠的重复路径`);
return res;

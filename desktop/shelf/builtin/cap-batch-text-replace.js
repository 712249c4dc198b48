// Find and replace in the document's text frames; each replacement keeps the formatting of the
// text it replaces.
const missing = (v) => v === undefined || v === null;
const findStr = params.findStr ? String(params.findStr) : "";
const replaceStr = missing(params.replaceStr) ? "" : String(params.replaceStr);
if (!findStr) throw new Error("请按住 Alt 点击本胶囊设置要查找的文案内容");
const res = doc.findReplaceText(findStr, replaceStr, {
  selectedOnly: Boolean(missing(params.selectedOnly) ? false : params.selectedOnly),
  caseSensitive: Boolean(missing(params.caseSensitive) ? true : params.caseSensitive),
});
console.log(`已完成文案替换：「${findStr}」→「${replaceStr}」，共修改 ${res.framesModified} 个文本框、${res.replacements} 处`);
return res;

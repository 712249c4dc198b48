// Aligns the selection's visible bounds or spaces the objects evenly.
const mode = params.mode ? String(params.mode) : "center";
const moved = doc.alignSelected(mode);
console.log(`已完成对齐/分布（模式：${mode}），共调整 ${moved} 个对象`);
return { mode: mode, moved: moved };

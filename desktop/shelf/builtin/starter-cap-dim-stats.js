// How many objects are selected and how large their visible bounds are.
const b = doc.getSelectionBounds();
console.log(`已选中 ${b.count} 个对象，可视化尺寸 ${b.widthMm.toFixed(2)} × ${b.heightMm.toFixed(2)} mm`);
return b;

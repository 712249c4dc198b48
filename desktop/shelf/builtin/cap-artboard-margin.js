// The active artboard fitted to the selection with a margin (a negative margin shrinks it).
const margin = Number(params.marginMm === undefined || params.marginMm === null ? 5 : params.marginMm);
const ab = doc.fitArtboardToSelection(margin);
console.log(`画板 #${ab.artboardIndex + 1} 已适配至 ${ab.widthMm.toFixed(1)} × ${ab.heightMm.toFixed(1)} mm（留白 ${margin}mm）`);
return ab;

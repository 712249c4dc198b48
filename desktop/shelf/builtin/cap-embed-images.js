// Linked images embedded without a dialog, so the print file carries every image.
const selectedOnly = Boolean(params.selectedOnly === undefined || params.selectedOnly === null ? false : params.selectedOnly);
const imgs = doc.listImages({ selectedOnly: selectedOnly });
const linked = imgs.filter((i) => i.kind === "linked");
const emb = linked.length ? doc.embedImages({ selectedOnly: selectedOnly }) : { embeddedCount: 0, failedCount: 0 };
console.log(`图片巡检：共 ${imgs.length} 张（链接图 ${linked.length} 张），已嵌入 ${emb.embeddedCount} 张`);
return { totalImages: imgs.length, linkedBefore: linked.length, embedded: emb };

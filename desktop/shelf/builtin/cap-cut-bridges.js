// Breaks the selected die-cut paths into pieces that leave equally spaced uncut bridges. A path
// that gives no piece stays as it is and is not counted.
const absent = (v) => v === undefined || v === null;
const bridgeCount = Math.max(1, Math.round(Number(absent(params.bridgeCount) ? 4 : params.bridgeCount)));
const bridgeW = Math.max(0.2, Number(absent(params.bridgeWidthMm) ? 1.5 : params.bridgeWidthMm));
const removeOriginal = Boolean(absent(params.removeOriginal) ? true : params.removeOriginal);

// A selected clip group gives its clipping path, which frames artwork and is no cut line:
// cutting it would delete the mask and bare everything it hides.
const read = doc.readPaths({ selectedOnly: true, maxPaths: 100 });
const paths = read ? read.filter((p) => !p.isClippingMask) : read;
if (!paths || !paths.length) throw new Error("请先选中需要留连接点的刀线路径");
const specs = [];
const oldIds = [];
const n = bridgeCount, w = bridgeW;
for (const p of paths) {
  if (!p.segments || p.segments.length < 2) continue;
  const L = Number(p.lengthMm || 0);
  if (L <= w * n + 2) continue;
  const samples = geom.dividePath(p.segments, { closed: Boolean(p.closed), stepMm: Math.max(0.25, w * 0.25) });
  if (!samples || samples.length < 6) continue;
  const D = samples[samples.length - 1].distanceMm || L;
  const P = D / n;
  const h = w * 0.5;
  let run = [];
  let pieces = 0;
  const close = () => {
    if (run.length >= 2) {
      specs.push({
        segments: run.map((s) => ({ p: [s.x, s.y], corner: true })),
        closed: false,
        layer: p.layer,
        strokeWidthPt: 0.5,
        strokeCmyk: [0, 100, 0, 0],
      });
      pieces += 1;
    }
    run = [];
  };
  for (const s of samples) {
    if (Math.abs((s.distanceMm % P) - P * 0.5) < h) close();
    else run.push(s);
  }
  close();
  if (pieces > 0 && p.id) oldIds.push(p.id);
}
if (!specs.length) throw new Error("路径长度不足以切割指定数量的连接点");
const drawn = doc.drawPaths(specs, {});
if (removeOriginal && oldIds.length) doc.deleteByIds(oldIds);
console.log(`已为 ${oldIds.length} 条刀线各留 ${bridgeCount} 处 ${bridgeW}mm 连接点（生成 ${drawn.createdCount} 段刀线）`);
return { processed: oldIds.length, segmentsCreated: drawn.createdCount, bridgeCount: bridgeCount, bridgeWidthMm: bridgeW };

// Breaks the selected die-cut paths into pieces that leave equally spaced uncut bridges. A path
// that gives no piece stays as it is and is not counted. A group or compound path whose members
// were all cut away goes with them, instead of staying behind empty for the designer to find.
const absent = (v) => v === undefined || v === null;
const bridgeCount = Math.max(1, Math.round(Number(absent(params.bridgeCount) ? 4 : params.bridgeCount)));
const bridgeW = Math.max(0.2, Number(absent(params.bridgeWidthMm) ? 1.5 : params.bridgeWidthMm));
const removeOriginal = Boolean(absent(params.removeOriginal) ? true : params.removeOriginal);

// A selected clip group gives its clipping path, which frames artwork and is no cut line:
// cutting it would delete the mask and bare everything it hides. A mask that is a compound path
// gives its members, which carry no mask mark of their own: their compound path does.
const read = doc.readPaths({ selectedOnly: true, maxPaths: 101 });
// One path past the limit tells that the selection holds more die lines than one run takes: the
// rest would go to the die without bridges, and the pieces fall out.
if (read && read.length > 100)
  throw new Error("选中的刀线路径超过 100 条，本次只能为其中一部分留连接点：请分批选中（每次不超过 100 条路径）后重试");
// The read also stops before the path that would take it past 200,000 anchors.
if (read && read.truncated)
  throw new Error("选中路径的锚点超过 200000 个，本次只能为其中一部分留连接点：请分批选中后重试");
const compoundMasks = new Set();
if (read && read.some((p) => p.parentId)) {
  const compounds = doc.queryItems({ type: "compoundPath", includeHidden: true, includeLocked: true, limit: 20000 });
  for (const c of compounds || []) if (c.isClippingMask) compoundMasks.add(c.id);
}
const paths = read ? read.filter((p) => !p.isClippingMask && !compoundMasks.has(p.parentId)) : read;
if (!paths || !paths.length) throw new Error("请先选中需要留连接点的刀线路径");
// A die line in a spot colour is a plate of its own, which the die maker picks out by name:
// pieces in process magenta would print on the box and leave the die without its cut, so they
// keep the line's spot, tint, width and overprint. Other lines are marked in thin magenta.
const pieceStroke = (p) => {
  const s = p.stroke;
  if (s && s.painted && s.kind === "spot" && s.spot)
    return { strokeSpot: s.spot, strokeTint: s.tint, strokeWidthPt: s.widthPt > 0 ? s.widthPt : 0.5,
             strokeOverprint: Boolean(s.overprint) };
  return { strokeWidthPt: 0.5, strokeCmyk: [0, 100, 0, 0] };
};
const specs = [];
const oldIds = [];
const holders = [];
const n = bridgeCount, w = bridgeW;
for (const p of paths) {
  if (!p.segments || p.segments.length < 2) continue;
  const L = Number(p.lengthMm || 0);
  if (L <= w * n + 2) continue;
  const samples = geom.dividePath(p.segments, { closed: Boolean(p.closed), stepMm: Math.max(0.25, w * 0.25) });
  if (!samples || samples.length < 6) continue;
  // The samples run in whole steps and stop short of the end by up to one step: the last piece
  // would leave that much of the line uncut, and on a closed path the stretch back to the start.
  // The line's end, or the start again, closes the samples.
  const last = samples[samples.length - 1];
  const ends = p.closed ? null : geom.dividePath(p.segments, { closed: false, count: 1 });
  const end = p.closed
    ? Object.assign({}, samples[0], {
      distanceMm: last.distanceMm + Math.hypot(samples[0].x - last.x, samples[0].y - last.y),
    })
    : ends && ends.length === 2 ? ends[1] : null;
  if (end && end.distanceMm > last.distanceMm + 1e-9) samples.push(Object.assign({}, end, { edge: true }));
  const D = samples[samples.length - 1].distanceMm || L;
  const P = D / n;
  const h = w * 0.5;
  const stroke = pieceStroke(p);
  let run = [];
  let pieces = 0;
  // A stretch holding fewer than two of the samples in whole steps is too short to be a piece of
  // its own.
  const close = () => {
    if (run.filter((s) => !s.edge).length >= 2) {
      specs.push(Object.assign({
        segments: run.map((s) => ({ p: [s.x, s.y], corner: true })),
        closed: false,
        layer: p.layer,
      }, stroke));
      pieces += 1;
    }
    run = [];
  };
  // A piece ends and the next begins exactly half a bridge either side of each bridge's middle,
  // at a point between the two samples around it: ending at the samples themselves made every
  // bridge wider than asked by up to two sample steps, and a bridge narrower than a step could
  // fall between two samples and be lost.
  const gapStart = (k) => k * P + P * 0.5 - h;
  const gapEnd = (k) => k * P + P * 0.5 + h;
  const inGap = (d) => {
    const k = Math.floor(d / P);
    return d > gapStart(k) && d < gapEnd(k);
  };
  const at = (a, b, d) => {
    const f = (d - a.distanceMm) / (b.distanceMm - a.distanceMm);
    return { x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f, distanceMm: d, edge: true };
  };
  let prev = null;
  for (const s of samples) {
    if (prev && s.distanceMm > prev.distanceMm) {
      for (let k = Math.floor(prev.distanceMm / P); k * P <= s.distanceMm; k += 1) {
        const start = gapStart(k), end = gapEnd(k);
        if (start >= prev.distanceMm && start < s.distanceMm) {
          if (start > prev.distanceMm) run.push(at(prev, s, start));
          close();
        }
        if (end > prev.distanceMm && end <= s.distanceMm) run = end < s.distanceMm ? [at(prev, s, end)] : [];
      }
    }
    if (!inGap(s.distanceMm)) run.push(s);
    prev = s;
  }
  close();
  if (pieces > 0 && p.id) {
    oldIds.push(p.id);
    if (p.parentId) holders.push(p.parentId);
  }
}
if (!specs.length) throw new Error("路径长度不足以切割指定数量的连接点");
const drawn = doc.drawPaths(specs, {});
// The containers the deletion left with no member, and in turn theirs; one that held nothing
// before is none of them, and a clip group keeps its mask, so it is never emptied.
const emptiedHolders = () => {
  if (!holders.length) return [];
  const limit = 20000;
  const all = doc.queryItems({ recursive: true, includeHidden: true, includeLocked: true, limit: limit });
  // A document past the query's limit may hold members the list leaves out.
  if (!all || all.length >= limit) return [];
  const parentOf = new Map();
  const members = new Map();
  for (const item of all) {
    parentOf.set(item.id, item.parentId);
    if (item.parentId) members.set(item.parentId, (members.get(item.parentId) || 0) + 1);
  }
  // The query lists nothing below its 28th level, so a container that deep may hold more.
  const deep = (id) => {
    let levels = 0;
    for (let p = parentOf.get(id); p && levels < 28; p = parentOf.get(p)) levels += 1;
    return levels >= 28;
  };
  const emptied = [];
  const todo = holders.slice();
  while (todo.length) {
    const id = todo.pop();
    if (!parentOf.has(id) || members.get(id) || emptied.includes(id) || deep(id)) continue;
    emptied.push(id);
    const parent = parentOf.get(id);
    if (parent) {
      members.set(parent, members.get(parent) - 1);
      todo.push(parent);
    }
  }
  return emptied;
};
if (removeOriginal && oldIds.length) {
  doc.deleteByIds(oldIds);
  const emptied = emptiedHolders();
  if (emptied.length) doc.deleteByIds(emptied);
}
console.log(`已为 ${oldIds.length} 条刀线各留 ${bridgeCount} 处 ${bridgeW}mm 连接点（生成 ${drawn.createdCount} 段刀线）`);
return { processed: oldIds.length, segmentsCreated: drawn.createdCount, bridgeCount: bridgeCount, bridgeWidthMm: bridgeW };

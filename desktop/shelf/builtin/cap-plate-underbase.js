// A finishing plate (white ink, spot UV, foil, embossing): spot-filled shapes that follow the
// selection's outlines, inset or grown. A shape's holes stay open: each outline is drawn with
// the holes inside it as one compound path, so the plate never covers a ring's hole.
const absent = (v) => v === undefined || v === null;
const craft = params.craftType ? String(params.craftType) : "WhiteInk";
const deltaMm = absent(params.offsetMm) ? -0.15 : Number(params.offsetMm);
const layer = params.layerName ? String(params.layerName) : craft;
const spot = params.spotName ? String(params.spotName) : craft;
const overprint = absent(params.overprint) ? true : Boolean(params.overprint);

const paths = doc.readPaths({ selectedOnly: true, clipAware: true, maxPaths: 2001 });
// One path past the limit tells that the selection holds more than one run takes: the rest
// would be left out of the result without a word.
if (paths && paths.length > 2000)
  throw new Error("选中的路径超过 2000 条，本次只能为其中一部分生成工艺底板：请分批选中（每次不超过 2000 条路径）后重试");
// The read also stops before the path that would take it past 200,000 anchors.
if (paths && paths.truncated)
  throw new Error("选中路径的锚点超过 200000 个，本次只能为其中一部分生成工艺底板：请分批选中后重试");
if (!paths || !paths.length) throw new Error("请先选中要制作工艺底板的矢量对象");
const usable = paths.filter((p) => p.segments && p.segments.length >= 3);
if (!usable.length) throw new Error("选中对象中未检测到有效闭合路径");
const off = geom.offset(usable, deltaMm, { joinType: "round", outerOnly: false, fitBezier: true, toleranceMm: 0.02 });
const curves = (off && off.curves) || [];
if (!curves.length) throw new Error("内缩/外扩后轮廓为空，请减小内缩量");

// Nesting of the contours: a contour inside an odd number of others is a hole of the smallest
// contour around it.
const polys = off.contours || [];
const box = polys.map((pts) => {
  let l = Infinity, r = -Infinity, b = Infinity, t = -Infinity;
  for (const q of pts) { l = Math.min(l, q[0]); r = Math.max(r, q[0]); b = Math.min(b, q[1]); t = Math.max(t, q[1]); }
  return { l: l, r: r, b: b, t: t, area: (r - l) * (t - b) };
});
const inside = (pt, pts) => {
  let c = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const a = pts[i], d = pts[j];
    if ((a[1] > pt[1]) !== (d[1] > pt[1]) && pt[0] < (d[0] - a[0]) * (pt[1] - a[1]) / (d[1] - a[1]) + a[0]) c = !c;
  }
  return c;
};
const parent = curves.map(() => -1);
const depth = curves.map(() => 0);
if (polys.length === curves.length) {
  for (let i = 0; i < polys.length; ++i) {
    if (!polys[i].length) continue;
    const pt = polys[i][0];
    for (let j = 0; j < polys.length; ++j) {
      if (i === j || !polys[j].length) continue;
      const bj = box[j];
      if (pt[0] < bj.l || pt[0] > bj.r || pt[1] < bj.b || pt[1] > bj.t || bj.area < box[i].area) continue;
      if (!inside(pt, polys[j])) continue;
      depth[i] += 1;
      if (parent[i] < 0 || box[j].area < box[parent[i]].area) parent[i] = j;
    }
  }
}
// The plate is its spot fill alone: the drawing's default black keyline would print round every
// shape on the black plate and reach past the inset.
const spec = (c) => ({ segments: c, closed: true, layer: layer, fillSpot: spot, clearStroke: true, overprint: overprint });
const holes = curves.map(() => []);
const plain = [];
const shapes = [];
for (let i = 0; i < curves.length; ++i) {
  if (depth[i] % 2 === 1 && parent[i] >= 0) holes[parent[i]].push(i);
}
for (let i = 0; i < curves.length; ++i) {
  if (depth[i] % 2 === 1 && parent[i] >= 0) continue;
  if (holes[i].length) shapes.push([i].concat(holes[i]));
  else plain.push(spec(curves[i]));
}
let created = 0;
if (plain.length || !shapes.length) created += doc.drawPaths(plain, { layer: layer }).createdCount;
for (const s of shapes)
  created += doc.drawPaths(s.map((i) => spec(curves[i])), { layer: layer, asCompound: true }).createdCount;

console.log(`已在「${layer}」图层生成 ${created} 个 ${spot} 工艺专色块（偏移 ${deltaMm}mm · ` + (overprint ? "已叠印" : "未叠印") + "）");
return { layer: layer, spot: spot, offsetMm: deltaMm, created: created };

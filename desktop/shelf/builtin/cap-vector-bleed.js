// The selection's outer outline grown by the bleed, stroked as a thin line, with crop marks at
// the trim corners; a plain bleed box when the selection gives no outline.
const absent = (v) => v === undefined || v === null;
const bleedMm = absent(params.bleedMm) ? 3 : Number(params.bleedMm);
const joinType = params.joinType ? String(params.joinType) : "miter";
const layer = params.layerName ? String(params.layerName) : "Bleed";
const spot = params.spotColor ? String(params.spotColor) : "";
const addCropMarks = absent(params.addCropMarks) ? true : Boolean(params.addCropMarks);
const markLen = absent(params.markLengthMm) ? 5 : Number(params.markLengthMm);

const b = doc.getSelectionBounds();
if (!b || !b.count) throw new Error("请先选中需要添加出血的对象");
const paths = doc.readPaths({ selectedOnly: true, clipAware: true, maxPaths: 2001 });
// One path past the limit tells that the selection holds more than one run takes: the rest
// would be left out of the result without a word.
if (paths && paths.length > 2000)
  throw new Error("选中的路径超过 2000 条，本次只能为其中一部分生成出血：请分批选中（每次不超过 2000 条路径）后重试");
// The read also stops before the path that would take it past 200,000 anchors.
if (paths && paths.truncated)
  throw new Error("选中路径的锚点超过 200000 个，本次只能为其中一部分生成出血：请分批选中后重试");

const paint = { strokeWidthPt: 0.5, strokeCmyk: [0, 100, 0, 0], overprint: true };
if (spot) paint.spotColor = spot;
let contoursCreated = 0;
let curves = [];
if (paths && paths.length) {
  const usable = paths.filter((p) => p.segments && p.segments.length >= 2);
  if (usable.length) {
    // A placed or embedded image selected beside the art, or grouped with it, has no path of its
    // own, yet the bleed must go round it as round the art (the crop marks already take its
    // bounds in): its box stands in for its outline. One inside a clipping group is left to the
    // clipping path the paths above already hold, since the mask hides the rest of the photo. A
    // locked photo in the group is printed like the rest, so it counts too.
    const images = doc.queryItems({ selectedOnly: true, imagesOnly: true, groupPenetrate: true, maskPenetrate: false, includeLocked: true, limit: 20000 });
    for (const it of images || []) {
      if ((it.type !== "placed" && it.type !== "raster") || !(it.widthMm > 0) || !(it.heightMm > 0)) continue;
      usable.push({
        segments: [[it.leftMm, it.topMm], [it.rightMm, it.topMm], [it.rightMm, it.bottomMm], [it.leftMm, it.bottomMm]],
        closed: true,
      });
    }
    const res = geom.offset(usable, bleedMm, { joinType: joinType, outerOnly: true, fitBezier: true, toleranceMm: 0.03 });
    if (res && Array.isArray(res.curves) && res.curves.length) curves = res.curves;
  }
}
if (curves.length) {
  const specs = curves.map((c) => Object.assign({ segments: c, closed: true, layer: layer }, paint));
  const drawn = doc.drawPaths(specs, { layer: layer });
  contoursCreated = (drawn && drawn.createdCount) || specs.length;
}
if (contoursCreated === 0) {
  doc.addShape("rect", Object.assign({
    xMm: b.leftMm - bleedMm,
    yMm: b.topMm + bleedMm,
    widthMm: b.widthMm + 2 * bleedMm,
    heightMm: b.heightMm + 2 * bleedMm,
    layer: layer,
  }, paint));
  contoursCreated = 1;
}

let marks = 0;
if (addCropMarks) {
  const gap = Math.max(1.5, bleedMm);
  const L = b.leftMm, R = b.rightMm, T = b.topMm, B = b.bottomMm;
  const lines = [
    [[L - gap - markLen, T], [L - gap, T]],
    [[L, T + gap], [L, T + gap + markLen]],
    [[R + gap, T], [R + gap + markLen, T]],
    [[R, T + gap], [R, T + gap + markLen]],
    [[L - gap - markLen, B], [L - gap, B]],
    [[L, B - gap], [L, B - gap - markLen]],
    [[R + gap, B], [R + gap + markLen, B]],
    [[R, B - gap], [R, B - gap - markLen]],
  ];
  for (const pts of lines) {
    doc.addPath(pts, { closed: false, layer: layer, strokeWidthPt: 0.35, strokeCmyk: [100, 100, 100, 100] });
    marks += 1;
  }
}

console.log(`已生成 ${bleedMm}mm 矢量出血（${contoursCreated} 条外扩轮廓` +
            (marks > 0 ? ` + ${marks} 条裁切角线` : "") + ` · 图层 ${layer}）`);
return { bleedMm: bleedMm, contoursCreated: contoursCreated, cropMarks: marks, layer: layer };

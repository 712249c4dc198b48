// Marks that divide each selected path into equal lengths: ticks across the path or dots.
const missing = (v) => v === undefined || v === null;
const count = Math.min(100, Math.max(2, Math.round(Number(missing(params.count) ? 6 : params.count))));
const size = Number(missing(params.markerSizeMm) ? 1.5 : params.markerSizeMm);
const style = params.markerStyle ? String(params.markerStyle) : "tick";
const paths = doc.readPaths({ selectedOnly: true, maxPaths: 31 });
// One path past the limit tells that the selection holds more than one run takes: the rest
// would be left unmarked while the run reads as done.
if (paths && paths.length > 30)
  throw new Error("选中的路径超过 30 条，本次只能为其中一部分生成等分标记：请分批选中（每次不超过 30 条路径）后重试");
// The read also stops before the path that would take it past 200,000 anchors.
if (paths && paths.truncated)
  throw new Error("选中路径的锚点超过 200000 个，本次只能为其中一部分生成等分标记：请分批选中后重试");
if (!paths || !paths.length) throw new Error("请先选中至少 1 条路径");
let created = 0;
for (const p of paths) {
  const pts = geom.dividePath(p.segments, { closed: Boolean(p.closed), count: count });
  for (const q of pts) {
    if (style === "dot") {
      doc.addShape("ellipse", { xMm: q.x - 0.5 * size, yMm: q.y + 0.5 * size, widthMm: size, heightMm: size, fillCmyk: [0, 100, 0, 0] });
    } else {
      const nx = -q.ty * size, ny = q.tx * size;
      doc.addPath([[q.x - nx, q.y - ny], [q.x + nx, q.y + ny]], { closed: false, strokeWidthPt: 0.5, strokeCmyk: [0, 100, 0, 0] });
    }
    created += 1;
  }
}
console.log(`已按 ${count} 等分标记 ${paths.length} 条路径（共生成 ${created} 个等分标记）`);
return { paths: paths.length, markersCreated: created };

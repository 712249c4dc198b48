// The two host scripts: the read-only extraction of outlines, preview and fonts, and the
// replacement of recognised lines by live text (one script, one undo step).

#include "ocr/OutlinedTextEngine.h"

#include <QJsonDocument>

namespace tesk::desktop {

// Supplies the JavaScript that runs against the host's document. The extraction script is constant
// and takes its options from params; it settles on a region, gathers paths into units and returns
// them with a preview and font names. The replacement script is a template whose first statement
// receives a JSON list of jobs. buildReplacementScript checks the requested lines against a
// recognition session, fills in the defaults and writes that list, so the job field names are a
// contract between the C++ and the template and must change together. Both scripts end in a
// top-level return, so they have to run as a function body.
const QString& OutlinedTextEngine::outlineExtractionScript() {
    // Locked and hidden art never becomes a unit: a replacement deletes only the glyphs a
    // designer can see and edit.
    static const QString text = QStringLiteral(R"JS(
const P = (typeof params === 'object' && params) ? params : {};
let scopeSel = P.selectedOnly !== false;
const includeFonts = P.includeFonts !== false;
const hint = String(P.targetTextHint || '').replace(/\s+/g, '');
const r3 = (v) => { const n = Number(v); return isFinite(n) ? Math.round(n * 1000) / 1000 : 0; };
const list = (v) => (Array.isArray(v) ? v : []);
let target = null, anchor = null;
if (scopeSel) {
  const b = doc.getSelectionBounds();
  if (b && b.count > 0 && b.widthMm > 0.05 && b.heightMm > 0.05) {
    anchor = { leftMm: b.leftMm, topMm: b.topMm, rightMm: b.rightMm, bottomMm: b.bottomMm };
    target = { leftMm: b.leftMm, topMm: b.topMm, rightMm: b.rightMm, bottomMm: b.bottomMm,
               widthMm: b.widthMm, heightMm: b.heightMm, count: b.count };
  } else {
    scopeSel = false;
  }
}
const query = (sel, everything) => list(doc.queryItems({ selectedOnly: sel, recursive: true, groupPenetrate: true,
  maskPenetrate: true, boundsMode: 'geometric', limit: 6000, includeLocked: !!everything, includeHidden: !!everything }));
let items = query(scopeSel, false);
if (scopeSel && hint.length >= 2) {
  let n = 0;
  for (const it of items) if (!it.hidden && !it.isGuide && (it.type === 'compoundPath' || it.type === 'path')) n++;
  if (n <= 2) { scopeSel = false; items = query(false, false); }
}
if (!scopeSel) {
  const boards = list(doc.getArtboards());
  let ab = null;
  for (const a of boards) if (a && a.active) { ab = a; break; }
  if (!ab && boards.length) ab = boards[0];
  let abr = null;
  if (ab && ab.widthMm > 0.05 && ab.heightMm > 0.05)
    abr = { l: ab.leftMm, t: ab.topMm, r: ab.leftMm + ab.widthMm, b: ab.topMm - ab.heightMm };
  let u = null;
  for (const it of items) {
    if (it.hidden || it.isGuide || it.isClippingMask) continue;
    if (['path', 'compoundPath', 'raster', 'placed'].indexOf(it.type) < 0) continue;
    const l = Number(it.leftMm), t = Number(it.topMm), r = Number(it.rightMm), b = Number(it.bottomMm);
    if (![l, t, r, b].every(isFinite)) continue;
    u = u ? { l: Math.min(u.l, l), t: Math.max(u.t, t), r: Math.max(u.r, r), b: Math.min(u.b, b) } : { l, t, r, b };
  }
  const unionCounts = !!u && (u.r - u.l) > 0.1 && (u.t - u.b) > 0.1;
  let useBoard = !!abr;
  if (useBoard && anchor) {
    const cx = (anchor.leftMm + anchor.rightMm) / 2, cy = (anchor.topMm + anchor.bottomMm) / 2;
    if (cx < abr.l - 5 || cx > abr.r + 5 || cy > abr.t + 5 || cy < abr.b - 5) useBoard = false;
  }
  const grow = (x, pad) => ({ l: x.l - pad, t: x.t + pad, r: x.r + pad, b: x.b - pad });
  const padOf = (x) => Math.min(20, Math.max(1, 0.02 * Math.max(x.r - x.l, x.t - x.b)));
  let rect = null;
  if (useBoard && unionCounts) {
    const box = { l: Math.min(abr.l, u.l), t: Math.max(abr.t, u.t), r: Math.max(abr.r, u.r), b: Math.min(abr.b, u.b) };
    rect = ((box.r - box.l) <= 2.5 * (abr.r - abr.l) && (box.t - box.b) <= 2.5 * (abr.t - abr.b)) ? grow(box, padOf(box)) : abr;
  } else if (!useBoard && unionCounts) {
    rect = grow(u, padOf(u));
  } else if (abr) {
    rect = abr;
  } else {
    throw new Error('未检测到有效画板或矢量对象');
  }
  target = { leftMm: rect.l, topMm: rect.t, rightMm: rect.r, bottomMm: rect.b,
             widthMm: rect.r - rect.l, heightMm: rect.t - rect.b, count: 0 };
}
let hasRasterOrPlaced = false, hasClippingMasks = false, liveTextCount = 0;
const imageIds = [];
const info = {};
for (const it of items) {
  if (it.hidden || it.isGuide) continue;
  if (it.isClippingMask || it.isClipGroup) hasClippingMasks = true;
  if (it.type === 'raster' || it.type === 'placed') {
    hasRasterOrPlaced = true;
    if (imageIds.length < 200) imageIds.push(it.id);
  }
  if (it.type === 'text') liveTextCount++;
  if (it.type === 'compoundPath' || it.type === 'path')
    info[it.id] = { type: it.type, parent: it.parentId, layer: it.layer, locked: !!it.locked,
                    l: it.leftMm, t: it.topMm, r: it.rightMm, b: it.bottomMm };
}
// Locked or hidden art, also by a locked or hidden group around it, or left out of the plain
// query by its layer.
const all = {}, shut = {};
for (const it of query(scopeSel, true)) {
  all[it.id] = it;
  if (!info[it.id] && (it.type === 'compoundPath' || it.type === 'path')) shut[it.id] = true;
}
// The groups themselves at every depth, which the penetrating query walks through without listing:
// a locked or hidden group inside an open one shuts its art too.
for (const it of list(doc.queryItems({ selectedOnly: scopeSel, recursive: true, type: 'group',
    boundsMode: 'geometric', limit: 6000, includeLocked: true, includeHidden: true })))
  if (!all[it.id]) all[it.id] = it;
const closed = (id) => {
  for (let x = all[id], k = 0; x && k < 64; x = all[x.parentId], k++) if (x.locked || x.hidden || shut[x.id]) return true;
  return false;
};
const paths = list(doc.readPaths({ selectedOnly: scopeSel, clipAware: false, maxPaths: 5000, maxPoints: 180000 }));
const units = [], byKey = {};
const none = { painted: false, kind: 'none' };
for (const p of paths) {
  if (!p || p.isGuide || p.isClippingMask) continue;
  const own = info[p.id];
  if ((own && own.locked) || closed(p.id) || closed(p.parentId)) continue;
  const fill = p.fill || none, stroke = p.stroke || none;
  if (!fill.painted && !stroke.painted) continue;
  const segs = list(p.segments);
  if (segs.length < 2) continue;
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  const conv = [];
  for (const s of segs) {
    const a = s.p || [0, 0], i = s.in || a, o = s.out || a;
    conv.push([r3(a[0]), r3(a[1]), r3(i[0]), r3(i[1]), r3(o[0]), r3(o[1])]);
    x0 = Math.min(x0, Number(a[0])); x1 = Math.max(x1, Number(a[0]));
    y0 = Math.min(y0, Number(a[1])); y1 = Math.max(y1, Number(a[1]));
  }
  const parent = info[p.parentId];
  const inCompound = !!parent && parent.type === 'compoundPath';
  const key = inCompound ? 'c:' + p.parentId : 'p:' + p.id;
  let u = byKey[key];
  if (!u) {
    const src = inCompound ? parent : own;
    const b = src ? src : { l: x0, t: y1, r: x1, b: y0 };
    u = { unitId: inCompound ? p.parentId : p.id, parentId: inCompound ? parent.parent : p.parentId,
          type: inCompound ? 'compoundPath' : 'path', layer: p.layer || (inCompound ? parent.layer : '') || '',
          leftMm: r3(b.l), topMm: r3(b.t), rightMm: r3(b.r), bottomMm: r3(b.b), areaMm2: r3(p.areaMm2),
          fill: fill, stroke: stroke, strokeWidthPt: Number(stroke.widthPt) || 0, subpaths: [] };
    byKey[key] = u;
    units.push(u);
  } else {
    u.areaMm2 = r3(u.areaMm2 + Math.abs(Number(p.areaMm2) || 0));
    if (!(u.fill && u.fill.painted) && fill.painted) u.fill = fill;
  }
  u.subpaths.push({ closed: !!p.closed, segs: conv });
}
const maxDim = Math.max(target.widthMm, target.heightMm, 1.0);
const dpi = Math.min(300, Math.max(72, Math.round(1600 / (maxDim / 25.4))));
let previewDataUrl = '', previewW = 0, previewH = 0;
try {
  const cap = doc.capturePreviewPng({ boundsMm: { leftMm: target.leftMm, topMm: target.topMm, rightMm: target.rightMm,
    bottomMm: target.bottomMm }, dpi: dpi, background: 'white', selectedOnly: scopeSel, includeDataUrl: true });
  if (cap && cap.dataUrl) { previewDataUrl = String(cap.dataUrl); previewW = cap.pixelWidth | 0; previewH = cap.pixelHeight | 0; }
} catch (e) {}
const fontNames = [];
if (includeFonts) {
  try { for (const f of list(doc.listFonts({ limit: 5000 }))) if (f && f.name) fontNames.push(String(f.name)); } catch (e) {}
}
return { selectedOnly: scopeSel, bounds: target, hasRasterOrPlaced, hasClippingMasks, liveTextCount, units,
         imageIds, fontNames, previewDataUrl, previewW, previewH };
)JS");
    // The script widens its scope to the whole document when the selection has no usable bounds,
    // or when a hint of two or more characters comes with at most two paths. The region is then
    // the artboard joined with the art, unless that exceeds 2.5 times the board in either
    // direction, when the board alone is used. Paths under one compound path share a unit, so a
    // letter with a hole is one glyph. The preview aims at 1600 pixels on the longer side: 200 mm
    // gives 203 dpi, within 72 to 300. A failed preview or font list is left empty without failing
    // the run.
    return text;
}

namespace {

// The order of steps within a job matters. The new text is created first, so a failed addText
// throws while that line's outlines still exist. It is then stretched, moved and turned, and
// placed above the anchor, which must happen before the deletion because the anchor is itself one
// of the glyphs. Deleting the glyphs comes last. An error in a later job does not take back
// earlier ones within the script; only the witness check runs over all jobs before the first
// change.
const QString& replacementTemplate() {
    static const QString text = QStringLiteral(R"JS(const jobs = %1;
// The item numbers of the glyphs name them only in the document they were recognised in: after
// a switch to another document none of a line's glyphs is found there, and the new text must
// not be written into it. A line read from a picture alone names no glyphs; the pictures it was
// read from stand witness for it instead. The run fails before it changes anything.
for (const j of jobs) {
  if (Array.isArray(j.witnessIds) && j.witnessIds.length > 0 && !(doc.selectByIds(j.witnessIds) > 0))
    throw new Error('识别时的转曲文字不在当前文档中（可能已切换到其他文档，或原曲线已被删除），未作任何修改。请切回识别时的文档，重新调用 recognize_outlined_text 识别后再替换。');
}
const r2 = (v) => { const n = Number(v); return isFinite(n) ? Math.round(n * 100) / 100 : 0; };
const fontList = (() => { try { const l = doc.listFonts({ limit: 5000 }); return Array.isArray(l) ? l : []; } catch (e) { return []; } })();
const installed = new Set(), lower = {};
for (const f of fontList) { const n = f && f.name ? String(f.name) : ''; if (!n) continue; installed.add(n); lower[n.toLowerCase()] = n; }
const firstOf = (names) => { for (const n of names) if (installed.has(n)) return n; return ''; };
const chooseFont = (req, text) => {
  req = String(req || '');
  if (req && installed.has(req)) return req;
  if (req && lower[req.toLowerCase()]) return lower[req.toLowerCase()];
  const fallback = /[\u4e00-\u9fff]/.test(String(text))
    ? firstOf(['MicrosoftYaHei', 'SimHei', 'SimSun', 'SourceHanSansCN-Regular', 'ArialMT'])
    : firstOf(['ArialRoundedMTBold', 'Arial-BoldMT', 'ArialMT', 'Helvetica', 'MicrosoftYaHei']);
  if (fallback) return fallback;
  for (const f of fontList) if (f && f.name) return String(f.name);
  return '';
};
const textOptions = (size, font, layer) => {
  const o = { fontSizePt: size, select: false };
  if (font) o.fontName = font;
  if (layer) o.layer = layer;
  return o;
};
// The ink box of a text at the origin (its baseline point), from a temporary outlined copy.
const measure = (text, font, size, layer) => {
  let t = null;
  try { t = doc.addText(text, 0, 0, textOptions(size, font, layer)); } catch (e) { return null; }
  if (!t || !t.id) return null;
  let g = null, box = null;
  try {
    g = doc.groupByIds([t.id], { name: '__tesk_ink_probe__' });
    doc.selectByIds([t.id]);
    const n = doc.outlineTextSelected();
    if (n > 0 && g && g.id) {
      const q = doc.queryItems({ selectedOnly: false, recursive: true, nameContains: '__tesk_ink_probe__', limit: 20 });
      for (const it of (Array.isArray(q) ? q : []))
        if (it.id === g.id && it.widthMm > 0.01 && it.heightMm > 0.01)
          box = { leftMm: it.leftMm, topMm: it.topMm, rightMm: it.rightMm, bottomMm: it.bottomMm, widthMm: it.widthMm, heightMm: it.heightMm };
    }
  } catch (e) {}
  try { doc.deleteByIds([g && g.id ? g.id : t.id]); } catch (e) {}
  if (!box && t.widthMm > 0.01 && t.heightMm > 0.01)
    box = { leftMm: t.leftMm, rightMm: t.rightMm, bottomMm: 0, topMm: t.heightMm * 0.72, heightMm: t.heightMm * 0.72, widthMm: t.widthMm };
  return box;
};
const items = [], createdIds = [];
let totalDeletedGlyphs = 0;
for (const j of jobs) {
  let W = Math.max(0.1, j.rightMm - j.leftMm), H = Math.max(0.1, j.topMm - j.bottomMm);
  // A turned line's box is wider and taller than the line: size and stretch come from the line
  // as it stood before the turn.
  const turned = Math.abs(j.angleDeg) > 4.0;
  if (turned) {
    const a = j.angleDeg * Math.PI / 180, c = Math.abs(Math.cos(a)), s = Math.abs(Math.sin(a)), den = c * c - s * s;
    const h0 = den > 0.2 ? (H * c - W * s) / den : 0, w0 = den > 0.2 ? (W * c - H * s) / den : 0;
    if (h0 > 0.1 && w0 > 0.1) { H = h0; W = w0; }
    // The glyphs' own upright measure: the turned box of a line whose ends are not ink at its
    // corners is smaller than the turned rectangle the formula above assumes.
    if (j.uprightHeightMm > 0.1 && j.uprightWidthMm > 0.1) { H = j.uprightHeightMm; W = j.uprightWidthMm; }
  }
  const font = chooseFont(j.fontName, j.newText);
  const layer = j.layer || '';
  const ref = j.originalText || j.newText;
  let size = 0, baseline = j.bottomMm;
  if (j.explicitFontSizePt > 0) {
    size = Math.min(1296, Math.max(1, j.explicitFontSizePt));
    const m = measure(ref, font, size, layer);
    if (m && m.heightMm > 0.01) baseline = j.topMm - m.topMm;
  } else {
    const m = measure(ref, font, 20, layer);
    if (m && m.heightMm > 0.01) {
      size = Math.min(1296, Math.max(1, 20 * H / m.heightMm));
      baseline = j.topMm - H * (m.topMm / m.heightMm);
    } else {
      size = Math.min(1296, Math.max(1, H * 2.834645669291339 / 0.72));
    }
  }
  const ink = measure(j.newText, font, size, layer);
  let scale = 1.0;
  if (j.fitWidth && ink && ink.widthMm > 0.05) {
    const ratio = W / ink.widthMm;
    if (ratio >= 0.4 && ratio <= 2.5 && Math.abs(ratio - 1) > 0.015) scale = ratio;
  }
  const o = textOptions(size, font, layer);
  if (j.color && j.color.kind && j.color.kind !== 'none') o.fill = j.color;
  const t = doc.addText(j.newText, 0, 0, o);
  if (!t || !t.id) throw new Error('创建可编辑文本失败：' + j.newText);
  const cx = ((Number(t.leftMm) || 0) + (Number(t.rightMm) || 0)) / 2;
  const scaled = Math.abs(scale - 1) > 0.005;
  if (scaled) doc.transformItems([{ id: t.id, scaleX: scale, scaleY: 1.0 }]);
  let inkLeft = ink ? ink.leftMm : (Number(t.leftMm) || 0), inkWidth = ink ? ink.widthMm : (Number(t.widthMm) || 0);
  if (scaled) { inkLeft = cx + (inkLeft - cx) * scale; inkWidth = inkWidth * scale; }
  let tx = j.leftMm - inkLeft;
  if (j.align === 'center') tx = (j.leftMm + j.rightMm) / 2 - (inkLeft + inkWidth / 2);
  else if (j.align === 'right') tx = j.rightMm - (inkLeft + inkWidth);
  let ty = baseline;
  if (turned && ink) {
    // Turned about its centre, the text's ink centre goes to the centre of the line's box.
    tx = (j.leftMm + j.rightMm) / 2 - (inkLeft + inkWidth / 2);
    ty = (j.topMm + j.bottomMm) / 2 - (ink.topMm + ink.bottomMm) / 2;
  }
  const op = { id: t.id, txMm: tx, tyMm: ty };
  if (Math.abs(j.angleDeg) > 4.0) op.rotateDeg = j.angleDeg;
  doc.transformItems([op]);
  if (j.anchorId > 0) { try { doc.insertRelative([t.id], j.anchorId, 'above'); } catch (e) {} }
  let deleted = 0;
  if (j.replaceOriginal && Array.isArray(j.glyphUnitIds) && j.glyphUnitIds.length > 0) {
    const n = doc.deleteByIds(j.glyphUnitIds);
    deleted = typeof n === 'number' ? n : j.glyphUnitIds.length;
    totalDeletedGlyphs += deleted;
  }
  createdIds.push(t.id);
  items.push({ lineIndex: j.lineIndex, createdTextId: t.id, originalText: j.originalText, newText: j.newText,
               fontName: t.fontName || font, fontSizePt: r2(size), scaleX: r2(scale), align: j.align,
               replacedOriginal: !!j.replaceOriginal, deletedGlyphPaths: deleted });
}
if (createdIds.length) { try { doc.selectByIds(createdIds); } catch (e) {} }
return { ok: true, count: items.length, totalDeletedGlyphs, createdIds, items };
)JS");
    // For a turned line the script recovers the upright size from the turned box. A 40 x 5 mm line
    // at 30 degrees has a box of about 37.1 x 24.3 mm, and solving back with den = 0.5 gives 40 x
    // 5 again. Near 45 degrees den approaches zero and the result would explode, so past about 39
    // degrees the formula is not used and the box stands unless the glyphs' own upright measure is
    // present. That measure takes precedence at any angle above 4 degrees, the same threshold at
    // which buildRecognizedLines computes it.
    return text;
}

} // namespace

// All or nothing: the first bad replacement ends the call with an empty string, so no script
// exists that would carry out only part of a request. The session is only read. On success *error
// is not cleared, so callers should judge by the returned string and not by leftover text in
// error.
QString OutlinedTextEngine::buildReplacementScript(const RecognitionSession& session,
                                                   const QList<Replacement>& replacements, QString* error) {
    // error may be null, in which case the empty result is the caller's only sign of failure.
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QString();
    };
    if (!session.valid || session.lines.isEmpty())
        return fail(QStringLiteral("尚未识别转曲文字，请先调用 recognize_outlined_text。"));
    if (replacements.isEmpty())
        return fail(QStringLiteral("replacements 不能为空，请指定要替换或反转曲的 lineIndex。"));
    QJsonArray jobs;
    for (const Replacement& r : replacements) {
        // Has to come before the lookup below, because QList::at requires an index in range. With
        // three lines, 0 to 2 pass, and both -1 and 3 are refused.
        if (r.lineIndex < 0 || r.lineIndex >= session.lineCount())
            return fail(QStringLiteral("无效的 lineIndex：%1（有效范围 0..%2）")
                            .arg(r.lineIndex)
                            .arg(session.lineCount() - 1));
        const RecognizedLine& line = session.lines.at(r.lineIndex);
        // Blank new text means "keep the wording", which turns outlines back into live text
        // without retyping them. Text that is not blank is passed on untrimmed, so deliberate
        // spaces at its ends survive.
        const QString text = r.newText.trimmed().isEmpty() ? line.text : r.newText;
        // Reached only when the recognised text is blank as well. buildRecognizedLines already
        // drops such lines, so this guards sessions filled in some other way.
        if (text.trimmed().isEmpty())
            return fail(QStringLiteral("第 %1 行替换文本不能为空").arg(r.lineIndex));
        // The name may still be empty or not installed here. The script's chooseFont settles that
        // against the host's font list: an exact match, then one ignoring case, then a fallback
        // chosen by whether the text contains Chinese characters.
        const QString font = r.fontName.trimmed().isEmpty() ? line.fontMatch.name : r.fontName.trimmed();
        // An exact comparison: retyping the same words counts as unchanged, while one added space
        // counts as a change and alters the defaults for width and alignment below.
        const bool unchanged = text == line.text;
        // The same wording should fill the width it had, so it is fitted by default. New wording
        // of another length would be visibly squeezed or stretched, so it is fitted only when the
        // caller asks.
        const bool fitWidth = r.fitWidthSet ? r.fitWidth : unchanged;
        QString align = r.align.trimmed().toLower();
        // Changed wording in a session of one or two lines is centred on the old box, so a label
        // stays balanced when its length changes. With three or more lines the left edges are
        // kept, as in a paragraph. Other values pass through unchecked, and the script treats
        // anything but center and right as left.
        if (align.isEmpty() || align == QLatin1String("auto"))
            align = session.lineCount() > 2 || unchanged ? QStringLiteral("left") : QStringLiteral("center");
        QJsonArray ids;
        // Widened to qint64 because QJsonValue has no constructor for unsigned 32-bit numbers; an
        // id above 2147483647 would turn negative as an int.
        for (std::uint32_t id : line.glyphUnitIds)
            ids.append(static_cast<qint64>(id));
        // Kept apart from the glyph ids so that picture ids serve only to prove the document is
        // the right one and do not reach deleteByIds. The script is content if at least one
        // witness is found: a line whose glyphs were partly deleted since recognition still
        // passes. With neither glyphs nor pictures the list stays empty and the script skips the
        // check for that job.
        QJsonArray witnesses = ids;
        if (witnesses.isEmpty())
            for (std::uint32_t id : session.imageIds)
                witnesses.append(static_cast<qint64>(id));
        // replaceOriginal is narrowed by canReplaceCleanly, so a line read from a picture gets new
        // text on top and asks for no deletion. A fontSizePt of zero or less makes the script
        // derive the size from the line's height; a positive one is used as given, limited to 1 to
        // 1296.
        jobs.append(
            QJsonObject{{QStringLiteral("lineIndex"), r.lineIndex},
                        {QStringLiteral("originalText"), line.text},
                        {QStringLiteral("newText"), text},
                        {QStringLiteral("fontName"), font},
                        {QStringLiteral("explicitFontSizePt"), r.fontSizePt},
                        {QStringLiteral("fitWidth"), fitWidth},
                        {QStringLiteral("align"), align},
                        {QStringLiteral("replaceOriginal"), r.replaceOriginal && line.canReplaceCleanly},
                        {QStringLiteral("canReplaceCleanly"), line.canReplaceCleanly},
                        {QStringLiteral("leftMm"), line.leftMm},
                        {QStringLiteral("topMm"), line.topMm},
                        {QStringLiteral("rightMm"), line.rightMm},
                        {QStringLiteral("bottomMm"), line.bottomMm},
                        {QStringLiteral("angleDeg"), line.angleDeg},
                        {QStringLiteral("uprightWidthMm"), line.uprightWidthMm},
                        {QStringLiteral("uprightHeightMm"), line.uprightHeightMm},
                        {QStringLiteral("color"), paintToJson(line.color)},
                        {QStringLiteral("glyphUnitIds"), ids},
                        {QStringLiteral("witnessIds"), witnesses},
                        {QStringLiteral("anchorId"), static_cast<qint64>(line.anchorId)},
                        {QStringLiteral("layer"), line.layer}});
    }
    // A copy that detaches when edited, so the shared static template keeps its placeholder for
    // the next call.
    QString script = replacementTemplate();
    // Compact JSON is also a valid JavaScript literal, with quotes and line breaks in the wording
    // already escaped. The replacement does not rescan what it inserts, so a "%1" inside a
    // designer's text stays as typed. The search string must match the template's first statement
    // exactly; if the two drift apart, the placeholder remains and the script will not parse.
    script.replace(QStringLiteral("const jobs = %1;"),
                   QStringLiteral("const jobs = ") +
                       QString::fromUtf8(QJsonDocument(jobs).toJson(QJsonDocument::Compact)) +
                       QStringLiteral(";"));
    return script;
}

} // namespace tesk::desktop

/*
 * Builds the text of three JavaScript programs that run against the `doc` object and hand back a
 * picture as a data URL together with the geometry needed to read it. Two of them are joined from
 * a shared text fragment, a small helper block and a body; the third is a body alone. Each body
 * first settles which area matters, derives a resolution from its longest side, captures, and ends
 * in a top-level `return`, so the text has to run as a function body. The C++ side only assembles
 * strings: each is built on first use and kept, and inputs reach the scripts at run time through
 * `params`.
 */
#include "agent/vision/CaptureScripts.h"

#include "agent/vision/TextLayoutScript.h"

namespace tesk::desktop {

namespace {

// The active artboard, else the first; null without artboards.
const char* const kArtboardHelper = R"JS(function activeArtboard() {
  var boards = doc.getArtboards();
  if (!Array.isArray(boards) || !boards.length) return null;
  for (var i = 0; i < boards.length; i++) if (boards[i] && boards[i].active) return boards[i];
  return boards[0];
}
function inputs() { return (typeof params === 'object' && params) ? params : {}; }
function clampNumber(v, dflt, lo, hi) {
  var n = (v === undefined || v === null || v === '') ? NaN : Number(v);
  if (!isFinite(n)) n = dflt;
  return Math.max(lo, Math.min(hi, n));
}
function dpiFor(widthMm, heightMm, targetPx) {
  var maxInch = Math.max(widthMm, heightMm, 4) / 25.4;
  return Math.max(36, Math.min(900, Math.round(targetPx / maxInch)));
}
)JS";

// An unusable selection turns `scope` off and the artboard is used instead, so the returned
// `selectedOnly` can differ from the request. Without an artboard `crop` stays null and no marks
// are made. One or two candidates including a group are replaced by their contents, but only if
// that yields at least two items. Above 24 candidates, the score favours length: a 100 × 0 mm line
// (10000) beats a 60 × 60 mm square (7200). Keeping 32 leaves spares for duplicates dropped
// afterwards. Marks run top to bottom, then left to right. An error while marking does not stop
// the capture.
const char* const kCaptureVisual = R"JS(var P = inputs();
var selectedOnly = P.selectedOnly === true;
var annotate = P.annotate !== false;
var targetPx = clampNumber(P.targetPx, 768, 384, 1280);
var width = 210, height = 297, selectionBounds = null, crop = null, scope = selectedOnly;
if (selectedOnly) {
  var sb = doc.getSelectionBounds();
  if (sb && sb.count > 0 && sb.widthMm > 0 && sb.heightMm > 0) {
    selectionBounds = sb;
    width = sb.widthMm; height = sb.heightMm;
    var pad = Math.max(1.5 / 2.834645669291339, 0.04 * Math.max(width, height));
    crop = { leftMm: sb.leftMm - pad, topMm: sb.topMm + pad, rightMm: sb.rightMm + pad, bottomMm: sb.bottomMm - pad };
  } else {
    scope = false;
  }
}
if (!scope) {
  var ab = activeArtboard();
  if (ab && ab.widthMm > 0 && ab.heightMm > 0) {
    width = ab.widthMm; height = ab.heightMm;
    crop = { leftMm: ab.leftMm, topMm: ab.topMm, rightMm: ab.rightMm, bottomMm: ab.bottomMm };
  }
}
var marks = [];
if (annotate && crop) {
  try {
    var visible = function (it) { return it && !it.hidden && !it.isGuide; };
    // On a sheet of many artboards the first items of the document mostly lie on other
    // artboards: the artboard's own items are looked for among many more, and the first that
    // touch it are taken, as many as a selection gives.
    var onArtboard = function (list, n) {
      if (scope) return list;
      return list.filter(function (it) {
        return !(Number(it.rightMm) < crop.leftMm - 0.5 || Number(it.leftMm) > crop.rightMm + 0.5 ||
                 Number(it.topMm) < crop.bottomMm - 0.5 || Number(it.bottomMm) > crop.topMm + 0.5);
      }).slice(0, n);
    };
    var top = doc.queryItems({ selectedOnly: scope, recursive: false, boundsMode: 'clipAware', limit: scope ? 60 : 2000 });
    var cands = onArtboard((Array.isArray(top) ? top : []).filter(visible), 60);
    if (cands.length >= 1 && cands.length <= 2 && cands.some(function (it) { return it.type === 'group'; })) {
      var topIds = {};
      cands.forEach(function (it) { topIds[String(it.id)] = true; });
      var deep = doc.queryItems({ selectedOnly: scope, recursive: true, groupPenetrate: true, maskPenetrate: false,
                                  boundsMode: 'clipAware', limit: scope ? 90 : 2000 });
      var kids = onArtboard((Array.isArray(deep) ? deep : []).filter(function (it) {
        return visible(it) && !it.isClippingMask && !topIds[String(it.id)] && (it.type !== 'group' || it.isClipGroup);
      }), 90);
      if (kids.length >= 2) cands = kids;
    }
    var cw = Math.max(0.1, crop.rightMm - crop.leftMm), chh = Math.max(0.1, crop.topMm - crop.bottomMm);
    var minDim = Math.min(0.4, 0.005 * Math.max(cw, chh));
    var num = function (v) { return Number(v) || 0; };
    cands = cands.filter(function (it) {
      if (num(it.widthMm) < minDim && num(it.heightMm) < minDim) return false;
      return !(num(it.rightMm) < crop.leftMm - 0.5 || num(it.leftMm) > crop.rightMm + 0.5 ||
               num(it.topMm) < crop.bottomMm - 0.5 || num(it.bottomMm) > crop.topMm + 0.5);
    });
    if (cands.length > 24) {
      var score = function (it) { var w = num(it.widthMm), h = num(it.heightMm); return Math.max(w, h) * Math.max(w, h) + w * h; };
      cands.sort(function (a, b) { return score(b) - score(a); });
      cands = cands.slice(0, 32);
    }
    var kept = [];
    cands.forEach(function (it) {
      var same = kept.some(function (k) {
        return Math.abs(num(k.leftMm) - num(it.leftMm)) <= 0.4 && Math.abs(num(k.topMm) - num(it.topMm)) <= 0.4 &&
               Math.abs(num(k.rightMm) - num(it.rightMm)) <= 0.4 && Math.abs(num(k.bottomMm) - num(it.bottomMm)) <= 0.4;
      });
      if (!same) kept.push(it);
    });
    var rowTol = Math.max(2.0, 0.035 * chh);
    kept.sort(function (a, b) {
      var ca = (num(a.topMm) + num(a.bottomMm)) / 2, cb = (num(b.topMm) + num(b.bottomMm)) / 2;
      if (Math.abs(ca - cb) > rowTol) return cb - ca;
      return num(a.leftMm) - num(b.leftMm);
    });
    var texts = null;
    if (kept.some(function (it) { return it.type === 'text'; })) {
      try { texts = doc.listTexts(scope); } catch (e) { texts = []; }
      if (!Array.isArray(texts)) texts = [];
    }
    for (var i = 0; i < kept.length && i < 24; i++) {
      var it = kept[i], preview = '';
      if (it.type === 'text' && texts) {
        for (var k = 0; k < texts.length; k++) {
          var tf = texts[k] || {};
          if (Math.abs(num(tf.leftMm) - num(it.leftMm)) <= 0.6 && Math.abs(num(tf.topMm) - num(it.topMm)) <= 0.6) {
            preview = String(tf.text == null ? '' : tf.text).replace(/[\r\n\u2028\u2029]+/g, ' ').trim().slice(0, 28);
            break;
          }
        }
      }
      marks.push({ mark: '#' + (i + 1), id: it.id, type: it.type || 'art', name: String(it.name == null ? '' : it.name).slice(0, 40),
                   layer: it.layer, textPreview: preview, leftMm: r2(it.leftMm), topMm: r2(it.topMm),
                   rightMm: r2(it.rightMm), bottomMm: r2(it.bottomMm), widthMm: r2(it.widthMm), heightMm: r2(it.heightMm) });
    }
  } catch (e) {}
}
var dpi = dpiFor(width, height, targetPx);
var cap = doc.capturePreviewPng({ dpi: dpi, selectedOnly: scope, includeDataUrl: true });
return { dpi: dpi, selectedOnly: scope, selectionBounds: selectionBounds, cropBounds: crop, somMarks: marks,
         widthMm: (cap && cap.widthMm) || width, heightMm: (cap && cap.heightMm) || height,
         rawBytes: (cap && cap.bytes) || 0, dataUrl: (cap && cap.dataUrl) || '' };
)JS";

// Without a usable selection, or with `preferFullCanvas`, the area is the union of the visible
// top-level items plus a margin: 200 × 100 mm gets 10 mm a side, so 220 × 120 mm, and 1024 pixels
// give 118 dpi. If no box results, the artboard only sets the resolution and `boundsMm` is not
// passed. When the selection has no texts the whole document's are listed, so `textSummary` may
// cover more than the picture. Text and capture errors are caught separately: the text fields stay
// as far as they got, while a failed capture leaves `dataUrl` empty and fills `captureError`.
const char* const kResultCapture = R"JS(var P = inputs();
var targetPx = clampNumber(P.targetPx, 1024, 512, 1280);
var captureImage = P.captureImage !== false;
var collectTexts = P.collectTexts === true;
var preferFullCanvas = P.preferFullCanvas === true;
var sb = doc.getSelectionBounds();
var hasSelection = !!(sb && sb.count > 0 && sb.widthMm > 0 && sb.heightMm > 0);
var scope = hasSelection && !preferFullCanvas;
var width = 210, height = 297, box = null;
if (scope) {
  width = sb.widthMm; height = sb.heightMm;
} else {
  try {
    var items = doc.queryItems({ selectedOnly: false, recursive: false, boundsMode: 'clipAware', limit: 1500 });
    var l = Infinity, t = -Infinity, r = -Infinity, b = Infinity, used = 0;
    (Array.isArray(items) ? items : []).forEach(function (it) {
      if (!it || it.hidden || it.isGuide) return;
      l = Math.min(l, Number(it.leftMm) || 0); t = Math.max(t, Number(it.topMm) || 0);
      r = Math.max(r, Number(it.rightMm) || 0); b = Math.min(b, Number(it.bottomMm) || 0);
      used++;
    });
    if (used > 0 && r - l > 0 && t - b > 0) {
      var pad = Math.max(1.5, 0.05 * Math.max(r - l, t - b));
      box = { leftMm: l - pad, topMm: t + pad, rightMm: r + pad, bottomMm: b - pad };
      width = box.rightMm - box.leftMm; height = box.topMm - box.bottomMm;
    }
  } catch (e) {}
  if (!box) {
    var ab = activeArtboard();
    if (ab && ab.widthMm > 0 && ab.heightMm > 0) { width = ab.widthMm; height = ab.heightMm; }
  }
}
var dpi = dpiFor(width, height, targetPx);
var textSummary = null, actualTexts = [], actualTextRows = [];
try {
  var list = doc.listTexts(scope);
  if (scope && (!Array.isArray(list) || !list.length)) list = doc.listTexts(false);
  if (Array.isArray(list) && list.length) {
    var a = analyzeTexts(list), misaligned = 0, jitter = 0;
    a.columns.forEach(function (c) { var j = c.max - c.min; if (j > 0.08) misaligned++; jitter = Math.max(jitter, j); });
    textSummary = { totalCount: a.total, nonEmptyCount: a.frames.length, emptyCount: a.total - a.frames.length,
                    avgCharsPerFrame: a.avg, singleCharRatio: a.single, isFragmented: a.fragmented,
                    estimatedRows: a.rows.length, estimatedCols: a.columns.length, misalignedColCount: misaligned,
                    maxColJitterMm: r2(jitter), medianHeightMm: r2(a.med) };
    if (collectTexts) {
      for (var ri = 0; ri < a.rows.length && actualTextRows.length < 30 && actualTexts.length < 80; ri++) {
        var rowTexts = [];
        for (var fi = 0; fi < a.rows[ri].length && actualTexts.length < 80; fi++) {
          var s = a.rows[ri][fi].raw.replace(/[\r\n\u2028\u2029]+/g, ' ').trim().slice(0, 120);
          if (!s) continue;
          rowTexts.push(s);
          actualTexts.push(s);
        }
        if (rowTexts.length) actualTextRows.push(rowTexts);
      }
    }
  }
} catch (e) {}
var cap = null, captureError = '';
if (captureImage) {
  try {
    var opts = { dpi: dpi, selectedOnly: scope, includeDataUrl: true };
    if (!scope && box) opts.boundsMm = box;
    cap = doc.capturePreviewPng(opts);
  } catch (e) {
    captureError = (e && e.message) ? String(e.message) : String(e);
  }
}
return { hasSelection: hasSelection,
         bounds: hasSelection ? { count: sb.count, leftMm: r2(sb.leftMm), topMm: r2(sb.topMm), rightMm: r2(sb.rightMm),
                                  bottomMm: r2(sb.bottomMm), widthMm: r2(sb.widthMm), heightMm: r2(sb.heightMm) } : null,
         textSummary: textSummary, actualTexts: actualTexts, actualTextRows: actualTextRows, dpi: dpi, selectedOnly: scope,
         widthMm: r2(cap ? cap.widthMm : width), heightMm: r2(cap ? cap.heightMm : height),
         rawBytes: cap ? (cap.bytes || 0) : 0, dataUrl: cap ? (cap.dataUrl || '') : '', captureError: captureError };
)JS";

// Takes nothing from `params`. The negated comparisons also skip on undefined or NaN sizes. The
// margin is 18 % of the longer side, held to 10..35 mm: a 100 × 50 mm selection gets 18 mm, a
// `roi` of 136 × 86 mm and 134 dpi. Any `roi` under about 101 mm hits the 180 dpi ceiling.
// `selectedOnly: false` keeps neighbouring art in the picture, and the transparent background lets
// unfilled areas be told from filled ones by alpha. `dataUrl` can be empty although `skip` is
// false, so a reader has to check both.
const char* const kDiffBaseline = R"JS(var sb = doc.getSelectionBounds();
if (!sb || !(sb.count > 0) || !(sb.widthMm > 0.1) || !(sb.heightMm > 0.1)) return { skip: true };
var pad = Math.max(10, Math.min(35, Math.max(sb.widthMm, sb.heightMm) * 0.18));
var roi = { leftMm: sb.leftMm - pad, topMm: sb.topMm + pad, rightMm: sb.rightMm + pad, bottomMm: sb.bottomMm - pad };
var maxMm = Math.max(roi.rightMm - roi.leftMm, roi.topMm - roi.bottomMm, 1);
var dpi = Math.max(36, Math.min(180, Math.round(720 / (maxMm / 25.4))));
var cap = doc.capturePreviewPng({ dpi: dpi, background: 'transparent', selectedOnly: false, includeDataUrl: true,
                                  boundsMm: roi });
return { skip: false, trim: { leftMm: sb.leftMm, topMm: sb.topMm, rightMm: sb.rightMm, bottomMm: sb.bottomMm },
         roi: roi, dpi: dpi, dataUrl: (cap && cap.dataUrl) || '' };
)JS";

} // namespace

// The script ends up returning `somMarks` and `cropBounds` in the same millimetre coordinates with
// Y up, which is what lets the marks be placed on the picture later. A missing or null `targetPx`
// becomes 768, and a value such as 5000 is held to 1280.
const QString& captureVisualScript() {
    // The body has to come last, since nothing after its closing `return` would run. It calls
    // `r2`, which neither literal defines, so the fragment in front must supply it. The static is
    // initialised once, even with several threads calling, and the returned reference stays valid
    // until the program's statics are destroyed.
    static const QString text =
        roundingScriptFragment() + QString::fromUtf8(kArtboardHelper) + QString::fromUtf8(kCaptureVisual);
    return text;
}

// Unlike the script above, this one reports a failed capture as data instead of throwing, so text
// statistics survive it. With `captureImage` false it still returns the sizes and the resolution
// it would have used. `bounds` describes the selection even when `preferFullCanvas` made the
// picture show everything.
const QString& resultCaptureScript() {
    // This body needs the text layout fragment because it calls `analyzeTexts` as well as `r2`;
    // the plain rounding fragment is not added beside it.
    static const QString text =
        textLayoutScriptFragment() + QString::fromUtf8(kArtboardHelper) + QString::fromUtf8(kResultCapture);
    return text;
}

// Has to run before the edit it is meant to judge, because the `trim` and `roi` it returns are the
// selection's bounds at that moment. Without a selection larger than 0.1 mm both ways the result
// holds only `skip`.
const QString& diffBaselineCaptureScript() {
    // Needs no helper in front: the body uses only `doc` and `Math`, and its numbers go out
    // unrounded. A call to `r2` or `inputs` added there would need the matching fragment joined
    // here too.
    static const QString text = QString::fromUtf8(kDiffBaseline);
    return text;
}

} // namespace tesk::desktop

/*
 * Supplies JavaScript source, as strings, for scripts that examine the text frames of a document.
 * The rounding helper comes first, because the layout functions call it. analyzeTexts groups
 * frames into rows, cells and columns by their positions in millimetres, and summarizeTexts
 * condenses that into a report with limited lists and a warning. Tolerances scale with the median
 * frame height, so small and large type are grouped alike.
 */
#include "agent/vision/TextLayoutScript.h"

namespace tesk::desktop {

// r2 rounds to two decimals, so 1.234 becomes 1.23, and turns missing or non-numeric values into
// 0. The closing newline lets further source follow directly.
const QString& roundingScriptFragment() {
    static const QString fragment =
        QStringLiteral("function r2(v) { v = Number(v) || 0; return Math.round(v * 100) / 100; }\n");
    return fragment;
}

// Frames without visible characters are dropped. The others are sorted from the top down and join
// a row while their top stays within a tolerance of the row's first frame. Small gaps merge
// neighbours into cells, and cells with similar left edges form a column if there are at least
// two. With a median height of 3 mm the limits are 1.65 mm for rows, 2.16 mm for gaps and 4.2 mm
// for columns. Text counts as fragmented from six frames on, at 3 or fewer characters on average
// or 45% with one or two.
const QString& textLayoutScriptFragment() {
    // Includes the rounding fragment, so a script that embeds this string needs no separate copy
    // of r2.
    static const QString fragment =
        roundingScriptFragment() + QStringLiteral(R"JS(function analyzeTexts(list) {
  list = Array.isArray(list) ? list : [];
  var cleanRe = /[\s\u00A0\u200B\u0003]+/g;
  var frames = [], heights = [], chars = 0, singles = 0;
  var minL = Infinity, maxR = -Infinity, maxT = -Infinity, minB = Infinity;
  for (var i = 0; i < list.length; i++) {
    var f = list[i] || {};
    var raw = f.text == null ? '' : String(f.text);
    var clean = raw.replace(cleanRe, '');
    if (!clean.length) continue;
    var e = { raw: raw, text: raw.trim(), l: Number(f.leftMm) || 0, r: Number(f.rightMm) || 0,
              t: Number(f.topMm) || 0, b: Number(f.bottomMm) || 0 };
    chars += clean.length;
    if (clean.length <= 2) singles++;
    var h = Number(f.heightMm) || 0;
    if (h > 0.05) heights.push(h);
    minL = Math.min(minL, e.l); maxR = Math.max(maxR, e.r); maxT = Math.max(maxT, e.t); minB = Math.min(minB, e.b);
    frames.push(e);
  }
  heights.sort(function (a, b) { return a - b; });
  var med = heights.length ? heights[Math.floor(heights.length / 2)] : 1.0;
  var byTop = frames.slice().sort(function (a, b) { return b.t - a.t; });
  var rows = [], rowTol = Math.max(0.2, 0.55 * med);
  for (var j = 0; j < byTop.length; j++) {
    var cur = rows.length ? rows[rows.length - 1] : null;
    if (!cur || Math.abs(byTop[j].t - cur[0].t) > rowTol) rows.push([byTop[j]]); else cur.push(byTop[j]);
  }
  for (var k = 0; k < rows.length; k++) rows[k].sort(function (a, b) { return a.l - b.l; });
  var cells = [], cellGap = Math.max(0.35, 0.72 * med);
  for (var m = 0; m < rows.length; m++) {
    var cell = null;
    for (var q = 0; q < rows[m].length; q++) {
      var fr = rows[m][q];
      if (!cell || fr.l - cell.r > cellGap) {
        cell = { l: fr.l, r: fr.r, text: fr.text };
        cells.push(cell);
      } else {
        if (fr.l - cell.r > 0.3 * med) cell.text += ' ';
        cell.text += fr.text;
        cell.r = Math.max(cell.r, fr.r);
      }
    }
  }
  cells.sort(function (a, b) { return a.l - b.l; });
  var clusters = [], colTol = Math.max(0.8, 1.4 * med);
  for (var c = 0; c < cells.length; c++) {
    var last = clusters.length ? clusters[clusters.length - 1] : null;
    if (last && Math.abs(cells[c].l - last.first) <= colTol) {
      last.min = Math.min(last.min, cells[c].l); last.max = Math.max(last.max, cells[c].l); last.count++;
      if (last.samples.length < 3) last.samples.push(cells[c].text.slice(0, 16));
    } else {
      clusters.push({ first: cells[c].l, min: cells[c].l, max: cells[c].l, count: 1, samples: [cells[c].text.slice(0, 16)] });
    }
  }
  var columns = clusters.filter(function (cl) { return cl.count >= 2; });
  var n = frames.length;
  var avg = n ? r2(chars / n) : 0, single = n ? r2(singles / n) : 0;
  return { total: list.length, frames: frames, rows: rows, columns: columns, med: med, avg: avg, single: single,
           fragmented: n >= 6 && (avg <= 3.0 || single >= 0.45),
           bounds: n ? { leftMm: r2(minL), topMm: r2(maxT), widthMm: r2(maxR - minL), heightMm: r2(maxT - minB) } : null };
}
function summarizeTexts(list) {
  var a = analyzeTexts(list), n = a.frames.length;
  var reported = a.columns.slice(0, 8), misaligned = 0, columns = [];
  for (var i = 0; i < reported.length; i++) {
    var jit = reported[i].max - reported[i].min;
    if (jit > 0.08) misaligned++;
    columns.push({ col: i + 1, count: reported[i].count, minLeftMm: r2(reported[i].min), maxLeftMm: r2(reported[i].max),
                   jitterMm: r2(jit), samples: reported[i].samples });
  }
  var previews = [];
  for (var r = 0; r < a.rows.length && r < 10; r++) {
    var row = a.rows[r], text = '';
    for (var k = 0; k < row.length; k++) {
      if (k > 0) {
        var gap = row[k].l - row[k - 1].r;
        if (gap > 1.2 * a.med) text += '  |  '; else if (gap > 0.35 * a.med) text += ' ';
      }
      text += row[k].text;
    }
    previews.push({ yMm: r2(row[0].t), count: row.length, preview: text.slice(0, 90) });
  }
  return { totalCount: a.total, nonEmptyCount: n, emptyCount: a.total - n, avgCharsPerFrame: a.avg,
           singleCharRatio: a.single, isFragmented: a.fragmented, estimatedRows: a.rows.length,
           estimatedCols: reported.length, misalignedColCount: misaligned, columns: columns,
           medianHeightMm: r2(a.med), boundsMm: a.bounds, rowPreviews: previews,
           warning: a.fragmented ? '检测到可编辑 ATE 散碎文本（并非已轮廓化！共 ' + n + ' 个碎片、' + a.rows.length + ' 行、' +
             reported.length + ' 个子列，其中 ' + misaligned +
             ' 列左边缘参差不齐）。严禁仅整体平移最左边缘敷衍（会导致 moved=0），也严禁逐字竖排！请先合并同单元格碎片或重组为干净可编辑文本，再按列/行真正对齐并统一行距。' : '' };
}
)JS");
    // summarizeTexts reports up to 8 columns and 10 rows, and its column counts cover the reported
    // ones alone. A column is misaligned when its left edges spread over more than 0.08 mm: 10.00,
    // 10.05 and 10.12 give 0.12. The warning stays empty unless the text is fragmented.
    return fragment;
}

} // namespace tesk::desktop

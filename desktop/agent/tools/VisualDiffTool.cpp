// verify_visual_diff: the agent's local unit test of a design change, without model tokens. A
// pixel diff of the region around the selection against the run's baseline (with a red-marked
// heat map on failure), a layout audit of the text frames, or a six-point prepress audit.

#include "agent/AgentHarness.h"
#include "agent/UserPreferences.h"
#include "agent/tools/ToolArgs.h"
#include "agent/vision/AnnotatedPreview.h"
#include "agent/vision/PixelDiff.h"
#include "platform/TextCut.h"

#include <QBuffer>
#include <QPointer>

#include <algorithm>

namespace tesk::desktop {

using namespace tools;

namespace {

// Looks at frames with visible text only. Two frames overlap if they share more than 0.3 mm both
// ways and more than 0.25 mm²: 0.6 by 0.4 is 0.24 and passes, 0.6 by 0.5 is reported. Tops are
// larger than bottoms here. The search stops at 15 pairs. For columns, frames sorted by left edge
// join the last column if within 2.2 mm of its first frame; left edges at 10.0, 10.1 and 10.2 make
// one column of three with 0.2 mm of jitter, above the 0.15 allowed.
const QString kLayoutAuditScript = QStringLiteral(R"JS(
const selOnly = params.selectedOnly !== false;
const frames = (doc.listTexts(selOnly) || []).filter(t => String(t.text || '').trim() !== '');
const overflows = frames.filter(t => t.overflow === true)
  .map(t => ({ id: t.id, text: String(t.text || '').slice(0, 28) }));
const overlaps = [];
outer: for (let i = 0; i < frames.length; i++) {
  for (let j = i + 1; j < frames.length; j++) {
    const a = frames[i], b = frames[j];
    const ox = Math.min(a.rightMm, b.rightMm) - Math.max(a.leftMm, b.leftMm);
    const oy = Math.min(a.topMm, b.topMm) - Math.max(a.bottomMm, b.bottomMm);
    if (ox > 0.3 && oy > 0.3 && ox * oy > 0.25) {
      overlaps.push({ idA: a.id, textA: String(a.text || '').slice(0, 18), idB: b.id,
                      textB: String(b.text || '').slice(0, 18), areaMm2: Math.round(ox * oy * 100) / 100 });
      if (overlaps.length >= 15) break outer;
    }
  }
}
const sorted = frames.slice().sort((a, b) => a.leftMm - b.leftMm);
const cols = [];
for (const f of sorted) {
  const last = cols[cols.length - 1];
  if (last && Math.abs(f.leftMm - last.ref) <= 2.2) {
    last.min = Math.min(last.min, f.leftMm); last.max = Math.max(last.max, f.leftMm); last.count++;
  } else {
    cols.push({ ref: f.leftMm, min: f.leftMm, max: f.leftMm, count: 1 });
  }
}
const misalignedCols = cols.filter(c => c.count >= 3 && c.max - c.min > 0.15)
  .map(c => ({ count: c.count, jitterMm: Math.round((c.max - c.min) * 100) / 100,
               minLeftMm: Math.round(c.min * 100) / 100 }));
return { textCount: frames.length, overflows, overlaps, misalignedCols };
)JS");

// White is reported only where it also overprints, and isWhite knows the kinds cmyk, rgb and gray;
// another kind counts as not white. The id lists are cut to keep the reply short, while the counts
// next to them cover all that was found, so judge by the counts. An image without a positive
// effectiveDpi is not called low. A threshold of 0 or one that is no number falls back to 250 dpi
// or 0.25 pt.
const QString kPreflightScript = QStringLiteral(R"JS(
const selOnly = params.selectedOnly === true;
const minDpi = Number(params.minDpi) || 250;
const minStroke = Number(params.minStroke) || 0.25;
function isWhite(p) {
  if (!p || typeof p !== 'object') return false;
  const k = String(p.kind || '').toLowerCase();
  if (k === 'cmyk') { const c = p.cmyk || []; return c.length === 4 && c.every(v => Number(v) < 1); }
  if (k === 'rgb') { const c = p.rgb || []; return c.length === 3 && c.every(v => Number(v) > 250); }
  if (k === 'gray') return Number(p.gray) < 1;
  return false;
}
const colors = doc.scanColors({ selectedOnly: selOnly, hairlinePt: minStroke }) || {};
const texts = (doc.listTexts(selOnly) || []).filter(t => String(t.text || '').trim() !== '');
const whiteTexts = texts.filter(t => (t.fillOverprint && isWhite(t.fill)) || (t.strokeOverprint && isWhite(t.stroke)));
const paths = doc.readPaths({ selectedOnly: selOnly, clipAware: false, maxPaths: 4000 }) || [];
const whitePaths = paths.filter(p => (p.fill && p.fill.overprint && isWhite(p.fill)) ||
                                     (p.stroke && p.stroke.overprint && isWhite(p.stroke)));
const images = doc.listImages({ selectedOnly: selOnly }) || [];
const lowDpi = images.filter(im => Number(im.effectiveDpi) > 0 && Number(im.effectiveDpi) < minDpi);
return {
  liveTextCount: texts.length,
  liveTextSampleIds: texts.slice(0, 12).map(t => t.id),
  richBlackCount: colors.richBlackCount || 0,
  rgbCount: colors.rgbCount || 0,
  hairlineStrokeCount: colors.hairlineStrokeCount || 0,
  whiteOverprintPathIds: whitePaths.slice(0, 30).map(p => p.id),
  whiteOverprintPathCount: whitePaths.length,
  whiteOverprintTextIds: whiteTexts.slice(0, 30).map(t => t.id),
  whiteOverprintTextCount: whiteTexts.length,
  lowDpiImages: lowDpi.slice(0, 20).map(im => ({ id: im.id, dpi: Math.round(Number(im.effectiveDpi)), kind: im.kind,
                                                  widthMm: Math.round(Number(im.widthMm) * 10) / 10 })),
  lowDpiCount: lowDpi.length,
  unembeddedImageCount: images.filter(im => im.kind === 'linked').length
};
)JS");

// Captures everything in the given rectangle, not just the selection, so that neighbours of the
// changed object show up in the comparison. If the host gives no picture, the script still returns
// normally, with an empty dataUrl and zero sizes.
const QString kRegionCaptureScript = QStringLiteral(R"JS(
const cap = doc.capturePreviewPng({
  boundsMm: { leftMm: params.leftMm, topMm: params.topMm, rightMm: params.rightMm, bottomMm: params.bottomMm },
  dpi: Number(params.dpi) || 72, background: 'transparent', selectedOnly: false, includeDataUrl: true });
return { dataUrl: cap && cap.dataUrl ? cap.dataUrl : '', width: cap ? cap.pixelWidth : 0,
         height: cap ? cap.pixelHeight : 0 };
)JS");

// Returns an empty string when the image cannot be encoded; callers must test for that before they
// attach or show the result.
QString jpegDataUrl(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality) || bytes.isEmpty()) return {};
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Only ever shrinks and keeps the proportions: 1920 by 1080 within 960 by 960 becomes 960 by 540,
// while a smaller image comes back unchanged.
QImage fittedWithin(const QImage& image, int w, int h) {
    if (image.width() <= w && image.height() <= h) return image;
    return image.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Hands out the very text this tool runs, so that another caller audits by the same thresholds.
const QString& AgentHarness::layoutAuditScript() {
    return kLayoutAuditScript;
}
const QString& AgentHarness::preflightAuditScript() {
    return kPreflightScript;
}

void AgentHarness::toolVerifyVisualDiff(std::uint64_t runId, const AgentStreamToolCall& call, const QString&,
                                        int stepIndex) {
    const QString tool = call.name;
    const QString callId = call.id;
    const QJsonObject& args = call.arguments;
    // The mode is trimmed and lower-cased. Only the two audit names are matched below; any other
    // word goes on to the pixel diff, which is handed the word itself.
    const QString mode = argWord(args, QStringLiteral("mode"), QStringLiteral("bleed"));
    QPointer<AgentHarness> self(this);

    // Shared by the three modes for a check that could not be carried out, which is ok false. A
    // check that ran and found faults is reported further down with its own verdict. It takes the
    // harness as an argument because each callback must first have tested self and the run.
    const auto hostFailed = [=](AgentHarness& h, const HostEvalOutcome& outcome) {
        const QString error = outcomeErrorText(outcome);
        h.finishLoopStep(stepIndex, false, outcome.elapsedMs, error,
                         QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), error}});
        h.submitStreamToolResult(runId, callId,
                                 QJsonObject{{QStringLiteral("ok"), false},
                                             {QStringLiteral("passed"), false},
                                             {QStringLiteral("error"), error}});
    };

    if (mode == QLatin1String("layout_audit")) {
        // The layout audit looks at the selection unless told otherwise; the preflight audit below
        // defaults to the whole document.
        const bool selectedOnly = argBool(args, QStringLiteral("selectedOnly"), true);
        // The parameters are built here and not taken from the model, so the read-only marker can
        // be set: an audit must leave no change behind and is not added to the change count.
        hooks_.evalInHost(
            kLayoutAuditScript,
            QVariantMap{{QStringLiteral("selectedOnly"), selectedOnly},
                        {QStringLiteral("__teskReadOnly"), true}},
            QStringLiteral("运行排版防重叠与溢出单测"), 5000, false, [=](const HostEvalOutcome& outcome) {
                if (!self || !self->isCurrentRun(runId)) return;
                AgentHarness& h = *self;
                if (!outcomeSucceeded(outcome)) return hostFailed(h, outcome);
                const QJsonObject v = QJsonObject::fromVariantMap(outcome.value.toMap());
                const int textCount = v.value(QStringLiteral("textCount")).toInt();
                const QJsonArray overflows = v.value(QStringLiteral("overflows")).toArray();
                const QJsonArray overlaps = v.value(QStringLiteral("overlaps")).toArray();
                const QJsonArray misaligned = v.value(QStringLiteral("misalignedCols")).toArray();
                // Each kind of finding adds one line, and the audit passes only if there is none.
                // The number of overlaps named here can be at most 15, since the script stops
                // there.
                QStringList failures;
                if (!overflows.isEmpty())
                    failures << QStringLiteral("存在 %1 处文本框溢出截断").arg(overflows.size());
                if (!overlaps.isEmpty())
                    failures << QStringLiteral("存在 %1 对文本框重叠压字").arg(overlaps.size());
                if (!misaligned.isEmpty())
                    failures << QStringLiteral("存在 %1 个文本列左边缘参差不齐（抖动 > 0.15mm）")
                                    .arg(misaligned.size());
                const bool passed = failures.isEmpty();
                QString summary;
                if (passed) {
                    summary = QStringLiteral("排版单元测试通过（检查 %1 个文本框，0 溢出、0 重叠、列齐工整）")
                                  .arg(textCount);
                } else {
                    summary = QStringLiteral("排版单测未通过：%1").arg(failures.join(QStringLiteral("；")));
                    // A failed layout audit raises the effort for the run, as a failed pixel diff
                    // does. The preflight audit leaves this flag alone.
                    h.run_.forceHighEffort = true;
                }
                h.finishLoopStep(
                    stepIndex, passed, outcome.elapsedMs, summary,
                    QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("passed"), passed}});
                // The host did its work, so the streak of tool failures ends even if the layout
                // did not pass.
                h.run_.toolFailureCount = 0;
                // Here ok means that the audit ran and passed holds its verdict, so a bad layout
                // gives ok true with passed false. The full lists go along, so the model can
                // address the frames by id.
                h.submitStreamToolResult(runId, callId,
                                         QJsonObject{{QStringLiteral("ok"), true},
                                                     {QStringLiteral("mode"), QStringLiteral("layout_audit")},
                                                     {QStringLiteral("passed"), passed},
                                                     {QStringLiteral("textCount"), textCount},
                                                     {QStringLiteral("overflows"), overflows},
                                                     {QStringLiteral("overlaps"), overlaps},
                                                     {QStringLiteral("misalignedCols"), misaligned},
                                                     {QStringLiteral("failures"), stringsToJson(failures)},
                                                     {QStringLiteral("summary"), summary}});
            });
        return;
    }

    if (mode == QLatin1String("preflight_audit")) {
        // Without a preferences hook the defaults are used. Each value is then checked by itself,
        // so a missing or quoted minImageDpi gives 250 even if the rest of the preferences is
        // good, and a fraction is cut off: 299.9 becomes 299.
        const QJsonObject prefs = hooks_.preferences ? hooks_.preferences() : defaultUserPreferences();
        const QJsonValue dpiValue = prefs.value(QStringLiteral("minImageDpi"));
        const int minImageDpi = dpiValue.isDouble() ? int(dpiValue.toDouble()) : 250;
        const QJsonValue strokeValue = prefs.value(QStringLiteral("minStrokePt"));
        const double minStrokePt = strokeValue.isDouble() ? strokeValue.toDouble() : 0.25;
        const bool selectedOnly = argBool(args, QStringLiteral("selectedOnly"), false);
        hooks_.evalInHost(
            kPreflightScript,
            QVariantMap{{QStringLiteral("selectedOnly"), selectedOnly},
                        {QStringLiteral("minDpi"), minImageDpi},
                        {QStringLiteral("minStroke"), minStrokePt},
                        {QStringLiteral("__teskReadOnly"), true}},
            QStringLiteral("运行 6 项印前全检单测"), 8000, false, [=](const HostEvalOutcome& outcome) {
                if (!self || !self->isCurrentRun(runId)) return;
                AgentHarness& h = *self;
                if (!outcomeSucceeded(outcome)) return hostFailed(h, outcome);
                const QJsonObject checks = QJsonObject::fromVariantMap(outcome.value.toMap());
                // A key that is missing or holds no number reads as 0, which adds no failure.
                const auto count = [&](const char* key) { return checks.value(QLatin1String(key)).toInt(); };
                const int wPaths = count("whiteOverprintPathCount");
                const int wTexts = count("whiteOverprintTextCount");
                QStringList failures;
                // Paths and texts share one category: 3 paths and 2 texts are reported as 5 in a
                // single line, with both parts named.
                if (wPaths + wTexts > 0)
                    failures << QStringLiteral("发现 %1 处白色叠印隐患（路径 %2 / 文字 %3）")
                                    .arg(wPaths + wTexts)
                                    .arg(wPaths)
                                    .arg(wTexts);
                if (count("richBlackCount") > 0)
                    failures << QStringLiteral("发现 %1 条四色黑路径").arg(count("richBlackCount"));
                if (count("rgbCount") > 0)
                    failures << QStringLiteral("发现 %1 条 RGB 色彩路径").arg(count("rgbCount"));
                if (count("hairlineStrokeCount") > 0)
                    failures << QStringLiteral("发现 %1 条极细描边（<%2pt）")
                                    .arg(count("hairlineStrokeCount"))
                                    .arg(QString::number(minStrokePt, 'f', 2));
                if (count("lowDpiCount") > 0)
                    failures << QStringLiteral("发现 %1 张低分辨率图像（<%2 DPI）")
                                    .arg(count("lowDpiCount"))
                                    .arg(minImageDpi);
                // Text that is still editable fails the audit too, so a document passes only once
                // all its non-blank text in scope has been turned into outlines.
                if (count("liveTextCount") > 0)
                    failures << QStringLiteral("存在 %1 个未转曲可编辑文本框").arg(count("liveTextCount"));
                const bool passed = failures.isEmpty();
                // The number in the summary counts categories, not findings: 40 RGB paths and one
                // coarse image make 2. Only the text for the trace is cut, to 68 characters; the
                // result for the model has the failures in full.
                const QString summary =
                    passed ? QStringLiteral("印前 6 项全检全部绿灯通过")
                           : QStringLiteral("印前全检发现 %1 类问题：%2")
                                 .arg(failures.size())
                                 .arg(leftWholeCharacters(failures.join(QStringLiteral("；")), 68));
                h.finishLoopStep(
                    stepIndex, passed, outcome.elapsedMs, summary,
                    QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("passed"), passed}});
                h.run_.toolFailureCount = 0;
                h.submitStreamToolResult(
                    runId, callId,
                    QJsonObject{{QStringLiteral("ok"), true},
                                {QStringLiteral("mode"), QStringLiteral("preflight_audit")},
                                {QStringLiteral("passed"), passed},
                                {QStringLiteral("issueCategories"), int(failures.size())},
                                {QStringLiteral("checks"), checks},
                                {QStringLiteral("failures"), stringsToJson(failures)},
                                {QStringLiteral("summary"), summary}});
            });
        return;
    }

    // From here on there must be a picture from before the change to compare with. The two audits
    // return above because they need none. Without a baseline the host is not asked at all, and
    // the model is told to make a change or check the selection first.
    if (!run_.diffBaseline.captured || run_.diffBaseline.image.isNull()) {
        const QString msg = QStringLiteral("尚未记录变更前基准快照（请先执行画布操作或确认选区有效）");
        finishLoopStep(stepIndex, false, 0.1, msg,
                       QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("error"), msg}});
        submitStreamToolResult(runId, callId,
                               QJsonObject{{QStringLiteral("ok"), false},
                                           {QStringLiteral("passed"), false},
                                           {QStringLiteral("error"), msg}});
        return;
    }
    // A missing value gives 3 mm. The clamp keeps the figure above zero and within reason: 0
    // becomes 0.1 and 80 becomes 50.
    const double expectedBleedMm =
        std::clamp(argNumber(args, QStringLiteral("expectedBleedMm"), 3.0), 0.1, 50.0);
    const auto& roi = run_.diffBaseline.roi;
    // The new picture must cover the same rectangle at the same resolution as the baseline, or the
    // pixels of the two would not line up. 72 dpi is used only if the baseline holds no positive
    // value.
    QVariantMap params{{QStringLiteral("leftMm"), roi.leftMm},
                       {QStringLiteral("topMm"), roi.topMm},
                       {QStringLiteral("rightMm"), roi.rightMm},
                       {QStringLiteral("bottomMm"), roi.bottomMm},
                       {QStringLiteral("dpi"), run_.diffBaseline.dpi > 0 ? run_.diffBaseline.dpi : 72.0},
                       {QStringLiteral("__teskReadOnly"), true}};
    hooks_.evalInHost(
        kRegionCaptureScript, params, QStringLiteral("运行本地像素 Diff 单元测试"), 5000, false,
        [=](const HostEvalOutcome& outcome) {
            if (!self || !self->isCurrentRun(runId)) return;
            AgentHarness& h = *self;
            if (!outcomeSucceeded(outcome)) return hostFailed(h, outcome);
            // An empty or missing dataUrl is not caught here; the image made from it goes to the
            // comparison as it is, and the verdict is read from the report.
            const QImage after =
                imageFromDataUrl(outcome.value.toMap().value(QStringLiteral("dataUrl")).toString());
            QJsonObject report = runPixelDiffUnitTest(h.run_.diffBaseline, after, mode, expectedBleedMm);
            // A report without a verdict counts as not passed.
            const bool passed = report.value(QStringLiteral("passed")).toBool(false);
            QList<VisionAttachment> images;
            // The heat map is made only for a failure, so a passed check sends no image and costs
            // no vision tokens.
            if (!passed) {
                h.run_.forceHighEffort = true;
                const QImage heat =
                    composeBeforeAfterHeatmap(h.run_.diffBaseline, after, report, expectedBleedMm);
                // The picture is an extra. If it cannot be composed or encoded, the report still
                // goes out with its verdict, and heatmapAttached is set only once an image is
                // really in the list, so the model is not told of one it does not get.
                if (!heat.isNull()) {
                    const QString url = jpegDataUrl(fittedWithin(heat, 960, 960), 84);
                    if (!url.isEmpty()) {
                        images.append(VisionAttachment{
                            url,
                            QStringLiteral("红框异常热力对比图（左：变更前原稿 · "
                                           "右：变更后，红色高亮/红框标出露白或成品区失真区域）"
                                           "，请据此调用 rollback_to_checkpoint 并针对性修复："),
                            QStringLiteral("high")});
                        report.insert(QStringLiteral("heatmapAttached"), true);
                        // A second, smaller copy of at most 320 by 200 is for the step's preview
                        // in the trace; the model gets the larger one.
                        const QString thumb = jpegDataUrl(fittedWithin(heat, 320, 200), 78);
                        if (!thumb.isEmpty()) h.setLoopStepPreview(stepIndex, thumb);
                    }
                }
            }
            h.finishLoopStep(stepIndex, passed, outcome.elapsedMs,
                             report.value(QStringLiteral("summary")).toString(),
                             QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("passed"), passed}});
            h.run_.toolFailureCount = 0;
            // The report itself is the tool result, with the images beside it; the list is empty
            // after a pass.
            h.submitStreamToolResult(runId, callId, report, images);
        });
}

} // namespace tesk::desktop

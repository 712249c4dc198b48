// The bleed results: the local bleed's hand-over from its worker and its history record, and
// applying a bleed result under (or in place of) the selected artwork as one host script.

#include "imagegen/ImageGenManager.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace tesk::desktop {

namespace {

// The user's toast and the error in the agent's reply both use this text, so the two cannot drift
// apart.
const QString kLocalBleedFailed = QStringLiteral("结构张量流场出血计算失败");

// Placement and sizing stand outside any try block and the old artwork is deleted after them, so a
// throw there ends the script with the original still in the document. Old ids are gathered only
// if the current selection lies within 2 mm of the recorded left, top and width; otherwise nothing
// is deleted. Clipping needs exactly one curve and falls back to the unclipped picture. Y grows
// upward: with a 3 mm bleed the marks above the top edge run from oT + 3 to oT + 8. The DPI is
// pixels per inch of target width: 1200 px over 101.6 mm gives 300.
const QString kBleedScript = QStringLiteral(R"JS(
if (typeof doc.placeImage !== 'function' || typeof doc.transformItems !== 'function')
  throw new Error('当前 Illustrator 插件版本过旧，请前往「首页」更新插件');
var keepOrig = (params.keepOriginal === undefined) ? true : !!params.keepOriginal;
var withMarks = !!params.withCropMarks;
var bleedMm = Number(params.bleedMm) || 3.0;
var oL = Number(params.origLeftMm) || 0, oT = Number(params.origTopMm) || 0;
var oR = Number(params.origRightMm) || 0, oB = Number(params.origBottomMm) || 0;
var oW = Number(params.origWidthMm) || 0;
var tL = Number(params.targetLeftMm) || 0, tT = Number(params.targetTopMm) || 0;
var tW = Number(params.targetWidthMm) || 0, tH = Number(params.targetHeightMm) || 0;
var layerName = params.layerName ? String(params.layerName) : '';
var curves = Array.isArray(params.bleedCurves) ? params.bleedCurves : [];
var oldIds = [];
if (!keepOrig) {
  try {
    var sb = doc.getSelectionBounds();
    if (sb && sb.count > 0 && Math.abs(sb.leftMm - oL) < 2.0 && Math.abs(sb.topMm - oT) < 2.0 &&
        Math.abs(sb.widthMm - oW) < 2.0) {
      var items = doc.getSelectionItems() || [];
      for (var i = 0; i < items.length; i++) if (items[i].id !== undefined && items[i].id !== null) oldIds.push(items[i].id);
    }
  } catch (e) {}
}
var opts = { mode: 'artboard_center', embed: true };
if (layerName) opts.layerName = layerName;
var res = doc.placeImage(String(params.filePath), opts);
doc.transformItems([{ id: res.id, setWidthMm: tW, setHeightMm: tH, setLeftMm: tL, setTopMm: tT }]);
var finalId = res.id, contourClipped = false;
if (curves.length === 1 && typeof doc.drawPaths === 'function' && typeof doc.makeClipMask === 'function' &&
    typeof doc.selectByIds === 'function') {
  try {
    var dr = doc.drawPaths([{ segments: curves[0], closed: true, layer: layerName, strokeWidthPt: 0 }], { layer: layerName });
    if (dr && dr.ids && dr.ids.length) {
      doc.selectByIds([dr.ids[0], res.id]);
      var cm = doc.makeClipMask({ useTopAsMask: true });
      if (cm && cm.id !== undefined && cm.id !== null) { finalId = cm.id; contourClipped = true; doc.selectByIds([finalId]); }
    }
  } catch (e) {}
}
if (keepOrig) {
  try { doc.selectByIds([finalId]); } catch (e) {}
  try { doc.arrangeSelected('back'); } catch (e) {}
} else if (oldIds.length) {
  try { doc.deleteByIds(oldIds); } catch (e) {}
}
var marks = 0;
if (withMarks && typeof doc.addPath === 'function') {
  var gap = Math.max(1.5, bleedMm), len = 5.0;
  var lines = [
    [[oL - gap - len, oT], [oL - gap, oT]], [[oL, oT + gap], [oL, oT + gap + len]],
    [[oR + gap, oT], [oR + gap + len, oT]], [[oR, oT + gap], [oR, oT + gap + len]],
    [[oL - gap - len, oB], [oL - gap, oB]], [[oL, oB - gap], [oL, oB - gap - len]],
    [[oR + gap, oB], [oR + gap + len, oB]], [[oR, oB - gap], [oR, oB - gap - len]]];
  for (var k = 0; k < lines.length; k++) {
    doc.addPath(lines[k], { closed: false, layer: 'Bleed', strokeWidthPt: 0.35, strokeCmyk: [100, 100, 100, 100] });
    marks++;
  }
}
var dpi = (res.pixelWidth > 0 && tW > 0.1) ? res.pixelWidth / (tW / 25.4) : 0;
return { widthMm: tW, heightMm: tH, effectiveDpi: dpi, keepOrig: keepOrig, contourClipped: contourClipped,
         marks: marks, replaced: oldIds.length };
)JS");

// A history record can outlive its picture on disk, so applyBleedResult accepts a stored path only
// while something still exists there.
bool fileAt(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

// Holds the submitting flag for the whole run of the worker. The flag is released in
// finishLocalBleed, on success and on failure alike, so a path that skipped that call would leave
// generateBleed returning at its first line.
void ImageGenManager::startLocalBleed(LocalBleedTask task) {
    setSubmitting(true);
    // generateBleed does not fill this field, so it has to be set before the task is moved into
    // the worker.
    task.assetsDir = assetsDir_;
    // Only the GUI thread looks at the guard: the worker hands its outcome to the application
    // object, and the continuation runs there.
    QPointer<ImageGenManager> self(this);
    startLocalBleedWorker(std::move(task), [self](LocalBleedOutcome outcome) {
        if (self) self->finishLocalBleed(outcome);
    });
}

// Turns the worker's outcome into a finished job with a single item, in the shape applyBleedResult
// reads back. The order matters: the agent's request is bound first, then the record is stored and
// announced, and only then is the result applied, because applying starts by looking the job up in
// the history.
void ImageGenManager::finishLocalBleed(const LocalBleedOutcome& o) {
    setSubmitting(false);
    // An outcome marked ok but without a picture counts as a failure too, since the record below
    // takes its width and height from that picture.
    if (!o.ok || o.fullImage.isNull()) {
        toast(kLocalBleedFailed, true);
        // The failure answers the agent only when its request is this bleed, one not yet bound
        // to a job (the binding below): a request bound to a picture still being made for it
        // goes on waiting for that picture.
        if (agent_.active && agent_.kind == QLatin1String("bleed") && agent_.jobId.isEmpty())
            completeAgentRequest(
                QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), kLocalBleedFailed}}, {});
        return;
    }
    // The prefix carries meaning: applyBleedResult tests for it when it reports localFlowTrack to
    // the agent. The UUID keeps two bleeds of the same artwork apart.
    const QString jobId = QStringLiteral("local-bleed-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // From here the request belongs to this job. The success and failure answers in
    // applyBleedResult pass the same id.
    if (agent_.active && agent_.kind == QLatin1String("bleed") && agent_.jobId.isEmpty())
        agent_.jobId = jobId;
    const LocalBleedTask& t = o.task;
    const CapturedSelection& s = t.selection;
    // The item index 0 is what the automatic apply below asks for. The rectangle in millimetres is
    // the one the worker reports, and applyBleedResult prefers it to one derived from the
    // selection. The correlation of 100 and the aligned and contoured flags are fixed values for
    // this route, not measurements taken here; the contoured flag is what lets the outline curves
    // through to the host script.
    const QVariantMap item{{QStringLiteral("id"), jobId + QStringLiteral("-0")},
                           {QStringLiteral("index"), 0},
                           {QStringLiteral("status"), QStringLiteral("done")},
                           {QStringLiteral("assetId"), QString()},
                           {QStringLiteral("assetUrl"), QString()},
                           {QStringLiteral("error"), QString()},
                           {QStringLiteral("localPath"), o.fullPath},
                           {QStringLiteral("bleedFullPath"), o.fullPath},
                           {QStringLiteral("fileUrl"), QUrl::fromLocalFile(o.fullPath).toString()},
                           {QStringLiteral("bleedRingPath"), o.ringPath},
                           {QStringLiteral("width"), o.fullImage.width()},
                           {QStringLiteral("height"), o.fullImage.height()},
                           {QStringLiteral("costYuan"), 0.0},
                           {QStringLiteral("bleedNcc"), 100.0},
                           {QStringLiteral("bleedAligned"), true},
                           {QStringLiteral("bleedContoured"), true},
                           {QStringLiteral("bleedEffectiveDpi"), double(std::round(o.effectiveDpi))},
                           {QStringLiteral("bleedLeftMm"), o.leftMm},
                           {QStringLiteral("bleedTopMm"), o.topMm},
                           {QStringLiteral("bleedWidthMm"), o.widthMm},
                           {QStringLiteral("bleedHeightMm"), o.heightMm}};
    // The job repeats bleedWidthMm and bleedHeightMm from the task, which generateBleed sets to
    // the selection plus twice the bleed. Placement reads the item's keys of the same name
    // instead, so a change to the placed size belongs in the item.
    QVariantMap job{
        {QStringLiteral("id"), jobId},
        {QStringLiteral("jobKind"), QStringLiteral("bleed")},
        {QStringLiteral("model"), QStringLiteral("结构张量流场 · 零接缝")},
        {QStringLiteral("prompt"), QString()},
        {QStringLiteral("transparentBackground"), false},
        {QStringLiteral("requestedSize"),
         QStringLiteral("%1x%2").arg(o.fullImage.width()).arg(o.fullImage.height())},
        {QStringLiteral("canvasHint"), t.canvasHint},
        {QStringLiteral("count"), 1},
        {QStringLiteral("unitCostYuan"), 0.0},
        {QStringLiteral("status"), QStringLiteral("done")},
        {QStringLiteral("createdAtMs"), QDateTime::currentMSecsSinceEpoch()},
        {QStringLiteral("timeLabel"), QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"))},
        {QStringLiteral("inputThumbs"), QStringList{QUrl::fromLocalFile(t.sourceLocalPath).toString()}},
        {QStringLiteral("items"), QVariantList{item}},
        {QStringLiteral("bleedMm"), t.bleedMm},
        {QStringLiteral("effectiveBleedMm"), t.effectiveBleedMm},
        {QStringLiteral("sourceLocalPath"), t.sourceLocalPath},
        {QStringLiteral("bleedKeepOriginal"), t.keepOriginal},
        {QStringLiteral("bleedCropMarks"), t.cropMarks},
        {QStringLiteral("autoApply"), t.autoApply},
        {QStringLiteral("bleedWidthMm"), t.bleedWidthMm},
        {QStringLiteral("bleedHeightMm"), t.bleedHeightMm}};
    // applyBleedResult reads the original rectangle, the layer name and the bleed curves from the
    // job, and the map above has none of them. Without a usable width and height it would fall
    // back to placing the picture at the centre of the artboard.
    job.insert(selectionJobKeys(s, true));
    history_.append(job);
    // New records go to the end, so the front holds the oldest. With 61 records one is dropped and
    // 60 stay; the loop also shortens a list that was longer than that before.
    while (history_.size() > 60)
        history_.removeFirst();
    // Saving after the trim keeps the stored history equal to the one in memory.
    saveHistory();
    emit historyChanged();
    // This has to follow the append above: applyBleedResult gets only the id and finds the record
    // through it.
    if (t.autoApply) {
        applyBleedResult(jobId, 0, t.keepOriginal, t.cropMarks);
    } else {
        toast(QStringLiteral("无痕出血已生成（%1 DPI · 流场外推 %2ms），点击「置底应用出血」即可置入")
                  .arg(qint64(std::round(o.effectiveDpi)))
                  .arg(o.elapsedMs),
              false);
    }
}

// Picks the picture file, works out the target rectangle and runs kBleedScript. The placing flag
// covers the time between sending the script and its reply, and the agent is answered from that
// reply.
void ImageGenManager::applyBleedResult(const QString& jobId, int itemIndex, bool keepOriginal,
                                       bool withCropMarks) {
    // A reconnect under way is waited for; the checks below run once it has ended.
    whenHostConnected([this, jobId, itemIndex, keepOriginal, withCropMarks](bool connected) {
        // The test sits inside the callback because another placement may have begun while the
        // connection was awaited. The later call is dropped without a message.
        if (placing_) return;
        if (!connected) {
            toast(QStringLiteral("请先连接 Adobe Illustrator 再应用出血"), true);
            return;
        }
        // The record is looked up by id only now, since trimming during the wait may have shifted
        // its position or removed it.
        const int index = historyIndexOf(jobId);
        const QVariantMap job = index >= 0 ? history_.at(index).toMap() : QVariantMap{};
        const QVariantMap item = jobItem(job, itemIndex);
        if (job.isEmpty() || item.isEmpty()) {
            toast(QStringLiteral("未找到对应的出血成图记录"), true);
            return;
        }
        const QString ring = item.value(QStringLiteral("bleedRingPath")).toString();
        const QString full = item.value(QStringLiteral("bleedFullPath")).toString();
        const QString local = item.value(QStringLiteral("localPath")).toString();
        // With the original kept, the ring picture comes first, then the full one, then localPath.
        // When the original is replaced the ring is never considered. For example, with
        // keepOriginal set and the ring file deleted, an existing full picture is used.
        const QString chosen = keepOriginal ? (fileAt(ring)   ? ring
                                               : fileAt(full) ? full
                                                              : local)
                                            : (fileAt(full) ? full : local);
        // The last choice, localPath, was taken without a test, so the winner is checked once more
        // whichever branch chose it.
        if (!fileAt(chosen)) {
            toast(QStringLiteral("本地出血图片文件不存在，请重新生成"), true);
            return;
        }
        // The fallback applies only to a missing key: a job without bleedMm gives 3, while a
        // stored 0 stays 0.
        auto num = [&](const char* key, double fallback = 0.0) {
            const QVariant v = job.value(QLatin1String(key));
            return v.isValid() ? v.toDouble() : fallback;
        };
        const double oL = num("origLeftMm"), oT = num("origTopMm"), oW = num("origWidthMm"),
                     oH = num("origHeightMm");
        const double bleedMm = num("bleedMm", 3.0);
        const bool contoured = item.value(QStringLiteral("bleedContoured")).toBool();
        // The item's own rectangle wins over the derived one, because the produced picture need
        // not cover exactly the selection plus the bleed.
        auto fromItem = [&](const char* key, double derived) {
            return item.contains(QLatin1String(key)) ? item.value(QLatin1String(key)).toDouble() : derived;
        };
        // Without a usable original rectangle there is nothing to align to. This leaves before the
        // placing flag is set, so no reply handler here is needed to clear it.
        if (oW <= 0.1 || oH <= 0.1) {
            placeJobPicture(chosen, QStringLiteral("artboard_center"), true, jobId);
            return;
        }
        // Set only after every early return above, because from here on the reply below is what
        // clears it.
        setPlacing(true);
        // Y grows upward, so the bleed is added to the top and subtracted from the left. Artwork
        // at left 10, top 200, sized 100 × 50 with a 3 mm bleed gives left 7, top 203 and 106 ×
        // 56. An item that is not contoured sends an empty curve list, which makes the script skip
        // the clipping.
        const QVariantMap params{
            {QStringLiteral("filePath"), QDir::toNativeSeparators(chosen)},
            {QStringLiteral("keepOriginal"), keepOriginal},
            {QStringLiteral("withCropMarks"), withCropMarks},
            {QStringLiteral("bleedMm"), bleedMm},
            {QStringLiteral("origLeftMm"), oL},
            {QStringLiteral("origTopMm"), oT},
            {QStringLiteral("origRightMm"), num("origRightMm")},
            {QStringLiteral("origBottomMm"), num("origBottomMm")},
            {QStringLiteral("origWidthMm"), oW},
            {QStringLiteral("origHeightMm"), oH},
            {QStringLiteral("targetLeftMm"), fromItem("bleedLeftMm", oL - bleedMm)},
            {QStringLiteral("targetTopMm"), fromItem("bleedTopMm", oT + bleedMm)},
            {QStringLiteral("targetWidthMm"), fromItem("bleedWidthMm", oW + 2 * bleedMm)},
            {QStringLiteral("targetHeightMm"), fromItem("bleedHeightMm", oH + 2 * bleedMm)},
            {QStringLiteral("layerName"), job.value(QStringLiteral("origLayerName")).toString()},
            {QStringLiteral("bleedCurves"),
             contoured ? job.value(QStringLiteral("bleedCurves")).toList() : QVariantList{}}};
        QPointer<ImageGenManager> self(this);
        hooks_.evalInHost(
            kBleedScript, params,
            keepOriginal ? QStringLiteral("AI 置底应用轮廓出血") : QStringLiteral("AI 含出血整图置入"), 10000,
            false, [self, jobId, bleedMm](const HostEvalOutcome& out) {
                if (!self) return;
                // Cleared before the outcome is examined, so a failed placement does not block the
                // next one.
                self->setPlacing(false);
                // Either the host gave no reply or the script reported an error. The host's own
                // message is preferred, and the general text stands in when it is empty.
                if (!out.replied || !out.ok) {
                    const QString message =
                        out.error.isEmpty() ? QStringLiteral("置入出血图失败") : out.error;
                    self->failAgentRequest(message, jobId);
                    return;
                }
                const QVariantMap v = out.value.toMap();
                const double w = v.value(QStringLiteral("widthMm")).toDouble();
                const double h = v.value(QStringLiteral("heightMm")).toDouble();
                const double dpi = v.value(QStringLiteral("effectiveDpi")).toDouble();
                // A reply without this key counts as the original being kept, the same default the
                // script uses for a missing parameter.
                const bool keep = v.contains(QStringLiteral("keepOrig"))
                                      ? v.value(QStringLiteral("keepOrig")).toBool()
                                      : true;
                const bool clipped = v.value(QStringLiteral("contourClipped")).toBool();
                // The script counts the lines it draws: 8 when the marks are made, 0 when they
                // were not asked for or addPath is absent.
                const int marks = v.value(QStringLiteral("marks")).toInt();
                QString summary =
                    QStringLiteral("已%1 +%2mm %3出血（%4×%5mm · %6 DPI%7）")
                        .arg(keep ? QStringLiteral("置底应用") : QStringLiteral("整图置入"),
                             QString::number(bleedMm, 'f', 1),
                             clipped ? QStringLiteral("异形轮廓") : QString(), QString::number(w, 'f', 1),
                             QString::number(h, 'f', 1), QString::number(qint64(std::round(dpi))),
                             marks >= 1 ? QStringLiteral(" · 含裁切角线") : QString());
                // A DPI of 0 means that it could not be computed, so it brings no warning. 1024 px
                // across 206 mm is about 126 DPI and does.
                if (dpi > 0 && dpi < 150) summary += QStringLiteral(" · 1K 试水版对大幅面清晰度有限");
                self->toast(summary, false);
                // The hook is optional, and it is called only once the host has confirmed the
                // placement.
                if (self->hooks_.actionExecuted) self->hooks_.actionExecuted();
                // The agent gets the millimetres rounded to two decimals, so 105.996 is reported
                // as 106.
                self->completeAgentRequest(
                    QJsonObject{
                        {QStringLiteral("ok"), true},
                        {QStringLiteral("jobId"), jobId},
                        {QStringLiteral("bleedMm"), bleedMm},
                        {QStringLiteral("widthMm"), std::round(w * 100) / 100},
                        {QStringLiteral("heightMm"), std::round(h * 100) / 100},
                        {QStringLiteral("effectiveDpi"), std::round(dpi)},
                        {QStringLiteral("keepOriginal"), keep},
                        {QStringLiteral("contourClipped"), clipped},
                        {QStringLiteral("cropMarks"), marks},
                        {QStringLiteral("localFlowTrack"), jobId.startsWith(QLatin1String("local-bleed-"))},
                        {QStringLiteral("summary"), summary}},
                    jobId);
            });
    });
}

} // namespace tesk::desktop

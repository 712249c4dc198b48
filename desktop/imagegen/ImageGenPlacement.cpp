// Putting result pictures into the Illustrator document: a create result in one of the
// plug-in's placement modes, an edit result in the place of the picture it was made from.
// Each is one host script, so one undo step; a failure rolls the whole script back.

#include "imagegen/ImageGenManager.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace tesk::desktop {

namespace {

// The scale is a power of ten: roundTo(12.3456, 100) rounds 1234.56 to 1235 and returns 12.35.
double roundTo(double v, double scale) {
    return std::round(v * scale) / scale;
}

// The method check comes first so that a plug-in without placeImage ends in a readable message. An
// absent embed counts as true and an empty mode as artboard_center. The host's result is returned
// whole, because the C++ callback also reads id and clipped from it.
const QString kPlaceScript = QStringLiteral(R"JS(
if (typeof doc.placeImage !== 'function')
  throw new Error('当前 Illustrator 插件版本过旧，请前往「首页」一键更新插件至 v0.9.0+');
var mode = (params.mode ? String(params.mode) : '') || 'artboard_center';
var embed = (params.embed === undefined) ? true : !!params.embed;
var res = doc.placeImage(String(params.filePath), { mode: mode, embed: embed });
console.log('已置入画布 ' + Number(res.widthMm).toFixed(1) + '×' + Number(res.heightMm).toFixed(1) +
            'mm (' + Math.round(res.effectiveDpi) + ' DPI)');
return res;
)JS");

// A selection larger than 0.1 mm each way overrides the stored box; with neither, the picture goes
// to the artboard centre. Ratios within 4% are stretched to the box, others fitted inside and
// centred: a 1024×1024 picture for a 100×50 mm box becomes 50×50 mm, moved 25 mm right, at about
// 520 DPI. Tops shrink downwards, hence the minus in fT. Old items are deleted only after the new
// one is placed and sized. Errors while reading the selection, deleting or selecting are
// swallowed, so they do not fail the script.
const QString kEditScript = QStringLiteral(R"JS(
if (typeof doc.placeImage !== 'function' || typeof doc.transformItems !== 'function')
  throw new Error('当前 Illustrator 插件版本过旧，请前往「首页」更新插件');
var replaceOrig = (params.replaceOriginal === undefined) ? true : !!params.replaceOriginal;
var tL = Number(params.origLeftMm) || 0, tT = Number(params.origTopMm) || 0;
var tW = Number(params.origWidthMm) || 0, tH = Number(params.origHeightMm) || 0;
var layerName = params.layerName ? String(params.layerName) : '';
var oldIds = [];
try {
  var sb = doc.getSelectionBounds();
  if (sb && sb.count > 0 && sb.widthMm > 0.1 && sb.heightMm > 0.1) {
    tL = sb.leftMm; tT = sb.topMm; tW = sb.widthMm; tH = sb.heightMm;
    var items = doc.getSelectionItems() || [];
    if (items.length && items[0].layer) layerName = items[0].layer;
    if (replaceOrig) for (var i = 0; i < items.length; i++) if (items[i].id !== undefined && items[i].id !== null) oldIds.push(items[i].id);
  }
} catch (e) {}
if (tW <= 0.1 || tH <= 0.1) {
  var r0 = doc.placeImage(String(params.filePath), { mode: 'artboard_center', embed: true });
  return { widthMm: r0.widthMm, heightMm: r0.heightMm, effectiveDpi: r0.effectiveDpi, replacedCount: 0 };
}
var opts = { mode: 'artboard_center', embed: true };
if (layerName) opts.layerName = layerName;
var res = doc.placeImage(String(params.filePath), opts);
var pw = res.pixelWidth || res.widthMm || 1, ph = res.pixelHeight || res.heightMm || 1;
var imgRatio = pw / Math.max(0.0001, ph), boxRatio = tW / Math.max(0.0001, tH);
var fL = tL, fT = tT, fW = tW, fH = tH;
if (Math.abs(imgRatio - boxRatio) / Math.max(boxRatio, 0.01) > 0.04) {
  if (imgRatio > boxRatio) { fW = tW; fH = tW / imgRatio; } else { fH = tH; fW = tH * imgRatio; }
  fL = tL + (tW - fW) * 0.5; fT = tT - (tH - fH) * 0.5;
}
doc.transformItems([{ id: res.id, setWidthMm: fW, setHeightMm: fH, setLeftMm: fL, setTopMm: fT }]);
var deleted = 0;
if (replaceOrig && oldIds.length && typeof doc.deleteByIds === 'function') {
  try { doc.deleteByIds(oldIds); deleted = oldIds.length; } catch (e) {}
}
try { doc.selectByIds([res.id]); } catch (e) {}
var dpi = (pw > 0 && fW > 0.1) ? pw / (fW / 25.4) : 0;
return { widthMm: fW, heightMm: fH, effectiveDpi: dpi, replacedCount: deleted };
)JS");

// Both flags are needed: a host that never replied and a script that replied with an error each
// count as failure.
bool succeeded(const HostEvalOutcome& o) {
    return o.replied && o.ok;
}

} // namespace

// Places a picture that belongs to no job: the empty job id goes through the same path as a job's
// own picture.
void ImageGenManager::placeToCanvas(const QString& localPath, const QString& mode, bool embed) {
    placeJobPicture(localPath, mode, embed, {});
}

// Checks run in the order busy, file, connection, and the first that fails ends the call before
// the host is touched. Once the script has been sent, success and failure both end in
// completeAgentRequest with the job id, unless the manager is gone by then.
void ImageGenManager::placeJobPicture(const QString& localPath, const QString& mode, bool embed,
                                      const QString& jobId) {
    // A reconnect under way is waited for; the checks below run once it has ended.
    whenHostConnected([this, localPath, mode, embed, jobId](bool connected) {
        // Tested here rather than before the wait, since several requests may be waiting for the
        // same reconnect. Later ones are dropped without a message.
        if (placing_) return;
        const QString path = localPathFromUrlOrPath(localPath);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            toast(QStringLiteral("本地图片文件不存在，请重新生成"), true);
            return;
        }
        if (!connected) {
            toast(QStringLiteral("请先连接 Adobe Illustrator 再置入画布"), true);
            return;
        }
        // Set before the script is sent and cleared first thing in the callback, so no outcome
        // handled there can leave the manager busy.
        setPlacing(true);
        const QVariantMap params{
            {QStringLiteral("filePath"), QDir::toNativeSeparators(path)},
            {QStringLiteral("mode"), mode.isEmpty() ? QStringLiteral("artboard_center") : mode},
            {QStringLiteral("embed"), embed}};
        // The reply can come after the manager has been destroyed, so the callback holds a guarded
        // pointer and tests it before touching anything.
        QPointer<ImageGenManager> self(this);
        hooks_.evalInHost(
            kPlaceScript, params, QStringLiteral("置入 AI 生成图片"), 8000, false,
            [self, path, jobId](const HostEvalOutcome& o) {
                if (!self) return;
                self->setPlacing(false);
                if (!succeeded(o)) {
                    const QString message = o.error.isEmpty() ? QStringLiteral("置入画布失败") : o.error;
                    self->toast(message, true);
                    self->completeAgentRequest(
                        QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}},
                        jobId);
                    return;
                }
                const QVariantMap v = o.value.toMap();
                const double w = v.value(QStringLiteral("widthMm")).toDouble();
                const double h = v.value(QStringLiteral("heightMm")).toDouble();
                const double dpi = v.value(QStringLiteral("effectiveDpi")).toDouble();
                // A result without this field reads as false, and the mask wording is then left
                // out of the summary.
                const bool clipped = v.value(QStringLiteral("clipped")).toBool();
                // All four values go into one arg call, which fills the markers in a single pass.
                // An unclipped 100 by 50 mm picture at 300 DPI reads "已置入画布（100.0×50.0mm · 300
                // DPI）".
                QString summary =
                    QStringLiteral("已%1置入画布（%2×%3mm · %4 DPI）")
                        .arg(clipped ? QStringLiteral("套入蒙版并") : QString(), QString::number(w, 'f', 1),
                             QString::number(h, 'f', 1), QString::number(qint64(std::round(dpi))));
                // A missing resolution reads as 0 and must not bring up the hint: 72 adds it,
                // while 0 and 150 do not.
                if (dpi > 0 && dpi < 150)
                    summary += QStringLiteral(" · 提示：放大尺寸较高，印刷建议控制在 150+ DPI");
                self->toast(summary, false);
                // The hook is optional, so it is tested before the call.
                if (self->hooks_.actionExecuted) self->hooks_.actionExecuted();
                // The reply repeats the toast's text and adds numbers for the requester:
                // millimetres to two decimals, DPI to a whole number.
                self->completeAgentRequest(
                    QJsonObject{{QStringLiteral("ok"), true},
                                {QStringLiteral("localPath"), path},
                                {QStringLiteral("id"), v.value(QStringLiteral("id")).toLongLong()},
                                {QStringLiteral("widthMm"), roundTo(w, 100)},
                                {QStringLiteral("heightMm"), roundTo(h, 100)},
                                {QStringLiteral("effectiveDpi"), std::round(dpi)},
                                {QStringLiteral("clipped"), clipped},
                                {QStringLiteral("summary"), summary}},
                    jobId);
            });
    });
}

// Puts an edit result where its source picture was. The job supplies the file and the remembered
// box, kEditScript decides the final box, and the size reported back is the one the script settled
// on, not the remembered one. It shares placing_ with placeJobPicture, so the two cannot overlap.
void ImageGenManager::applyEditResult(const QString& jobId, int itemIndex, bool replaceOriginal) {
    // A reconnect under way is waited for; the checks below run once it has ended.
    whenHostConnected([this, jobId, itemIndex, replaceOriginal](bool connected) {
        if (placing_) return;
        if (!connected) {
            toast(QStringLiteral("请先连接 Adobe Illustrator 再置入画布"), true);
            return;
        }
        // The job is looked up after the wait, because the history may have changed meanwhile. An
        // unknown id gives an empty map instead of reading history_ at a negative index.
        const int index = historyIndexOf(jobId);
        const QVariantMap job = index >= 0 ? history_.at(index).toMap() : QVariantMap{};
        const QString localPath = jobItem(job, itemIndex).value(QStringLiteral("localPath")).toString();
        if (localPath.isEmpty() || !QFileInfo::exists(localPath)) {
            toast(QStringLiteral("本地图片文件不存在，请重新生成"), true);
            return;
        }
        setPlacing(true);
        // The layer name is a fallback: the script prefers the layer of the first selected item,
        // and passes no layer at all when the name is empty.
        QVariantMap params{
            {QStringLiteral("filePath"), QDir::toNativeSeparators(localPath)},
            {QStringLiteral("replaceOriginal"), replaceOriginal},
            {QStringLiteral("layerName"), job.value(QStringLiteral("origLayerName")).toString()}};
        // Missing bounds become 0. The script treats a width or height of 0.1 mm or less as no
        // box, so without a usable selection the picture lands at the artboard centre.
        for (const char* key : {"origLeftMm", "origTopMm", "origWidthMm", "origHeightMm"})
            params.insert(QLatin1String(key), job.value(QLatin1String(key)).toDouble());
        QPointer<ImageGenManager> self(this);
        hooks_.evalInHost(
            kEditScript, params,
            replaceOriginal ? QStringLiteral("AI 原位替换选中图片") : QStringLiteral("AI 原位叠加置入图片"),
            10000, false, [self, jobId](const HostEvalOutcome& o) {
                if (!self) return;
                self->setPlacing(false);
                if (!succeeded(o)) {
                    const QString message = o.error.isEmpty() ? QStringLiteral("原位替换失败") : o.error;
                    self->failAgentRequest(message, jobId);
                    return;
                }
                const QVariantMap v = o.value.toMap();
                const double w = v.value(QStringLiteral("widthMm")).toDouble();
                const double h = v.value(QStringLiteral("heightMm")).toDouble();
                const double dpi = v.value(QStringLiteral("effectiveDpi")).toDouble();
                // Counts the old items handed to the delete call. It is 0 when overlaying, when
                // nothing usable was selected, or when the deletion threw, and the summary then
                // speaks of placing at the position rather than replacing.
                const int replaced = v.value(QStringLiteral("replacedCount")).toInt();
                const QString summary = QStringLiteral("已%1（%2×%3mm · %4 DPI）")
                                            .arg(replaced >= 1 ? QStringLiteral("原位替换选中图")
                                                               : QStringLiteral("按原位置入画布"),
                                                 QString::number(w, 'f', 1), QString::number(h, 'f', 1),
                                                 QString::number(qint64(std::round(dpi))));
                self->toast(summary, false);
                if (self->hooks_.actionExecuted) self->hooks_.actionExecuted();
                self->completeAgentRequest(QJsonObject{{QStringLiteral("ok"), true},
                                                       {QStringLiteral("jobId"), jobId},
                                                       {QStringLiteral("widthMm"), roundTo(w, 100)},
                                                       {QStringLiteral("heightMm"), roundTo(h, 100)},
                                                       {QStringLiteral("effectiveDpi"), std::round(dpi)},
                                                       {QStringLiteral("replacedCount"), replaced},
                                                       {QStringLiteral("summary"), summary}},
                                           jobId);
            });
    });
}

} // namespace tesk::desktop

// Reading the selection for the bleed and edit workflows in one host script: its rectangle,
// layer, outlines (as drawn and grown by the bleed) and a picture of it; and the bleed entry
// that chooses the local route for a shaped artwork without a hint.

#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageProbe.h"
#include "imagegen/bleed/BleedMasks.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace tesk::desktop {

namespace {

const QString kCaptureScript = QStringLiteral(R"JS(
var sb = doc.getSelectionBounds();
if (!sb || !(sb.count > 0) || !(sb.widthMm > 0.1) || !(sb.heightMm > 0.1))
  throw new Error('请先在 Illustrator 画布中选中需要处理的对象或图片');
var bleedMm = Number(params.bleedMmForContour) || 0;
var layerName = '';
try {
  var items = doc.getSelectionItems() || [];
  if (items.length && items[0].layer) layerName = String(items[0].layer);
} catch (e) {}
var origContours = [], bleedContours = [], bleedCurves = [];
if (typeof doc.readPaths === 'function' && typeof geom !== 'undefined' && typeof geom.offset === 'function') {
  try {
    var paths = (doc.readPaths({ selectedOnly: true, clipAware: true, maxPaths: 2000 }) || [])
      .filter(function (p) { return p.segments && p.segments.length >= 2; });
    if (paths.length) {
      var orig = geom.offset(paths, 0.0, { joinType: 'miter', outerOnly: true, fitBezier: false, simplifyMm: 0.04 });
      if (orig && orig.ok && orig.contours && orig.contours.length) origContours = orig.contours;
      if (bleedMm > 0.01) {
        var grown = geom.offset(paths, bleedMm, { joinType: 'miter', outerOnly: true, fitBezier: true, toleranceMm: 0.03 });
        if (grown && grown.ok) {
          if (grown.contours && grown.contours.length) bleedContours = grown.contours;
          if (grown.curves && grown.curves.length) bleedCurves = grown.curves;
        }
      }
    }
  } catch (e) {}
}
var maxInch = Math.max(sb.widthMm, sb.heightMm, 10) / 25.4;
var capDpi = Math.min(300, Math.max(48, Math.round(1280 / maxInch)));
var cap = doc.capturePreviewPng({ dpi: capDpi, selectedOnly: true, background: 'transparent', includeDataUrl: true });
var fixed = !!(cap && cap.channelOrderFixed && cap.dataUrl);
return { leftMm: sb.leftMm, topMm: sb.topMm, rightMm: sb.leftMm + sb.widthMm, bottomMm: sb.topMm - sb.heightMm,
         widthMm: sb.widthMm, heightMm: sb.heightMm, layerName: layerName, channelOrderFixed: fixed,
         dataUrl: fixed ? cap.dataUrl : '', origContours: origContours, bleedContours: bleedContours,
         bleedCurves: bleedCurves };
)JS");

const QString kOldPluginText = QStringLiteral(
    "当前 Illustrator 插件为旧版 v0.9.0（存在截屏通道偏色问题），请先前往「首页」一键更新插件至 v0.9.1 "
    "并重启 Illustrator");

} // namespace

void ImageGenManager::captureSelectionForWorkflow(double bleedMmForContour, CaptureDone done) {
    if (!hostConnected()) {
        if (done) done(false, CapturedSelection{}, QStringLiteral("请先连接 Adobe Illustrator"));
        return;
    }
    const QVariantMap params{{QStringLiteral("bleedMmForContour"), bleedMmForContour}};
    QPointer<ImageGenManager> self(this);
    hooks_.evalInHost(
        kCaptureScript, params, QStringLiteral("抓取选区内容与轮廓"), 12000, false,
        [self, done](const HostEvalOutcome& o) {
            if (!self) return;
            if (!o.replied || !o.ok) {
                if (done)
                    done(false, CapturedSelection{},
                         o.error.isEmpty() ? QStringLiteral("读取 Illustrator 选区失败") : o.error);
                return;
            }
            const QVariantMap v = o.value.toMap();
            CapturedSelection s;
            s.origLeftMm = v.value(QStringLiteral("leftMm")).toDouble();
            s.origTopMm = v.value(QStringLiteral("topMm")).toDouble();
            s.origRightMm = v.value(QStringLiteral("rightMm")).toDouble();
            s.origBottomMm = v.value(QStringLiteral("bottomMm")).toDouble();
            s.origWidthMm = v.value(QStringLiteral("widthMm")).toDouble();
            s.origHeightMm = v.value(QStringLiteral("heightMm")).toDouble();
            s.origLayerName = v.value(QStringLiteral("layerName")).toString();
            s.origContours = v.value(QStringLiteral("origContours")).toList();
            s.bleedContours = v.value(QStringLiteral("bleedContours")).toList();
            s.bleedCurves = v.value(QStringLiteral("bleedCurves")).toList();
            self->hasSelection_ = s.origWidthMm > 0.1 && s.origHeightMm > 0.1;
            self->selWidthMm_ = s.origWidthMm;
            self->selHeightMm_ = s.origHeightMm;
            emit self->canvasContextChanged();
            emit self->bleedPreviewChanged();
            const bool fixed = v.value(QStringLiteral("channelOrderFixed")).toBool();
            if (fixed) {
                const QString url = v.value(QStringLiteral("dataUrl")).toString();
                const qsizetype comma = url.indexOf(QLatin1Char(','));
                if (comma >= 0) {
                    // The plug-in's picture is probed like any other before it is decoded.
                    const QByteArray bytes = QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
                    QImage picture = QImage::fromData(bytes);
                    if (bytes.size() <= ImageProbeLimits{}.maxBytes && !picture.isNull())
                        s.image = picture.convertToFormat(QImage::Format_RGBA8888);
                }
            }
            if (s.image.isNull()) {
                if (done)
                    done(false, CapturedSelection{},
                         fixed ? QStringLiteral("解析画布选区图像失败") : kOldPluginText);
                return;
            }
            if (done) done(true, s, QString());
        });
}

void ImageGenManager::generateBleed(const QString& optionalHint) {
    if (submitting_) return;
    const double bleedMm = options_.bleedMm;
    const bool keep = options_.bleedKeepOriginal, marks = options_.bleedCropMarks,
               autoPlace = options_.bleedAutoPlace;
    const QString hint = optionalHint.trimmed();
    setSubmitting(true);
    QPointer<ImageGenManager> self(this);
    captureSelectionForWorkflow(bleedMm, [self, bleedMm, keep, marks, autoPlace,
                                          hint](bool ok, const CapturedSelection& s, const QString& error) {
        if (!self) return;
        auto fail = [&](const QString& message, bool showToast) {
            self->setSubmitting(false);
            self->failAgentRequest(message, {}, showToast);
        };
        if (!ok) return fail(error.isEmpty() ? QStringLiteral("读取选区失败") : error, true);
        const bool fullFrame = !contourClipMeaningful(s.image, s.origContours, s.origLeftMm, s.origTopMm,
                                                      s.origWidthMm, s.origHeightMm);
        const double E =
            std::max({0.085 * std::max(s.origWidthMm, s.origHeightMm), 6.0, bleedMm + 4.5, 2.8 * bleedMm});
        const double bw = s.origWidthMm + 2 * bleedMm, bh = s.origHeightMm + 2 * bleedMm;
        const QString canvasHint = QStringLiteral("出血 +%1mm · %2×%3mm")
                                       .arg(QString::number(bleedMm, 'f', 1), QString::number(bw, 'f', 1),
                                            QString::number(bh, 'f', 1));
        const QString source = QDir(self->refsDir_)
                                   .absoluteFilePath(QStringLiteral("bleed-src-") +
                                                     QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                     QStringLiteral(".png"));
        QImage copy = s.image;
        if (copy.width() > 1024 || copy.height() > 1024)
            copy = copy.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        copy.save(source, "PNG");
        if (!fullFrame && hint.isEmpty()) {
            LocalBleedTask task;
            task.selection = s;
            task.bleedMm = bleedMm;
            task.effectiveBleedMm = E;
            task.keepOriginal = keep;
            task.cropMarks = marks;
            task.autoApply = autoPlace;
            task.sourceLocalPath = source;
            task.bleedWidthMm = bw;
            task.bleedHeightMm = bh;
            task.canvasHint = canvasHint;
            // submitting stays set until the worker's completion clears it.
            self->submitting_ = false;
            self->startLocalBleed(std::move(task));
            return;
        }
        if (!self->signedIn()) {
            self->requestLogin();
            return fail(QStringLiteral("云端 AI 扩图需要先登录账号"), false);
        }
        // The service route (a plain rectangle, or a designer's hint) is not part of this build.
        QFile::remove(source);
        fail(QStringLiteral(
                 "本版本尚不支持云端 AI 补出血（矩形画面或带提示的补出血），本次未提交任务，也未扣费"),
             true);
    });
}

} // namespace tesk::desktop

namespace tesk::desktop {

void ImageGenManager::editSelectedImage(const QString& instructionText) {
    const QString instruction = instructionText.trimmed();
    if (instruction.isEmpty()) {
        toast(QStringLiteral("请输入要对选中图片执行的修改指令"), true);
        return;
    }
    if (submitting_ || !cloud_) return;
    if (!signedIn()) {
        requestLogin();
        return;
    }
    const int count = options_.generateCount;
    const bool transparent = transparentBackground_, autoReplace = options_.editAutoReplace;
    setSubmitting(true);
    QPointer<ImageGenManager> self(this);
    captureSelectionForWorkflow(0, [self, instruction, count, transparent,
                                    autoReplace](bool ok, const CapturedSelection& s, const QString& error) {
        if (!self) return;
        auto fail = [&](const QString& message) {
            self->setSubmitting(false);
            self->failAgentRequest(message);
        };
        if (!ok) return fail(error.isEmpty() ? QStringLiteral("读取选中图片失败") : error);
        const QString source = QDir(self->refsDir_)
                                   .absoluteFilePath(QStringLiteral("edit-src-") +
                                                     QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                     QStringLiteral(".png"));
        QImage copy = s.image;
        if (copy.width() > 1280 || copy.height() > 1280)
            copy = copy.scaled(1280, 1280, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        copy.save(source, "PNG");
        const QString url = imageToDataUrl(source);
        // The waiting agent is answered at once here too, not by its time-out.
        if (url.isEmpty()) return fail(QStringLiteral("编码选中图片失败"));
        QJsonArray images{url};
        QStringList thumbs{QUrl::fromLocalFile(source).toString()};
        for (const QVariant& v : self->referenceImages_) {
            if (images.size() >= self->maxReferences()) break;
            const QVariantMap ref = v.toMap();
            const QString refUrl = imageToDataUrl(ref.value(QStringLiteral("localPath")).toString());
            if (refUrl.isEmpty()) continue;
            images.append(refUrl);
            thumbs.append(ref.value(QStringLiteral("fileUrl")).toString());
        }
        QString prompt =
            QStringLiteral("基于第 1 "
                           "张选中原图进行精准编辑：%"
                           "1。严格保持未提及区域的主体造型、构图比例、透视角度、细节与文字清晰一致。")
                .arg(instruction);
        if (transparent) prompt += QStringLiteral(" 输出干净无杂边的真透明背景 PNG。");
        const QString hint =
            QStringLiteral("改选中图 %1×%2mm%3")
                .arg(QString::number(s.origWidthMm, 'f', 1), QString::number(s.origHeightMm, 'f', 1),
                     s.fromLinkedFile ? QStringLiteral(" · 原图直取") : QString());
        const QVariantMap extra{{QStringLiteral("autoApply"), autoReplace && count == 1},
                                {QStringLiteral("sourceLocalPath"), source},
                                {QStringLiteral("origLeftMm"), s.origLeftMm},
                                {QStringLiteral("origTopMm"), s.origTopMm},
                                {QStringLiteral("origRightMm"), s.origRightMm},
                                {QStringLiteral("origBottomMm"), s.origBottomMm},
                                {QStringLiteral("origWidthMm"), s.origWidthMm},
                                {QStringLiteral("origHeightMm"), s.origHeightMm},
                                {QStringLiteral("origLayerName"), s.origLayerName},
                                {QStringLiteral("fromLinkedFile"), s.fromLinkedFile}};
        self->submitImageJob(QStringLiteral("edit"), instruction, prompt, images, thumbs, hint, s.origWidthMm,
                             s.origHeightMm, transparent, self->useCanvasPalette_, count, extra, {});
    });
}

} // namespace tesk::desktop

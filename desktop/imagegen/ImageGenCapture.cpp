// Reading the selection for the bleed and edit workflows in one host script: its rectangle,
// layer, outlines (as drawn and grown by the bleed) and a picture of it; and the bleed entry
// that chooses the local route for a shaped artwork without a hint, else the service's.

#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageProbe.h"
#include "imagegen/bleed/BleedMasks.h"
#include "imagegen/bleed/LocalBleedWorker.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tesk::desktop {

namespace {

// Turns the current selection into a CapturedSelection and starts a bleed or an edit from it. The
// script takes a canvas preview first and exports the artboard only when that preview's channel
// order is not marked as fixed; the reply handler then picks one picture from the cropped export,
// the preview or the linked file. Positions are document millimetres with y growing upwards, so
// the bottom is the top minus the height. Both entry points mark the manager as submitting before
// the asynchronous capture, and their failure paths inside its callback clear that mark, answer
// the waiting agent and return the held prompt.
const QString kCaptureScript = QStringLiteral(R"JS(
var sb = doc.getSelectionBounds();
if (!sb || !(sb.count > 0) || !(sb.widthMm > 0.1) || !(sb.heightMm > 0.1))
  throw new Error('请先在 Illustrator 画布中选中需要处理的对象或图片');
var bleedMm = Number(params.bleedMmForContour) || 0;
var tempPath = String(params.tempExportPath || '');
var layerName = '', selectedCount = 0, linkedPath = '';
try {
  var items = doc.getSelectionItems() || [];
  selectedCount = items.length;
  if (items.length && items[0].layer) layerName = String(items[0].layer);
} catch (e) {}
try {
  var imgs = doc.listImages({ selectedOnly: true }) || [];
  if (selectedCount === 1 && imgs.length === 1 && imgs[0].kind === 'linked' && imgs[0].filePath &&
      Math.abs(imgs[0].widthMm - sb.widthMm) < 0.6 && Math.abs(imgs[0].heightMm - sb.heightMm) < 0.6)
    linkedPath = String(imgs[0].filePath);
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
var selMaxInch = Math.max(sb.widthMm, sb.heightMm, 10) / 25.4;
var capDpi = Math.min(300, Math.max(48, Math.round(1280 / selMaxInch)));
// The selection's own rectangle: without it the plug-in frames a selected-only capture with a
// margin, which the picture would then carry into the artwork's place.
var cap = doc.capturePreviewPng({ dpi: capDpi, selectedOnly: true, background: 'transparent', includeDataUrl: true,
  boundsMm: { leftMm: sb.leftMm, topMm: sb.topMm, rightMm: sb.leftMm + sb.widthMm, bottomMm: sb.topMm - sb.heightMm } });
var fixed = !!(cap && cap.channelOrderFixed && cap.dataUrl);
var dataUrl = fixed ? cap.dataUrl : '';
var exportUsed = false, abRect = null;
var rightMm = sb.leftMm + sb.widthMm, bottomMm = sb.topMm - sb.heightMm;
if (!fixed && tempPath && typeof doc.exportFile === 'function') {
  try {
    var abs = doc.getArtboards() || [];
    var ab = abs.length ? abs[0] : null;
    for (var i = 0; i < abs.length; i++) if (abs[i].active) { ab = abs[i]; break; }
    if (ab && ab.widthMm > 0 && ab.heightMm > 0) {
      var abL = ab.leftMm, abT = ab.topMm, abR = abL + ab.widthMm, abB = abT - ab.heightMm;
      if (sb.leftMm >= abL - 1.0 && rightMm <= abR + 1.0 && sb.topMm <= abT + 1.0 && bottomMm >= abB - 1.0) {
        var abMaxInch = Math.max(ab.widthMm, ab.heightMm, 10) / 25.4;
        var dpi = Math.max(72, Math.min(300, Math.min(Math.round(1280 / selMaxInch), Math.round(3200 / abMaxInch))));
        var er = doc.exportFile('png', tempPath, { dpi: dpi, transparent: true, cropToActiveArtboard: true });
        if (er && er.ok) {
          exportUsed = true;
          abRect = { leftMm: abL, topMm: abT, widthMm: ab.widthMm, heightMm: ab.heightMm };
        }
      }
    }
  } catch (e) {}
}
if (!fixed && !exportUsed && cap && cap.dataUrl) dataUrl = cap.dataUrl;
return { leftMm: Number(sb.leftMm), topMm: Number(sb.topMm), rightMm: rightMm, bottomMm: bottomMm,
         widthMm: Number(sb.widthMm), heightMm: Number(sb.heightMm), layerName: layerName, linkedPath: linkedPath,
         exportUsed: exportUsed, abRect: abRect, dataUrl: dataUrl, channelOrderFixed: fixed,
         origContours: origContours, bleedContours: bleedContours, bleedCurves: bleedCurves };
)JS");

// Shown instead of the general decoding error when no picture came out and the reply did not mark
// the channel order as fixed.
const QString kOldPluginText = QStringLiteral(
    "当前 Illustrator 插件为旧版 v0.9.0（存在截屏通道偏色问题），请先前往「首页」一键更新插件至 v0.9.1 "
    "并重启 Illustrator");

// The plug-in's preview is a BMP in a data URL; it is held to the probe's byte and pixel limits.
QImage decodePreviewDataUrl(const QString& url) {
    // The base64 alphabet has no comma, so the first one ends the header:
    // "data:image/bmp;base64,Qk0" is cut to "Qk0". Text without a comma gives a null picture,
    // which the caller takes as no preview.
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0) return {};
    const QByteArray bytes = QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
    const ImageProbeLimits limits;
    // The limit applies to the decoded bytes; the base64 text is about a third longer.
    if (bytes.size() > limits.maxBytes) return {};
    QImage picture = QImage::fromData(bytes);
    // The width is widened before multiplying, because 50000 × 50000 = 2,500,000,000 would
    // overflow a 32-bit int.
    if (picture.isNull() || qint64(picture.width()) * picture.height() > limits.maxPixels) return {};
    // This format fixes the byte order as R, G, B, A. The cropped export and the linked file are
    // converted to it as well, so a CapturedSelection holds the same layout whichever source won.
    return picture.convertToFormat(QImage::Format_RGBA8888);
}

// The artboard export cut down to the selection's rectangle and masked by its outline.
QImage cutExportToSelection(const QImage& exported, const QVariantMap& abRect, const CapturedSelection& s) {
    const double abL = abRect.value(QStringLiteral("leftMm")).toDouble();
    const double abT = abRect.value(QStringLiteral("topMm")).toDouble();
    const double abW = std::max(abRect.value(QStringLiteral("widthMm")).toDouble(), 0.1);
    const double abH = std::max(abRect.value(QStringLiteral("heightMm")).toDouble(), 0.1);
    const int W = exported.width(), H = exported.height();
    // Near edges round down and far edges round up, so pixels partly covered by the selection are
    // kept. On a 210 mm artboard exported 2100 px wide, a selection from 20.05 to 50.05 mm right
    // of its left edge spans 200.5 to 500.5 px and is cut from 200 to 501. The script accepts a
    // selection up to 1 mm outside the artboard; the clamp turns the resulting negative offset
    // into 0.
    const int x0 = std::clamp(int(std::floor((s.origLeftMm - abL) / abW * W)), 0, W - 1);
    // Picture rows run downwards while document y runs upwards, so the distance is taken from the
    // artboard's top: with the top at 297 mm, a height of 297 mm and 2970 rows, a selection top at
    // 276.95 mm lies 20.05 mm down and starts in row 200.
    const int y0 = std::clamp(int(std::floor((abT - s.origTopMm) / abH * H)), 0, H - 1);
    // At least one column is kept even for a sliver. As x0 is at most W - 1, the cap at W cannot
    // undo that.
    const int x1 = std::min(W, std::max(x0 + 1, int(std::ceil((s.origRightMm - abL) / abW * W))));
    const int y1 = std::min(H, std::max(y0 + 1, int(std::ceil((abT - s.origBottomMm) / abH * H))));
    QImage picture = exported.copy(x0, y0, x1 - x0, y1 - y0).convertToFormat(QImage::Format_RGBA8888);
    // Without outlines the plain rectangle is the result, with whatever alpha the export had.
    if (picture.isNull() || s.origContours.isEmpty()) return picture;
    // The mask is requested at the picture's own pixel size, so that both can be walked row by row
    // in step.
    const QImage mask = rasterizeContourMask(s.origContours, picture.width(), picture.height(), s.origLeftMm,
                                             s.origTopMm, s.origWidthMm, s.origHeightMm, 0.25);
    // A mask of another size, a null one included, cannot be indexed with the picture's
    // coordinates; the rectangle is then returned unmasked.
    if (mask.size() != picture.size()) return picture;
    // Alpha is multiplied by the mask, not replaced, so pixels already transparent stay so and
    // antialiased edges combine. Adding 127 rounds to the nearest value: alpha 100 with mask 130
    // gives 13127 / 255 = 51, where plain division would give 50.
    for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            row[4 * x + 3] = uchar((int(row[4 * x + 3]) * m[x] + 127) / 255);
    }
    return picture;
}

// Normalised cross-correlation of two pictures as 24 × 24 grey thumbnails; nullopt when either
// is flat, so that no likeness can be measured.
std::optional<double> thumbnailCorrelation(const QImage& a, const QImage& b) {
    // The aspect is ignored on purpose of the comparison: both pictures are stretched onto the
    // same grid, so that cell (x, y) covers the same relative area in each, whatever their
    // resolutions.
    const QImage ga = a.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_Grayscale8);
    double ma = 0, mb = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            ma += ga.constScanLine(y)[x];
            mb += gb.constScanLine(y)[x];
        }
    // 24 × 24 = 576 samples.
    ma /= 576;
    mb /= 576;
    double num = 0, da = 0, db = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // Subtracting each picture's mean makes the score follow the pattern of light and dark
            // and not the overall brightness.
            const double u = ga.constScanLine(y)[x] - ma, w = gb.constScanLine(y)[x] - mb;
            num += u * w;
            da += u * u;
            db += w * w;
        }
    // Dividing by both spreads brings the score into -1 to 1: equal patterns give 1 even at
    // different contrast, and a negative picture gives -1. A picture of one even grey has spread
    // 0, which would make this a division by zero.
    const double den = std::sqrt(da * db);
    if (den < 0.001) return std::nullopt;
    return num / den;
}

// The selected linked image's own file, when it shows what the canvas shows: same aspect within
// 3 % and, when a canvas picture exists to compare with, a correlation of at least 0.85.
QImage linkedFileMatching(const QString& path, const CapturedSelection& s, const QImage& canvasPicture) {
    // The height is a divisor further down, so a degenerate selection is turned away here along
    // with a missing file.
    if (path.isEmpty() || !QFileInfo::exists(path) || s.origHeightMm <= 0.1) return {};
    QImageReader reader(path);
    // Orientation metadata is applied on reading, so that a photo stored sideways is compared, and
    // later used, the way up it is meant to be seen.
    reader.setAutoTransform(true);
    const ImageProbeLimits limits;
    if (QFileInfo(path).size() > limits.maxBytes) return {};
    const QSize declared = reader.size();
    // Where the format states its size in advance, an oversized picture is refused before its
    // pixels are decoded. The orientation may still swap the two sides, but that leaves their
    // product unchanged.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > limits.maxPixels) return {};
    const QImage L = reader.read();
    if (L.isNull() || L.width() <= 0 || L.height() <= 0) return {};
    const double want = s.origWidthMm / s.origHeightMm;
    // The difference is relative to the selection's aspect. For a selection of 100 × 50 mm the
    // aspect is 2: a file of 2050 × 1000 px is off by 0.025 and passes, one of 2100 × 1000 px is
    // off by 0.05 and is refused.
    if (std::abs(double(L.width()) / L.height() - want) / std::max(0.01, want) > 0.03) return {};
    if (!canvasPicture.isNull()) {
        const std::optional<double> ncc = thumbnailCorrelation(L, canvasPicture);
        // Only a measured low score rejects the file. When the correlation has no value, the
        // matching aspect is enough.
        if (ncc && *ncc < 0.85) return {};
    }
    return L.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

// Works asynchronously and reports through done, which may be empty. If the manager has been
// destroyed by the time the host replies, done is not called at all, so a caller must not rely on
// it for cleanup that outlives the manager.
void ImageGenManager::captureSelectionForWorkflow(double bleedMmForContour, CaptureDone done) {
    // A reconnect under way is waited for; the checks below run once it has ended.
    whenHostConnected([this, bleedMmForContour, done](bool connected) {
        if (!connected) {
            if (done) done(false, CapturedSelection{}, QStringLiteral("请先连接 Adobe Illustrator"));
            return;
        }
        // The path is chosen here, but the script writes to it only when it falls back to the
        // artboard export. The reply handler removes the file on each of its paths; removing one
        // that was never written does no harm.
        const QString tempPath = newRefsPicturePath(QStringLiteral("cap-wf-"));
        const QVariantMap params =
            readOnlyScriptParams({{QStringLiteral("bleedMmForContour"), bleedMmForContour},
                                  {QStringLiteral("tempExportPath"), QDir::toNativeSeparators(tempPath)}});
        // The reply may come after the manager is gone; the guarded pointer then reads as null,
        // where a captured this would dangle.
        QPointer<ImageGenManager> self(this);
        hooks_.evalInHost(
            kCaptureScript, params, QStringLiteral("抓取选区内容与轮廓"), 12000, false,
            [self, done, tempPath](const HostEvalOutcome& o) {
                if (!self) {
                    QFile::remove(tempPath);
                    return;
                }
                if (!o.replied || !o.ok) {
                    QFile::remove(tempPath);
                    if (done)
                        done(false, CapturedSelection{},
                             o.error.isEmpty() ? QStringLiteral("读取 Illustrator 选区失败") : o.error);
                    return;
                }
                // A value that is no map becomes an empty one: its numbers read as 0, so the
                // selection counts as absent, and its lists are empty.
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
                // The canvas context follows every successful read, whether or not a picture comes.
                self->hasSelection_ = s.origWidthMm > 0.1 && s.origHeightMm > 0.1;
                self->selWidthMm_ = s.origWidthMm;
                self->selHeightMm_ = s.origHeightMm;
                self->updateCanvasRatio();
                // The signals follow the assignments, so that a slot reading the selection's state
                // sees the new one.
                emit self->canvasContextChanged();
                emit self->bleedPreviewChanged();

                QImage picture;
                // The script's word alone is not enough: the file must also be there to be read.
                if (v.value(QStringLiteral("exportUsed")).toBool() && QFileInfo::exists(tempPath)) {
                    const QImage exported = probeAndDecodeImageFile(tempPath).image;
                    if (!exported.isNull())
                        picture =
                            cutExportToSelection(exported, v.value(QStringLiteral("abRect")).toMap(), s);
                }
                // The export is already decoded into memory or unusable, so the file can go before
                // the picture is chosen.
                QFile::remove(tempPath);
                const bool fixed = v.value(QStringLiteral("channelOrderFixed")).toBool();
                // An older plug-in's preview has its colour channels swapped: it is never used.
                if (fixed && picture.isNull())
                    picture = decodePreviewDataUrl(v.value(QStringLiteral("dataUrl")).toString());
                // The picture so far serves as the canvas view to compare with. It may be null,
                // and the linked file is then judged by its aspect only.
                const QImage linked = linkedFileMatching(
                    v.value(QStringLiteral("linkedPath")).toString().trimmed(), s, picture);
                // A matching linked file wins over the canvas picture because its pixels are the
                // source's own. The preview's resolution follows the selection's size: a longest
                // side of 254 mm is 10 inches, which gives 1280 / 10 = 128 dpi and about 1280 px,
                // within bounds of 48 and 300 dpi.
                if (!linked.isNull()) {
                    s.image = linked;
                    s.fromLinkedFile = true;
                } else {
                    s.image = picture;
                }
                // A matching linked file can still carry the capture when the preview is unusable,
                // so the old plug-in is reported only once every source has failed.
                if (s.image.isNull()) {
                    if (done)
                        done(false, CapturedSelection{},
                             fixed ? QStringLiteral("解析画布选区图像失败") : kOldPluginText);
                    return;
                }
                if (done) done(true, s, QString());
            });
    });
}

// Captures the selection, saves a reduced copy of it, and then hands over to the local worker or
// the service. Only one submission runs at a time; a call during another is dropped silently.
void ImageGenManager::generateBleed(const QString& optionalHint) {
    if (submitting_) return;
    // The options are copied before the capture starts, so changing them while the host is working
    // does not alter this run.
    const double bleedMm = options_.bleedMm;
    const bool keep = options_.bleedKeepOriginal, marks = options_.bleedCropMarks,
               autoPlace = options_.bleedAutoPlace;
    const int count = options_.generateCount;
    const QString hint = optionalHint.trimmed();
    holdSentPrompt(QStringLiteral("bleed"), hint);
    setSubmitting(true);
    QPointer<ImageGenManager> self(this);
    captureSelectionForWorkflow(bleedMm, [self, bleedMm, keep, marks, autoPlace, count,
                                          hint](bool ok, const CapturedSelection& s, const QString& error) {
        if (!self) return;
        // It captures by reference and is therefore valid only while this callback runs; it must
        // not be stored or passed to anything that finishes later. It returns nothing, which lets
        // the callers below report and leave in one statement.
        auto fail = [&](const QString& message, bool showToast) {
            self->setSubmitting(false);
            self->failAgentRequest(message, {}, showToast);
            self->returnSentPrompt();
        };
        if (!ok) return fail(error.isEmpty() ? QStringLiteral("读取选区失败") : error, true);
        const bool fullFrame = !contourClipMeaningful(s.image, s.origContours, s.origLeftMm, s.origTopMm,
                                                      s.origWidthMm, s.origHeightMm);
        // The working margin is the largest of four lower bounds, so it exceeds the requested
        // bleed by at least 4.5 mm. For 90 × 54 mm with a bleed of 3 mm they are 7.65, 6, 7.5 and
        // 8.4, giving 8.4 mm; for a longest side of 300 mm the first one wins with 25.5 mm.
        const double E =
            std::max({0.085 * std::max(s.origWidthMm, s.origHeightMm), 6.0, bleedMm + 4.5, 2.8 * bleedMm});
        // The bleed is added on both sides: 90 × 54 mm with 3 mm becomes 96 × 60 mm.
        const double bw = s.origWidthMm + 2 * bleedMm, bh = s.origHeightMm + 2 * bleedMm;
        const QString canvasHint = QStringLiteral("出血 +%1mm · %2×%3mm")
                                       .arg(QString::number(bleedMm, 'f', 1), QString::number(bw, 'f', 1),
                                            QString::number(bh, 'f', 1));
        const QString source = self->newRefsPicturePath(QStringLiteral("bleed-src-"));
        QImage copy = s.image;
        // The copy is only ever reduced, keeping its aspect: 2048 × 1024 px becomes 1024 × 512.
        // The captured image itself keeps its full size and travels on inside the selection.
        if (copy.width() > 1024 || copy.height() > 1024)
            copy = copy.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Both roads read the artwork back from this copy; without it a bleed would be composed
        // around nothing.
        if (!saveImageWhole(source, copy))
            return fail(QStringLiteral("保存图片失败：无法写入图片缓存文件夹，请检查磁盘空间或权限后重试"),
                        true);
        // Any hint sends even a shaped artwork to the service. This branch comes before the
        // sign-in check, so the local route works without an account.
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
        // Asked only now, since it matters to the service route alone. The failure still releases
        // the submission and the agent, but without a toast beside the login request.
        if (!self->signedIn()) {
            self->requestLogin();
            return fail(QStringLiteral("云端 AI 扩图需要先登录账号"), false);
        }
        BleedRequest request;
        request.bleedMm = bleedMm;
        request.effectiveBleedMm = E;
        request.keepOriginal = keep;
        request.cropMarks = marks;
        request.autoPlace = autoPlace;
        // The count matters to this route only; the local task carries none.
        request.count = count;
        request.fullFrame = fullFrame;
        request.hint = hint;
        request.sourcePath = source;
        request.canvasHint = canvasHint;
        self->submitServiceBleed(s, request);
    });
}

} // namespace tesk::desktop

namespace tesk::desktop {

// Sends the captured selection as the first image, followed by the reference pictures, together
// with the instruction wrapped in a fixed prompt. The original rectangle and layer go along with
// the job, so that the result can later be related to the place it came from.
void ImageGenManager::editSelectedImage(const QString& instructionText) {
    const QString instruction = instructionText.trimmed();
    if (instruction.isEmpty()) {
        toast(QStringLiteral("请输入要对选中图片执行的修改指令"), true);
        return;
    }
    if (submitting_ || !cloud_) return;
    // The text is held before the sign-in check, so that the early exit below has something to
    // give back.
    holdSentPrompt(QStringLiteral("edit"), instruction);
    if (!signedIn()) {
        requestLogin();
        returnSentPrompt();
        return;
    }
    const int count = options_.generateCount;
    const bool transparent = transparentBackground_, autoReplace = options_.editAutoReplace;
    setSubmitting(true);
    QPointer<ImageGenManager> self(this);
    // With a bleed of 0 the script skips the grown outlines; only the drawn ones are read.
    captureSelectionForWorkflow(0, [self, instruction, count, transparent,
                                    autoReplace](bool ok, const CapturedSelection& s, const QString& error) {
        if (!self) return;
        auto fail = [&](const QString& message) {
            self->setSubmitting(false);
            self->failAgentRequest(message);
            self->returnSentPrompt();
        };
        if (!ok) return fail(error.isEmpty() ? QStringLiteral("读取选中图片失败") : error);
        const QString source = self->newRefsPicturePath(QStringLiteral("edit-src-"));
        QImage copy = s.image;
        // The same limit of 1280 px applies in imageToDataUrl, so the saved copy is not scaled a
        // second time when it is encoded.
        if (copy.width() > 1280 || copy.height() > 1280)
            copy = copy.scaled(1280, 1280, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!saveImageWhole(source, copy))
            return fail(QStringLiteral("保存图片失败：无法写入图片缓存文件夹，请检查磁盘空间或权限后重试"));
        const QString url = imageToDataUrl(source);
        // The waiting agent is answered at once here too, not by its time-out.
        if (url.isEmpty()) return fail(QStringLiteral("编码选中图片失败"));
        // The selection has to stay first, because the prompt refers to the picture to edit as
        // image 1. Images and thumbnails are appended in pairs, so that an index means the same
        // picture in both.
        QJsonArray images{url};
        QStringList thumbs{QUrl::fromLocalFile(source).toString()};
        // The references are read now, after the capture, so changes made to them in the meantime
        // count.
        for (const QVariant& v : self->referenceImages_) {
            // The selection takes up one of the places: if the maximum were 4, three references
            // would fit. One that cannot be encoded is skipped without using a place.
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
        // Appended after the instruction has been filled in, so a percent sign typed by the user
        // is not taken for a placeholder.
        if (transparent) prompt += QStringLiteral(" 输出干净无杂边的真透明背景 PNG。");
        const QString hint =
            QStringLiteral("改选中图 %1×%2mm%3")
                .arg(QString::number(s.origWidthMm, 'f', 1), QString::number(s.origHeightMm, 'f', 1),
                     s.fromLinkedFile ? QStringLiteral(" · 原图直取") : QString());
        // These entries are merged into the job's history entry once the service accepts it, and
        // are read from there when the picture arrives. Automatic replacement needs exactly one
        // requested result, since with several there is no telling which should take the
        // original's place.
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
        // The history shows the user's own instruction, while the service receives the wrapped
        // prompt. The selection's millimetre size is passed as the aspect wanted for the result.
        // The submission mark stays set until the reply to this job is handled.
        self->submitImageJob(QStringLiteral("edit"), instruction, prompt, images, thumbs, hint, s.origWidthMm,
                             s.origHeightMm, transparent, self->useCanvasPalette_, count, extra, {});
    });
}

} // namespace tesk::desktop

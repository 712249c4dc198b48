// The reference pictures that go with a prompt: pasted, dropped, picked, taken from an earlier
// result or captured from the canvas. Every one enters through addReferenceImage, which stores
// it as a PNG of at most 1280 px in the refs folder; the list itself lives only in memory.

#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageProbe.h"
#include "platform/SaveFile.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace tesk::desktop {

namespace {

// Runs inside Illustrator and leaves by one of three ends: a preview flagged channelOrderFixed as
// a data URL, a PNG export written to tempPath, or a preview without that flag, which
// handleCanvasCapture refuses. The preview dpi aims at 1280 px on the longer side: 297 mm gives
// 109 dpi. The export always shows the whole active artboard, so a selection must lie within it,
// give or take 1 mm, and both rectangles are returned for cropping. The artboard's 3200 px limit
// can hold its dpi down: a 50 mm selection on a 1000 mm artboard exports at 81 dpi, not 650.
const QString kCaptureReferenceScript = QStringLiteral(R"JS(
var selectedOnly = !!params.selectedOnly;
var tempPath = String(params.tempExportPath || '');
var wMm = 210, hMm = 297, selRect = null, abRect = null;
if (selectedOnly) {
  var sb = doc.getSelectionBounds();
  if (!(sb && sb.count > 0 && sb.widthMm > 0 && sb.heightMm > 0))
    throw new Error('当前画布没有选中对象，请先在 Illustrator 中选中对象');
  wMm = sb.widthMm; hMm = sb.heightMm;
  selRect = { leftMm: sb.leftMm, topMm: sb.topMm, rightMm: sb.leftMm + sb.widthMm,
              bottomMm: sb.topMm - sb.heightMm, widthMm: sb.widthMm, heightMm: sb.heightMm };
}
try {
  var abs = doc.getArtboards() || [];
  if (abs.length) {
    var ab = abs[0];
    for (var i = 0; i < abs.length; i++) if (abs[i].active) { ab = abs[i]; break; }
    if (ab.widthMm > 0 && ab.heightMm > 0) {
      abRect = { leftMm: ab.leftMm, topMm: ab.topMm, widthMm: ab.widthMm, heightMm: ab.heightMm };
      if (!selectedOnly) { wMm = ab.widthMm; hMm = ab.heightMm; }
    }
  }
} catch (e) {}
var capDpi = Math.max(48, Math.min(300, Math.round(1280 / (Math.max(wMm, hMm, 10) / 25.4))));
var cap = doc.capturePreviewPng({ dpi: capDpi, selectedOnly: selectedOnly, background: 'white', includeDataUrl: true });
if (cap && cap.channelOrderFixed && cap.dataUrl)
  return { selectedOnly: selectedOnly, widthMm: cap.widthMm || wMm, heightMm: cap.heightMm || hMm,
           exportUsed: false, channelOrderFixed: true, dataUrl: cap.dataUrl };
var exportUsed = false;
if (tempPath && abRect && typeof doc.exportFile === 'function') {
  var inside = !selectedOnly || (selRect.leftMm >= abRect.leftMm - 1 &&
    selRect.rightMm <= abRect.leftMm + abRect.widthMm + 1 && selRect.topMm <= abRect.topMm + 1 &&
    selRect.bottomMm >= abRect.topMm - abRect.heightMm - 1);
  if (inside) {
    try {
      var dpi = Math.max(72, Math.min(300, Math.min(Math.round(1280 / (Math.max(wMm, hMm, 10) / 25.4)),
        Math.round(3200 / (Math.max(abRect.widthMm, abRect.heightMm, 10) / 25.4)))));
      var er = doc.exportFile('png', tempPath, { dpi: dpi, transparent: true, cropToActiveArtboard: true });
      if (er && er.ok) exportUsed = true;
    } catch (e) {}
  }
}
if (exportUsed)
  return { selectedOnly: selectedOnly, widthMm: wMm, heightMm: hMm, exportUsed: true, channelOrderFixed: true,
           selRect: selRect, abRect: abRect };
return { selectedOnly: selectedOnly, widthMm: (cap && cap.widthMm) || wMm, heightMm: (cap && cap.heightMm) || hMm,
         exportUsed: false, channelOrderFixed: false, dataUrl: (cap && cap.dataUrl) || '' };
)JS");

// Judges by the name alone, without opening the file: only the part after the last dot counts, in
// any case, so "a.b.PNG" passes.
bool isImageSuffix(const QString& path) {
    static const QStringList kSuffixes{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")};
    return kSuffixes.contains(QFileInfo(path).suffix().toLower());
}

// True when the clipboard holds copied image files whose path (or URL) is also its text: a file
// copied in the file manager, whose picture is wanted rather than its name.
bool textIsCopiedImageFile(const QMimeData& mime, const QString& text) {
    // Text copied without any file URL is ordinary text.
    const QList<QUrl> urls = mime.urls();
    if (urls.isEmpty()) return false;
    bool matched = false;
    for (const QUrl& url : urls) {
        // One remote URL or one file of another type is enough to make the whole clipboard count
        // as text.
        if (!url.isLocalFile() || !isImageSuffix(url.toLocalFile())) return false;
        const QString local = url.toLocalFile();
        // The same path can appear as text in three spellings: with forward slashes, with the
        // platform's separators, or as a file URL. The whole text has to equal one of them, so a
        // sentence that merely mentions the path does not match.
        if (text.compare(local, Qt::CaseInsensitive) == 0 ||
            text.compare(QDir::toNativeSeparators(local), Qt::CaseInsensitive) == 0 ||
            text.compare(url.toString(), Qt::CaseInsensitive) == 0)
            matched = true;
    }
    return matched;
}

} // namespace

// On every false return the list is unchanged and no signal is sent. A null image fails silently,
// while a full list and a failed save each show their own toast, so callers need not report those
// again.
bool ImageGenManager::addReferenceImage(const QImage& image, const QString& label) {
    if (image.isNull()) return false;
    if (referenceImages_.size() >= maxReferences()) {
        toast(QStringLiteral("最多支持添加 %1 张参考图").arg(maxReferences()), true);
        return false;
    }
    QImage stored = image;
    // Shrinks only, keeping the proportions: 4000 x 3000 becomes 1280 x 960, and 800 x 600 is
    // stored as it is.
    if (stored.width() > 1280 || stored.height() > 1280)
        stored = stored.scaled(1280, 1280, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A fresh id for each call means the same picture added twice gets two files and two entries,
    // neither overwriting the other.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString path = QDir(refsDir_).absoluteFilePath(id + QStringLiteral(".png"));
    QDir().mkpath(refsDir_);
    // Written whole: a crash leaves no half picture in the folder.
    if (!saveImageWhole(path, stored)) {
        toast(QStringLiteral("保存参考图失败"), true);
        return false;
    }
    // Appended only after the file has been written, so an entry never names a picture that failed
    // to save. Width and height are those of the stored PNG, not of the picture that came in.
    referenceImages_.append(
        QVariantMap{{QStringLiteral("id"), id},
                    {QStringLiteral("localPath"), path},
                    {QStringLiteral("fileUrl"), QUrl::fromLocalFile(path).toString()},
                    {QStringLiteral("sourceLabel"), label.isEmpty() ? QStringLiteral("参考图") : label},
                    {QStringLiteral("width"), stored.width()},
                    {QStringLiteral("height"), stored.height()}});
    emit referencesChanged();
    return true;
}

bool ImageGenManager::pasteReferenceFromClipboard(bool skipIfHasText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
    if (!mime) return false;
    // When the caller asks for it, text wins over a picture that was copied along with it. The
    // exception is text that is just the name of a copied image file.
    if (skipIfHasText && mime->hasText()) {
        const QString text = mime->text().trimmed();
        if (!text.isEmpty() && !textIsCopiedImageFile(*mime, text)) return false;
    }
    if (!mime->hasImage()) return false;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    // The clipboard's picture is already decoded by the toolkit; a giant one is still refused
    // before it is scaled and stored.
    const ImageProbeLimits limits;
    // The product is taken in 64 bits because two int sides can overflow: 50000 x 50000 is 2.5
    // billion, beyond a 32-bit int.
    if (image.isNull() || image.width() > limits.maxSide || image.height() > limits.maxSide ||
        qint64(image.width()) * image.height() > limits.maxPixels)
        return false;
    const bool added = addReferenceImage(image, QStringLiteral("剪贴板"));
    if (added) toast(QStringLiteral("已粘贴参考图（共 %1 张）").arg(referenceImages_.size()), false);
    return added;
}

bool ImageGenManager::addReferenceFromFileUrl(const QString& urlOrPath, const QString& label) {
    const QString path = localPathFromUrlOrPath(urlOrPath);
    if (path.isEmpty()) return false;
    // The file is probed against the size limits as it is decoded; a refusal leaves the image null
    // and sets tooLarge when size was the reason.
    const ProbedImage probed = probeAndDecodeImageFile(path);
    if (probed.image.isNull()) {
        // A photo refused only for its size is a JPG or PNG all the same: the designer is told
        // to pick a smaller one rather than that the format is not supported.
        toast(probed.tooLarge ? probed.error : QStringLiteral("无法读取该图片文件（仅支持 PNG/JPG/WebP）"),
              true);
        return false;
    }
    return addReferenceImage(probed.image, label.isEmpty() ? QFileInfo(path).fileName() : label);
}

void ImageGenManager::pickReferenceFiles() {
    const QStringList paths =
        QFileDialog::getOpenFileNames(nullptr, QStringLiteral("选择参考图片（PNG / JPG / WebP）"), QString(),
                                      QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.webp)"));
    int added = 0;
    for (const QString& path : paths) {
        // Checked before each file so that picking too many stops quietly instead of raising the
        // limit toast. With room for one more, five picked files add one, and the closing toast
        // says one.
        if (referenceImages_.size() >= maxReferences()) break;
        // A file that cannot be read shows its own toast and is skipped; the remaining ones are
        // still tried.
        if (addReferenceFromFileUrl(path, QFileInfo(path).fileName())) ++added;
    }
    if (added > 0) toast(QStringLiteral("已添加 %1 张参考图").arg(added), false);
}

// An index outside the list is ignored. Only the list entry is removed here; the PNG stays in the
// refs folder.
void ImageGenManager::removeReferenceAt(int index) {
    if (index < 0 || index >= referenceImages_.size()) return;
    referenceImages_.removeAt(index);
    emit referencesChanged();
}

void ImageGenManager::clearReferences() {
    if (referenceImages_.isEmpty()) return;
    referenceImages_.clear();
    emit referencesChanged();
}

// Returns before the picture exists: the script's reply arrives later in handleCanvasCapture,
// which stores the reference and updates the canvas sizes.
void ImageGenManager::captureCanvasAsReference(bool selectedOnly) {
    // A reconnect under way is waited for; the checks below run once it has ended.
    whenHostConnected([this, selectedOnly](bool connected) {
        // Tested here rather than before the wait, because two calls can wait for the same
        // reconnect; the second then finds the flag the first one set.
        if (capturing_) return;
        if (!connected) {
            toast(QStringLiteral("请先连接 Adobe Illustrator 再抓取画布"), true);
            return;
        }
        // Spares the host a capture that could not be kept. addReferenceImage checks again, since
        // the list may fill up while the script runs.
        if (referenceImages_.size() >= maxReferences()) {
            toast(QStringLiteral("参考图已达上限（最多 %1 张）").arg(maxReferences()), true);
            return;
        }
        capturing_ = true;
        emit busyChanged();
        const QString tempPath = newRefsPicturePath(QStringLiteral("cap-ref-"));
        const QVariantMap params =
            readOnlyScriptParams({{QStringLiteral("selectedOnly"), selectedOnly},
                                  {QStringLiteral("tempExportPath"), QDir::toNativeSeparators(tempPath)}});
        // The reply may come after the manager is gone. The guard then keeps it from being called,
        // and the lambda only deletes the temporary export.
        QPointer<ImageGenManager> self(this);
        hooks_.evalInHost(kCaptureReferenceScript, params,
                          selectedOnly ? QStringLiteral("抓取选区参考图") : QStringLiteral("抓取画板参考图"),
                          10000, false, [self, selectedOnly, tempPath](const HostEvalOutcome& o) {
                              if (self)
                                  self->handleCanvasCapture(selectedOnly, tempPath, o);
                              else
                                  QFile::remove(tempPath);
                          });
    });
}

void ImageGenManager::handleCanvasCapture(bool selectedOnly, const QString& tempPath,
                                          const HostEvalOutcome& o) {
    // Cleared ahead of every early return, otherwise a failed capture would block all later ones.
    capturing_ = false;
    emit busyChanged();
    // The script may have failed after writing its export, so the temporary file is removed here
    // as well. A script error, such as the one for an empty selection, is shown in its own words.
    if (!o.replied || !o.ok) {
        QFile::remove(tempPath);
        toast(o.error.isEmpty() ? QStringLiteral("抓取画布失败") : o.error, true);
        return;
    }
    const QVariantMap v = o.value.toMap();
    QImage image;
    // If the script reports an export but the file is not there, the other branch runs, finds no
    // data URL and ends in the parse failure toast.
    if (v.value(QStringLiteral("exportUsed")).toBool() && QFileInfo::exists(tempPath)) {
        image = probeAndDecodeImageFile(tempPath).image;
        // Removed as soon as it is decoded, since addReferenceImage writes its own copy under
        // another name.
        QFile::remove(tempPath);
        if (!image.isNull() && selectedOnly) {
            const QVariantMap a = v.value(QStringLiteral("abRect")).toMap();
            const QVariantMap s = v.value(QStringLiteral("selRect")).toMap();
            const double aL = a.value(QStringLiteral("leftMm")).toDouble();
            const double aT = a.value(QStringLiteral("topMm")).toDouble();
            // The lower bound keeps the divisions below from dividing by zero when a rectangle is
            // absent and reads as 0.
            const double aW = std::max(0.1, a.value(QStringLiteral("widthMm")).toDouble());
            const double aH = std::max(0.1, a.value(QStringLiteral("heightMm")).toDouble());
            const int W = image.width(), H = image.height();
            // Millimetres become pixels relative to the artboard's top left corner; heights grow
            // upwards in the document, hence top minus y. On a 200 x 100 mm artboard at left 0,
            // top 0, decoded to 800 x 400 px, a selection from left 50, top -25 to right 100,
            // bottom -50 gives x 200 to 400 and y 100 to 200. Clamping absorbs the 1 mm overhang
            // the script allows.
            const int x0 = std::clamp(
                int(std::floor((s.value(QStringLiteral("leftMm")).toDouble() - aL) / aW * W)), 0, W - 1);
            const int y0 = std::clamp(
                int(std::floor((aT - s.value(QStringLiteral("topMm")).toDouble()) / aH * H)), 0, H - 1);
            // Rounding the start down and the end up keeps partly covered pixels. The start is at
            // most W - 1, so the crop is at least one pixel wide even for a hairline selection;
            // the height works the same way.
            const int x1 = std::min(
                W, std::max(x0 + 1,
                            int(std::ceil((s.value(QStringLiteral("rightMm")).toDouble() - aL) / aW * W))));
            const int y1 = std::min(
                H, std::max(y0 + 1,
                            int(std::ceil((aT - s.value(QStringLiteral("bottomMm")).toDouble()) / aH * H))));
            image = image.copy(x0, y0, x1 - x0, y1 - y0);
        }
    } else {
        // An export that failed midway may have left a file behind.
        QFile::remove(tempPath);
        // Without this flag the preview's colours may be off, so the capture is refused instead of
        // storing a tinted reference.
        if (!v.value(QStringLiteral("channelOrderFixed")).toBool()) {
            toast(QStringLiteral(
                      "请先前往「首页」一键更新 Illustrator 插件至 v0.9.1 并重启 AI（修复截屏偏色）"),
                  true);
            return;
        }
        const QString url = v.value(QStringLiteral("dataUrl")).toString();
        // The base64 data follows the first comma of the data URL. An empty or malformed URL has
        // none, leaving the image null for the check below.
        const qsizetype comma = url.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            // The plug-in's preview is a BMP; it is held to the same byte and pixel limits.
            const QByteArray bytes = QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
            const ImageProbeLimits limits;
            // The byte limit is applied before decoding, the pixel limit only after it, when the
            // dimensions are known.
            if (bytes.size() <= limits.maxBytes) {
                const QImage decoded = QImage::fromData(bytes);
                if (!decoded.isNull() && qint64(decoded.width()) * decoded.height() <= limits.maxPixels)
                    image = decoded;
            }
        }
    }
    if (image.isNull()) {
        toast(QStringLiteral("解析画布截图失败"), true);
        return;
    }
    // The reason has already been shown by addReferenceImage; returning here also leaves the
    // canvas sizes as they were.
    if (!addReferenceImage(image, selectedOnly ? QStringLiteral("画布选区") : QStringLiteral("当前画板")))
        return;
    const double w = v.value(QStringLiteral("widthMm")).toDouble();
    const double h = v.value(QStringLiteral("heightMm")).toDouble();
    // The capture has just measured the canvas, so its millimetre sizes refresh the same fields
    // the views read, for either the selection or the artboard.
    if (selectedOnly) {
        hasSelection_ = true;
        selWidthMm_ = w;
        selHeightMm_ = h;
    } else {
        artboardWidthMm_ = w;
        artboardHeightMm_ = h;
    }
    // Comes before the signal because the ratio properties are announced by it too, and views
    // would otherwise read the old values.
    updateCanvasRatio();
    emit canvasContextChanged();
    toast(selectedOnly ? QStringLiteral("已抓取选中对象作为参考图")
                       : QStringLiteral("已抓取当前画板作为参考图"),
          false);
}

} // namespace tesk::desktop

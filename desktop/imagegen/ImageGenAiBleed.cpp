// The AI bleed through the service: the expanded canvas and its mask sent as an outpainting job,
// and each downloaded result aligned to the artwork, composed into its full and ring pictures,
// recorded in the history and applied under the artwork.

#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageProbe.h"
#include "imagegen/bleed/BleedComposition.h"
#include "imagegen/bleed/FlowFieldBleed.h"
#include "imagegen/bleed/LocalBleedWorker.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

// Used when r.fullFrame is set, where the mask opens the whole canvas outside the artwork. Any
// hint from the request is appended after the last sentence, so the text has to end as a complete
// one.
const QString kFullFramePrompt = QStringLiteral(
    "Photoshop Generative Expand / Outpainting: Fill 100% of the transparent masked outer border around the "
    "centered artwork by organically growing and continuing the real scene outward in all four directions "
    "edge-to-edge. STRICT RULES: 1) Keep the centered locked artwork 100% unchanged in exact position, "
    "scale, "
    "proportions, colors, typography, logos, and details. 2) Naturally grow and continue real-world objects, "
    "foliage, fabrics, perspective lines, patterns, gradients, lighting, and textures outward with organic "
    "variation \u2014 STRICTLY NEVER mirror, flip, reflect, tile, or stretch/smear edge pixels. 3) Match the "
    "exact visual medium and rendering style of the original artwork: photographs remain crisp "
    "photorealistic "
    "with matching depth-of-field, lighting, and grain; 2D flat illustrations/vectors remain crisp "
    "flat/matte "
    "2D with matching line weight and palette. 4) Output a complete edge-to-edge full-bleed image with zero "
    "empty border, zero frame, zero drop shadow, and zero seam.");

// Goes with the other mask, in which only a painted band around the shape is open. It tells the
// service that the band already holds the continuation and that the rest stays white, so it has to
// agree with how submitServiceBleed fills the canvas.
const QString kRefinementPrompt = QStringLiteral(
    "Seamless print-bleed refinement inside the transparent masked outer edge band of this artwork. The "
    "masked "
    "outer band already shows the exact intended continuation of every touching part (stripes, facets, "
    "lines, "
    "patterns, colors, textures). Your ONLY job is to polish and naturally complete the artwork INSIDE the "
    "masked outer band so it continues organically from the untouched locked inner artwork \u2014 completely "
    "filling the entire masked band right up to its outer silhouette. STRICT RULES: 1) Keep the locked "
    "central "
    "artwork 100% pixel-identical. 2) Strictly preserve EVERY color zone, stripe trajectory, line "
    "continuation, "
    "and material inside the masked band \u2014 do NOT shrink the band back to white, do NOT erase any "
    "extended "
    "parts, and do NOT invent unrelated backgrounds, clouds, stars, or sunburst rays. 3) Match the exact "
    "crisp "
    "visual medium and palette of the original artwork (flat 2D stays crisp flat 2D with ZERO 3D bevels, "
    "ZERO "
    "glossy rims, ZERO dark outlines, ZERO blurry halos; photograph stays crisp photographic). 4) Keep the "
    "pure "
    "white background outside the masked band cleanly white.");

const QString kCanvasFailed = QStringLiteral("构建出血扩边画布与蒙版失败");

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) {
    return int(std::round(v));
}

// Writes the bytes in R, G, B, A order, so the image must be Format_RGBA8888. Nothing checks x and
// y: the caller keeps them inside the image.
void setPixel(QImage& image, int x, int y, uchar r, uchar g, uchar b, uchar a) {
    uchar* p = image.scanLine(y) + x * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

} // namespace

// Fits the artwork plus E millimetres on each side into one of three canvas sizes, builds a mask
// whose transparent pixels are open to painting and whose opaque ones are locked, and submits both
// as PNG data URLs. What finalizeBleedAsset later needs to undo this geometry travels along in the
// job's extra keys.
void ImageGenManager::submitServiceBleed(const CapturedSelection& s, const BleedRequest& r) {
    const double E = r.effectiveBleedMm;
    // The floor of 1 mm keeps the ratio and the scale below from dividing by zero.
    const double EW = std::max(s.origWidthMm + 2 * E, 1.0), EH = std::max(s.origHeightMm + 2 * E, 1.0);
    const double ratio = EW / EH;
    // For example, 90×50 mm with E = 10 spans 110×70 mm, a ratio of 1.57, so the canvas is
    // 1536×1024. Ratios between 5/6 and 1.2 get the 1024 square. The scale is min(1536/110,
    // 1024/70) = 13.96 px per mm, which makes the artwork 1257×698 px with its top left corner at
    // (139, 163).
    const int canvasW = ratio >= 1.2 ? 1536 : 1024;
    const int canvasH = ratio <= 0.8333333333333334 ? 1536 : 1024;
    const double scale = std::min(canvasW / EW, canvasH / EH);
    const int aw0 = roundHalfAway(s.origWidthMm * scale), ah0 = roundHalfAway(s.origHeightMm * scale);
    // Very thin artwork is widened to 8 px so that there is something to draw; the unclamped aw0
    // and ah0 still decide about the open rim below.
    const int aw = std::max(aw0, 8), ah = std::max(ah0, 8);
    const QRect artRect((canvasW - aw) / 2, (canvasH - ah) / 2, aw, ah);

    QImage drawn(canvasW, canvasH, QImage::Format_RGBA8888);
    // A new QImage holds undefined pixels, so the margin has to be cleared before the artwork is
    // drawn.
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(artRect, s.image.convertToFormat(QImage::Format_RGBA8888));
    }
    QImage canvas, mask(canvasW, canvasH, QImage::Format_RGBA8888);
    if (r.fullFrame) {
        // The service may paint everything but the artwork, whose rim stays open by a pixel so
        // that its anti-aliased edge is repainted.
        canvas = drawn;
        mask.fill(QColor(255, 255, 255, 0));
        // Artwork of 23 px or less on either side gives up no rim. QRect::right() and bottom() are
        // inclusive, hence the <= in the loops: with left 139 and width 1257, right() is 1395 and
        // columns 140 to 1394 are locked.
        const int d = (aw0 > 23 && ah0 > 23) ? 1 : 0;
        for (int y = artRect.top() + d; y <= artRect.bottom() - d; ++y)
            for (int x = artRect.left() + d; x <= artRect.right() - d; ++x)
                setPixel(mask, x, y, 0, 0, 0, 255);
    } else {
        // A shaped artwork: the band is painted here first, and the service only refines it.
        const double radius =
            std::min(0.9 * scale * E, std::max(26.0, scale * std::max(r.bleedMm + 2.5, 1.9 * r.bleedMm)));
        // The radius is in canvas pixels. With a 3 mm bleed, E = 10 and 13.96 px per mm, max(5.5,
        // 5.7) mm gives 79.6 px, above the floor of 26 and below the cap of 125.7. The cap of 0.9
        // E is applied last, so it beats the floor too and keeps the band inside the margin around
        // the artwork.
        const FlowFieldBleedResult fill = flowFieldBleedFill(drawn, float(radius));
        canvas = QImage(canvasW, canvasH, QImage::Format_RGBA8888);
        canvas.fill(Qt::white);
        if (fill.ok) {
            // Everything starts out locked; only band pixels are opened below.
            mask.fill(Qt::black);
            for (int y = 0; y < canvasH; ++y) {
                const uchar* f = fill.image.constScanLine(y);
                for (int x = 0; x < canvasW; ++x) {
                    // seedMask and distancePx are read row by row at canvas width, so the fill
                    // must have the same size as the canvas.
                    const size_t i = size_t(y) * canvasW + x;
                    const uchar* p = f + x * 4;
                    // Seed pixels are tested first, so they are copied to the canvas but stay
                    // locked in the mask, whatever their distance.
                    if (fill.seedMask[i]) {
                        setPixel(canvas, x, y, p[0], p[1], p[2], 255);
                    } else if (fill.distancePx[i] <= radius && p[3] != 0) {
                        // The canvas pixel is made opaque even where the fill was translucent;
                        // only the mask carries the opening.
                        setPixel(canvas, x, y, p[0], p[1], p[2], 255);
                        setPixel(mask, x, y, 255, 255, 255, 0);
                    }
                }
            }
        } else {
            mask.fill(QColor(255, 255, 255, 0));
        }
    }
    const QString canvasUrl = imageToPngDataUrl(canvas, 1536), maskUrl = imageToPngDataUrl(mask, 1536);
    if (canvasUrl.isEmpty() || maskUrl.isEmpty()) {
        // Submitting ends before the agent is answered, because the agent's callback may start its
        // next request at once and agentBusy() would refuse it while submitting_ is set.
        setSubmitting(false);
        failAgentRequest(kCanvasFailed);
        returnSentPrompt();
        return;
    }
    QString prompt = r.fullFrame ? kFullFramePrompt : kRefinementPrompt;
    if (!r.hint.isEmpty()) prompt += QStringLiteral(" Additional edge continuation guidance: ") + r.hint;
    // finalizeBleedAsset reads these keys back once a picture has been downloaded. autoApply needs
    // a count of 1, so a job with several variants places none by itself. bleedWidthMm and
    // bleedHeightMm use the requested bleed, not E: 90 mm with a 3 mm bleed gives 96, though the
    // canvas spans more.
    QVariantMap extra{{QStringLiteral("bleedMm"), r.bleedMm},
                      {QStringLiteral("effectiveBleedMm"), E},
                      {QStringLiteral("bleedKeepOriginal"), r.keepOriginal},
                      {QStringLiteral("bleedCropMarks"), r.cropMarks},
                      {QStringLiteral("autoApply"), r.autoPlace && r.count == 1},
                      {QStringLiteral("sourceLocalPath"), r.sourcePath},
                      {QStringLiteral("bleedWidthMm"), s.origWidthMm + 2 * r.bleedMm},
                      {QStringLiteral("bleedHeightMm"), s.origHeightMm + 2 * r.bleedMm}};
    // On a shared key, the inserted map's value replaces the one above.
    extra.insert(selectionJobKeys(s, true));
    // The size passed is the expanded EW×EH that the canvas was laid out for, not the trimmed
    // bleed size.
    submitImageJob(QStringLiteral("bleed"), r.hint, prompt, QJsonArray{canvasUrl},
                   QStringList{QUrl::fromLocalFile(r.sourcePath).toString()}, r.canvasHint, EW, EH, false,
                   false, r.count, extra, maskUrl);
}

// Turns one downloaded picture into a full and a ring image on disk, then points the history item
// at them. The files are saved before the history changes, so a failed save leaves the item as it
// was.
void ImageGenManager::finalizeBleedAsset(const QString& jobId, int itemIndex, const QString& localPath,
                                         const QVariantMap& job) {
    // Each end without a result is shown and answered at once: a waiting agent is not left to
    // its time-out, and nothing is placed.
    auto fail = [&](const QString& message) { failAgentRequest(message, jobId); };
    const QImage returned = probeAndDecodeImageFile(localPath).image;
    if (returned.isNull()) return fail(QStringLiteral("AI 出血结果无法读取为图片，本次未置入画布"));
    const QString sourcePath = job.value(QStringLiteral("sourceLocalPath")).toString();
    // A missing source file is no failure here: the alignment is then given a null artwork.
    const QImage artwork = (!sourcePath.isEmpty() && QFileInfo::exists(sourcePath))
                               ? probeAndDecodeImageFile(sourcePath).image
                               : QImage();
    // The fallback applies only when the key is absent; a stored 0 is kept.
    auto num = [&](const char* key, double fallback) {
        const QVariant v = job.value(QLatin1String(key));
        return v.isValid() ? v.toDouble() : fallback;
    };
    const double oL = num("origLeftMm", 0), oT = num("origTopMm", 0), oW = num("origWidthMm", 0),
                 oH = num("origHeightMm", 0), bleedMm = num("bleedMm", 3.0);
    // The stored value is the E the canvas was built with. The fallback is for jobs without one:
    // 90×50 mm with a 3 mm bleed gives max(7.65, 6, 7.5, 8.4) = 8.4.
    const double E =
        num("effectiveBleedMm", std::max({std::max(oW, oH) * 0.085, 6.0, 4.5 + bleedMm, 2.8 * bleedMm}));
    const OutpaintAlignment result = alignOutpaintedBleed(
        returned, artwork, oL, oT, oW, oH, bleedMm, E, job.value(QStringLiteral("origContours")).toList(),
        job.value(QStringLiteral("bleedContours")).toList());
    if (result.fullImage.isNull())
        return fail(QStringLiteral("AI 出血结果无法与原图对齐（原图尺寸或出血宽度无效），本次未置入画布"));

    const QDir assets(assetsDir_);
    // Only the last suffix is dropped, so finalizing the same download again writes to the same
    // two paths.
    const QString base = QFileInfo(localPath).completeBaseName();
    const QString fullPath = assets.absoluteFilePath(base + QStringLiteral("_bleed_full.png"));
    QString ringPath = assets.absoluteFilePath(base + QStringLiteral("_bleed_ring.png"));
    QString error;
    if (!saveImageWhole(fullPath, result.fullImage, "PNG", -1, &error))
        return fail(
            QStringLiteral(
                "AI 出血成图未能保存到本地文件夹「%1」（%2）。请清理磁盘空间或检查该文件夹的写入权限。")
                .arg(QDir::toNativeSeparators(assets.absolutePath()), error));
    // The ring is optional: without one, the full picture stands in, so bleedRingPath still names
    // a saved file.
    if (result.ringImage.isNull() || !saveImageWhole(ringPath, result.ringImage)) ringPath = fullPath;

    const int index = historyIndexOf(jobId);
    if (changeHistoryItem(index, itemIndex, [&](QVariantMap& item) {
            // From here on the item shows the composed picture instead of the raw download.
            item.insert(QStringLiteral("localPath"), fullPath);
            item.insert(QStringLiteral("fileUrl"), QUrl::fromLocalFile(fullPath).toString());
            item.insert(QStringLiteral("bleedFullPath"), fullPath);
            item.insert(QStringLiteral("bleedRingPath"), ringPath);
            item.insert(QStringLiteral("width"), result.fullImage.width());
            item.insert(QStringLiteral("height"), result.fullImage.height());
            // Stored as a whole percentage: 0.874 becomes 87.
            item.insert(QStringLiteral("bleedNcc"), double(std::round(100 * result.ncc)));
            item.insert(QStringLiteral("bleedAligned"), result.aligned);
            item.insert(QStringLiteral("bleedContoured"), result.contoured);
            item.insert(QStringLiteral("bleedEffectiveDpi"), double(std::round(result.effectiveDpi)));
            // The placement computed by the alignment takes over from the size estimated at
            // submission.
            item.insert(QStringLiteral("bleedLeftMm"), result.bleedLeftMm);
            item.insert(QStringLiteral("bleedTopMm"), result.bleedTopMm);
            item.insert(QStringLiteral("bleedWidthMm"), result.bleedWidthMm);
            item.insert(QStringLiteral("bleedHeightMm"), result.bleedHeightMm);
        })) {
        // The entry is read after the change, and only once the change has succeeded.
        const QVariantMap entry = history_.at(index).toMap();
        // Only the first picture of a job is placed by itself. If the options are absent, the
        // original is kept and no crop marks are drawn.
        if (itemIndex == 0 && entry.value(QStringLiteral("autoApply")).toBool()) {
            applyBleedResult(jobId, 0, entry.value(QStringLiteral("bleedKeepOriginal"), true).toBool(),
                             entry.value(QStringLiteral("bleedCropMarks"), false).toBool());
            return;
        }
    }
    toast(QStringLiteral("AI 出血已自动对齐裁切（约 %1 DPI），点击「置底应用出血」即可置入画布")
              .arg(qint64(std::round(result.effectiveDpi))),
          false);
}

} // namespace tesk::desktop

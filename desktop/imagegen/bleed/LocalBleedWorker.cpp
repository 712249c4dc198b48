/*
 * Builds a bounded canvas around a captured artwork, lets the flow-field engine fill the
 * surrounding band, trims the result and writes it as two PNG files. The computation runs from
 * geometry to canvas, to masks and distances, to the fill, and then to a full image and a ring
 * derived from it. The starter counts a worker in before its detached thread begins, and the
 * thread counts itself out after posting its outcome to the application object. That count, its
 * mutex and its condition variable let shutdown wait for the workers, while a separate atomic
 * counts deliveries.
 */
#include "imagegen/bleed/LocalBleedWorker.h"

#include "imagegen/bleed/BleedMasks.h"
#include "imagegen/bleed/FlowFieldBleed.h"
#include "platform/QueuedHandOver.h"
#include "platform/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tesk::desktop {

namespace {

std::atomic<int> gDeliveries{0};

// The workers still running, under their own lock so that the end can wait for the count to
// fall to nothing.
std::mutex gRunningLock;
std::condition_variable gRunningDone;
int gRunning = 0;

int roundHalfAway(double v) {
    return int(std::round(v));
}

// Each pixel's alpha becomes the mask's where the pixel is not transparent.
void takeMaskAsAlpha(QImage& image, const QImage& mask) {
    // Expects four bytes a pixel with alpha last, and a mask at least as large as the image.
    // Pixels the fill never reached stay transparent even where the mask is set.
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x * 4 + 3] != 0) row[x * 4 + 3] = m[x];
    }
}

QImage alphaMask(const QImage& rgba) {
    QImage mask(rgba.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        // Rows go through scanLine because an 8-bit image pads them to four bytes, so width is not
        // always the stride.
        uchar* m = mask.scanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            m[x] = row[x * 4 + 3];
    }
    return mask;
}

} // namespace

// The pixels and fromLinkedFile are not recorded in either form.
QVariantMap selectionJobKeys(const CapturedSelection& s, bool withOutlines) {
    QVariantMap keys{
        {QStringLiteral("origLeftMm"), s.origLeftMm},      {QStringLiteral("origTopMm"), s.origTopMm},
        {QStringLiteral("origRightMm"), s.origRightMm},    {QStringLiteral("origBottomMm"), s.origBottomMm},
        {QStringLiteral("origWidthMm"), s.origWidthMm},    {QStringLiteral("origHeightMm"), s.origHeightMm},
        {QStringLiteral("origLayerName"), s.origLayerName}};
    if (withOutlines) {
        keys.insert(QStringLiteral("origContours"), s.origContours);
        keys.insert(QStringLiteral("bleedContours"), s.bleedContours);
        keys.insert(QStringLiteral("bleedCurves"), s.bleedCurves);
    }
    return keys;
}

LocalBleedOutcome computeLocalBleed(const LocalBleedTask& task) {
    QElapsedTimer timer;
    timer.start();
    LocalBleedOutcome out;
    out.task = task;
    const CapturedSelection& s = task.selection;
    const double bleed = task.bleedMm;
    // Unusable input skips the whole computation: the outcome then carries only the task and the
    // elapsed time, with ok false and empty paths.
    const bool usable = !s.image.isNull() && s.image.width() >= 4 && s.image.height() >= 4 &&
                        s.origWidthMm > 0.1 && s.origHeightMm > 0.1 && bleed > 0.01;
    QImage full, ring;
    if (usable) {
        const BleedCover cover =
            bleedCoverRect(s.origLeftMm, s.origTopMm, s.origWidthMm, s.origHeightMm, bleed, s.bleedContours);
        const double left = cover.leftMm, top = cover.topMm, right = cover.rightMm, bottom = cover.bottomMm;
        const double W = std::max(1.0, right - left), H = std::max(1.0, top - bottom);
        const double density = (s.image.height() / s.origHeightMm + s.image.width() / s.origWidthMm) / 2.0;
        const double longer = std::max(W, H);
        // Keeps the artwork's own pixels per millimetre while the longer side stays within 512 to
        // 1800 pixels. A canvas of 106 × 56 mm at 10 px/mm becomes 1060 × 560; at 40 px/mm the
        // scale drops to about 16.98 and the longer side to 1800.
        const double scale = std::clamp(density, 512.0 / longer, 1800.0 / longer);
        const int cw = std::clamp(roundHalfAway(W * scale), 64, 1800);
        const int ch = std::clamp(roundHalfAway(H * scale), 64, 1800);
        // The pitches can differ, since each side is rounded and held to 64 pixels or more: 100 ×
        // 1 mm at 10 px/mm gives 1000 × 64, so 0.1 mm across but about 0.016 mm down.
        const double mmX = W / cw, mmY = H / ch;
        out.effectiveDpi = cw / (W / 25.4);
        out.leftMm = left;
        out.topMm = top;
        out.widthMm = W;
        out.heightMm = H;

        QImage canvas(cw, ch, QImage::Format_RGBA8888);
        canvas.fill(Qt::transparent);
        {
            // The inner block ends the painter before the canvas rows are edited directly below.
            QPainter p(&canvas);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRect target(roundHalfAway((s.origLeftMm - left) / mmX),
                               roundHalfAway((top - s.origTopMm) / mmY),
                               std::max(1, roundHalfAway(s.origWidthMm / mmX)),
                               std::max(1, roundHalfAway(s.origHeightMm / mmY)));
            p.drawImage(target, s.image.convertToFormat(QImage::Format_RGBA8888));
        }
        const bool contoured = !s.bleedContours.isEmpty() && !s.origContours.isEmpty();
        QImage origMask;
        if (contoured) {
            origMask = rasterizeContourMask(s.origContours, cw, ch, left, top, W, H, 0);
            // Taking the minimum lets the outline only remove artwork; transparent pixels inside
            // it stay transparent.
            for (int y = 0; y < ch; ++y) {
                uchar* row = canvas.scanLine(y);
                const uchar* m = origMask.constScanLine(y);
                for (int x = 0; x < cw; ++x)
                    row[x * 4 + 3] = std::min(row[x * 4 + 3], m[x]);
            }
        }
        const double growth = std::max(H - s.origHeightMm, W - s.origWidthMm);
        // Growth covers both sides together, so 0.6 of it is a little over one even margin. With 3
        // mm of bleed, 6 mm of growth and 0.1 mm pixels, the larger term is 5.85 mm, giving 59 + 6
        // = 65 pixels. Dividing by the finer pitch makes the count suffice in both directions.
        int maxPx = int(std::ceil(std::max(0.6 * growth, 1.95 * bleed) / std::min(mmX, mmY))) + 6;
        // Taken after the outline trim and before the fill, so it describes the artwork alone.
        const QImage canvasMask = alphaMask(canvas);
        const QImage bleedMask =
            contoured ? rasterizeContourMask(s.bleedContours, cw, ch, left, top, W, H, 0) : QImage();
        const double soft = std::max(1.5 * std::max(mmX, mmY), 0.14);
        // Stays empty for a contoured artwork, so it may be indexed only in the branches without
        // contours.
        const std::vector<float> outside =
            contoured ? std::vector<float>() : chamferDistanceMm(canvasMask, mmX, mmY, 0);
        // The fill grows from the artwork's opaque pixels only; a soft edge (a feathered cut-out,
        // a shadow) wider than the band planned from the bleed would leave a transparent ring inside
        // the bleed outline. The band reaches every pixel the result keeps, measured from the very
        // pixels the fill grows from.
        {
            const std::vector<uint8_t> known = flowFieldKnownPixels(canvas);
            QImage opaque(cw, ch, QImage::Format_Grayscale8);
            for (int y = 0; y < ch; ++y) {
                uchar* m = opaque.scanLine(y);
                for (int x = 0; x < cw; ++x)
                    m[x] = known[size_t(y) * cw + x] ? 255 : 0;
            }
            const std::vector<float> fromOpaque = chamferDistanceMm(opaque, mmX, mmY, 0);
            double reachMm = 0;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    const size_t i = size_t(y) * cw + x;
                    const bool kept =
                        contoured ? bleedMask.constScanLine(y)[x] != 0 : outside[i] <= bleed + soft;
                    // The distance is capped at 1e6 pixels below, before the conversion to int,
                    // which is undefined for values out of range.
                    if (kept) reachMm = std::max(reachMm, double(fromOpaque[i]));
                }
            // Two pixels more: the fill's seeds lie one pixel inside the opaque rim.
            maxPx = std::max(maxPx, int(std::min(std::ceil(reachMm / std::min(mmX, mmY)), 1e6)) + 2);
        }
        maxPx = std::clamp(maxPx, 8, std::max(cw, ch));
        out.maxPx = maxPx;
        const FlowFieldBleedResult filled = flowFieldBleedFill(canvas, float(maxPx));
        if (filled.ok && !filled.image.isNull()) {
            // The ring overlaps the artwork by f, 2.5 % of its shorter side within 0.5 to 1.1 mm,
            // and fades over the last part, half. A shorter side of 30 mm gives f = 0.75, with
            // 0.375 mm at full strength and 0.375 mm of fade.
            const double f = std::clamp(std::min(s.origWidthMm, s.origHeightMm) * 0.025, 0.5, 1.1);
            const double half = std::min(f * 0.5, 0.45);
            const double inner = f - half;
            full = filled.image;
            if (contoured) {
                takeMaskAsAlpha(full, bleedMask);
            } else {
                for (int y = 0; y < ch; ++y) {
                    uchar* row = full.scanLine(y);
                    for (int x = 0; x < cw; ++x) {
                        uchar& a = row[x * 4 + 3];
                        const double d = outside[size_t(y) * cw + x];
                        // Full alpha is left alone up to the bleed, then falls linearly across
                        // soft: with a bleed of 3 mm and soft of 0.15, a pixel at 3.05 mm gets
                        // 170.
                        if (d > bleed + soft || a == 0)
                            a = 0;
                        else if (d > bleed)
                            a = uchar(std::clamp(roundHalfAway((1.0 - (d - bleed) / soft) * 255.0), 0, 255));
                    }
                }
            }
            // The copy shares its pixels until scanLine detaches it, so fading the ring leaves the
            // full image intact.
            ring = full;
            const std::vector<float> insideD =
                chamferDistanceMm(contoured ? origMask : canvasMask, mmX, mmY, 1);
            const float ff = float(f), fi = float(inner), fh = float(half);
            for (int y = 0; y < ch; ++y) {
                uchar* row = ring.scanLine(y);
                for (int x = 0; x < cw; ++x) {
                    uchar& a = row[x * 4 + 3];
                    const float d = insideD[size_t(y) * cw + x];
                    // Depth f and beyond is cleared, and between inner and f a half cosine runs
                    // from 1 to 0, so the overlap has no visible step. Midway through the fade an
                    // alpha of 200 becomes 100.
                    if (d >= ff)
                        a = 0;
                    else if (d > fi)
                        a = uchar(std::clamp(
                            roundHalfAway((std::cos((d - fi) / fh * float(M_PI)) + 1.0f) / 2.0f * a), 0,
                            255));
                }
            }
        }
    }
    out.elapsedMs = timer.elapsed();
    if (!full.isNull()) {
        const QString base =
            QStringLiteral("bleed-flow-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QDir dir(task.assetsDir);
        out.fullPath = dir.absoluteFilePath(base + QStringLiteral("_bleed_full.png"));
        out.ringPath = dir.absoluteFilePath(base + QStringLiteral("_bleed_ring.png"));
        out.ok = saveImageWhole(out.fullPath, full);
        // ok speaks for the full image only. A missing or unwritten ring falls back to the full
        // image's path, and when the full image fails the ring is not attempted, so check ok
        // before using either path.
        if (out.ok && (ring.isNull() || !saveImageWhole(out.ringPath, ring))) out.ringPath = out.fullPath;
    }
    out.fullImage = std::move(full);
    out.ringImage = std::move(ring);
    return out;
}

void runLocalBleedWorker(LocalBleedTask task, QObject* mailbox,
                         std::function<void(LocalBleedOutcome)> deliver) {
    LocalBleedOutcome outcome = computeLocalBleed(task);
    // Drops this thread's copy of the inputs; the outcome carries its own.
    task = LocalBleedTask{};
    postQueued(mailbox, [deliver = std::move(deliver), outcome = std::move(outcome)]() mutable {
        // Counted before deliver runs, and also when deliver is empty.
        gDeliveries.fetch_add(1);
        if (deliver) deliver(std::move(outcome));
    });
}

void startLocalBleedWorker(LocalBleedTask task, std::function<void(LocalBleedOutcome)> deliver) {
    // The application object lives on the GUI thread and outlives every manager; the
    // continuation runs there, so only the GUI thread decides who still wants the outcome.
    QObject* mailbox = QCoreApplication::instance();
    {
        // Counting before the thread exists means a wait that begins right after this call cannot
        // miss the new worker.
        const std::lock_guard<std::mutex> lock(gRunningLock);
        ++gRunning;
    }
    std::thread([mailbox, task = std::move(task), deliver = std::move(deliver)]() mutable {
        runLocalBleedWorker(std::move(task), mailbox, std::move(deliver));
        // The count falls only after the post, so a waiter knows the outcomes are queued, not that
        // they have been delivered.
        const std::lock_guard<std::mutex> lock(gRunningLock);
        if (--gRunning == 0) gRunningDone.notify_all();
    }).detach();
}

int localBleedDeliveries() {
    return gDeliveries.load();
}

int runningLocalBleedWorkers() {
    const std::lock_guard<std::mutex> lock(gRunningLock);
    return gRunning;
}

void waitForLocalBleedWorkers() {
    std::unique_lock<std::mutex> lock(gRunningLock);
    // The condition is tested before sleeping and after each wake, so this returns at once when
    // nothing runs and ignores spurious wakes.
    gRunningDone.wait(lock, [] { return gRunning == 0; });
}

} // namespace tesk::desktop

// The agent's pictures and context: the pixel test and heat map of two 2,000 × 2,000 previews
// against a plain loop over the same scan lines comparing the pixels; the folding of a
// conversation of 500 messages against copying the same messages one by one.

#include "BenchSupport.h"

#include "agent/AgentStepContext.h"
#include "agent/vision/PixelDiff.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

using namespace tesk::desktop;

namespace {

// Both pictures share the blue and yellow rectangles; `changed` adds a white square of 500 × 500
// that lies wholly on the blue, clear of the yellow. The two previews therefore differ in exactly
// 250,000 of their 4,000,000 pixels.
QImage preview(bool changed) {
    QImage image(2000, 2000, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Source mode writes the colours straight over the transparent fill instead of blending with
    // it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(200, 200, 1600, 1600), QColor(30, 60, 200));
    p.fillRect(QRect(500, 500, 300, 900), QColor(240, 200, 20));
    if (changed) p.fillRect(QRect(900, 900, 500, 500), Qt::white);
    return image;
}

// The plain loop: the same rule of 32 levels over every pixel of both pictures.
long long plainCompare(const QImage& a, const QImage& b) {
    // Both pictures must have the same size, because `b` is read with the bounds of `a`.
    long long changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        // The cast holds because the previews are Format_ARGB32, one 32-bit QRgb per pixel. Asking
        // for each line on its own keeps the loop independent of the row stride.
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The rule sums the differences of all four channels. Blue (30, 60, 200) against white
            // gives 0 + 225 + 195 + 55 = 475 and counts; a shift of 8 in every channel gives 32
            // and does not.
            const int d = std::abs(qAlpha(pa[x]) - qAlpha(pb[x])) + std::abs(qRed(pa[x]) - qRed(pb[x])) +
                          std::abs(qGreen(pa[x]) - qGreen(pb[x])) + std::abs(qBlue(pa[x]) - qBlue(pb[x]));
            if (d > 32) ++changed;
        }
    }
    return changed;
}

// A run of 500 messages: the system prompt, the context, then assistant calls and tool results
// of about 2,000 characters each.
QJsonArray conversation() {
    QJsonArray c{QJsonObject{{"role", "system"}, {"content", QString(6000, QChar(0x8bbe))}},
                 QJsonObject{{"role", "user"}, {"content", QString(3000, QLatin1Char('{'))}}};
    // Each round adds a call and its result, so the size stays even: 2 + 249 × 2 reaches exactly
    // 500.
    for (int i = 0; c.size() < 500; ++i) {
        // The same id goes into the call and into its tool result, which is what ties the two
        // messages together.
        const QString id = QStringLiteral("call_%1").arg(i);
        c.append(QJsonObject{
            {"role", "assistant"},
            {"content", ""},
            {"tool_calls",
             QJsonArray{QJsonObject{
                 {"id", id},
                 {"type", "function"},
                 {"function", QJsonObject{{"name", "inspect_document"},
                                          {"arguments", R"({"include":["texts","selection"]})"}}}}}}});
        QString result = QStringLiteral(R"({"ok":true,"step":%1,"sampleTexts":[)").arg(i);
        // Whole items are added until the text reaches 2,000 characters, so a result ends up
        // slightly longer than that, by less than one item.
        while (result.size() < 2000)
            result += QStringLiteral(R"({"id":12,"text":"品名：咖啡 250g","l":10.5,"t":99.25},)");
        c.append(QJsonObject{{"role", "tool"}, {"tool_call_id", id}, {"content", result + "]}"}});
    }
    return c;
}

// The baseline: each message copied into a new array as a new object, key by key.
QJsonArray copied(const QJsonArray& c) {
    // Assigning the array would merely share its data; inserting every key into a fresh object
    // makes the baseline do real work per message.
    QJsonArray out;
    for (const QJsonValue& v : c) {
        const QJsonObject m = v.toObject();
        QJsonObject copy;
        for (auto it = m.begin(); it != m.end(); ++it)
            copy.insert(it.key(), it.value());
        out.append(copy);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QGuiApplication, which picks its platform plugin when it is
    // constructed; offscreen lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    DiffBaseline baseline;
    baseline.captured = true;
    baseline.image = preview(false);
    baseline.roi = {0, 200, 200, 0}; // 10 pixels per millimetre
    // At 10 pixels per millimetre, 20 and 180 fall on pixels 200 and 1800, the edges of the blue
    // rectangle.
    baseline.trim = {20, 180, 180, 20};
    const QImage after = preview(true);

    // Every measured result flows into this volatile, so the compiler cannot drop the work as
    // unused.
    volatile long long sink = 0;
    std::vector<double> ours, plain;
    // The two sides alternate within each round, so a slow spell of the machine touches both, and
    // the medians below ignore a single outlier.
    for (int round = 0; round < 7; ++round) {
        ours.push_back(tesk::bench::micros(1, [&] {
            // The heat map takes the test's result as input, so the two are timed together in this
            // order.
            const QJsonObject r = runPixelDiffUnitTest(baseline, after, QStringLiteral("bleed"), 3);
            const QImage map = composeBeforeAfterHeatmap(baseline, after, r, 3);
            sink = sink + map.width() + (r.value(QStringLiteral("passed")).toBool() ? 1 : 0);
        }));
        plain.push_back(tesk::bench::micros(1, [&] { sink = sink + plainCompare(baseline.image, after); }));
    }
    // An optional split of the combined time, printed when the variable is set. The first
    // measurement leaves its result in `r` for the second, so their order matters.
    if (std::getenv("TESK_BENCH_PARTS")) {
        QJsonObject r;
        const double t = tesk::bench::micros(
            5, [&] { r = runPixelDiffUnitTest(baseline, after, QStringLiteral("bleed"), 3); });
        const double h = tesk::bench::micros(
            5, [&] { sink = sink + composeBeforeAfterHeatmap(baseline, after, r, 3).width(); });
        std::printf("test %.1f ms, heat map %.1f ms\n", t / 1000, h / 1000);
    }
    // The times are in microseconds; the ratio needs no conversion, and the division by 1000 is
    // for the printed milliseconds.
    const double a = tesk::bench::median(ours), b = tesk::bench::median(plain);
    std::printf(
        "vision: ratio %.2f (pixel test and heat map of two 2000x2000 previews %.1f ms, plain pixel loop "
        "%.1f ms; goal <= 2)\n",
        a / b, a / 1000, b / 1000);

    const QJsonArray conv = conversation();
    std::vector<double> fold, copy;
    for (int round = 0; round < 7; ++round) {
        fold.push_back(tesk::bench::micros(20, [&] {
            // Each run starts from the unfolded conversation: `c` shares the data of `conv` until
            // the first change detaches it, so that copy is part of the folding time.
            QJsonArray c = conv;
            foldToolOutputs(c);
            sink = sink + c.size();
        }));
        copy.push_back(tesk::bench::micros(20, [&] { sink = sink + copied(conv).size(); }));
    }
    const double f = tesk::bench::median(fold), k = tesk::bench::median(copy);
    std::printf("folding: ratio %.2f (folding a conversation of 500 messages %.0f us, copying them %.0f us; "
                "goal <= 3)\n",
                f / k, f, k);
    return 0;
}

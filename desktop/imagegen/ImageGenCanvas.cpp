// What the image tab shows of the open document: the selection and artboard sizes with the
// ratio a new picture gets, the expected resolution of a bleed, and the document's main
// colours that may go with a prompt.

#include "imagegen/ImageGenManager.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace tesk::desktop {

namespace {

// The selection and the artboards are read in separate try blocks, so a failure in one leaves only
// its own sizes at 0, which the C++ side treats as absent. The active artboard is used, or the
// first one when none is marked active.
const QString kReadCanvasScript = QStringLiteral(R"JS(
var r = { hasSelection: false, selW: 0, selH: 0, abW: 0, abH: 0 };
try {
  var sb = doc.getSelectionBounds();
  if (sb && sb.count > 0 && sb.widthMm > 0 && sb.heightMm > 0) {
    r.hasSelection = true; r.selW = Number(sb.widthMm); r.selH = Number(sb.heightMm);
  }
} catch (e) {}
try {
  var abs = doc.getArtboards() || [];
  if (abs.length) {
    var ab = abs[0];
    for (var i = 0; i < abs.length; i++) if (abs[i].active) { ab = abs[i]; break; }
    if (ab.widthMm > 0 && ab.heightMm > 0) { r.abW = Number(ab.widthMm); r.abH = Number(ab.heightMm); }
  }
} catch (e) {}
return r;
)JS");

// Colours come from the selection when there is one, otherwise from an unrestricted scan. Nothing
// is caught here, so a host error reaches extractCanvasPalette as a failed outcome instead of an
// empty palette.
const QString kPaletteScript = QStringLiteral(R"JS(
var sb = doc.getSelectionBounds();
var useSel = !!(sb && sb.count > 0);
var scan = doc.scanColors({ selectedOnly: useSel });
return { selectedOnly: useSel, topColors: (scan && scan.topColors) || [] };
)JS");

// Sizes start from or are reset to 0 when nothing is known, so this also tells a real size from an
// absent one and keeps the divisions in the callers away from zero.
bool usable(double w, double h) {
    return w > 0.1 && h > 0.1;
}

// Halves away from zero, printed without decimals.
QString wholeMm(double v) {
    // The cast to an integer avoids the exponent form that a large double would get by default;
    // 209.5 prints as 210.
    return QString::number(static_cast<qint64>(std::round(v)));
}

// Clamping comes before the cast, so the double is already within 0 to 255 when it becomes an int.
int channel(double v) {
    return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0));
}

} // namespace

// Names a ratio when it lies within 3 % of a common one, else writes it with two decimals and the
// smaller side as 1. A sheet of 297 × 210 has the ratio 1.414, about 6 % from both 4:3 and 3:2, so
// it reads 1.41:1; turned upright it reads 1:1.41.
QString ImageGenManager::aspectRatioLabel(double width, double height) {
    if (width <= 0.01 || height <= 0.01) return {};
    static const std::pair<double, const char*> kNamed[] = {
        {1.0, "1:1"},       {4.0 / 3, "4:3"},   {3.0 / 4, "3:4"}, {3.0 / 2, "3:2"}, {2.0 / 3, "2:3"},
        {16.0 / 9, "16:9"}, {9.0 / 16, "9:16"}, {2.0, "2:1"},     {0.5, "1:2"},     {7.0 / 3, "21:9"}};
    const double r = width / height;
    // The tolerance is relative to the named ratio: 1920 × 1100 is 1.8 % off 16:9 and still gets
    // that name. The named ranges do not overlap, so their order has no effect.
    for (const auto& [c, label] : kNamed)
        if (std::abs(r - c) / c < 0.03) return QString::fromLatin1(label);
    if (r >= 1) return QStringLiteral("%1:1").arg(QString::number(r, 'f', 2));
    return QStringLiteral("1:%1").arg(QString::number(1.0 / r, 'f', 2));
}

// Derives the ratio fields from the cached sizes and the mode. It emits nothing: callers store new
// sizes first, call this, then send canvasContextChanged.
void ImageGenManager::updateCanvasRatio() {
    const bool selUsable = hasSelection_ && usable(selWidthMm_, selHeightMm_);
    const bool abUsable = usable(artboardWidthMm_, artboardHeightMm_);
    QString word;
    double w = 0, h = 0;
    // Selection mode falls back to the artboard and says so in the label. Artboard mode has no
    // such fallback to the selection.
    if (ratioMode_ == QLatin1String("selection")) {
        if (selUsable) {
            word = QStringLiteral("选区");
            w = selWidthMm_;
            h = selHeightMm_;
        } else if (abUsable) {
            word = QStringLiteral("画板(无选区)");
            w = artboardWidthMm_;
            h = artboardHeightMm_;
        }
    } else if (ratioMode_ == QLatin1String("artboard") && abUsable) {
        word = QStringLiteral("画板");
        w = artboardWidthMm_;
        h = artboardHeightMm_;
    }
    // A word is set only together with usable sizes, so the height is above 0.1 here and the ratio
    // can be computed.
    if (!word.isEmpty()) {
        canvasWidthMm_ = w;
        canvasHeightMm_ = h;
        // The limits themselves are allowed: 300 × 100 mm gives exactly 3 and is in range, 310 ×
        // 100 mm is not.
        canvasRatioOutOfRange_ = w / h < 1.0 / 3 || w / h > 3;
        canvasRatioLabel_ =
            QStringLiteral("%1 %2×%3mm (%4)").arg(word, wholeMm(w), wholeMm(h), aspectRatioLabel(w, h));
        return;
    }
    // No ratio is in force here, which the zero sizes express. The label only tells what could be
    // chosen, with the selection named before the artboard.
    canvasRatioOutOfRange_ = false;
    canvasWidthMm_ = canvasHeightMm_ = 0;
    if (selUsable)
        canvasRatioLabel_ = QStringLiteral("可选区 %1×%2mm").arg(wholeMm(selWidthMm_), wholeMm(selHeightMm_));
    else if (abUsable)
        canvasRatioLabel_ =
            QStringLiteral("画板 %1×%2mm").arg(wholeMm(artboardWidthMm_), wholeMm(artboardHeightMm_));
    else
        canvasRatioLabel_ = QStringLiteral("自由比例");
}

// Estimates how many pixels per inch remain once the artwork and its working margin share one
// picture. A 100 × 50 mm selection with a 3 mm bleed has a margin of 8.5 mm and a span of 117 mm;
// 1344 px over that is 292 DPI. Returns 0 without a usable selection.
int ImageGenManager::estimatedBleedDpi() const {
    if (!hasSelection_ || !usable(selWidthMm_, selHeightMm_)) return 0;
    const double L = std::max(selWidthMm_, selHeightMm_), S = std::min(selWidthMm_, selHeightMm_);
    const double b = options_.bleedMm;
    // The same margin as effectiveBleedMm in generateBleed; changing one alone would make the
    // estimate disagree with the job. Above a bleed of 2.5 mm the term 2.8 × b exceeds 4.5 + b.
    const double margin = std::max({std::max(0.085 * L, 6.0), 4.5 + b, 2.8 * b});
    const double span = L + 2 * margin;
    // A shape of 125 × 100 mm reaches the limit and counts 1344 px, while 120 × 100 mm counts
    // 1024.
    const double px = L / S >= 1.25 ? 1344 : 1024;
    return static_cast<int>(std::round(px / (span / 25.4)));
}

// The size shown adds only the chosen bleed, not the wider margin behind the DPI figure: 100 × 50
// mm with 3 mm reads 106.0 × 56.0.
QString ImageGenManager::bleedTargetSummary() const {
    const int dpi = estimatedBleedDpi();
    if (dpi <= 0) return QStringLiteral("请在 Illustrator 中选中需要加出血的对象");
    const double b = options_.bleedMm;
    return QStringLiteral("选区 %1×%2mm → 含出血 %3×%4mm · 约 %5 DPI")
        .arg(QString::number(selWidthMm_, 'f', 1), QString::number(selHeightMm_, 'f', 1),
             QString::number(selWidthMm_ + 2 * b, 'f', 1), QString::number(selHeightMm_ + 2 * b, 'f', 1))
        .arg(dpi);
}

void ImageGenManager::refreshCanvasContext() {
    // A reconnect under way is waited for; the checks below run once it has ended.
    whenHostConnected([this](bool connected) {
        // A lost connection clears the sizes, so the tab does not go on showing a document it can
        // no longer read.
        if (!connected) {
            hasSelection_ = false;
            selWidthMm_ = selHeightMm_ = artboardWidthMm_ = artboardHeightMm_ = 0;
            updateCanvasRatio();
            emit canvasContextChanged();
            emit bleedPreviewChanged();
            return;
        }
        QPointer<ImageGenManager> self(this);
        hooks_.evalInHost(kReadCanvasScript, readOnlyScriptParams(), QStringLiteral("读取画布比例"), 3000,
                          false, [self](const HostEvalOutcome& o) {
                              // A failed read keeps what the last one found.
                              if (!self || !o.replied || !o.ok) return;
                              const QVariantMap v = o.value.toMap();
                              self->hasSelection_ = v.value(QStringLiteral("hasSelection")).toBool();
                              self->selWidthMm_ = v.value(QStringLiteral("selW")).toDouble();
                              self->selHeightMm_ = v.value(QStringLiteral("selH")).toDouble();
                              self->artboardWidthMm_ = v.value(QStringLiteral("abW")).toDouble();
                              self->artboardHeightMm_ = v.value(QStringLiteral("abH")).toDouble();
                              // The ratio is recomputed after all the sizes are stored and before
                              // the signals, so listeners never see new sizes beside an old label.
                              self->updateCanvasRatio();
                              emit self->canvasContextChanged();
                              emit self->bleedPreviewChanged();
                          });
    });
}

// Turns the scan's colour texts into at most five distinct hex colours, in the order given.
// Entries that fit none of the patterns are passed over.
QStringList ImageGenManager::paletteFromScan(const QVariantList& topColors) {
    // The patterns are anchored and take whole numbers without spaces, so a text such as
    // CMYK(0,12.5,0,0) does not match.
    static const QRegularExpression cmyk(QStringLiteral("^CMYK\\((\\d+),(\\d+),(\\d+),(\\d+)\\)$"));
    static const QRegularExpression rgb(QStringLiteral("^RGB\\((\\d+),(\\d+),(\\d+)\\)$"));
    static const QRegularExpression gray(QStringLiteral("^Gray\\((\\d+)%\\)$"));
    QStringList out;
    for (const QVariant& entry : topColors) {
        const QString text = entry.toMap().value(QStringLiteral("color")).toString();
        int r = 0, g = 0, b = 0;
        if (const auto m = cmyk.match(text); m.hasMatch()) {
            // Each ink lowers its opposite channel and black lowers all three: CMYK(0,50,100,20)
            // gives k = 0.8, then 204, 102 and 0, which is #CC6600.
            const double k = 1 - m.captured(4).toDouble() / 100;
            r = channel((1 - m.captured(1).toDouble() / 100) * 255 * k);
            g = channel((1 - m.captured(2).toDouble() / 100) * 255 * k);
            b = channel((1 - m.captured(3).toDouble() / 100) * 255 * k);
        } else if (const auto m2 = rgb.match(text); m2.hasMatch()) {
            // A number too long for an int reads as 0 (toInt fails), as the rule wants.
            r = std::clamp(m2.captured(1).toInt(), 0, 255);
            g = std::clamp(m2.captured(2).toInt(), 0, 255);
            b = std::clamp(m2.captured(3).toInt(), 0, 255);
        } else if (const auto m3 = gray.match(text); m3.hasMatch()) {
            // The percentage is the amount of ink, not of light: Gray(40%) becomes 153, or
            // #999999.
            r = g = b = channel((1 - m3.captured(1).toDouble() / 100) * 255);
        } else {
            continue;
        }
        // Near black and near white are dropped after conversion, so one rule serves all three
        // notations. All channels must be extreme: 10, 10, 40 stays.
        if ((r <= 12 && g <= 12 && b <= 12) || (r >= 248 && g >= 248 && b >= 248)) continue;
        const QString hex = QStringLiteral("#%1%2%3")
                                .arg(r, 2, 16, QLatin1Char('0'))
                                .arg(g, 2, 16, QLatin1Char('0'))
                                .arg(b, 2, 16, QLatin1Char('0'))
                                .toUpper();
        // Comparing the hex text also merges equal colours written differently: Gray(60%) and
        // CMYK(0,0,0,60) both give #666666.
        if (out.contains(hex)) continue;
        out.append(hex);
        if (out.size() >= 5) break;
    }
    return out;
}

void ImageGenManager::extractCanvasPalette() {
    // A reconnect under way is waited for; the checks below run once it has ended.
    whenHostConnected([this](bool connected) {
        if (!connected) {
            toast(QStringLiteral("请先连接 Adobe Illustrator 再提取主色"), true);
            return;
        }
        QPointer<ImageGenManager> self(this);
        hooks_.evalInHost(
            kPaletteScript, readOnlyScriptParams(), QStringLiteral("提取画布主色"), 4000, false,
            [self](const HostEvalOutcome& o) {
                if (!self) return;
                if (!o.replied || !o.ok) {
                    self->toast(o.error.isEmpty() ? QStringLiteral("提取画布主色失败") : o.error, true);
                    return;
                }
                const QStringList palette =
                    paletteFromScan(o.value.toMap().value(QStringLiteral("topColors")).toList());
                // An earlier palette and its switch stay as they were, here and after a failed
                // scan.
                if (palette.isEmpty()) {
                    self->toast(QStringLiteral("当前画布未检测到彩色主色调（仅含纯黑白或空画板）"), true);
                    return;
                }
                // Extracting also switches the palette on, and both fields are set before the
                // signal so that listeners read a matching pair.
                self->canvasPalette_ = palette;
                self->useCanvasPalette_ = true;
                emit self->canvasContextChanged();
                self->toast(QStringLiteral("已同步画布主色：%1").arg(palette.join(QLatin1Char(' '))), false);
            });
    });
}

void ImageGenManager::clearCanvasPalette() {
    // Both are tested because the switch can be on with an empty palette. With nothing to clear,
    // no signal is sent.
    if (canvasPalette_.isEmpty() && !useCanvasPalette_) return;
    canvasPalette_.clear();
    useCanvasPalette_ = false;
    emit canvasContextChanged();
}

} // namespace tesk::desktop

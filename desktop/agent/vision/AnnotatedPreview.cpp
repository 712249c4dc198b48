/*
 * Turns a captured canvas image into a JPEG preview, with numbered object frames if wanted, and
 * describes the same objects as JSON. buildSetOfMarks makes the item list that both
 * sceneObjectsJson and composeAnnotatedPreview take, so the marks and colours in the data match
 * those in the picture. The composer decodes the data URL, shrinks it, paints it on an opaque
 * canvas, converts millimetres to pixels for the frames, then encodes the full picture and a
 * thumbnail. Nothing is shared between calls except the constant palette.
 */
#include "agent/vision/AnnotatedPreview.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonObject>
#include <QPainter>
#include <QPen>
#include <QVariantMap>

#include <algorithm>

namespace tesk::desktop {

// Built once on first use and returned by reference. The order matters, because buildSetOfMarks
// picks a colour by position.
const QStringList& markPalette() {
    static const QStringList palette{QStringLiteral("#2563EB"), QStringLiteral("#E11D48"),
                                     QStringLiteral("#059669"), QStringLiteral("#D97706"),
                                     QStringLiteral("#7C3AED"), QStringLiteral("#0891B2"),
                                     QStringLiteral("#C026D3"), QStringLiteral("#EA580C")};
    return palette;
}

// Keeps at most 24 marks, in input order. Empty elements are skipped and use up neither a number
// nor a colour.
QList<AgentSceneItem> buildSetOfMarks(const QVariantList& somMarks) {
    constexpr int kMaxMarks = 24;
    QList<AgentSceneItem> items;
    items.reserve(std::min<qsizetype>(somMarks.size(), kMaxMarks));
    for (const QVariant& element : somMarks) {
        if (items.size() >= kMaxMarks) break;
        const QVariantMap m = element.toMap();
        if (m.isEmpty()) continue;
        AgentSceneItem item;
        const auto text = [&m](const char* key) { return m.value(QLatin1String(key)).toString(); };
        item.mark = text("mark").trimmed();
        // Numbers by items kept, not by input position: if the second element is empty, an unnamed
        // third one becomes #2.
        if (item.mark.isEmpty()) item.mark = QStringLiteral("#%1").arg(items.size() + 1);
        item.id = text("id");
        // The default applies when the key is absent; a type that is present but empty stays
        // empty.
        item.type = m.contains(QStringLiteral("type")) ? text("type") : QStringLiteral("art");
        item.name = text("name").trimmed();
        item.layer = text("layer").trimmed();
        item.textPreview = text("textPreview").trimmed();
        item.spotColor = text("spotColor").trimmed();
        // Colours repeat after the palette's eight entries, so the ninth item has the first colour
        // again.
        item.colorHex = markPalette().at(items.size() % markPalette().size());
        const auto number = [&m](const char* key) { return m.value(QLatin1String(key)).toDouble(); };
        item.leftMm = number("leftMm");
        item.topMm = number("topMm");
        item.rightMm = number("rightMm");
        item.bottomMm = number("bottomMm");
        item.widthMm = number("widthMm");
        item.heightMm = number("heightMm");
        items.append(item);
    }
    return items;
}

// Blank names, text previews and spot colours are left out to keep the JSON short, while mark,
// type, layer, colour and measures are written regardless. The item's id is not exported.
QJsonArray sceneObjectsJson(const QList<AgentSceneItem>& items) {
    QJsonArray out;
    for (const AgentSceneItem& item : items) {
        QJsonObject o{{QStringLiteral("mark"), item.mark},
                      {QStringLiteral("type"), item.type},
                      {QStringLiteral("layer"), item.layer},
                      {QStringLiteral("colorHex"), item.colorHex},
                      {QStringLiteral("widthMm"), item.widthMm},
                      {QStringLiteral("heightMm"), item.heightMm},
                      {QStringLiteral("boundsMm"), QJsonObject{{QStringLiteral("leftMm"), item.leftMm},
                                                               {QStringLiteral("topMm"), item.topMm},
                                                               {QStringLiteral("rightMm"), item.rightMm},
                                                               {QStringLiteral("bottomMm"), item.bottomMm}}}};
        if (!item.name.isEmpty()) o.insert(QStringLiteral("name"), item.name);
        if (!item.textPreview.isEmpty()) o.insert(QStringLiteral("textPreview"), item.textPreview);
        if (!item.spotColor.isEmpty()) o.insert(QStringLiteral("spotColor"), item.spotColor);
        out.append(o);
    }
    return out;
}

namespace {

// Takes everything after the first comma, or the whole string if there is none. Data that can't be
// decoded gives a null image, which callers must test.
QImage loadPayload(const QString& dataUrl) {
    const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
    const QString payload = comma < 0 ? dataUrl : dataUrl.mid(comma + 1);
    QImage image;
    image.loadFromData(QByteArray::fromBase64(payload.toLatin1()));
    return image;
}

// An empty string means that encoding failed. `bytes` receives the JPEG size before base64, which
// is about a third longer: 3000 bytes become 4000 characters.
QString jpegDataUrl(const QImage& image, int quality, int* bytes) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality) || jpeg.isEmpty()) return {};
    if (bytes) *bytes = static_cast<int>(jpeg.size());
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

QPen markPen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

struct MarkBox {
    QRectF rect;
    QColor color;
    QString label;
};

// Maps millimetres to pixels. Vertical values grow upwards in the crop but downwards in the image,
// so y is measured from the crop's top: with a crop from 200 down to 100 mm and 500 pixels of
// height, a top of 180 mm lands at y 100. Both spans are divisors and must not be zero.
QList<MarkBox> markBoxes(const CaptureCropBox& crop, const QList<AgentSceneItem>& marks, int w, int h) {
    QList<MarkBox> boxes;
    const double spanX = crop.rightMm - crop.leftMm;
    const double spanY = crop.topMm - crop.bottomMm;
    for (const AgentSceneItem& item : marks) {
        double x1 = (item.leftMm - crop.leftMm) / spanX * w;
        double x2 = (item.rightMm - crop.leftMm) / spanX * w;
        double y1 = (crop.topMm - item.topMm) / spanY * h;
        double y2 = (crop.topMm - item.bottomMm) / spanY * h;
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        // Widens hairlines about their centre to four pixels; a vertical line at x 50 gets a frame
        // from 48 to 52.
        if (x2 - x1 < 4) {
            const double c = (x1 + x2) / 2;
            x1 = c - 2;
            x2 = c + 2;
        }
        if (y2 - y1 < 4) {
            const double c = (y1 + y2) / 2;
            y1 = c - 2;
            y2 = c + 2;
        }
        x1 = std::clamp(x1, 1.0, w - 2.0);
        x2 = std::clamp(x2, 1.0, w - 2.0);
        y1 = std::clamp(y1, 1.0, h - 2.0);
        y2 = std::clamp(y2, 1.0, h - 2.0);
        // An object wholly outside the crop has both edges clamped to the same border, so it
        // collapses to zero size and is dropped here.
        if (x2 - x1 < 1 || y2 - y1 < 1) continue;
        QColor color(item.colorHex);
        if (!color.isValid()) color = QColor(QStringLiteral("#2563EB"));
        boxes.append({QRectF(QPointF(x1, y1), QPointF(x2, y2)), color, item.mark});
    }
    return boxes;
}

// Draws all frames first and the labels in a second pass, so that no frame crosses a label.
void drawMarks(QPainter& p, const QList<MarkBox>& boxes, int w, int h) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const MarkBox& box : boxes) {
        QColor fill = box.color;
        fill.setAlpha(18);
        p.fillRect(box.rect, fill);
        p.setBrush(Qt::NoBrush);
        // The wider white stroke lies under the coloured one and leaves a light rim, which keeps
        // the frame visible on artwork of a similar colour.
        p.setPen(markPen(QColor(255, 255, 255, 190), 3));
        p.drawRect(box.rect);
        p.setPen(markPen(box.color, 1.5));
        p.drawRect(box.rect);
    }

    QFont font(QStringLiteral("Segoe UI"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(w > 819 ? 12 : 11);
    p.setFont(font);
    const QFontMetricsF fm(font);
    QList<QRectF> placed;
    for (const MarkBox& box : boxes) {
        const double cw = fm.horizontalAdvance(box.label) + 10;
        const double ch = fm.height() + 4;
        const double x = box.rect.x(), y = box.rect.y(), bw = box.rect.width(), bh = box.rect.height();
        // Tried in order of preference: inside the top left corner, above the box, top right,
        // centre, bottom left, then steps downwards and to the right.
        QList<QPointF> candidates{{x + 2, y + 2},
                                  {x, y - ch - 2},
                                  {x + bw - cw - 2, y + 2},
                                  {x + bw / 2 - cw / 2, y + bh / 2 - ch / 2},
                                  {x + 2, y + bh - ch - 2}};
        for (int k = 1; k <= 4; ++k) {
            candidates.append({x + 2, y + 2 + k * (ch + 2)});
            candidates.append({x + 2 + k * (cw + 2), y + 2});
        }
        QRectF chosen;
        bool found = false;
        for (const QPointF& c : candidates) {
            // Clamped before the overlap test, because pushing a label back into the image can
            // move it onto another one.
            const QRectF r = clampLabelRect(w, h, cw, ch, c.x(), c.y());
            const QRectF grown = r.adjusted(-1.5, -1.5, 1.5, 1.5);
            const bool overlaps = std::any_of(placed.begin(), placed.end(),
                                              [&](const QRectF& o) { return grown.intersects(o); });
            if (!overlaps) {
                chosen = r;
                found = true;
                break;
            }
        }
        // If all thirteen places are taken, the label goes to the first one and may overlap; a
        // covered label is preferred to a missing one.
        if (!found) chosen = clampLabelRect(w, h, cw, ch, candidates.first().x(), candidates.first().y());
        placed.append(chosen);
        p.setBrush(box.color);
        p.setPen(markPen(QColor(255, 255, 255, 235), 1.5));
        p.drawRoundedRect(chosen, 4, 4, Qt::AbsoluteSize);
        p.setPen(Qt::white);
        p.drawText(chosen, Qt::AlignCenter, box.label);
    }
}

} // namespace

// Keeps a two pixel margin: in a 300 pixel wide image, a 40 pixel label wanted at 290 moves to
// 258. The inner max keeps the upper limit from falling below 2, so a label wider than the image
// starts at 2 and runs over the far edge.
QRectF clampLabelRect(double imageWidth, double imageHeight, double width, double height, double left,
                      double top) {
    const double x = std::clamp(left, 2.0, std::max(2.0, imageWidth - width - 2));
    const double y = std::clamp(top, 2.0, std::max(2.0, imageHeight - height - 2));
    return QRectF(x, y, width, height);
}

// Converts to ARGB32 so that callers get one pixel layout whatever the source was; a null image is
// returned as it is.
QImage imageFromDataUrl(const QString& dataUrl) {
    QImage image = loadPayload(dataUrl);
    if (!image.isNull() && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

AnnotatedPreview composeAnnotatedPreview(const QString& dataUrl, int maxSide, int quality, bool backdrop,
                                         const std::optional<CaptureCropBox>& crop,
                                         const std::optional<QList<AgentSceneItem>>& marks) {
    AnnotatedPreview out;
    // A string that is not an image data URL returns with `ok` still unset, as do failed decoding
    // and encoding further down.
    if (dataUrl.isEmpty() || !dataUrl.contains(QLatin1Char(',')) ||
        !dataUrl.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive))
        return out;
    QImage image = loadPayload(dataUrl);
    if (image.isNull()) return out;

    maxSide = std::clamp(maxSide, 256, 1536);
    // Shrinks but does not enlarge: 2000×1000 with a limit of 768 becomes 768×384, and a smaller
    // picture keeps its size.
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // JPEG has no transparency, so the picture is painted on an opaque canvas and see-through
    // areas take the backdrop colour.
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(backdrop ? QColor(QStringLiteral("#E2E8F0")) : QColor(Qt::white));
    const int w = canvas.width(), h = canvas.height();
    {
        // The enclosing block ends the painter before the canvas is read for encoding.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(0, 0, image);
        if (backdrop && w > 15 && h > 15) {
            p.setPen(QPen(QColor(QStringLiteral("#CBD5E1")), 1));
            p.setBrush(Qt::NoBrush);
            // A one pixel outline reaches one pixel past the rectangle's size, hence the minus one
            // to keep the right and bottom edges visible.
            p.drawRect(QRect(0, 0, w - 1, h - 1));
        }
        // Marks need a valid crop to be converted into pixels, and images under 64 pixels on a
        // side are left without them.
        if (crop && crop->valid && marks && !marks->isEmpty() && w > 63 && h > 63)
            drawMarks(p, markBoxes(*crop, *marks, w, h), w, h);
    }

    int bytes = 0;
    const QString url = jpegDataUrl(canvas, std::clamp(quality, 60, 92), &bytes);
    if (url.isEmpty()) return out;
    out.ok = true;
    out.width = w;
    out.height = h;
    out.bytes = bytes;
    out.dataUrl = url;
    const QImage thumb =
        w > 240 || h > 180 ? canvas.scaled(240, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation) : canvas;
    // Made from the finished canvas, so it shows the marks as well. A failure here leaves the
    // thumbnail empty while `ok` stays true, so users of it must test for that.
    out.thumbnailDataUrl = jpegDataUrl(thumb, 76, nullptr);
    return out;
}

} // namespace tesk::desktop

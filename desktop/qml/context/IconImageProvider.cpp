#include "IconImageProvider.h"

#include <QByteArray>
#include <QCache>
#include <QColor>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QQmlEngine>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace tesk::desktop {
namespace {

// Default raster side when a view gives no source size.
constexpr int kDefaultSide = 24;

QColor colorOf(QStringView hex) {
    if (hex.size() != 6 && hex.size() != 8) return {};
    for (QChar c : hex)
        if (c.unicode() > 0x7f || !isxdigit(c.unicode())) return {};
    return QColor::fromString(QLatin1Char('#') + hex.toString());
}

// Path data holds command letters, numbers, signs, separators and white space only; anything
// else (markup, quotes, entities) is not path data and draws nothing.
bool isPathData(const QString& path) {
    static const QByteArray allowed = QByteArrayLiteral("MmLlHhVvCcSsQqTtAaZzEe0123456789.,+- \t\r\n");
    for (QChar c : path)
        if (c.unicode() > 0x7f || !allowed.contains(char(c.unicode()))) return false;
    return true;
}

// Path data as SVG reads it (every command, absolute and relative, repeated operands, arcs),
// drawn straight into a QPainterPath: a whole SVG document per icon cost more to parse than the
// icon to draw. Reading stops at the first error and keeps what came before it, as SVG does;
// coordinates far outside the grid are an error too, so nothing overflows on the way.
class PathReader {
public:
    explicit PathReader(QStringView text) : s_(text) {}

    QPainterPath read() {
        QChar command;
        for (;;) {
            skipSeparators();
            if (i_ >= s_.size()) break;
            const QChar c = s_[i_];
            if (isCommand(c)) {
                // Path data begins with a move.
                if (command.isNull() && c != QLatin1Char('M') && c != QLatin1Char('m')) break;
                command = c;
                ++i_;
            } else if (command.isNull() || !startsNumber(c)) {
                break; // operands before any command, or a stray character
            } else if (command == QLatin1Char('M')) {
                command = QLatin1Char('L'); // pairs after a move are lines
            } else if (command == QLatin1Char('m')) {
                command = QLatin1Char('l');
            } else if (command == QLatin1Char('Z') || command == QLatin1Char('z')) {
                break;
            }
            if (!step(command.unicode())) break;
            noteCommand(command.unicode());
        }
        return path_;
    }

private:
    static bool isCommand(QChar c) {
        return c.unicode() < 0x80 && std::strchr("MmLlHhVvCcSsQqTtAaZz", char(c.unicode())) != nullptr;
    }
    static bool startsNumber(QChar c) {
        return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
    }
    void skipSeparators() {
        while (i_ < s_.size() && (s_[i_].isSpace() || s_[i_] == QLatin1Char(',')))
            ++i_;
    }
    bool number(double& out) {
        skipSeparators();
        const qsizetype begin = i_;
        if (i_ < s_.size() && (s_[i_] == QLatin1Char('-') || s_[i_] == QLatin1Char('+'))) ++i_;
        bool digits = false;
        while (i_ < s_.size() && s_[i_].isDigit())
            ++i_, digits = true;
        if (i_ < s_.size() && s_[i_] == QLatin1Char('.')) {
            ++i_;
            while (i_ < s_.size() && s_[i_].isDigit())
                ++i_, digits = true;
        }
        if (!digits) return false;
        if (i_ < s_.size() && (s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E'))) {
            qsizetype j = i_ + 1;
            if (j < s_.size() && (s_[j] == QLatin1Char('-') || s_[j] == QLatin1Char('+'))) ++j;
            if (j < s_.size() && s_[j].isDigit()) {
                while (j < s_.size() && s_[j].isDigit())
                    ++j;
                i_ = j;
            }
        }
        bool ok = false;
        out = s_.sliced(begin, i_ - begin).toDouble(&ok);
        return ok && std::isfinite(out) && std::abs(out) <= kLimit;
    }
    // An arc's flag is one digit, written with or without a separator after it.
    bool flag(bool& out) {
        skipSeparators();
        if (i_ >= s_.size() || (s_[i_] != QLatin1Char('0') && s_[i_] != QLatin1Char('1'))) return false;
        out = s_[i_++] == QLatin1Char('1');
        return true;
    }
    bool point(QPointF& p, bool relative) {
        double x = 0, y = 0;
        if (!number(x) || !number(y)) return false;
        p = relative ? current_ + QPointF(x, y) : QPointF(x, y);
        return std::abs(p.x()) <= kLimit && std::abs(p.y()) <= kLimit;
    }

    bool step(char16_t command) {
        const bool rel = command >= u'a';
        QPointF p, c1, c2;
        double v = 0;
        switch (command) {
        case u'M':
        case u'm':
            if (!point(p, rel)) return false;
            path_.moveTo(p);
            start_ = current_ = lastControl_ = p;
            return true;
        case u'L':
        case u'l':
            if (!point(p, rel)) return false;
            path_.lineTo(p);
            current_ = lastControl_ = p;
            return true;
        case u'H':
        case u'h':
            if (!number(v)) return false;
            p = QPointF(rel ? current_.x() + v : v, current_.y());
            if (std::abs(p.x()) > kLimit) return false; // runs of relative steps add up
            path_.lineTo(p);
            current_ = lastControl_ = p;
            return true;
        case u'V':
        case u'v':
            if (!number(v)) return false;
            p = QPointF(current_.x(), rel ? current_.y() + v : v);
            if (std::abs(p.y()) > kLimit) return false;
            path_.lineTo(p);
            current_ = lastControl_ = p;
            return true;
        case u'C':
        case u'c':
            if (!point(c1, rel) || !point(c2, rel) || !point(p, rel)) return false;
            path_.cubicTo(c1, c2, p);
            lastControl_ = c2;
            current_ = p;
            return true;
        case u'S':
        case u's':
            c1 = lastWasCubic_ ? 2 * current_ - lastControl_ : current_;
            if (!point(c2, rel) || !point(p, rel)) return false;
            path_.cubicTo(c1, c2, p);
            lastControl_ = c2;
            current_ = p;
            return true;
        case u'Q':
        case u'q':
            if (!point(c1, rel) || !point(p, rel)) return false;
            path_.quadTo(c1, p);
            lastControl_ = c1;
            current_ = p;
            return true;
        case u'T':
        case u't':
            c1 = lastWasQuad_ ? 2 * current_ - lastControl_ : current_;
            if (!point(p, rel)) return false;
            path_.quadTo(c1, p);
            lastControl_ = c1;
            current_ = p;
            return true;
        case u'A':
        case u'a': {
            double rx = 0, ry = 0, rotation = 0;
            bool large = false, sweep = false;
            if (!number(rx) || !number(ry) || !number(rotation) || !flag(large) || !flag(sweep) ||
                !point(p, rel))
                return false;
            arcTo(std::abs(rx), std::abs(ry), rotation, large, sweep, p);
            current_ = lastControl_ = p;
            return true;
        }
        case u'Z':
        case u'z':
            path_.closeSubpath();
            current_ = lastControl_ = start_;
            return true;
        }
        return false;
    }

    // After each command: whether it was a curve whose control point the next shorthand curve
    // mirrors.
    void noteCommand(char16_t command) {
        lastWasCubic_ = command == u'C' || command == u'c' || command == u'S' || command == u's';
        lastWasQuad_ = command == u'Q' || command == u'q' || command == u'T' || command == u't';
    }

    // The endpoint arc as the SVG specification's implementation notes convert it: to its centre
    // and angles, then in Bézier quarters of at most 90 degrees.
    void arcTo(double rx, double ry, double rotationDeg, bool large, bool sweep, QPointF to) {
        const QPointF from = current_;
        if (from == to) return;
        if (rx == 0 || ry == 0) {
            path_.lineTo(to);
            return;
        }
        const double phi = qDegreesToRadians(rotationDeg);
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
        const double x1 = cosPhi * dx + sinPhi * dy;
        const double y1 = -sinPhi * dx + cosPhi * dy;
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
        if (large == sweep) coef = -coef;
        const double cx1 = coef * rx * y1 / ry;
        const double cy1 = -coef * ry * x1 / rx;
        const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
        const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
        const auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
        double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
        if (!sweep && delta > 0) delta -= 2 * M_PI;
        if (sweep && delta < 0) delta += 2 * M_PI;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(delta)) {
            path_.lineTo(to);
            return;
        }
        const int segments = std::max(1, int(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9)));
        const double step = delta / segments;
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        // A point given on the unit circle, on the rotated ellipse in the path's coordinates.
        const auto at = [&](double ox, double oy) {
            const double ex = rx * ox, ey = ry * oy;
            return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
        };
        double t = theta1;
        for (int n = 0; n < segments; ++n) {
            const double t2 = t + step;
            const double c0 = std::cos(t), s0 = std::sin(t), c1 = std::cos(t2), s1 = std::sin(t2);
            const QPointF a = at(c0 - k * s0, s0 + k * c0);
            const QPointF b = at(c1 + k * s1, s1 - k * c1);
            const QPointF end = n + 1 == segments ? to : at(c1, s1);
            path_.cubicTo(a, b, end);
            t = t2;
        }
    }

    // Far beyond the 24-unit grid: no icon needs it, and it keeps every sum finite.
    static constexpr double kLimit = 1e5;

    QStringView s_;
    qsizetype i_ = 0;
    QPainterPath path_;
    QPointF current_, start_, lastControl_;
    bool lastWasCubic_ = false;
    bool lastWasQuad_ = false;
};

// The id is no longer than the provider reads: requestImage turned away longer ones before their
// key was made.
QImage render(const QString& id, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QList<QStringView> parts = QStringView(id).split(QLatin1Char('/'));
    if (parts.size() != 4) return image;
    const QColor stroke = colorOf(parts[0]);
    const QColor fill = colorOf(parts[1]);
    bool widthOk = false;
    const double strokeWidth = parts[2].toDouble(&widthOk);
    // The views hand the path once percent-encoded; the URL reading leaves "%25" as it is, so one
    // more decoding gives back exactly the path the view had.
    const QString path = QUrl::fromPercentEncoding(parts[3].toUtf8());
    if (!stroke.isValid() || !fill.isValid() || !widthOk) return image;
    const QPainterPath shape = iconShape(path);
    if (shape.isEmpty()) return image;
    QPainter painter(&image);
    paintIcon(painter, QRectF(0, 0, size.width(), size.height()), shape, stroke, fill, strokeWidth);
    return image;
}

} // namespace

QPainterPath iconShape(const QString& pathData) {
    if (pathData.size() > IconImageProvider::kMaxIdLength || pathData.trimmed().isEmpty() ||
        !isPathData(pathData))
        return {};
    return PathReader(pathData).read();
}

void paintIcon(QPainter& painter, const QRectF& box, const QPainterPath& shape, const QColor& stroke,
               const QColor& fill, qreal strokeWidth) {
    if (shape.isEmpty() || box.isEmpty() || !std::isfinite(strokeWidth) || strokeWidth < 0 ||
        strokeWidth > 24)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    if (fill.alpha() > 0) painter.fillPath(shape, fill);
    if (stroke.alpha() > 0 && strokeWidth > 0)
        painter.strokePath(shape, QPen(stroke, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

IconImageProvider::IconImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image), cache_(4 * 1024 * 1024) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // The asked size is the item's in device pixels; a missing side takes the other's.
    int w = requestedSize.width() > 0 ? requestedSize.width() : requestedSize.height();
    int h = requestedSize.height() > 0 ? requestedSize.height() : requestedSize.width();
    if (w <= 0 || h <= 0) w = h = kDefaultSide;
    const QSize pixels(std::min(w, kMaxSide), std::min(h, kMaxSide));
    if (size != nullptr) *size = pixels;
    if (id.size() > kMaxIdLength) {
        QImage blank(pixels, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    const QString key = QString::number(pixels.width()) + QLatin1Char('x') +
                        QString::number(pixels.height()) + QLatin1Char('/') + id;
    return cache_.get(key, [&] { return render(id, pixels); });
}

void addIconImageProvider(QQmlEngine& engine) {
    engine.addImageProvider(QString::fromLatin1(kIconImageProviderId), new IconImageProvider);
}

} // namespace tesk::desktop

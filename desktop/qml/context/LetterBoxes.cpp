/*
 * Draws a row of equal framed boxes, one letter in each, as a single picture. A setter that
 * receives a new value marks the picture dirty through touch(); letters, spacing and item size
 * also decide the box width, so changing them emits geometryUpdated as well. Painting and hit
 * testing both take their layout from boxWidth(), which keeps the boxes drawn and the boxes found
 * by boxAt() in step.
 */
#include "LetterBoxes.h"

#include <cmath>

namespace tesk::desktop {

LetterBoxes::LetterBoxes(QQuickItem* parent) : SharedPicture(parent) {}

void LetterBoxes::touch() {
    markDirty();
    emit changed();
}

void LetterBoxes::setLetters(const QStringList& v) {
    if (v == letters_) return;
    letters_ = v;
    touch();
    emit geometryUpdated();
}
void LetterBoxes::setSpacing(qreal v) {
    if (v == spacing_) return;
    spacing_ = v;
    touch();
    emit geometryUpdated();
}
void LetterBoxes::setRadius(qreal v) {
    if (v == radius_) return;
    radius_ = v;
    touch();
}
void LetterBoxes::setFillColor(const QColor& v) {
    if (v == fill_) return;
    fill_ = v;
    touch();
}
void LetterBoxes::setBorderColor(const QColor& v) {
    if (v == border_) return;
    border_ = v;
    touch();
}
void LetterBoxes::setLetterColor(const QColor& v) {
    if (v == letterColor_) return;
    letterColor_ = v;
    touch();
}
void LetterBoxes::setFont(const QFont& v) {
    if (v == font_) return;
    font_ = v;
    touch();
}
void LetterBoxes::setLetterInset(qreal v) {
    if (v == letterInset_) return;
    letterInset_ = v;
    touch();
}

// Four letters with spacing 4 in a width of 112 give (112 - 12) / 4 = 25. No letters, or gaps
// wider than the item, give 0.
qreal LetterBoxes::boxWidth() const {
    const qsizetype n = letters_.size();
    return n > 0 ? std::max<qreal>(0, (width() - (n - 1) * spacing_) / n) : 0;
}

int LetterBoxes::boxAt(qreal x) const {
    const qreal w = boxWidth();
    if (x < 0 || w <= 0) return -1;
    // With boxes of 25 and gaps of 4, x = 30 falls in box 1, while x = 27 lies past box 0's 25 and
    // gives -1.
    const int i = int(std::floor(x / (w + spacing_)));
    return i < letters_.size() && x - i * (w + spacing_) < w ? i : -1;
}

void LetterBoxes::geometryChange(const QRectF& next, const QRectF& old) {
    SharedPicture::geometryChange(next, old);
    // A move alone changes neither the picture nor the box width.
    if (next.size() != old.size()) {
        markDirty();
        emit geometryUpdated();
    }
}

QSizeF LetterBoxes::pictureSize() const {
    return letters_.isEmpty() ? QSizeF() : size();
}

// Any new property that paintPicture reads must be added here, or rows that differ in it would
// share a key.
QString LetterBoxes::pictureKey() const {
    return QString::number(spacing_) + u'/' + QString::number(radius_) + u'/' + fill_.name(QColor::HexArgb) +
           u'/' + border_.name(QColor::HexArgb) + u'/' + letterColor_.name(QColor::HexArgb) + u'/' +
           font_.toString() + u'/' + QString::number(letterInset_) + u'/' + letters_.join(u'|');
}

void LetterBoxes::paintPicture(QPainter& p) const {
    p.setFont(font_);
    const qreal bw = boxWidth();
    const qreal h = height();
    for (qsizetype i = 0; i < letters_.size(); ++i) {
        // A border of one pixel inside the box, as a bordered rectangle draws it.
        const QRectF box(i * (bw + spacing_), 0, bw, h);
        p.setPen(QPen(border_, 1));
        p.setBrush(fill_);
        // The pen straddles its outline, so half a pixel of inset keeps the whole stroke within
        // the box; a radius of 4 becomes 3.5 to match.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, radius_ - 0.5),
                          std::max<qreal>(0, radius_ - 0.5));
        p.setPen(letterColor_);
        p.drawText(box.adjusted(letterInset_, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, letters_.at(i));
    }
}

} // namespace tesk::desktop

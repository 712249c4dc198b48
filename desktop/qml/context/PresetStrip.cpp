/*
 * Lays colour chips from left to right, one chip size plus one spacing apart, and uses that same
 * step for painting and for finding the chip under a point. A setter that changes a value goes
 * through touch(), which marks the picture dirty and emits the one signal all properties share.
 */
#include "PresetStrip.h"

#include <cmath>

namespace tesk::desktop {

PresetStrip::PresetStrip(QQuickItem* parent) : SharedPicture(parent) {}

void PresetStrip::touch() {
    markDirty();
    emit changed();
}

void PresetStrip::setColors(const QList<QColor>& colors) {
    if (colors == colors_) return;
    colors_ = colors;
    touch();
}
void PresetStrip::setBorderColor(const QColor& c) {
    if (c == borderColor_) return;
    borderColor_ = c;
    touch();
}
void PresetStrip::setRingColor(const QColor& c) {
    if (c == ringColor_) return;
    ringColor_ = c;
    touch();
}
void PresetStrip::setSelected(int i) {
    if (i == selected_) return;
    selected_ = i;
    touch();
}
void PresetStrip::setChipSize(qreal s) {
    if (s == chipSize_) return;
    chipSize_ = s;
    touch();
}
void PresetStrip::setSpacing(qreal s) {
    if (s == spacing_) return;
    spacing_ = s;
    touch();
}
void PresetStrip::setRadius(qreal r) {
    if (r == radius_) return;
    radius_ = r;
    touch();
}

int PresetStrip::chipAt(qreal x, qreal y) const {
    if (y < 0 || y >= chipSize_ || x < 0) return -1;
    // With chips of 20 and gaps of 5 the step is 25: x = 47 gives chip 1 with 22 left over, which
    // lies in the gap, so the answer is -1.
    const int i = int(std::floor(x / (chipSize_ + spacing_)));
    return i < colors_.size() && x - i * (chipSize_ + spacing_) < chipSize_ ? i : -1;
}

QSizeF PresetStrip::pictureSize() const {
    const auto n = colors_.size();
    // There is one gap fewer than chips: six chips of 20 with gaps of 5 are 145 wide.
    return n > 0 ? QSizeF(n * chipSize_ + (n - 1) * spacing_, chipSize_) : QSizeF();
}

QString PresetStrip::pictureKey() const {
    // Colours go in with their alpha, so two that differ only in opacity get different keys.
    QString key = QString::number(spacing_) + u'/' + QString::number(radius_) + u'/' +
                  borderColor_.name(QColor::HexArgb) + u'/' + ringColor_.name(QColor::HexArgb) + u'/' +
                  QString::number(selected_);
    for (const QColor& c : colors_)
        key += u'/' + c.name(QColor::HexArgb);
    return key;
}

void PresetStrip::paintPicture(QPainter& p) const {
    for (int i = 0; i < colors_.size(); ++i) {
        // A border of one pixel inside the chip, as a bordered rectangle draws it.
        const QRectF chip(i * (chipSize_ + spacing_), 0, chipSize_, chipSize_);
        p.setPen(QPen(borderColor_, 1));
        p.setBrush(colors_.at(i));
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
        if (i == selected_) {
            p.setPen(QPen(ringColor_, 2));
            p.setBrush(Qt::NoBrush);
            // A pen of 2 set in by 1 keeps the ring inside the chip, over its border.
            p.drawRoundedRect(chip.adjusted(1, 1, -1, -1), radius_ - 1, radius_ - 1);
        }
    }
}

} // namespace tesk::desktop

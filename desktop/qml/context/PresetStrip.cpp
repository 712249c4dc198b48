#include "PresetStrip.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace tesk::desktop {

namespace {

// Pictures by their parameters: a few rows of chips (one per preset set, chosen chip and
// screen) are all a window shows.
QMutex cacheMutex;
QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> c(64);
    return c;
}

} // namespace

PresetStrip::PresetStrip(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void PresetStrip::touch() {
    dirty_ = true;
    emit changed();
    update();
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
    const int i = int(std::floor(x / (chipSize_ + spacing_)));
    return i < colors_.size() && x - i * (chipSize_ + spacing_) < chipSize_ ? i : -1;
}

QImage PresetStrip::picture(qreal dpr) const {
    const int n = int(colors_.size());
    const qreal w = n > 0 ? n * chipSize_ + (n - 1) * spacing_ : 0;
    QString key = QString::number(dpr) + u'/' + QString::number(chipSize_) + u'/' +
                  QString::number(spacing_) + u'/' + QString::number(radius_) + u'/' +
                  borderColor_.name(QColor::HexArgb) + u'/' + ringColor_.name(QColor::HexArgb) + u'/' +
                  QString::number(selected_);
    for (const QColor& c : colors_)
        key += u'/' + c.name(QColor::HexArgb);
    {
        QMutexLocker lock(&cacheMutex);
        if (const QImage* hit = cache().object(key)) return *hit;
    }
    QImage image(QSize(std::max(1, int(std::ceil(w * dpr))), std::max(1, int(std::ceil(chipSize_ * dpr)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < n; ++i) {
        // A border of one pixel inside the chip, as a bordered rectangle draws it.
        const QRectF chip(i * (chipSize_ + spacing_), 0, chipSize_, chipSize_);
        p.setPen(QPen(borderColor_, 1));
        p.setBrush(colors_.at(i));
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
        if (i == selected_) {
            p.setPen(QPen(ringColor_, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(chip.adjusted(1, 1, -1, -1), radius_ - 1, radius_ - 1);
        }
    }
    p.end();
    QMutexLocker lock(&cacheMutex);
    cache().insert(key, new QImage(image));
    return image;
}

void PresetStrip::itemChange(ItemChange change, const ItemChangeData& value) {
    // A window on another screen draws the picture at that screen's pixel ratio.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) dirty_ = true;
    QQuickItem::itemChange(change, value);
}

QSGNode* PresetStrip::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (colors_.isEmpty() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        dirty_ = true;
    }
    if (dirty_) {
        node->setTexture(window()->createTextureFromImage(picture(window()->effectiveDevicePixelRatio())));
        dirty_ = false;
    }
    const int n = int(colors_.size());
    node->setRect(QRectF(0, 0, n * chipSize_ + (n - 1) * spacing_, chipSize_));
    node->setFiltering(QSGTexture::Linear);
    return node;
}

} // namespace tesk::desktop

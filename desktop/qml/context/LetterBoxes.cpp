#include "LetterBoxes.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace tesk::desktop {

namespace {

// Pictures by their parameters: a row per width and screen is all a window shows.
QMutex cacheMutex;
QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> c(32);
    return c;
}

} // namespace

LetterBoxes::LetterBoxes(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void LetterBoxes::touch() {
    dirty_ = true;
    emit changed();
    update();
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

qreal LetterBoxes::boxWidth() const {
    const qsizetype n = letters_.size();
    return n > 0 ? std::max<qreal>(0, (width() - (n - 1) * spacing_) / n) : 0;
}

int LetterBoxes::boxAt(qreal x) const {
    const qreal w = boxWidth();
    if (x < 0 || w <= 0) return -1;
    const int i = int(std::floor(x / (w + spacing_)));
    return i < letters_.size() && x - i * (w + spacing_) < w ? i : -1;
}

void LetterBoxes::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickItem::geometryChange(next, old);
    if (next.size() != old.size()) {
        dirty_ = true;
        update();
        emit geometryUpdated();
    }
}

void LetterBoxes::itemChange(ItemChange change, const ItemChangeData& value) {
    // A window on another screen draws the picture at that screen's pixel ratio.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) dirty_ = true;
    QQuickItem::itemChange(change, value);
}

QImage LetterBoxes::picture(qreal dpr) const {
    const qreal w = width();
    const qreal h = height();
    QString key = QString::number(dpr) + u'/' + QString::number(w) + u'x' + QString::number(h) + u'/' +
                  QString::number(spacing_) + u'/' + QString::number(radius_) + u'/' +
                  fill_.name(QColor::HexArgb) + u'/' + border_.name(QColor::HexArgb) + u'/' +
                  letterColor_.name(QColor::HexArgb) + u'/' + font_.toString() + u'/' +
                  QString::number(letterInset_) + u'/' + letters_.join(u'|');
    {
        QMutexLocker lock(&cacheMutex);
        if (const QImage* hit = cache().object(key)) return *hit;
    }
    QImage image(QSize(std::max(1, int(std::ceil(w * dpr))), std::max(1, int(std::ceil(h * dpr)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    const qreal bw = boxWidth();
    for (qsizetype i = 0; i < letters_.size(); ++i) {
        // A border of one pixel inside the box, as a bordered rectangle draws it.
        const QRectF box(i * (bw + spacing_), 0, bw, h);
        p.setPen(QPen(border_, 1));
        p.setBrush(fill_);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, radius_ - 0.5),
                          std::max<qreal>(0, radius_ - 0.5));
        p.setPen(letterColor_);
        p.drawText(box.adjusted(letterInset_, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, letters_.at(i));
    }
    p.end();
    QMutexLocker lock(&cacheMutex);
    cache().insert(key, new QImage(image), 1);
    return image;
}

QSGNode* LetterBoxes::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (letters_.isEmpty() || width() <= 0 || height() <= 0) {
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
    node->setRect(QRectF(0, 0, width(), height()));
    node->setFiltering(QSGTexture::Linear);
    return node;
}

} // namespace tesk::desktop

#pragma once
// A row of colour chips, drawn as one picture: the presets of a colour field (rounded squares
// in their colours, a thin border, a ring around the chosen one). A form shows the same six
// chips in every colour field; a rectangle per chip costs an item, a node and, with rounded
// corners, a painting of its own, where the row's picture is painted once and shared.

#include "SharedPicture.h"

#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class PresetStrip : public SharedPicture {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QColor> colors READ colors WRITE setColors NOTIFY changed FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed FINAL)
    Q_PROPERTY(QColor ringColor READ ringColor WRITE setRingColor NOTIFY changed FINAL)
    // The ringed chip, -1 for none.
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY changed FINAL)
    Q_PROPERTY(qreal chipSize READ chipSize WRITE setChipSize NOTIFY changed FINAL)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY changed FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed FINAL)

public:
    explicit PresetStrip(QQuickItem* parent = nullptr);

    QList<QColor> colors() const { return colors_; }
    void setColors(const QList<QColor>& colors);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& c);
    QColor ringColor() const { return ringColor_; }
    void setRingColor(const QColor& c);
    int selected() const { return selected_; }
    void setSelected(int i);
    qreal chipSize() const { return chipSize_; }
    void setChipSize(qreal s);
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal s);
    qreal radius() const { return radius_; }
    void setRadius(qreal r);

    // The chip under a point of the item, -1 for none (the gaps take none).
    Q_INVOKABLE int chipAt(qreal x, qreal y) const;

signals:
    void changed();

protected:
    QString pictureKey() const override;
    QSizeF pictureSize() const override;
    void paintPicture(QPainter& p) const override;

private:
    void touch();

    QList<QColor> colors_;
    QColor borderColor_;
    QColor ringColor_;
    int selected_ = -1;
    qreal chipSize_ = 20;
    qreal spacing_ = 5;
    qreal radius_ = 4;
};

} // namespace tesk::desktop

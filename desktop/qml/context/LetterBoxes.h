#pragma once
// A row of equal framed boxes, each with a letter at its left, drawn as one picture: the four
// CMYK boxes of a colour field at rest. Every colour field of a form shows the same four frames
// and letters; a rounded rectangle and a text per box cost items, nodes and a painting of their
// own, where the row's picture is painted once and shared. What changes (the numbers, the box
// being edited) is drawn over it by the view.

#include "SharedPicture.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class LetterBoxes : public SharedPicture {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList letters READ letters WRITE setLetters NOTIFY changed FINAL)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY changed FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed FINAL)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY changed FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed FINAL)
    Q_PROPERTY(QColor letterColor READ letterColor WRITE setLetterColor NOTIFY changed FINAL)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed FINAL)
    // The letter's left edge inside its box.
    Q_PROPERTY(qreal letterInset READ letterInset WRITE setLetterInset NOTIFY changed FINAL)
    // Each box's width: the row's width shared out after the gaps.
    Q_PROPERTY(qreal boxWidth READ boxWidth NOTIFY geometryUpdated FINAL)

public:
    explicit LetterBoxes(QQuickItem* parent = nullptr);

    QStringList letters() const { return letters_; }
    void setLetters(const QStringList& v);
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal v);
    qreal radius() const { return radius_; }
    void setRadius(qreal v);
    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& v);
    QColor borderColor() const { return border_; }
    void setBorderColor(const QColor& v);
    QColor letterColor() const { return letterColor_; }
    void setLetterColor(const QColor& v);
    QFont font() const { return font_; }
    void setFont(const QFont& v);
    qreal letterInset() const { return letterInset_; }
    void setLetterInset(qreal v);
    qreal boxWidth() const;

    // The box under a point of the item, -1 for none (the gaps take none).
    Q_INVOKABLE int boxAt(qreal x) const;

signals:
    void changed();
    void geometryUpdated();

protected:
    QString pictureKey() const override;
    QSizeF pictureSize() const override;
    void paintPicture(QPainter& p) const override;
    void geometryChange(const QRectF& next, const QRectF& old) override;

private:
    void touch();

    QStringList letters_;
    qreal spacing_ = 4;
    qreal radius_ = 4;
    QColor fill_;
    QColor border_;
    QColor letterColor_;
    QFont font_;
    qreal letterInset_ = 5;
};

} // namespace tesk::desktop

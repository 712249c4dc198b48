#pragma once
// The look of a small control painted as one item: a rounded box, an icon (or a dot) and a
// line of text side by side, centred or from the left. A button of the window's frame showed
// the same with a Rectangle, a Row, an icon, a Text and an Item or two around them, each with
// its bindings and node; the template button around the face stays what takes the pointer,
// the keys and the screen reader.

#include "FacePainter.h"
#include "PaintedFace.h"
#include "ShownLine.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class ControlFace : public PaintedFace {
    Q_OBJECT
    QML_ELEMENT
    // The box: filled (and framed) inside the item less the four insets.
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY changed FINAL)
    Q_PROPERTY(QColor border READ border WRITE setBorder NOTIFY changed FINAL)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed FINAL)
    Q_PROPERTY(qreal boxLeft READ boxLeft WRITE setBoxLeft NOTIFY changed FINAL)
    Q_PROPERTY(qreal boxTop READ boxTop WRITE setBoxTop NOTIFY changed FINAL)
    Q_PROPERTY(qreal boxRight READ boxRight WRITE setBoxRight NOTIFY changed FINAL)
    Q_PROPERTY(qreal boxBottom READ boxBottom WRITE setBoxBottom NOTIFY changed FINAL)
    // The icon: path data on the 24 × 24 grid drawn in an iconSize square, or with `dot` a
    // filled circle of that size; none while the size is 0.
    Q_PROPERTY(QString iconPath READ iconPath WRITE setIconPath NOTIFY changed FINAL)
    // A built-in icon by its name in the icon table (IconTable.h), whose path becomes iconPath:
    // a name written in the view costs no binding at the window's start.
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName NOTIFY changed FINAL)
    Q_PROPERTY(qreal iconSize READ iconSize WRITE setIconSize NOTIFY changed FINAL)
    Q_PROPERTY(QColor iconColor READ iconColor WRITE setIconColor NOTIFY changed FINAL)
    Q_PROPERTY(qreal iconStroke READ iconStroke WRITE setIconStroke NOTIFY changed FINAL)
    Q_PROPERTY(bool dot READ dot WRITE setDot NOTIFY changed FINAL)
    // The text: one line in the family, pixel size and weight given, cut with "…" at
    // maxTextWidth (none below 0).
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY changed FINAL)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY changed FINAL)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY changed FINAL)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY changed FINAL)
    Q_PROPERTY(qreal maxTextWidth READ maxTextWidth WRITE setMaxTextWidth NOTIFY changed FINAL)
    // The gap between icon and text, and room kept after the text for an item the caller lays
    // beside it (a badge): the whole is centred, or starts at leftPadding with alignLeft.
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY changed FINAL)
    Q_PROPERTY(qreal trailing READ trailing WRITE setTrailing NOTIFY changed FINAL)
    Q_PROPERTY(bool alignLeft READ alignLeft WRITE setAlignLeft NOTIFY changed FINAL)
    Q_PROPERTY(qreal leftPadding READ leftPadding WRITE setLeftPadding NOTIFY changed FINAL)
    // The pointer turns into a hand over the face.
    Q_PROPERTY(bool pointing READ pointing WRITE setPointing NOTIFY changed FINAL)
    // Icon, gap, text and trailing room side by side (also the item's implicit size), and where
    // the trailing room begins in the item.
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentChanged FINAL)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentChanged FINAL)
    Q_PROPERTY(qreal trailingX READ trailingX NOTIFY trailingXChanged FINAL)

public:
    explicit ControlFace(QQuickItem* parent = nullptr);

    QColor fill() const { return fill_; }
    void setFill(const QColor& v) { set(fill_, v); }
    QColor border() const { return border_; }
    void setBorder(const QColor& v) { set(border_, v); }
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal v) { set(borderWidth_, v); }
    qreal radius() const { return radius_; }
    void setRadius(qreal v) { set(radius_, v); }
    qreal boxLeft() const { return boxLeft_; }
    void setBoxLeft(qreal v) { set(boxLeft_, v); }
    qreal boxTop() const { return boxTop_; }
    void setBoxTop(qreal v) { set(boxTop_, v); }
    qreal boxRight() const { return boxRight_; }
    void setBoxRight(qreal v) { set(boxRight_, v); }
    qreal boxBottom() const { return boxBottom_; }
    void setBoxBottom(qreal v) { set(boxBottom_, v); }
    QString iconPath() const { return iconPath_; }
    void setIconPath(const QString& v) { set(iconPath_, v); }
    QString iconName() const { return iconName_; }
    void setIconName(const QString& v);
    qreal iconSize() const { return iconSize_; }
    void setIconSize(qreal v) { set(iconSize_, v, true); }
    QColor iconColor() const { return iconColor_; }
    void setIconColor(const QColor& v) { set(iconColor_, v); }
    qreal iconStroke() const { return iconStroke_; }
    void setIconStroke(qreal v) { set(iconStroke_, v); }
    bool dot() const { return dot_; }
    void setDot(bool v) { set(dot_, v); }
    QString text() const { return text_; }
    void setText(const QString& v) { set(text_, v, true); }
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& v) { set(textColor_, v); }
    QString fontFamily() const { return fontFamily_; }
    void setFontFamily(const QString& v) { set(fontFamily_, v, true); }
    int pixelSize() const { return pixelSize_; }
    void setPixelSize(int v) { set(pixelSize_, v, true); }
    bool bold() const { return bold_; }
    void setBold(bool v) { set(bold_, v, true); }
    qreal maxTextWidth() const { return maxTextWidth_; }
    void setMaxTextWidth(qreal v) { set(maxTextWidth_, v, true); }
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal v) { set(spacing_, v, true); }
    qreal trailing() const { return trailing_; }
    void setTrailing(qreal v) { set(trailing_, v, true); }
    bool alignLeft() const { return alignLeft_; }
    void setAlignLeft(bool v) { set(alignLeft_, v, true); }
    qreal leftPadding() const { return leftPadding_; }
    void setLeftPadding(qreal v) { set(leftPadding_, v, true); }
    bool pointing() const { return pointing_; }
    void setPointing(bool v);

    qreal contentWidth() const { return contentWidth_; }
    qreal contentHeight() const { return contentHeight_; }
    qreal trailingX() const;

    // The text as drawn: whole, or cut to maxTextWidth.
    QString shownText() const { return shown_; }

    void paint(QPainter* painter) override;

signals:
    void changed();
    void contentChanged();
    void trailingXChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    // Where the content (icon, gap, text) starts in the item: whole pixels when centred.
    qreal contentLeft() const;
    // Room a subclass adds to the implicit size beyond the content (a button's pads).
    qreal implicitPadWidth() const { return padWidth_; }
    qreal implicitPadHeight() const { return padHeight_; }
    void setImplicitPads(qreal width, qreal height);
    QImage facePicture(const QSize& pixels, const QTransform& toPixels) override;

private:
    // The face as one shared picture: its area (from the item's corner), its key among the
    // window's pictures and its painting. False when it draws nothing.
    struct Face {
        QRectF rect;
        QString key;
        std::function<void(QPainter&)> paint;
    };
    bool face(qreal devicePixelRatio, Face& out);
    template <typename T> void set(T& member, const T& value, bool measures = false) {
        if (member == value) return;
        member = value;
        if (measures) measure();
        update();
        emit changed();
    }
    void measure();
    // The implicit size: the content, the left padding when aligned left, and the pads.
    void applyImplicitSize();
    // Announces where the trailing room starts when the content or the width moved it.
    void followTrailingX();

    QColor fill_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    qreal borderWidth_ = 0;
    qreal radius_ = 0;
    qreal boxLeft_ = 0, boxTop_ = 0, boxRight_ = 0, boxBottom_ = 0;
    QString iconPath_;
    QString iconName_;
    qreal iconSize_ = 0;
    QColor iconColor_ = Qt::black;
    qreal iconStroke_ = 1.75;
    bool dot_ = false;
    QString text_;
    QColor textColor_ = Qt::black;
    QString fontFamily_;
    int pixelSize_ = 12;
    bool bold_ = false;
    qreal maxTextWidth_ = -1;
    qreal spacing_ = 4;
    qreal trailing_ = 0;
    bool alignLeft_ = false;
    qreal leftPadding_ = 0;
    bool pointing_ = true;
    qreal padWidth_ = 0;
    qreal padHeight_ = 0;

    // Measured once per change of what they depend on, not per paint.
    bool completed_ = false;
    QFont font_;
    QString shown_;
    // The shown line, laid out where it is measured.
    face::ShownLine line_;
    qreal textWidth_ = 0;
    qreal textHeight_ = 0;
    qreal contentWidth_ = 0;
    qreal contentHeight_ = 0;
    qreal trailingX_ = 0;
};

} // namespace tesk::desktop

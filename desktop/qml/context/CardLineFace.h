#pragma once
// One line of a feed card painted as one item: an optional icon, then a line of text cut with
// "…" at the face's width. A card's title (kind icon, bold title) and its footer's meta line
// were each an icon and a Text with their bindings and nodes; a thread opens with every card on
// screen made at once, and those were a good part of what a card cost. It paints on the canvas
// its window's faces share (PaintedFace), without an image and a painter of its own, as the
// window's other painted faces do. The caller sizes the face no wider than it asks (its implicit
// width) where it can: the picture covers the whole face.
// The parts a reader of the card looks for keep their names: each painted part has an empty
// item of its own in the place it is painted, carrying its icon's name or its text.

#include "AssistiveNaming.h"
#include "FacePainter.h"
#include "PaintedFace.h"
#include "ShownLine.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

// The stand-in of a painted part: where it is painted, and what it shows.
class CardLinePart : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    // The icon's name in the icon table, for the icon's part.
    Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
    // The whole text, for the text's part (also when it is painted cut).
    Q_PROPERTY(QString text READ text NOTIFY changed FINAL)

public:
    explicit CardLinePart(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
    QString name() const { return name_; }
    QString text() const { return text_; }
    void show(const QString& name, const QString& text);

signals:
    void changed();

private:
    QString name_;
    QString text_;
};

// The screen reader reads the line as a Text is read: its whole text.
class CardLineFace : public PaintedFace, public AssistiveNaming {
    Q_OBJECT
    QML_ELEMENT
    // The icon: path data on the 24 × 24 grid in an iconSize square, iconGap before the text.
    // Without a path of its own it is the built-in icon of its name in the icon table
    // (IconTable.h), as on the other painted faces; none while both give no path. Its name is
    // the icon part's.
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName NOTIFY iconNameChanged FINAL)
    Q_PROPERTY(QString iconPath READ iconPath WRITE setIconPath NOTIFY iconPathChanged FINAL)
    Q_PROPERTY(qreal iconSize READ iconSize WRITE setIconSize NOTIFY iconSizeChanged FINAL)
    Q_PROPERTY(QColor iconColor READ iconColor WRITE setIconColor NOTIFY iconColorChanged FINAL)
    Q_PROPERTY(qreal iconGap READ iconGap WRITE setIconGap NOTIFY iconGapChanged FINAL)
    // The text: one line in the family, pixel size and weight given.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged FINAL)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged FINAL)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged FINAL)
    // Whether the text has a line (and a part) even while it is empty, as a Text keeps one.
    Q_PROPERTY(
        bool keepsEmptyLine READ keepsEmptyLine WRITE setKeepsEmptyLine NOTIFY keepsEmptyLineChanged FINAL)
    // The object names of the icon's and the text's parts (none while empty).
    Q_PROPERTY(QString iconPartName READ iconPartName WRITE setIconPartName NOTIFY iconPartNameChanged FINAL)
    Q_PROPERTY(QString textPartName READ textPartName WRITE setTextPartName NOTIFY textPartNameChanged FINAL)
    // The text as painted: whole, or cut to the room it has.
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged FINAL)

public:
    explicit CardLineFace(QQuickItem* parent = nullptr);

    QString iconName() const { return iconName_; }
    void setIconName(const QString& v);
    QString iconPath() const { return iconPath_; }
    void setIconPath(const QString& v) { set(iconPath_, v, &CardLineFace::iconPathChanged); }
    qreal iconSize() const { return iconSize_; }
    void setIconSize(qreal v) { set(iconSize_, v, &CardLineFace::iconSizeChanged); }
    QColor iconColor() const { return iconColor_; }
    void setIconColor(const QColor& v) { set(iconColor_, v, &CardLineFace::iconColorChanged, false); }
    qreal iconGap() const { return iconGap_; }
    void setIconGap(qreal v) { set(iconGap_, v, &CardLineFace::iconGapChanged); }
    QString text() const { return text_; }
    void setText(const QString& v) { set(text_, v, &CardLineFace::textChanged); }
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& v) { set(textColor_, v, &CardLineFace::textColorChanged, false); }
    QString fontFamily() const { return fontFamily_; }
    void setFontFamily(const QString& v) { set(fontFamily_, v, &CardLineFace::fontFamilyChanged); }
    int pixelSize() const { return pixelSize_; }
    void setPixelSize(int v) { set(pixelSize_, v, &CardLineFace::pixelSizeChanged); }
    bool bold() const { return bold_; }
    void setBold(bool v) { set(bold_, v, &CardLineFace::boldChanged); }
    bool keepsEmptyLine() const { return keepsEmptyLine_; }
    void setKeepsEmptyLine(bool v) { set(keepsEmptyLine_, v, &CardLineFace::keepsEmptyLineChanged); }
    QString iconPartName() const { return iconPartName_; }
    void setIconPartName(const QString& v) { set(iconPartName_, v, &CardLineFace::iconPartNameChanged); }
    QString textPartName() const { return textPartName_; }
    void setTextPartName(const QString& v) { set(textPartName_, v, &CardLineFace::textPartNameChanged); }
    QString shownText() const { return shown_; }

    // The width of one line of `text` in that family, size and weight: what a button's caption
    // beside the line takes.
    Q_INVOKABLE qreal lineWidth(const QString& text, const QString& family, int pixelSize,
                                bool bold = false) const;

    void paint(QPainter* painter) override;

signals:
    // One signal for each property: a binding that reads one of them is not run again when the
    // view sets another (a binding reading one to set another then looped).
    void iconNameChanged();
    void iconPathChanged();
    void iconSizeChanged();
    void iconColorChanged();
    void iconGapChanged();
    void textChanged();
    void textColorChanged();
    void fontFamilyChanged();
    void pixelSizeChanged();
    void boldChanged();
    void keepsEmptyLineChanged();
    void iconPartNameChanged();
    void textPartNameChanged();
    void shownTextChanged();

protected:
    void componentComplete() override;
    QString spokenName() const override { return text_; }
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    template <typename T>
    void set(T& member, const T& value, void (CardLineFace::*changed)(), bool lays = true) {
        if (member == value) return;
        member = value;
        if (lays) layOut();
        update();
        followSpokenName();
        emit(this->*changed)();
    }
    // The path painted: the face's own, else its name's in the icon table.
    const QString& shownIconPath() const { return iconPath_.isEmpty() ? namedIconPath_ : iconPath_; }
    bool hasIcon() const { return iconSize_ > 0 && !shownIconPath().isEmpty(); }
    bool hasLine() const { return !text_.isEmpty() || keepsEmptyLine_; }
    // Measures the line at the room it has, sizes the face and places the parts.
    void layOut();
    void placePart(QPointer<CardLinePart>& part, const QString& objectName, const QRectF& rect,
                   const QString& name, const QString& text);

    QString iconName_;
    QString namedIconPath_;
    QString iconPath_;
    qreal iconSize_ = 0;
    QColor iconColor_ = Qt::black;
    qreal iconGap_ = 6;
    QString text_;
    QColor textColor_ = Qt::black;
    QString fontFamily_;
    int pixelSize_ = 13;
    bool bold_ = false;
    bool keepsEmptyLine_ = false;
    QString iconPartName_;
    QString textPartName_;

    bool completed_ = false;
    QFont font_;
    // The whole line, laid out once per text and font: its size is the face's, and it is the
    // line shown while it fits.
    face::LaidLine whole_;
    QString measuredText_;
    QFont measuredFont_;
    bool measured_ = false;
    qreal lineWidth_ = 0;
    qreal lineHeight_ = 0;
    QString shown_;
    QPointer<CardLinePart> iconPart_;
    QPointer<CardLinePart> textPart_;
    // The line as shown: the whole one, or one cut to the room it has.
    face::ShownLine line_;
};

} // namespace tesk::desktop

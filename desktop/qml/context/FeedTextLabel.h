#pragma once
// A feed row's text at rest: one document laid out once at the item's width and handed whole to
// the scene graph's text node. A rich Text makes an item's worth of work per run of glyphs (a
// card's body, with its heading, bold words, code and Latin runs among Chinese ones, makes
// dozens), resolves a base address for its images and lays its words out for the scene graph
// again; every row on screen pays that when a thread opens. The glyphs are the scene graph's own,
// as every other text of the window draws them (sharp at any position and scale, and with no
// picture of the row that a long answer would make larger than a texture may be). The document
// is the one a read-only TextEdit makes of the same text (no margin, wrapped at words or
// anywhere), so the selectable edit that replaces the label keeps its height.
// A press on a link is taken and its release activates the link; every other press is left to
// the items below.

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTextDocument;

namespace tesk::desktop {

class FeedTextLabel : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    // Text.PlainText or Text.RichText (Qt::TextFormat).
    Q_PROPERTY(int textFormat READ textFormat WRITE setTextFormat NOTIFY textFormatChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged FINAL)
    // The width the words wrap at where it is not the item's own (negative: the item's width).
    // A box sized to its text's widest line lays the words out once at the widest the box may
    // be, and is then no narrower than they need.
    Q_PROPERTY(qreal wrapWidth READ wrapWidth WRITE setWrapWidth NOTIFY wrapWidthChanged FINAL)
    // The laid-out text's height at its wrap width, its lines (blocks' lines added up) and the
    // width its widest line takes (from the item's left; the whole wrap width where a line had
    // to wrap).
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged FINAL)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged FINAL)
    Q_PROPERTY(qreal widestLine READ widestLine NOTIFY layoutChanged FINAL)
    // The words without their markup, for a screen reader.
    Q_PROPERTY(QString plainText READ plainText NOTIFY layoutChanged FINAL)

public:
    explicit FeedTextLabel(QQuickItem* parent = nullptr);
    ~FeedTextLabel() override;

    QString text() const { return text_; }
    void setText(const QString& v);
    int textFormat() const { return format_; }
    void setTextFormat(int v);
    QColor color() const { return color_; }
    void setColor(const QColor& v);
    QFont font() const { return font_; }
    void setFont(const QFont& v);
    qreal wrapWidth() const { return wrapWidth_; }
    void setWrapWidth(qreal v);

    qreal contentHeight() const { return contentHeight_; }
    int lineCount() const { return lineCount_; }
    qreal widestLine() const { return widestLine_; }
    QString plainText() const;

    // The link target at a point in the item ("" where no link is).
    Q_INVOKABLE QString linkAt(const QPointF& point) const;

signals:
    void textChanged();
    void textFormatChanged();
    void colorChanged();
    void fontChanged();
    void wrapWidthChanged();
    void layoutChanged();
    void linkActivated(const QString& link);

protected:
    // The font and colour a type built on the label starts with, set while it is made (the
    // setters would lay the empty text out there and then).
    void setLook(const QFont& font, const QColor& color);
    // Whether the label draws its words (a form made over it may take its place).
    void setTextShown(bool v);

    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    // The document is made again when its words, format or font change, and laid out again
    // when only the wrap width does.
    void rebuild();
    void relayout();

    QString text_;
    int format_ = Qt::PlainText;
    QColor color_ = Qt::black;
    QFont font_;
    std::unique_ptr<QTextDocument> doc_;
    bool docStale_ = true;
    qreal wrapWidth_ = -1;
    qreal laidOutWidth_ = -1;
    qreal contentHeight_ = 0;
    int lineCount_ = 0;
    qreal widestLine_ = 0;
    QString pressedLink_;
    bool textShown_ = true;
};

} // namespace tesk::desktop

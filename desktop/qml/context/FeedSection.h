#pragma once
// A part of a feed card that most cards never show (a folded ask, a tool trace, the bars above
// the footer…), made from its own QML file only on the cards that show it, with what it takes
// (the card's row, the card), from which it reads what it shows. A Loader written in QML around
// the part cost every
// card its own properties, handlers and script for each such part, shown or not; this item is
// the same road in one object: nothing is made until the part is shown, and it goes when it is
// hidden again.
// Sized as a Loader sizes its item: a section given a width (or height) gives it to the part,
// otherwise it takes the part's own. It is visible exactly while shown, so that a card's column
// keeps no spacing for a part it does not show, unless the caller decides its visibility itself.

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class FeedSection : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The part's file, relative to the file the section is written in.
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY fileChanged FINAL)
    // The card's row and the card itself, given to the part as its `row` and `card` while set
    // (most parts take only the row); another one while the part is shown makes it again with
    // it.
    Q_PROPERTY(QObject* row READ row WRITE setRow NOTIFY rowChanged FINAL)
    Q_PROPERTY(QObject* card READ card WRITE setCard NOTIFY cardChanged FINAL)
    // Whether, while its part is made, the section (and with it the part) takes the width of the
    // item it stands in, as a card's column gives it: a section that shows nothing needs no
    // width, and a binding of it on every section of every card cost more than its use.
    Q_PROPERTY(bool fillsWidth READ fillsWidth WRITE setFillsWidth NOTIFY fillsWidthChanged FINAL)
    // Whether the section is visible exactly while shown (the default); a caller that keeps a
    // shown part out of sight at times sets it false and decides the visibility itself.
    Q_PROPERTY(bool followsShown READ followsShown WRITE setFollowsShown NOTIFY followsShownChanged FINAL)
    // Whether the card shows the part now.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)
    // The part while it is made, else null.
    Q_PROPERTY(QQuickItem* item READ item NOTIFY itemChanged FINAL)

public:
    explicit FeedSection(QQuickItem* parent = nullptr);

    QString file() const { return file_; }
    void setFile(const QString& v);
    QObject* row() const { return row_; }
    void setRow(QObject* v);
    QObject* card() const { return card_; }
    void setCard(QObject* v);
    bool fillsWidth() const { return fillsWidth_; }
    void setFillsWidth(bool v);
    bool followsShown() const { return followsShown_; }
    void setFollowsShown(bool v);
    bool shown() const { return shown_; }
    void setShown(bool v);
    QQuickItem* item() const { return item_; }

signals:
    void fileChanged();
    void rowChanged();
    void cardChanged();
    void shownChanged();
    void followsShownChanged();
    void fillsWidthChanged();
    void itemChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Makes the part when it is shown and has none, and lets it go when it is hidden.
    void follow();
    void make();
    void drop();
    void updateSize();
    // The part is made again with what it is given now.
    void renew();
    void followVisibility();
    // Takes the width of the item the section stands in, and follows it while the part is made.
    void fillWidth();

    QString file_;
    QPointer<QObject> row_;
    QPointer<QObject> card_;
    bool shown_ = false;
    bool followsShown_ = true;
    bool fillsWidth_ = false;
    QPointer<QQuickItem> filled_;
    QPointer<QQuickItem> item_;
};

} // namespace tesk::desktop

#pragma once
// A part of a feed card that most cards never show (a folded ask, a tool trace, the bars above
// the footer…), made from its own QML file only on the cards that show it, with the properties
// it takes (the row, the card's actions). A Loader written in QML around the part cost every
// card its own properties, handlers and script for each such part, shown or not; this item is
// the same road in one object: nothing is made until the part is shown, and it goes when it is
// hidden again.
// Sized as a Loader sizes its item: a section given a width (or height) gives it to the part,
// otherwise it takes the part's own. Its visibility is the caller's (a card hides a section that
// has nothing to show, so that a column keeps no spacing for it).

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class FeedSection : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The part's file, relative to the file the section is written in.
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY fileChanged FINAL)
    // The properties the part is made with (its required ones among them); other ones while it
    // is shown make it again with them.
    Q_PROPERTY(QVariantMap props READ props WRITE setProps NOTIFY propsChanged FINAL)
    // Whether the card shows the part now.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)
    // The part while it is made, else null.
    Q_PROPERTY(QQuickItem* item READ item NOTIFY itemChanged FINAL)

public:
    explicit FeedSection(QQuickItem* parent = nullptr);

    QString file() const { return file_; }
    void setFile(const QString& v);
    QVariantMap props() const { return props_; }
    void setProps(const QVariantMap& v);
    bool shown() const { return shown_; }
    void setShown(bool v);
    QQuickItem* item() const { return item_; }

signals:
    void fileChanged();
    void propsChanged();
    void shownChanged();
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

    QString file_;
    QVariantMap props_;
    bool shown_ = false;
    QPointer<QQuickItem> item_;
};

} // namespace tesk::desktop

#pragma once
// A group's header in the shelf's grouped grid: the line between cards (after the first group),
// the collapse toggle with the chevron, the group's name and count, and the menu button. The
// rows make it in C++ (ShelfGridRow): as a QML component of an item, a line, a mouse area, a
// title face and a button with their bindings, each header cost the window's start more than a
// row of tiles.
//
// What the QML header gave stays: the part named "groupHeader" (the line of the toggle and the
// button, at the row's lead) holds "groupHeaderToggle" (a click toggles the group, the hand
// cursor) with the painted title "groupTitle" in it (read out as its words) and the button
// "grpMoreBtn", which opens the group's menu under its right edge. The header itself carries
// the group's id.

#include "qml/context/ShelfGridRow.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace tesk::desktop {

class ControlFace;
class FaceButton;

class ShelfGroupHeader : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString groupId READ groupId NOTIFY groupIdChanged FINAL)

public:
    // The header of that row, made and completed in it, following the row from then on.
    static ShelfGroupHeader* make(ShelfGridRow* row, ShelfGridKit* kit);

    QString groupId() const { return groupId_; }

signals:
    void groupIdChanged();

protected:
    // The line between cards.
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    ShelfGroupHeader(ShelfGridRow* row, ShelfGridKit* kit);
    // Reads the row and the kit again: shown, place, line, title and icons.
    void follow();
    void toggle();
    void openMenu();

    QPointer<ShelfGridRow> row_;
    QPointer<ShelfGridKit> kit_;
    QString groupId_;
    bool line_ = false;
    QQuickItem* bar_ = nullptr;
    QQuickItem* toggle_ = nullptr;
    ControlFace* title_ = nullptr;
    FaceButton* more_ = nullptr;
};

} // namespace tesk::desktop

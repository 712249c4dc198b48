#pragma once
// The shelf's scroll area: a flickable (its content item, the grid's list) with a vertical scroll
// bar of its own (ShelfScrollBar) at its right edge. As a scroll view of the templates does with a
// mouse, it keeps the mouse from dragging the content (the wheel and the bar scroll it, and the
// sort mode's drags are the tiles'); a touch still flicks it. A press or a wheel turn that nothing inside
// takes ends here. In C++, so that the window's first frame needs no module of the templates.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class ShelfScrollBar;

class ShelfScrollArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* contentItem READ contentItem WRITE setContentItem NOTIFY contentItemChanged FINAL)
    Q_PROPERTY(QQuickItem* verticalBar READ verticalBar CONSTANT FINAL)

public:
    explicit ShelfScrollArea(QQuickItem* parent = nullptr);

    QQuickItem* contentItem() const { return content_; }
    void setContentItem(QQuickItem* v);
    QQuickItem* verticalBar() const;

signals:
    void contentItemChanged();

protected:
    void componentComplete() override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void attachBar();

    QPointer<QQuickItem> content_;
    ShelfScrollBar* bar_ = nullptr;
    bool touched_ = false;
};

} // namespace tesk::desktop

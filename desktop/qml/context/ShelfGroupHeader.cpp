#include "qml/context/ShelfGroupHeader.h"

#include "qml/context/AssistiveNaming.h"
#include "qml/context/ControlFace.h"
#include "qml/context/FaceButton.h"
#include "qml/context/Theme.h"

#include <QJSValue>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

namespace {

const QString kHeaderKind = QStringLiteral("header");

// The line of the toggle and the button, the menu button and the gap between them.
constexpr qreal kBarHeight = 24;
constexpr qreal kMoreWidth = 24;
constexpr qreal kMoreHeight = 22;
constexpr qreal kGap = 4;
// Where the line between cards lies in the header.
constexpr qreal kLineY = 10;

// The toggle: a click of the left button (pressed and released over it) toggles the group, as
// the mouse area did; the hover passes to what lies below, the cursor is a hand.
class GroupToggle : public QQuickItem {
public:
    GroupToggle(QQuickItem* parent, std::function<void()> clicked)
        : QQuickItem(parent), clicked_(std::move(clicked)) {
        setObjectName(QStringLiteral("groupHeaderToggle"));
        setAcceptedMouseButtons(Qt::LeftButton);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        held_ = true;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const bool click = held_ && contains(event->position());
        held_ = false;
        event->accept();
        if (click) clicked_();
    }
    void mouseUngrabEvent() override { held_ = false; }

private:
    std::function<void()> clicked_;
    bool held_ = false;
};

// The chevron and the title with its count, painted as one face: read out as its words, as a
// text is.
class GroupTitle : public ControlFace, public AssistiveNaming {
public:
    explicit GroupTitle(QQuickItem* parent)
        : ControlFace(parent), AssistiveNaming(this, QAccessible::StaticText) {
        setObjectName(QStringLiteral("groupTitle"));
    }
    void complete() {
        componentComplete();
        completeNaming();
    }
    void begin() { classBegin(); }

protected:
    QString spokenName() const override { return text(); }
    void startFollowingName() override {
        connect(this, &ControlFace::changed, this, [this] { followSpokenName(); });
    }
};

} // namespace

ShelfGroupHeader* ShelfGroupHeader::make(ShelfGridRow* row, ShelfGridKit* kit) {
    return new ShelfGroupHeader(row, kit);
}

ShelfGroupHeader::ShelfGroupHeader(ShelfGridRow* row, ShelfGridKit* kit)
    : QQuickItem(row), row_(row), kit_(kit) {
    setFlag(ItemHasContents);
    bar_ = new QQuickItem(this);
    bar_->setObjectName(QStringLiteral("groupHeader"));
    bar_->setHeight(kBarHeight);
    toggle_ = new GroupToggle(bar_, [this] { toggle(); });
    toggle_->setHeight(kBarHeight);

    auto* title = new GroupTitle(toggle_);
    title->begin();
    title->setAlignLeft(true);
    title->setIconSize(13);
    title->setIconColor(Theme::textMuted());
    title->setSpacing(5);
    title->setTextColor(Theme::textPrimary());
    title->setFontFamily(Theme::fontSans());
    title->setPixelSize(12);
    title->setBold(true);
    title_ = title;

    more_ = new FaceButton(bar_);
    // Completed as the QML engine completes what it makes (through the parser's interface, which
    // the engine calls too).
    static_cast<QQmlParserStatus*>(more_)->classBegin();
    more_->setObjectName(QStringLiteral("grpMoreBtn"));
    more_->setSize(QSizeF(kMoreWidth, kMoreHeight));
    more_->setY((kBarHeight - kMoreHeight) / 2);
    more_->setRadius(5);
    more_->setHoverFill(Theme::bgSubtle());
    more_->setIconSize(14);
    more_->setRestIconColor(Theme::textMuted());
    more_->setHoverIconColor(Theme::textPrimary());
    more_->setPointing(false);
    connect(more_, &FaceButton::clicked, this, &ShelfGroupHeader::openMenu);

    follow();
    title->complete();
    static_cast<QQmlParserStatus*>(more_)->componentComplete();

    connect(row, &ShelfGridRow::kindChanged, this, &ShelfGroupHeader::follow);
    connect(row, &ShelfGridRow::fieldsChanged, this, &ShelfGroupHeader::follow);
    connect(row, &ShelfGridRow::placeChanged, this, &ShelfGroupHeader::follow);
    connect(row, &ShelfGridRow::innerWidthChanged, this, &ShelfGroupHeader::follow);
    connect(row, &QQuickItem::heightChanged, this, &ShelfGroupHeader::follow);
    if (kit != nullptr) {
        connect(kit, &ShelfGridKit::changed, this, &ShelfGroupHeader::follow);
        connect(kit, &ShelfGridKit::iconsChanged, this, &ShelfGroupHeader::follow);
    }
}

void ShelfGroupHeader::follow() {
    if (row_ == nullptr) return;
    const ShelfGridRow& row = *row_;
    setVisible(row.kind() == kHeaderKind);
    const qreal margin = kit_ != nullptr ? kit_->sideMargin() : 10;
    setPosition(QPointF(margin, 0));
    setSize(QSizeF(row.innerWidth(), row.height()));
    if (line_ != !row.first()) {
        line_ = !row.first();
        update();
    }
    if (groupId_ != row.groupId()) {
        groupId_ = row.groupId();
        emit groupIdChanged();
    }

    const qreal width = row.innerWidth();
    bar_->setPosition(QPointF(0, row.lead()));
    bar_->setWidth(width);
    toggle_->setWidth(width - kMoreWidth - kGap);
    title_->setSize(toggle_->size());
    more_->setX(width - kMoreWidth);
    if (kit_ != nullptr) {
        title_->setIconPath(row.expanded() ? kit_->expandedIcon() : kit_->collapsedIcon());
        more_->setIconPath(kit_->menuIcon());
    }
    title_->setText(row.groupName() + QStringLiteral(" (") + QString::number(row.groupCount()) +
                    QStringLiteral(")"));
    // The toggle's width once laid out (the row's, less the menu button, its gap and the room
    // the chevron takes), so the title is measured once per width.
    title_->setMaxTextWidth(width - kMoreWidth - kGap - 18);
}

QSGNode* ShelfGroupHeader::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (!line_ || width() <= 0 || window() == nullptr) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGRectangleNode*>(old);
    if (node == nullptr) {
        node = window()->createRectangleNode();
        // Not quite opaque: the software scene graph takes an opaque rectangle's whole box of
        // device pixels as covered and draws nothing under it there, though a line one pixel
        // high at a scale of 1.25 only half covers one of its two device rows; that row then
        // blended the line into the clear window (a dark line). One step of alpha keeps the
        // sheet under it drawn and changes no colour the eye can tell.
        QColor line = Theme::divider();
        line.setAlpha(254);
        node->setColor(line);
    }
    node->setRect(QRectF(0, kLineY, width(), 1));
    return node;
}

void ShelfGroupHeader::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (line_ && newGeometry.width() != oldGeometry.width()) update();
}

void ShelfGroupHeader::toggle() {
    if (kit_ != nullptr && row_ != nullptr) emit kit_->groupToggleRequested(row_->groupId());
}

void ShelfGroupHeader::openMenu() {
    ShelfTileHost* shelf = kit_ != nullptr ? kit_->shelf() : nullptr;
    QQmlEngine* engine = qmlEngine(shelf);
    if (shelf == nullptr || engine == nullptr || row_ == nullptr) return;
    // The group the menu works on, as the menu reads it.
    shelf->setActiveGroupTarget(
        engine->toScriptValue(QVariantMap{{QStringLiteral("id"), row_->groupId()},
                                          {QStringLiteral("name"), row_->groupName()},
                                          {QStringLiteral("expanded"), row_->expanded()},
                                          {QStringLiteral("count"), row_->groupCount()}}));
    const QVariant menu = shelf->popup(QStringLiteral("groupCtxMenu"));
    if (menu.value<QObject*>() == nullptr) return;
    shelf->openContextPopup(menu, QVariant::fromValue<QObject*>(more_), more_->width(), more_->height() + 4,
                            true, more_->height() + 8);
}

} // namespace tesk::desktop

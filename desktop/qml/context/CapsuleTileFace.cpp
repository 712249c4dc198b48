#include "CapsuleTileFace.h"

#include "FacePainter.h"
#include "ShelfTileHost.h"
#include "Theme.h"

#include <QAccessible>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>
#include <initializer_list>

namespace tesk::desktop {
namespace {

// The badges' own tints, beside the theme's: the source badge of a converted script, and the
// sort mode's box border while the pointer is elsewhere.
const QColor kTranspiledBadge(0xFE, 0xF3, 0xC7);
const QColor kTranspiledBolt(0xD9, 0x77, 0x06);
const QColor kSortBorder(0x93, 0xC5, 0xFD);

constexpr qreal kBoxRadius = 12;
constexpr qreal kDiscSide = 38;
constexpr qreal kIconSide = 20;
constexpr qreal kLabelGap = 4;

} // namespace

CapsuleTileFace::CapsuleTileFace(QQuickItem* parent)
    : PaintedFace(parent), AssistiveNaming(this, QAccessible::Button),
      accent_(QColor::fromString(capsule_.accent)) {
    // One texel per device pixel (see face::pictureSize).
    setSmooth(false);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
}

CapsuleTileFace::~CapsuleTileFace() = default;

void CapsuleTileFace::componentComplete() {
    PaintedFace::componentComplete();
    followHost();
    updateCursor();
    completeNaming();
}

template <typename T>
bool CapsuleTileFace::assign(T& field, const T& value, void (CapsuleTileFace::*changed)()) {
    if (field == value) return false;
    field = value;
    update();
    emit(this->*changed)();
    return true;
}

void CapsuleTileFace::setCapsule(const ShelfTile& v) {
    if (v == capsule_) return;
    const QString badge = paramBadge();
    const bool shortcut = shortcutBadge();
    if (v.accent != capsule_.accent) accent_ = QColor::fromString(v.accent);
    const bool renamed = v.label != capsule_.label;
    // A new place in the group (a drop, a sort) changes nothing the face draws.
    const bool drawn = renamed || v.accent != capsule_.accent || v.transpiled != capsule_.transpiled ||
                       v.hasParams != capsule_.hasParams || v.promptOnClick != capsule_.promptOnClick ||
                       v.shortcut.isEmpty() != capsule_.shortcut.isEmpty();
    capsule_ = v;
    if (renamed) followSpokenName();
    if (drawn) update();
    emit capsuleChanged();
    if (badge != paramBadge() || shortcut != shortcutBadge()) emit badgesChanged();
    // The shortcut badge's icon and the drag state depend on the capsule as well.
    readHost();
}
void CapsuleTileFace::setIconPath(const QString& v) {
    assign(iconPath_, v, &CapsuleTileFace::iconPathChanged);
}
void CapsuleTileFace::setIconOpacity(qreal v) {
    assign(iconOpacity_, v, &CapsuleTileFace::iconOpacityChanged);
}
void CapsuleTileFace::setSourceIconPath(const QString& v) {
    assign(sourceIconPath_, v, &CapsuleTileFace::sourceIconPathChanged);
}
void CapsuleTileFace::setShortcutIconPath(const QString& v) {
    assign(shortcutIconPath_, v, &CapsuleTileFace::shortcutIconPathChanged);
}
void CapsuleTileFace::setHovered(bool v) {
    const bool wanted = extrasWanted();
    assign(hovered_, v, &CapsuleTileFace::hoveredChanged);
    if (wanted != extrasWanted()) emit extrasWantedChanged();
}

void CapsuleTileFace::setPressed(bool v) {
    assign(pressed_, v, &CapsuleTileFace::pressedChanged);
}
void CapsuleTileFace::setSortMode(bool v) {
    const bool wanted = extrasWanted();
    // Sort mode puts its own marks where the badges are.
    if (assign(sortMode_, v, &CapsuleTileFace::sortModeChanged)) {
        if (hasParams() || hasShortcut()) emit badgesChanged();
        // While sorting the tile keeps its press: the scroll view or the page list around it
        // cannot take a drag over.
        setKeepMouseGrab(sortMode_);
        updateCursor();
    }
    if (wanted != extrasWanted()) emit extrasWantedChanged();
}
void CapsuleTileFace::setIsIconGenerating(bool v) {
    if (v == iconGenerating_) return;
    const bool wanted = extrasWanted();
    iconGenerating_ = v;
    emit isIconGeneratingChanged();
    // The pulse fades the icon; it comes back whole when the drawing ends.
    if (!v) setIconOpacity(1);
    if (wanted != extrasWanted()) emit extrasWantedChanged();
}
void CapsuleTileFace::setDidDrag(bool v) {
    if (v == didDrag_) return;
    didDrag_ = v;
    emit didDragChanged();
}

void CapsuleTileFace::setHost(ShelfTileHost* v) {
    if (v == host_) return;
    if (host_ != nullptr) host_->unregisterTile(this);
    host_ = v;
    if (isComponentComplete()) followHost();
}

void CapsuleTileFace::followHost() {
    if (host_ == nullptr) return;
    readHost();
    // Among the tiles the drag searches and the root tells of its changes (the root drops it
    // when the tile is destroyed).
    host_->registerTile(this);
}

void CapsuleTileFace::readHost() {
    if (host_ == nullptr) return;
    setSourceIconPath(host_->sourceBadgeIcon());
    setShortcutIconPath(hasShortcut() ? host_->shortcutBadgeIcon() : QString());
    setSortMode(host_->sortMode());
    updateDragState();
}

void CapsuleTileFace::updateDragState() {
    if (host_ == nullptr) return;
    const bool active = host_->dragActive();
    const bool dragged = active && !capsule_.id.isEmpty() && host_->dragCapsuleId() == capsule_.id;
    if (active != dragActive_ || dragged != beingDragged_) {
        const bool cursor = active != dragActive_;
        dragActive_ = active;
        beingDragged_ = dragged;
        setOpacity(dragged ? 0.30 : 1);
        emit dragStateChanged();
        if (cursor) updateCursor();
    }
    setIsDropTarget(active && !dragged && host_->hoverTargetGroupId() == capsule_.groupId &&
                    host_->hoverTargetIndex() == capsule_.orderIndex);
}

void CapsuleTileFace::updateCursor() {
#if QT_CONFIG(cursor)
    setCursor(dragActive_ ? Qt::ClosedHandCursor : sortMode_ ? Qt::OpenHandCursor : Qt::PointingHandCursor);
#endif
}

void CapsuleTileFace::mousePressEvent(QMouseEvent* event) {
    setKeepMouseGrab(sortMode_);
    if (event->button() == Qt::LeftButton && sortMode_) {
        pressStart_ = event->position();
        setDidDrag(false);
    }
    setPressed(true);
    setHovered(true);
    event->accept();
}

void CapsuleTileFace::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    setHovered(contains(pos));
    if (!sortMode_ || !(event->buttons() & Qt::LeftButton)) return;
    if (!didDrag_) {
        const QPointF moved = pos - pressStart_;
        if (std::abs(moved.x()) + std::abs(moved.y()) > kDragDistance) {
            setDidDrag(true);
            if (host_ != nullptr) host_->relayDragStart(this, pos.x(), pos.y());
        }
    } else if (dragActive_ && host_ != nullptr) {
        host_->relayDragMove(this, pos.x(), pos.y());
    }
}

void CapsuleTileFace::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) return;
    setPressed(false);
    const QPointF pos = event->position();
    if (didDrag_) {
        // A drag ends in its drop, never in a click as well.
        setDidDrag(false);
        if (host_ != nullptr) host_->relayDragEnd(this, true);
        return;
    }
    if (contains(pos) && host_ != nullptr)
        host_->relayClick(this, pos.x(), pos.y(), int(event->button()), int(event->modifiers()));
}

void CapsuleTileFace::mouseUngrabEvent() {
    if (!pressed_) return;
    setPressed(false);
    if (!isUnderMouse()) setHovered(false);
    if (didDrag_) {
        setDidDrag(false);
        if (host_ != nullptr) host_->relayDragEnd(this, false);
    }
}

void CapsuleTileFace::hoverEnterEvent(QHoverEvent* event) {
    setHovered(true);
    event->accept();
}

void CapsuleTileFace::hoverMoveEvent(QHoverEvent* event) {
    // Also after a press that left the tile and was released elsewhere: the scene still counts
    // the tile as hovered and sends no new entry.
    setHovered(true);
    event->accept();
}

void CapsuleTileFace::hoverLeaveEvent(QHoverEvent* event) {
    setHovered(false);
    event->accept();
}

void CapsuleTileFace::itemChange(ItemChange change, const ItemChangeData& value) {
    // A tile hidden or taken out of the scene is no longer under the pointer.
    if ((change == ItemVisibleHasChanged && !value.boolValue) || (change == ItemSceneChange && !value.window))
        setHovered(false);
    PaintedFace::itemChange(change, value);
}
void CapsuleTileFace::setIsDropTarget(bool v) {
    assign(dropTarget_, v, &CapsuleTileFace::isDropTargetChanged);
}

QString CapsuleTileFace::paramBadge() const {
    if (!capsule_.hasParams || sortMode_) return {};
    return capsule_.promptOnClick ? QStringLiteral("调参") : QStringLiteral("Alt");
}

void CapsuleTileFace::paint(QPainter* painter) {
    QPainter& p = *painter;
    const qreal w = face::pictureSize(size(), window()->effectiveDevicePixelRatio()).width();
    const QSizeF boxSize(w, iconBoxHeight());
    // The parts tiles of a window have in common (the box in its state, an icon on its disc, the
    // badges) are painted once for the window and copied onto each tile.
    const QObject* owner = static_cast<const QObject*>(window());
    const auto shared = [&](const QRectF& rect, const QString& key,
                            const std::function<void(QPainter&)>& paintIt, bool overClear = false) {
        face::drawShared(p, owner, rect, key, paintIt, overClear);
    };
    // A part's key: its name, the numbers its painting reads (their bits, exact and cheaper to
    // make than their digits) and the path data after them.
    const auto key = [](QStringView name, std::initializer_list<qreal> sizes,
                        std::initializer_list<QRgb> colours, const QString& path = QString()) {
        QString k;
        k.reserve(name.size() + 4 * qsizetype(sizes.size()) + 2 * qsizetype(colours.size()) + path.size());
        k.append(name);
        for (const qreal v : sizes)
            face::appendBits(k, v);
        for (const QRgb v : colours)
            face::appendBits(k, v);
        k.append(path);
        return k;
    };
    const QColor accent = accent_.isValid() ? accent_ : Theme::accent();

    // The icon box in its state: the drop target and the pointer tint it, a press darkens it, sort
    // mode frames every box. Outside sort mode it carries where the script came from.
    const QColor boxFill = dropTarget_                ? Theme::accentSoft()
                           : (pressed_ && !sortMode_) ? Theme::bgPressed()
                           : hovered_                 ? Theme::accentSoft()
                                                      : Theme::bgSoft();
    const QColor boxBorder = dropTarget_ ? Theme::accent()
                             : sortMode_ ? (hovered_ ? Theme::accent() : kSortBorder)
                                         : (hovered_ ? Theme::accentSoftBorder() : QColor(Qt::transparent));
    const qreal borderWidth = dropTarget_ || sortMode_ ? 1.5 : (hovered_ ? 1 : 0);
    const int source = sortMode_ ? 0 : capsule_.transpiled ? 2 : 1;
    shared(
        QRectF(QPointF(), boxSize), key(u"tile-box/", {w, borderWidth}, {boxFill.rgba(), boxBorder.rgba()}),
        [&](QPainter& q) {
            face::paintBox(q, QRectF(QPointF(), boxSize), kBoxRadius, boxFill, boxBorder, borderWidth);
        },
        // The box is the first part on the face's cleared picture.
        true);

    // The disc under the icon, the accent at 14 %, and the icon: shared by the tiles of the
    // same icon and accent. The icon alone fades while it is being drawn.
    QColor disc = accent;
    disc.setAlphaF(disc.alphaF() * 0.14f);
    const QRectF discRect((w - kDiscSide) / 2, 15, kDiscSide, kDiscSide);
    const QRectF iconRect((w - kIconSide) / 2, 24, kIconSide, kIconSide);
    if (iconOpacity_ >= 1) {
        shared(discRect, key(u"tile-icon/", {}, {accent.rgba()}, iconPath_), [&](QPainter& q) {
            // The disc is the same shape on every tile and an icon is often on several,
            // each in its own accent.
            face::fillShared(q, owner, discRect, QStringLiteral("tile-disc"), disc,
                             [&](QPainter& r, const QColor& c) { face::paintBox(r, discRect, 10, c); });
            // Over the whole disc, as the icon is drawn alone: the strokes reach past
            // the icon's box by half their width, and a drawn icon's path is not held to
            // its grid.
            face::fillIcon(q, owner, iconRect, iconPath_, accent, 1.75, discRect);
        });
    } else {
        face::paintBox(p, discRect, 10, disc);
        if (iconOpacity_ > 0) {
            p.save();
            p.setOpacity(iconOpacity_);
            face::paintIcon(p, iconRect, iconPath_, accent);
            p.restore();
        }
    }

    // Where the script came from (top left), over the disc, which reaches under it on a narrow
    // tile.
    if (source != 0) {
        shared(QRectF(4, 4, 15, 15), key(u"tile-source/", {}, {QRgb(source)}, sourceIconPath_),
               [&](QPainter& q) {
                   face::paintBox(q, QRectF(4, 4, 15, 15), 4,
                                  source == 2 ? kTranspiledBadge : Theme::bgSurface());
                   face::paintIcon(q, QRectF(7, 7, 9, 9), sourceIconPath_,
                                   source == 2 ? kTranspiledBolt : Theme::accent());
               });
    }

    // Its parameters (top right) and its shortcut (bottom left); sort mode puts its own marks
    // there. The parameter badge's width is its text's; its area reaches far enough left for
    // either text.
    if (!paramBadge().isEmpty()) {
        shared(QRectF(w - 48, 4, 44, 15), key(u"tile-params/", {}, {QRgb(capsule_.promptOnClick)}),
               [&](QPainter& q) {
                   const QString text = paramBadge();
                   const QFont font =
                       face::font(capsule_.promptOnClick ? Theme::fontSans() : Theme::fontMono(), 9,
                                  capsule_.promptOnClick);
                   const qreal badgeWidth = face::lineSize(font, text).width() + 6;
                   const QRectF badge(w - badgeWidth - 4, 4, badgeWidth, 15);
                   face::paintBox(q, badge, 4,
                                  capsule_.promptOnClick ? Theme::accentSoft() : Theme::bgSurface());
                   face::paintLine(q, badge, text, font,
                                   capsule_.promptOnClick ? Theme::accentText() : Theme::textMuted(),
                                   Qt::AlignHCenter | Qt::AlignVCenter);
               });
    }
    if (shortcutBadge()) {
        shared(QRectF(4, iconBoxHeight() - 18, 17, 14), key(u"tile-shortcut/", {}, {}, shortcutIconPath_),
               [&](QPainter& q) {
                   face::paintBox(q, QRectF(4, iconBoxHeight() - 18, 17, 14), 3, Theme::bgSurface());
                   face::paintIcon(q, QRectF(7.5, iconBoxHeight() - 16, 10, 10), shortcutIconPath_,
                                   Theme::textSecondary());
               });
    }

    face::paintLine(p, QRectF(0, iconBoxHeight() + kLabelGap, w, height() - iconBoxHeight() - kLabelGap),
                    capsule_.label, face::font(Theme::fontSans(), 11),
                    hovered_ ? Theme::accentText() : Theme::textPrimary(), Qt::AlignHCenter, true);
}

} // namespace tesk::desktop

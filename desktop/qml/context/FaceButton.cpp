#include "FaceButton.h"

#include "qml/context/TemplatesScope.h"

#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

namespace tesk::desktop {

FaceButton::FaceButton(QQuickItem* parent) : ControlFace(parent), AssistiveNaming(this, QAccessible::Button) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

FaceButton::~FaceButton() = default;

void FaceButton::componentComplete() {
    ControlFace::componentComplete();
    applyLooks();
    completeNaming();
}

void FaceButton::setPadWidth(qreal v) {
    if (padWidth() == v) return;
    setImplicitPads(v, padHeight());
    emit looksChanged();
}

void FaceButton::setPadHeight(qreal v) {
    if (padHeight() == v) return;
    setImplicitPads(padWidth(), v);
    emit looksChanged();
}

void FaceButton::accessiblePressAction() {
    if (isEnabled()) emit clicked();
}

void FaceButton::setAccessibleName(const QString& v) {
    if (accessibleName_ == v) return;
    accessibleName_ = v;
    followSpokenName();
    emit accessibleNameChanged();
}

void FaceButton::startFollowingName() {
    // The face's text may change after the first naming: the name follows it.
    connect(this, &ControlFace::changed, this, [this] { followSpokenName(); });
}

void FaceButton::setLook(Part part, bool hover, const QColor& v) {
    Look& look = parts_[part];
    QColor& colour = hover ? look.hover : look.rest;
    if (look.set && colour == v) return;
    colour = v;
    look.set = true;
    applyLook(part);
    emit looksChanged();
}

void FaceButton::applyLooks() {
    for (int part = 0; part < PartCount; ++part)
        applyLook(Part(part));
}

void FaceButton::applyLook(Part part) {
    const Look& look = parts_[part];
    if (!look.set) return;
    const bool lit = hovered_ || pressed_;
    QColor colour;
    if (part == Fill || part == Border) {
        // An unset colour of a box is no box.
        colour = lit ? look.hover : look.rest;
        if (!colour.isValid()) colour = Qt::transparent;
    } else {
        colour = lit && look.hover.isValid() ? look.hover : look.rest.isValid() ? look.rest : look.hover;
        if (!colour.isValid()) return;
    }
    switch (part) {
    case Fill:
        setFill(colour);
        break;
    case Border:
        setBorder(colour);
        break;
    case Icon:
        setIconColor(colour);
        break;
    case Text:
        setTextColor(colour);
        break;
    case PartCount:
        break;
    }
}

void FaceButton::setHovered(bool v) {
    // A disabled item still hears the pointer (for a tooltip), as a disabled template button
    // does, but is not lit.
    v = v && isEnabled();
    if (hovered_ == v) return;
    const bool lit = hovered_ || pressed_;
    hovered_ = v;
    if (lit != (hovered_ || pressed_)) applyLooks();
    showToolTip();
    emit hoveredChanged();
}

void FaceButton::setToolTip(const QString& v) {
    if (toolTip_ == v) return;
    toolTip_ = v;
    showToolTip();
    emit toolTipChanged();
}

void FaceButton::setToolTipDelay(int v) {
    if (toolTipDelay_ == v) return;
    toolTipDelay_ = v;
    emit toolTipChanged();
}

void FaceButton::showToolTip() {
    const bool show = hovered_ && !toolTip_.isEmpty();
    // Nothing to make while no tooltip was ever shown and none is to be.
    if (!show && !tipShown_) return;
    QQmlEngine* engine = qmlEngine(this);
    QQmlContext* context = engine != nullptr ? templatesContext(engine) : nullptr;
    if (context == nullptr) return;
    if (show) {
        QQmlProperty(this, QStringLiteral("T.ToolTip.text"), context).write(toolTip_);
        QQmlProperty(this, QStringLiteral("T.ToolTip.delay"), context).write(toolTipDelay_);
    }
    if (show != tipShown_) QQmlProperty(this, QStringLiteral("T.ToolTip.visible"), context).write(show);
    tipShown_ = show;
}

void FaceButton::setPressed(bool v) {
    if (pressed_ == v) return;
    const bool lit = hovered_ || pressed_;
    pressed_ = v;
    if (lit != (hovered_ || pressed_)) applyLooks();
    emit pressedChanged();
}

void FaceButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    held_ = true;
    setPressed(true);
    event->accept();
}

void FaceButton::mouseMoveEvent(QMouseEvent* event) {
    // Held and moved off, the button is neither pressed nor lit, as a template button is; back
    // on, it is both again.
    const bool over = contains(event->position());
    setHovered(over);
    setPressed(held_ && over);
    event->accept();
}

void FaceButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!held_ || event->button() != Qt::LeftButton) return;
    held_ = false;
    const bool click = pressed_ && contains(event->position());
    setPressed(false);
    event->accept();
    if (click) emit clicked();
}

void FaceButton::mouseUngrabEvent() {
    // Another item took the press (a drag of the window): no click.
    held_ = false;
    setPressed(false);
    if (!isUnderMouse()) setHovered(false);
}

void FaceButton::hoverEnterEvent(QHoverEvent* event) {
    setHovered(true);
    event->accept();
}

void FaceButton::hoverMoveEvent(QHoverEvent* event) {
    // Also after a press that left the button and was released elsewhere: the scene still counts
    // it as hovered and sends no new entry.
    setHovered(true);
    event->accept();
}

void FaceButton::hoverLeaveEvent(QHoverEvent* event) {
    setHovered(false);
    event->accept();
}

void FaceButton::itemChange(ItemChange change, const ItemChangeData& value) {
    // A button hidden, disabled or taken out of the scene is no longer under the pointer.
    if ((change == ItemVisibleHasChanged && !value.boolValue) ||
        (change == ItemEnabledHasChanged && !value.boolValue) ||
        (change == ItemSceneChange && !value.window)) {
        held_ = false;
        setPressed(false);
        setHovered(false);
    }
    ControlFace::itemChange(change, value);
}

} // namespace tesk::desktop

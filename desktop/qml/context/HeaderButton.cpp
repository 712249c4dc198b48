#include "HeaderButton.h"

#include "Theme.h"

namespace tesk::desktop {

HeaderButton::HeaderButton(QQuickItem* parent) : FaceButton(parent) {
    setRadius(Theme::radiusControl());
    setRestIconColor(Theme::textMuted());
    setRestTextColor(Theme::textSecondary());
    setHoverTextColor(Theme::textPrimary());
    setFontFamily(Theme::fontSans());
    setPixelSize(11);
    restyle();
}

void HeaderButton::setSquare(bool v) {
    if (square_ == v) return;
    square_ = v;
    restyle();
    emit styleChanged();
}

void HeaderButton::setDanger(bool v) {
    if (danger_ == v) return;
    danger_ = v;
    restyle();
    emit styleChanged();
}

void HeaderButton::restyle() {
    setHoverFill(danger_ ? Theme::dangerBg() : Theme::bgSubtle());
    setHoverIconColor(danger_ ? Theme::danger() : Theme::textPrimary());
    // A 14 px icon padded to a 26 px square, or a 13 px icon and a label from 7 px in, 8 after
    // it and 8 in height.
    setIconSize(square_ ? 14 : 13);
    setAlignLeft(!square_);
    setLeftPadding(square_ ? 0 : 7);
    setPadWidth(square_ ? 12 : 8);
    setPadHeight(square_ ? 12 : 8);
}

} // namespace tesk::desktop

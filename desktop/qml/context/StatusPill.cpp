#include "StatusPill.h"

#include "Theme.h"

namespace tesk::desktop {

StatusPill::StatusPill(QQuickItem* parent) : FaceButton(parent) {
    // The dot sits 8 px in, the label 5 px after it; 8 px after the label, 3 above and under.
    setPadWidth(8);
    setPadHeight(6);
    setRadius(Theme::radiusPill());
    setAlignLeft(true);
    setLeftPadding(8);
    setDot(true);
    setIconSize(6);
    setSpacing(5);
    setFontFamily(Theme::fontSans());
    setPixelSize(11);
    setMaxTextWidth(132);
    restyle();
}

void StatusPill::setLinked(bool v) {
    if (linked_ == v) return;
    linked_ = v;
    restyle();
    emit linkedChanged();
}

void StatusPill::restyle() {
    setRestFill(linked_ ? Theme::bgSubtle() : Theme::warningBg());
    setHoverFill(linked_ ? Theme::bgHover() : QColor(QRgb(0xFEF3C7)));
    setIconColor(linked_ ? Theme::success() : Theme::warning());
    setTextColor(linked_ ? Theme::textSecondary() : Theme::warningText());
}

} // namespace tesk::desktop

#include "NavTab.h"

#include "Theme.h"

#include <QQmlParserStatus>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

NavTab::NavTab(QQuickItem* parent) : FaceButton(parent) {
    // The hover box: 6 px in from the sides, 4 from the top and 7 from the bottom.
    setBoxLeft(6);
    setBoxRight(6);
    setBoxTop(4);
    setBoxBottom(7);
    setRadius(Theme::radiusSmall());
    setIconSize(13);
    setSpacing(5);
    setFontFamily(Theme::fontSans());
    setPixelSize(12);
    setPadWidth(8);
    setHoverTextColor(Theme::textPrimary());
    connect(this, &ControlFace::trailingXChanged, this, &NavTab::placeBadge);
    connect(this, &QQuickItem::heightChanged, this, &NavTab::placeBadge);
}

void NavTab::setLabel(const QString& v) {
    if (label_ == v) return;
    label_ = v;
    restyle();
    emit tabChanged();
}

void NavTab::setBadge(const QString& v) {
    if (badge_ == v) return;
    badge_ = v;
    restyle();
    emit tabChanged();
}

void NavTab::setWarnBadge(bool v) {
    if (warn_ == v) return;
    warn_ = v;
    restyle();
    emit tabChanged();
}

void NavTab::setActive(bool v) {
    if (active_ == v) return;
    active_ = v;
    restyle();
    emit tabChanged();
}

void NavTab::componentComplete() {
    completed_ = true;
    restyle();
    FaceButton::componentComplete();
}

void NavTab::restyle() {
    // The view sets its properties one by one: the look is made once they are all there.
    if (!completed_) return;
    setText(label_);
    setBold(active_);
    setHoverFill(active_ ? QColor(Qt::transparent) : Theme::bgSoft());
    setRestIconColor(active_ ? Theme::accent() : Theme::textMuted());
    setHoverIconColor(active_ ? Theme::accent() : Theme::textSecondary());
    setRestTextColor(active_ ? Theme::textPrimary() : Theme::textSecondary());
    setAccessibleName(badge_.isEmpty() ? QString() : label_ + u' ' + badge_);

    if (badge_.isEmpty()) {
        if (badgeFace_) {
            // Out of the scene at once (a lookup by name finds the badge shown), deleted later:
            // the change may come from inside the badge's own signal.
            badgeFace_->setVisible(false);
            badgeFace_->setParentItem(nullptr);
            badgeFace_->deleteLater();
            badgeFace_ = nullptr;
        }
        setTrailing(0);
        return;
    }
    const bool fresh = !badgeFace_;
    if (fresh) {
        badgeFace_ = new ControlFace(this);
        badgeFace_->setObjectName(QStringLiteral("badgeLbl"));
        badgeFace_->setParentItem(this);
        badgeFace_->setPointing(false);
        badgeFace_->setRadius(Theme::radiusPill());
        badgeFace_->setHeight(16);
        static_cast<QQmlParserStatus*>(badgeFace_.data())->classBegin();
    }
    ControlFace& b = *badgeFace_;
    b.setFill(warn_ ? Theme::warningBg() : active_ ? Theme::accentSoft() : Theme::bgSubtle());
    b.setText(badge_);
    b.setTextColor(warn_ ? Theme::warningText() : active_ ? Theme::accentText() : Theme::textMuted());
    b.setPixelSize(warn_ ? 9 : 10);
    b.setBold(active_ || warn_);
    b.setFontFamily(warn_ ? Theme::fontSans() : Theme::fontMono());
    // Measured once complete: a new badge measures here, with every property set.
    if (fresh) static_cast<QQmlParserStatus*>(badgeFace_.data())->componentComplete();
    b.setWidth(std::max<qreal>(18, b.implicitWidth() + 8));
    setTrailing(b.width() + 5);
    placeBadge();
}

void NavTab::placeBadge() {
    if (!badgeFace_) return;
    badgeFace_->setPosition(QPointF(trailingX() + 5, std::round((height() - badgeFace_->height()) / 2)));
}

} // namespace tesk::desktop

#pragma once
// A button of the window's header as one painted button with the header's look set here from
// the theme: an icon alone in a 26 px square (minimise, close), or an icon with a short label
// (the command button), 7 px before the label and 8 after. `danger` lights it red under the
// mouse (the close button). The caller gives the icon, the label, the tooltip and the click:
//
//   HeaderButton {
//       objectName: "closeBtn"
//       iconName: "close"
//       square: true; danger: true
//       toolTip: "隐藏到系统托盘"
//       onClicked: window.hideToTray()
//   }

#include "FaceButton.h"

#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class HeaderButton : public FaceButton {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool square READ square WRITE setSquare NOTIFY styleChanged FINAL)
    Q_PROPERTY(bool danger READ danger WRITE setDanger NOTIFY styleChanged FINAL)

public:
    explicit HeaderButton(QQuickItem* parent = nullptr);

    bool square() const { return square_; }
    void setSquare(bool v);
    bool danger() const { return danger_; }
    void setDanger(bool v);

signals:
    void styleChanged();

private:
    void restyle();

    bool square_ = false;
    bool danger_ = false;
};

} // namespace tesk::desktop

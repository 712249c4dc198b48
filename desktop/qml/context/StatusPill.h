#pragma once
// The header's pill for the host link as one painted button: a dot and the host's name (cut at
// 132 px) in a pill, green and grey while `linked`, amber while not, with the header's look set
// here from the theme. What it says and what a click does belong to the view:
//
//   StatusPill {
//       objectName: "statusPill"
//       linked: AppContext.tesk.connected
//       text: linked ? AppContext.tesk.hostLabel : "未连接"
//       onClicked: …
//   }

#include "FaceButton.h"

#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class StatusPill : public FaceButton {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool linked READ linked WRITE setLinked NOTIFY linkedChanged FINAL)

public:
    explicit StatusPill(QQuickItem* parent = nullptr);

    bool linked() const { return linked_; }
    void setLinked(bool v);

signals:
    void linkedChanged();

private:
    void restyle();

    bool linked_ = false;
};

} // namespace tesk::desktop

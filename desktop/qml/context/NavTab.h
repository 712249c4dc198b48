#pragma once
// A tab of the window's tab bar as one painted button: icon, label, the hover box and, while
// there is one, a badge after the label (a count, "…" for running jobs, "更新" as a warning).
// The tab's look in each state (active, hovered, a warning badge) is set here from the theme:
// as a QML component each tab cost its own type, a dozen bindings of colours and a loader for a
// badge that most tabs never show.
//
//   NavTab {
//       objectName: "tabBtn2"
//       iconName: "capsule"
//       label: "胶囊"
//       badge: String(AppContext.tesk.shelfTotalCount)
//       active: bar.currentTab === 2
//       onClicked: bar.window.currentTab = 2
//   }
//
// The badge is a face of its own, a child named "badgeLbl" with the badge's text, 5 px after the
// label and vertically centred; the screen reader hears the label and the badge.

#include "FaceButton.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class NavTab : public FaceButton {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY tabChanged FINAL)
    Q_PROPERTY(QString badge READ badge WRITE setBadge NOTIFY tabChanged FINAL)
    Q_PROPERTY(bool isWarnBadge READ isWarnBadge WRITE setWarnBadge NOTIFY tabChanged FINAL)
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY tabChanged FINAL)

public:
    explicit NavTab(QQuickItem* parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString& v);
    QString badge() const { return badge_; }
    void setBadge(const QString& v);
    bool isWarnBadge() const { return warn_; }
    void setWarnBadge(bool v);
    bool isActive() const { return active_; }
    void setActive(bool v);

signals:
    void tabChanged();

protected:
    void componentComplete() override;

private:
    // The face's look and the badge after a change of what the tab shows.
    void restyle();
    void placeBadge();

    QString label_;
    QString badge_;
    bool warn_ = false;
    bool active_ = false;
    bool completed_ = false;
    QPointer<ControlFace> badgeFace_;
};

} // namespace tesk::desktop

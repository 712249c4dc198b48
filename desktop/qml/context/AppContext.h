#pragma once

#include "controller/TeskController.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tesk::desktop {

// The program objects the views use, offered under one name that every file of the module can
// qualify: AppContext.tesk is the controller, typed, so the QML tools check each use of it;
// windowTracker, imageGen and appUpdater follow. Start-up hands them to an engine with
// provideAppObjects() (AppObjects.h) before it loads the window; the singleton reads them when the first view
// of that engine asks, and they are never replaced afterwards. Nothing reaches the views as a context
// property.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tesk::desktop::TeskController* tesk READ tesk CONSTANT)
    Q_PROPERTY(QVariant windowTracker READ windowTracker CONSTANT)
    Q_PROPERTY(QVariant imageGen READ imageGen CONSTANT)
    Q_PROPERTY(QVariant appUpdater READ appUpdater CONSTANT)

public:
    static AppContext* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    TeskController* tesk() const { return tesk_; }
    QVariant windowTracker() const { return QVariant::fromValue(windowTracker_.data()); }
    QVariant imageGen() const { return QVariant::fromValue(imageGen_.data()); }
    QVariant appUpdater() const { return QVariant::fromValue(appUpdater_.data()); }

private:
    explicit AppContext(const QQmlEngine& engine);

    QPointer<TeskController> tesk_;
    QPointer<QObject> windowTracker_;
    QPointer<QObject> imageGen_;
    QPointer<QObject> appUpdater_;
};

} // namespace tesk::desktop

#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tesk::desktop {

// The four program objects that start-up hands to the views as the engine's context
// properties `tesk`, `windowTracker`, `imageGen` and `appUpdater`, offered under one name that
// every file of the module can qualify: AppContext.tesk. A view written that way says what it
// depends on, and the QML tools can check it instead of guessing at names from the context.
// The objects are read once, when the first view of an engine asks; start-up sets them before
// it loads the window and never replaces them.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant tesk READ tesk CONSTANT)
    Q_PROPERTY(QVariant windowTracker READ windowTracker CONSTANT)
    Q_PROPERTY(QVariant imageGen READ imageGen CONSTANT)
    Q_PROPERTY(QVariant appUpdater READ appUpdater CONSTANT)

public:
    static AppContext* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    QVariant tesk() const { return tesk_; }
    QVariant windowTracker() const { return windowTracker_; }
    QVariant imageGen() const { return imageGen_; }
    QVariant appUpdater() const { return appUpdater_; }

private:
    explicit AppContext(QQmlEngine& engine);

    QVariant tesk_;
    QVariant windowTracker_;
    QVariant imageGen_;
    QVariant appUpdater_;
};

} // namespace tesk::desktop

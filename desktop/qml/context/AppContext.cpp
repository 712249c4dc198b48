#include "AppContext.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace tesk::desktop {

AppContext* AppContext::create(QQmlEngine* qmlEngine, QJSEngine*) {
    return new AppContext(*qmlEngine);
}

AppContext::AppContext(QQmlEngine& engine) {
    const QQmlContext* context = engine.rootContext();
    tesk_ = context->contextProperty(QStringLiteral("tesk"));
    windowTracker_ = context->contextProperty(QStringLiteral("windowTracker"));
    imageGen_ = context->contextProperty(QStringLiteral("imageGen"));
    appUpdater_ = context->contextProperty(QStringLiteral("appUpdater"));
}

} // namespace tesk::desktop

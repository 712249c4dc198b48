/*
 * Builds the QML singleton from the objects stored as properties on the engine. Each is cast to
 * its own type, so one that is missing or of another type reads as null.
 */
#include "AppContext.h"

#include "AppObjects.h"

#include <QQmlEngine>

namespace tesk::desktop {

AppContext* AppContext::create(QQmlEngine* qmlEngine, QJSEngine*) {
    return new AppContext(*qmlEngine);
}

AppContext::AppContext(const QQmlEngine& engine)
    : tesk_(qobject_cast<TeskController*>(app_objects::of(engine, app_objects::kTesk))),
      windowTracker_(qobject_cast<HostWindowTracker*>(app_objects::of(engine, app_objects::kWindowTracker))),
      imageGen_(qobject_cast<ImageGenManager*>(app_objects::of(engine, app_objects::kImageGen))),
      appUpdater_(qobject_cast<AppUpdater*>(app_objects::of(engine, app_objects::kAppUpdater))) {}

} // namespace tesk::desktop

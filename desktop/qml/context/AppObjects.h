#pragma once
// How start-up hands the program objects to an engine for AppContext: they ride on the engine
// itself, so that every engine (the program's, each test's) has its own and none outlives it.
// Header-only, so the start-up code that calls it needs nothing of the UI module's library; the
// image providers it registers are in the desktop library itself.

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include "IconImageProvider.h"
#include "StyleImageProvider.h"

namespace tesk::desktop {

class TeskController;

namespace app_objects {

inline constexpr const char* kTesk = "_teskController";
inline constexpr const char* kWindowTracker = "_teskWindowTracker";
inline constexpr const char* kImageGen = "_teskImageGen";
inline constexpr const char* kAppUpdater = "_teskAppUpdater";

inline QObject* of(const QQmlEngine& engine, const char* name) {
    return engine.property(name).value<QObject*>();
}

} // namespace app_objects

// The objects of one engine, given before it loads the window; none is owned by it. The
// engine also gets the providers of UiIcon's rasters and of the style's images (it owns those).
// The views carry no translations (their texts are written in the program's language): without
// a UI language an application engine does not look for translation files at every load.
inline void provideAppObjects(QQmlEngine& engine, QObject* tesk, QObject* windowTracker, QObject* imageGen,
                              QObject* appUpdater) {
    engine.setUiLanguage(QString());
    addIconImageProvider(engine);
    addStyleImageProvider(engine);
    engine.setProperty(app_objects::kTesk, QVariant::fromValue(tesk));
    engine.setProperty(app_objects::kWindowTracker, QVariant::fromValue(windowTracker));
    engine.setProperty(app_objects::kImageGen, QVariant::fromValue(imageGen));
    engine.setProperty(app_objects::kAppUpdater, QVariant::fromValue(appUpdater));
}

} // namespace tesk::desktop

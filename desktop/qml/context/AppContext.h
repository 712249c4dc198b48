#pragma once

#include "controller/TeskController.h"
#include "deploy/AppUpdater.h"
#include "imagegen/ImageGenManager.h"
#include "platform/HostWindowTracker.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace tesk::desktop {

// The program objects the views use, offered under one name that every file of the module can
// qualify: AppContext.tesk is the controller; windowTracker, imageGen and appUpdater are typed
// too, so the QML tools check each use of them. Start-up hands them to an engine with
// provideAppObjects() (AppObjects.h) before it loads the window; the singleton reads them when
// the first view of that engine asks, and they are never replaced afterwards. Nothing reaches
// the views as a context property.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tesk::desktop::TeskController* tesk READ tesk CONSTANT)
    Q_PROPERTY(tesk::desktop::HostWindowTracker* windowTracker READ windowTracker CONSTANT)
    Q_PROPERTY(tesk::desktop::ImageGenManager* imageGen READ imageGen CONSTANT)
    Q_PROPERTY(tesk::desktop::AppUpdater* appUpdater READ appUpdater CONSTANT)

public:
    static AppContext* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    TeskController* tesk() const { return tesk_; }
    HostWindowTracker* windowTracker() const { return windowTracker_; }
    ImageGenManager* imageGen() const { return imageGen_; }
    AppUpdater* appUpdater() const { return appUpdater_; }

    // The text of an editor's document as it was given and typed. An editor's `text` is what Qt
    // makes of it for display: no-break spaces come back as plain spaces and line separators as
    // line feeds, which inside a script's string literals changes what the script does, or
    // breaks it.
    Q_INVOKABLE QString typedText(QQuickTextDocument* document) const;
    // Makes Shift+Enter in the editor break the line as Enter does. Qt types a line separator
    // for it, which looks the same but, kept by typedText(), is no line feed of the text: a
    // script's lines or a value split at line feeds would not break there.
    Q_INVOKABLE void breakLinesWithShiftEnter(QQuickItem* editor) const;

private:
    explicit AppContext(const QQmlEngine& engine);

    QPointer<TeskController> tesk_;
    QPointer<HostWindowTracker> windowTracker_;
    QPointer<ImageGenManager> imageGen_;
    QPointer<AppUpdater> appUpdater_;
};

} // namespace tesk::desktop

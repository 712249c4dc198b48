/*
 * Finds the engine's scope object by name, or makes it from a small QML text, and returns that
 * object's context, which carries the text's imports.
 */
#include "TemplatesScope.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace tesk::desktop {

QQmlContext* templatesContext(QQmlEngine* engine) {
    static const QString kScope = QStringLiteral("_teskTemplatesScope");
    auto* scope = engine->findChild<QObject*>(kScope, Qt::FindDirectChildrenOnly);
    if (scope == nullptr) {
        QQmlComponent component(engine);
        component.setData("import QtQml\nimport QtQuick.Templates as T\nQtObject {}\n", QUrl());
        scope = component.create();
        // Nothing is kept of a failed creation, so the next call tries again; callers must expect
        // nullptr.
        if (scope == nullptr) return nullptr;
        scope->setObjectName(kScope);
        scope->setParent(engine);
    }
    return qmlContext(scope);
}

} // namespace tesk::desktop

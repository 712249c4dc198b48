#include "AppContext.h"

#include "AppObjects.h"

#include <QQmlEngine>
#include <QTextDocument>

namespace tesk::desktop {

AppContext* AppContext::create(QQmlEngine* qmlEngine, QJSEngine*) {
    return new AppContext(*qmlEngine);
}

AppContext::AppContext(const QQmlEngine& engine)
    : tesk_(qobject_cast<TeskController*>(app_objects::of(engine, app_objects::kTesk))),
      windowTracker_(qobject_cast<HostWindowTracker*>(app_objects::of(engine, app_objects::kWindowTracker))),
      imageGen_(qobject_cast<ImageGenManager*>(app_objects::of(engine, app_objects::kImageGen))),
      appUpdater_(qobject_cast<AppUpdater*>(app_objects::of(engine, app_objects::kAppUpdater))) {}

QString AppContext::typedText(QQuickTextDocument* document) const {
    const QTextDocument* text = document != nullptr ? document->textDocument() : nullptr;
    if (text == nullptr) return {};
    // The raw text keeps every character; only the breaks between paragraphs are the
    // document's own marks, each a line feed of the text.
    QString raw = text->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

} // namespace tesk::desktop

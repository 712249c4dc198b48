#include "AppContext.h"

#include "AppObjects.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextDocument>

namespace tesk::desktop {

namespace {

// Hands the editor Shift+Enter as a plain Enter, so it inserts a new paragraph of the document
// (a line feed of the typed text) where Qt would insert a line separator.
class ShiftEnterBreaksLines final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* press = static_cast<QKeyEvent*>(event);
        const bool enter = press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers others = press->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (!enter || !(press->modifiers() & Qt::ShiftModifier) || others != Qt::NoModifier) return false;
        QKeyEvent plain(QEvent::KeyPress, press->key(), press->modifiers() & ~Qt::ShiftModifier,
                        press->text(), press->isAutoRepeat(), press->count());
        QCoreApplication::sendEvent(watched, &plain);
        press->setAccepted(plain.isAccepted());
        return true;
    }
};

} // namespace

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

void AppContext::breakLinesWithShiftEnter(QQuickItem* editor) const {
    const QString name = QStringLiteral("shiftEnterBreaksLines");
    if (editor == nullptr || editor->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr) return;
    auto* filter = new ShiftEnterBreaksLines(editor);
    filter->setObjectName(name);
    editor->installEventFilter(filter);
}

} // namespace tesk::desktop

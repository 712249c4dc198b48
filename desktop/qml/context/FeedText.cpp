/*
 * Shows a feed row's words as a drawn label and, once the row is live, lays one QML text edit over
 * it. Making the edit needs both the live flag and a complete item, so whichever comes last
 * triggers it. The edit pointer is the shared state: it decides whose height the item takes,
 * whether the label is read out, and where the selection comes from. Copy key presses pass through
 * an event filter here before the edit sees them.
 */
#include "FeedText.h"

#include "Theme.h"
#include "chat/ChatMarkdown.h"

#include <QAccessible>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>

namespace tesk::desktop {

FeedText::FeedText(QQuickItem* parent)
    : FeedTextLabel(parent), AssistiveNaming(this, QAccessible::StaticText) {
    // setLook only stores the font and colour, without a signal; the first layout waits until the
    // item is complete.
    QFont f;
    f.setFamily(Theme::fontSans());
    f.setPixelSize(13);
    setLook(f, Theme::textPrimary());
    connect(this, &FeedTextLabel::layoutChanged, this, &FeedText::followLayout);
    // Until a colour of its own is set, selectedTextColor() returns the label's, so a change of
    // that one changes both.
    connect(this, &FeedTextLabel::colorChanged, this, [this] {
        if (!selectedTextColor_.isValid()) emit selectedTextColorChanged();
    });
    connect(this, &FeedTextLabel::linkActivated, this, [this](const QString& link) {
        if (opensLinks_) QDesktopServices::openUrl(QUrl(link));
    });
}

// Going back to false keeps an edit already made. Set before the item is complete, it is only
// recorded, and componentComplete makes the edit.
void FeedText::setLive(bool v) {
    if (v == live_) return;
    live_ = v;
    emit liveChanged();
    makeEdit();
}

void FeedText::setOpensLinks(bool v) {
    if (v == opensLinks_) return;
    opensLinks_ = v;
    emit opensLinksChanged();
}

void FeedText::setSelectionColor(const QColor& v) {
    if (v == selectionColor_) return;
    selectionColor_ = v;
    emit selectionColorChanged();
}

void FeedText::setSelectedTextColor(const QColor& v) {
    if (v == selectedTextColor_) return;
    selectedTextColor_ = v;
    emit selectedTextColorChanged();
}

QString FeedText::selectedText() const {
    if (edit_ == nullptr) return {};
    const QString shown = edit_->property("selectedText").toString();
    return textFormat() == Qt::RichText ? withoutWrapPoints(shown) : shown;
}

bool FeedText::eventFilter(QObject* watched, QEvent* event) {
    // The copy comes last in the condition because it writes the clipboard; when it returns false
    // the key goes on to the edit.
    if (watched == edit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && copyWithoutWrapPoints()) {
        event->accept();
        return true;
    }
    return FeedTextLabel::eventFilter(watched, event);
}

// Needs edit_ set, which eventFilter has checked by matching it with the watched object.
bool FeedText::copyWithoutWrapPoints() const {
    if (textFormat() != Qt::RichText) return false;
    const auto* handle = edit_->property("textDocument").value<QQuickTextDocument*>();
    QTextDocument* doc = handle ? handle->textDocument() : nullptr;
    const int start = edit_->property("selectionStart").toInt();
    const int end = edit_->property("selectionEnd").toInt();
    if (doc == nullptr || start == end) return false;
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    // The anchor stays at the start: positions 3 and 8 select characters 3 to 7.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment(cursor);
    const QString plain = fragment.toPlainText();
    const QString copied = withoutWrapPoints(plain);
    // Nothing to take out: the edit copies the selection itself, as it always does.
    if (copied.size() == plain.size()) return false;
    auto* data = new QMimeData;
    data->setHtml(withoutWrapPoints(fragment.toHtml()));
    data->setText(copied);
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

void FeedText::componentComplete() {
    FeedTextLabel::componentComplete();
    followLayout();
    makeEdit();
    completeNaming();
}

void FeedText::followLayout() {
    if (!isComponentComplete()) return;
    // The edit's height once it shows (the same as the label's, laid out alike); the label's,
    // never 0, until then.
    if (edit_ == nullptr) setImplicitHeight(std::max<qreal>(1, contentHeight()));
    followSpokenName();
}

void FeedText::makeEdit() {
    if (!live_ || edit_ != nullptr || !isComponentComplete()) return;
    QQmlEngine* engine = qmlEngine(this);
    if (engine == nullptr) return;
    QQmlComponent component(engine, "TeskDesktop", "FeedTextEdit");
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("host"), QVariant::fromValue(this)}}, qmlContext(this));
    auto* item = qobject_cast<QQuickItem*>(made);
    // After a failure edit_ stays null and the label keeps showing; live must go false and true
    // again for another try.
    if (item == nullptr) {
        qWarning("%s", qPrintable(component.errorString()));
        delete made;
        return;
    }
    // The first parent owns the object, the second places it in the scene; it needs both.
    item->setParent(this);
    item->setParentItem(this);
    edit_ = item;
    // A copy of the selection leaves out the places to wrap that the renderer gave long runs.
    item->installEventFilter(this);
    // The label draws nothing from now on and leaves the reading out to the edit.
    setTextShown(false);
    // Called after edit_ is set, since spokenIgnored() reads it.
    followSpokenName();
    // heightChanged tells only of later changes, so the present height is taken here.
    setImplicitHeight(item->height());
    connect(item, &QQuickItem::heightChanged, this, [this] {
        if (edit_) setImplicitHeight(edit_->height());
    });
    // Connected by name, as the item is held as a plain QQuickItem, which has no such signal.
    connect(item, SIGNAL(selectedTextChanged()), this, SIGNAL(selectedTextChanged()));
    emit editChanged();
}

} // namespace tesk::desktop

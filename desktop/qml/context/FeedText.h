#pragma once
// A feed row's text: drawn as its label (FeedTextLabel) until the row is used, then the
// selectable edit (FeedTextEdit.qml) made over it. A thread opens with every row on screen made
// at once, and an edit (its document, cursor and input handling) costs several times a label of
// the same words; the row switches the first time the pointer reaches it, before a press can
// start a selection, and keeps the edit from then on. Both lay the same string out the same way
// with the same font and width, so the row keeps its height. The item is the label itself, not a
// QML type around one: the type's own item, properties and bindings cost each row more than the
// label's layout of its words. The selection of rich text (what it reports and what Ctrl+C
// copies) leaves out the invisible places to wrap that the chat's renderer puts into long runs.

#include "AssistiveNaming.h"
#include "FeedTextLabel.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

// The screen reader reads the label as a Text is read (static text named by its words) until the
// edit is made over it, and the edit from then on.
class FeedText : public FeedTextLabel, public AssistiveNaming {
    Q_OBJECT
    QML_ELEMENT
    // Whether the row is in use: from then on the text is the selectable edit.
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged FINAL)
    // Links open in the browser in both forms.
    Q_PROPERTY(bool opensLinks READ opensLinks WRITE setOpensLinks NOTIFY opensLinksChanged FINAL)
    Q_PROPERTY(
        QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY selectionColorChanged FINAL)
    // The selected words' colour; the text's own until set.
    Q_PROPERTY(QColor selectedTextColor READ selectedTextColor WRITE setSelectedTextColor NOTIFY
                   selectedTextColorChanged FINAL)
    // The edit once made (a TextEdit), and whether it is.
    Q_PROPERTY(QQuickItem* edit READ edit NOTIFY editChanged FINAL)
    Q_PROPERTY(bool editable READ editable NOTIFY editChanged FINAL)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectedTextChanged FINAL)

public:
    explicit FeedText(QQuickItem* parent = nullptr);

    bool live() const { return live_; }
    void setLive(bool v);
    bool opensLinks() const { return opensLinks_; }
    void setOpensLinks(bool v);
    QColor selectionColor() const { return selectionColor_; }
    void setSelectionColor(const QColor& v);
    QColor selectedTextColor() const { return selectedTextColor_.isValid() ? selectedTextColor_ : color(); }
    void setSelectedTextColor(const QColor& v);
    QQuickItem* edit() const { return edit_; }
    bool editable() const { return edit_ != nullptr; }
    QString selectedText() const;

signals:
    void liveChanged();
    void opensLinksChanged();
    void selectionColorChanged();
    void selectedTextColorChanged();
    void editChanged();
    void selectedTextChanged();

protected:
    void componentComplete() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString spokenName() const override { return plainText(); }
    bool spokenIgnored() const override { return edit_ != nullptr; }

private:
    void makeEdit();
    void followLayout();
    // Ctrl+C on a selection holding the renderer's places to wrap: the selection without them
    // goes to the clipboard (true), as the edit would put it there otherwise.
    bool copyWithoutWrapPoints() const;

    bool live_ = false;
    bool opensLinks_ = false;
    QColor selectionColor_ = QColor(QRgb(0xDBEAFE));
    QColor selectedTextColor_;
    QPointer<QQuickItem> edit_;
};

} // namespace tesk::desktop

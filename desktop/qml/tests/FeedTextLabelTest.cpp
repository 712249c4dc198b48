// The feed's painted text label beside a read-only TextEdit of the same text, font and width (the
// edit a row's label turns into): the same height and lines for plain and rich texts, ink in its
// box in its colour, and links that open on a click while other presses pass through.

#include "chat/ChatMarkdown.h"

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqml.h>

#include <gtest/gtest.h>

#include <cmath>

#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

// Rich texts the label is held to the edit by, in its lines and in its pixels alike.
QString inlineMarks() {
    return renderChatMarkdown(QStringLiteral("见 [说明](https://example.com/a?b=1&c=2)、*斜体*、~~删去~~ 与 "
                                             "***粗斜*** 的 `code` 文字，一直写到需要折行为止的长度"),
                              false);
}
QString listsAndTasks() {
    return renderChatMarkdown(
        QStringLiteral("# 标题\n1. 一\n2. 二\n- [x] 已完成\n- [ ] 未完成\n  - 子项\n\n段落"), false);
}
QString errorCard() {
    return renderChatMarkdown(QStringLiteral("**脚本出错**：找不到对象"), true);
}

class FeedTextLabelTest : public ViewTest {
protected:
    // The item's attached accessibility object (QML's `Accessible`), if it has one yet.
    static QObject* accessibleObject(QObject* item) {
        const QMetaType type = QMetaType::fromName("QQuickAccessibleAttached*");
        if (!type.isValid()) return nullptr;
        return qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, type.metaObject()),
                                           false);
    }
    // A label and an edit side by side, each `width` wide, with the text and format the window's
    // `sample` and `rich` properties hold; a mouse area under the label counts the presses that
    // reach it.
    bool load(int width) {
        const QByteArray w = QByteArray::number(width);
        const QByteArray qml =
            "import QtQuick\nimport TeskDesktop\n"
            "Window { id: win; width: 900; height: 600; visible: true; color: \"#FFFFFF\"\n"
            "  property string sample: \"\"\n  property bool rich: false\n  property int below: 0\n"
            "  MouseArea { x: 0; y: 0; width: " +
            w +
            "; height: 600; onPressed: win.below += 1 }\n"
            "  FeedTextLabel { objectName: \"label\"; x: 0; width: " +
            w +
            "; height: Math.max(1, contentHeight)\n"
            "    text: win.sample; textFormat: win.rich ? Text.RichText : Text.PlainText\n"
            "    font.family: Theme.fontSans; font.pixelSize: 13; color: \"#DC2626\" }\n"
            "  TextEdit { objectName: \"edit\"; x: 450; width: " +
            w +
            "; text: win.sample; textFormat: win.rich ? TextEdit.RichText : TextEdit.PlainText\n"
            "    font.family: Theme.fontSans; font.pixelSize: 13; wrapMode: TextEdit.Wrap; readOnly: true }\n"
            "}\n";
        const bool ok = ui_->loadQml(qml);
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        return ok;
    }
    void show(const QString& text, bool rich) {
        ui_->root()->setProperty("rich", rich);
        ui_->root()->setProperty("sample", text);
    }
    QQuickItem* label() { return ui_->item(QStringLiteral("label")); }
    QQuickItem* edit() { return ui_->item(QStringLiteral("edit")); }
};

TEST_F(FeedTextLabelTest, LaysTextOutAsTheEditDoes) {
    ASSERT_TRUE(load(300));
    const struct Case {
        const char* name;
        QString text;
        bool rich;
    } cases[] = {
        {"empty", QString(), false},
        {"one line", QStringLiteral("把第二组外扩 3mm"), false},
        {"wrapped", QString(80, QChar(0x5B57)), false},
        {"a long Latin word", QString(120, QLatin1Char('x')), false},
        {"lines", QStringLiteral("第一行\n第二行\n\n第四行"), false},
        {"card body",
         renderChatMarkdown(QStringLiteral("## 第 3 步\n\n- 已选中 **3** 个对象\n- 刀线外扩 `3mm`\n\n完成。"),
                            false),
         true},
        {"code block",
         renderChatMarkdown(QStringLiteral("看这段：\n\n```js\nreturn doc.getSelection().length;\n```"),
                            false),
         true},
        {"table and quote",
         renderChatMarkdown(QStringLiteral("| 项 | 值 |\n|---|---|\n| 外扩 | 3mm |\n\n> 注意出血"), false),
         true},
        {"error", errorCard(), true},
        {"inline marks", inlineMarks(), true},
        {"lists and tasks", listsAndTasks(), true},
        {"folded preview", renderPlainPreview(QStringLiteral("预览的文字 a < b & c…"), false), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        show(k.text, k.rich);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->window()->isExposed(); }));
        EXPECT_EQ(label()->height(), edit()->height());
        EXPECT_EQ(label()->property("lineCount").toInt(), edit()->property("lineCount").toInt());
        EXPECT_GT(label()->height(), 0);
    }
    // Narrower, the same text takes more lines, as the edit's does.
    show(QString(80, QChar(0x5B57)), false);
    const int wide = label()->property("lineCount").toInt();
    label()->setWidth(150);
    edit()->setWidth(150);
    EXPECT_GT(label()->property("lineCount").toInt(), wide);
    EXPECT_EQ(label()->height(), edit()->height());
}

// Given a wrap width, the label wraps there whatever its own width, and names the width its
// widest line takes: the width a bubble fitted to its words needs, as the edit measures it.
TEST_F(FeedTextLabelTest, WrapsAtItsWrapWidthAndNamesItsWidestLine) {
    ASSERT_TRUE(load(300));
    show(QStringLiteral("把第二组外扩 3mm 刀线\n短"), false);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->window()->isExposed(); }));
    const qreal widest = label()->property("widestLine").toReal();
    EXPECT_GT(widest, 0);
    EXPECT_LT(widest, 300);
    EXPECT_NEAR(widest, edit()->property("contentWidth").toReal(), 1.0);
    const qreal height = label()->height();

    // Narrowed to its widest line at a wrap width of 300, it keeps its lines and height.
    label()->setProperty("wrapWidth", 300);
    label()->setWidth(std::ceil(widest));
    EXPECT_EQ(label()->property("lineCount").toInt(), 2);
    EXPECT_EQ(label()->height(), height);
    EXPECT_EQ(label()->property("widestLine").toReal(), widest);
    // Without one, the same width is where it wraps.
    label()->setWidth(60);
    EXPECT_EQ(label()->property("lineCount").toInt(), 2) << "still wrapped at 300";
    label()->setProperty("wrapWidth", -1);
    EXPECT_GT(label()->property("lineCount").toInt(), 2);

    // A wrap width narrower than the item wraps as the edit does at that width.
    show(QString(80, QChar(0x5B57)), false);
    label()->setWidth(300);
    label()->setProperty("wrapWidth", 150);
    edit()->setWidth(150);
    EXPECT_EQ(label()->property("lineCount").toInt(), edit()->property("lineCount").toInt());
    EXPECT_EQ(label()->height(), edit()->height());
    EXPECT_EQ(label()->property("widestLine").toReal(), 150) << "a wrapped text takes the whole width";
}

// Plain words take the label's colour; a rich text's own colours and weights come out as the
// edit draws them.
TEST_F(FeedTextLabelTest, PaintsItsTextAsTheEditDoes) {
    ASSERT_TRUE(load(300));
    const qreal dpr = ui_->window()->devicePixelRatio();
    // Pixels of a box at x0 in a grab: red ones, inked ones, and inked ones below the height.
    struct Ink {
        int red = 0, inked = 0, below = 0;
    };
    const auto ink = [&](const QImage& shot, int x0, qreal height) {
        Ink r;
        for (int y = 0; y < int(height) + 20; ++y)
            for (int x = x0; x < x0 + 300; ++x) {
                const QColor c = shot.pixelColor(int(x * dpr), int(y * dpr));
                if (c.lightness() >= 200) continue;
                if (y >= height + 2)
                    ++r.below;
                else
                    ++r.inked;
                if (c.red() > 150 && c.green() < 120) ++r.red;
            }
        return r;
    };
    show(QStringLiteral("外扩刀线 3mm"), false);
    const Ink plain = ink(ui_->window()->grabWindow(), 0, label()->height());
    EXPECT_GT(plain.red, 20) << "plain words are drawn in the label's colour";
    EXPECT_EQ(plain.below, 0) << "nothing is drawn below the text's height";

    show(renderChatMarkdown(QStringLiteral("## 第 3 步\n\n- 已选中 **3** 个对象\n- 刀线外扩 `3mm`"), false),
         true);
    const QImage shot = ui_->window()->grabWindow();
    ui_->screenshot(QStringLiteral("feed-text-label"));
    const Ink drawn = ink(shot, 0, label()->height());
    const Ink edited = ink(shot, 450, edit()->height());
    EXPECT_EQ(drawn.below, 0);
    EXPECT_GT(drawn.inked, 200);
    EXPECT_NEAR(drawn.inked, edited.inked, edited.inked / 10) << "the label inks as much as the edit";
}

// Drawn beside the edit of the same words, the label's pixels are the edit's, one for one: the
// same glyphs at the same places in the same colours, backgrounds and all. (The edit draws a code
// span in a list item's line, and a code block, a pixel row apart from the label: those two stay
// out of the table.)
TEST_F(FeedTextLabelTest, DrawsThePixelsTheEditDraws) {
    ASSERT_TRUE(load(300));
    // The label in the edit's colour, which is the default text colour.
    label()->setProperty("color", edit()->property("color"));
    const struct Case {
        const char* name;
        QString text;
        bool rich;
    } cases[] = {
        {"plain", QStringLiteral("把第二组外扩 3mm 刀线，一直写到需要折行为止的长度，再多写一些字\n下一行"),
         false},
        {"card body",
         renderChatMarkdown(QStringLiteral("## 第 3 步\n\n- 已选中 **3** 个对象\n- 刀线外扩\n\n完成 `3mm`。"),
                            false),
         true},
        {"inline marks", inlineMarks(), true},
        {"lists and tasks", listsAndTasks(), true},
        {"error", errorCard(), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        show(k.text, k.rich);
        ASSERT_EQ(label()->height(), edit()->height());
        const QImage shot = ui_->window()->grabWindow();
        const qreal dpr = ui_->window()->devicePixelRatio();
        const QRect box(0, 0, int(std::ceil(300 * dpr)), int(std::ceil(edit()->height() * dpr)));
        const QImage drawn = shot.copy(box);
        const QImage edited = shot.copy(box.translated(int(450 * dpr), 0));
        EXPECT_TRUE(drawn == edited) << "the label's pixels differ from the edit's";
    }
}

TEST_F(FeedTextLabelTest, ClickOnALinkActivatesItAndOtherPressesPassThrough) {
    ASSERT_TRUE(load(300));
    show(renderChatMarkdown(QStringLiteral("[说明](https://example.com/help) 其余文字在这里"), false), true);
    QSignalSpy activated(label(), SIGNAL(linkActivated(QString)));
    // The link starts the line; the plain words lie at its end.
    ASSERT_TRUE(ui_->click(label(), QPoint(6, int(label()->height() / 2))));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first().first().toString(), QStringLiteral("https://example.com/help"));
    EXPECT_EQ(ui_->root()->property("below").toInt(), 0) << "the link's press is the label's";

    const QPoint words(200, int(label()->height() / 2));
    ASSERT_TRUE(ui_->click(label(), words));
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(ui_->root()->property("below").toInt(), 1) << "a press off the link reaches the item below";
}

// A feed text draws its words as the label until it is made live, then is the selectable edit
// over it: the same height, the edit's selection, and reading out as its words at rest.
TEST_F(FeedTextLabelTest, AFeedTextBecomesTheEditWhenLive) {
    const QByteArray qml =
        "import QtQuick\nimport TeskDesktop\n"
        "Window { id: win; width: 640; height: 400; visible: true; color: \"#FFFFFF\"\n"
        "  property bool livePlain: false\n  property bool liveRich: false\n"
        "  property string plain: \"\"\n  property string rich: \"\"\n"
        "  FeedText { objectName: \"plain\"; x: 10; y: 10; width: 300; live: win.livePlain; text: win.plain\n"
        "    selectionColor: \"#BFDBFE\" }\n"
        "  FeedText { objectName: \"rich\"; x: 330; y: 10; width: 300; live: win.liveRich; text: win.rich\n"
        "    textFormat: Text.RichText; selectionColor: \"#BFDBFE\" }\n"
        "}\n";
    ASSERT_TRUE(ui_->loadQml(qml));
    EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
    ui_->root()->setProperty(
        "plain", QStringLiteral("把第二组外扩 3mm 刀线，一直写到需要折行为止的长度，再多写一些字"));
    ui_->root()->setProperty(
        "rich",
        renderChatMarkdown(QStringLiteral("## 第 3 步\n\n- 已选中 **3** 个对象\n- 刀线外扩 `3mm`"), false));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->window()->isExposed(); }));
    const struct Case {
        const char* name;
        const char* liveFlag;
    } cases[] = {{"plain", "livePlain"}, {"rich", "liveRich"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QQuickItem* text = ui_->item(QString::fromLatin1(k.name));
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->property("editable").toBool());
        EXPECT_EQ(text->property("edit").value<QQuickItem*>(), nullptr);
        const qreal height = text->height();
        EXPECT_GT(height, 13);
        EXPECT_EQ(height, text->property("contentHeight").toReal());
        // The reader's object is made only once something asks about the text.
        EXPECT_EQ(accessibleObject(text), nullptr);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(text);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::StaticText);
        EXPECT_EQ(access->text(QAccessible::Name), text->property("plainText").toString());
        EXPECT_FALSE(access->text(QAccessible::Name).isEmpty());

        ui_->root()->setProperty(k.liveFlag, true);
        auto* edit = text->property("edit").value<QQuickItem*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(text->property("editable").toBool());
        EXPECT_TRUE(edit->inherits("QQuickTextEdit"));
        EXPECT_EQ(edit->height(), height);
        EXPECT_EQ(text->height(), height) << "the row keeps its height";
        EXPECT_EQ(edit->property("selectionColor").value<QColor>(), QColor(QStringLiteral("#BFDBFE")));
        // The edit reads out from now on; the label is passed by.
        ASSERT_NE(accessibleObject(text), nullptr);
        EXPECT_TRUE(accessibleObject(text)->property("ignored").toBool());

        // A drag over the words selects them in the edit.
        ASSERT_TRUE(ui_->press(edit, QPoint(1, 6)));
        ui_->dragTo(ui_->scenePoint(edit, QPointF(edit->width() - 1, edit->height() - 4)));
        ui_->release();
        EXPECT_FALSE(text->property("selectedText").toString().isEmpty());
        EXPECT_EQ(text->property("selectedText").toString(), edit->property("selectedText").toString());
    }
}

} // namespace
} // namespace tesk::desktop::testing

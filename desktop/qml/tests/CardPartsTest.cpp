// The parts few feed cards show, in a real window: each is made only once the card shows it, in its
// place among the card's items (the marks at the end of the title row, the upper part after the
// title row, the lower part after the body, the footer's buttons at its end), follows the row's
// value and state from then on, and the footer's buttons come with the pointer on a card that can
// be copied. The parts are small stand-ins beside the window's file, named as the card names them.

#include "qml/context/CardParts.h"
#include "qml/context/CardSavePill.h"
#include "qml/context/FeedSection.h"

#include "chat/ChatFeedRow.h"

#include <QQuickItem>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class CardPartsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        controller_ = makeController();
        // The save button takes the focus in its section, as the real one does.
        writeFile(
            tempPath(QStringLiteral("parts/CardSaveButton.qml")),
            "import QtQuick\nItem { required property var row; objectName: \"saveButton\"; focus: true\n"
            "  implicitWidth: 30; implicitHeight: 24 }\n");
        part("CardTitleMarks.qml", "marks", false);
        part("CardUpperDetail.qml", "upper", false);
        part("CardLowerDetail.qml", "lower", true);
        part("CardFooterButtons.qml", "footerButtons", true);
    }
    void TearDown() override {
        closeWindow();
        controller_.reset();
        ControllerTest::TearDown();
    }

    // The window goes with its warnings checked: a clean card prints none.
    void closeWindow() {
        if (!ui_) return;
        EXPECT_TRUE(ui_->warnings().isEmpty()) << ui_->warnings().join('\n').toStdString();
        ui_.reset();
    }

    // A stand-in part: it requires what the real one requires.
    void part(const char* file, const char* name, bool takesCard) {
        writeFile(tempPath(QStringLiteral("parts/") + QLatin1String(file)),
                  QByteArray("import QtQuick\nItem {\n  required property var row\n") +
                      (takesCard ? "  required property var card\n" : "") + "  objectName: \"" + name +
                      "\"\n  implicitWidth: 20; implicitHeight: 10\n}\n");
    }

    // A card of a title row, a body and a footer; the pointer on a spot of the row, away from
    // where the window opens under it, marks it seen as a feed row's pointer does.
    bool load() {
        closeWindow();
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        const QByteArray qml =
            "import QtQuick\nimport TeskDesktop\n"
            "Window { width: 400; height: 300; visible: true\n"
            "  Item { id: row; objectName: \"row\"; width: 400; height: 300\n"
            "    property chatFeedRow fields\n"
            "    property bool askOptionsExpanded: false\n"
            "    property bool pointerSeen: false\n"
            "    property bool justCopied: false\n"
            "    property int saves: 0\n"
            "    function saveAsCapsule() { row.saves++ }\n"
            "    Item { objectName: \"spot\"; x: 300; y: 200; width: 50; height: 50\n"
            "      HoverHandler { onHoveredChanged: if (hovered) row.pointerSeen = true } }\n"
            "    Column { objectName: \"column\"; width: parent.width; spacing: 8\n"
            "      CardLineRow { id: titleRow; objectName: \"titleRow\"; width: parent.width\n"
            "        Text { text: \"标题\" } }\n"
            "      Text { id: body; objectName: \"body\"; text: \"正文\" }\n"
            "      CardLineRow { id: footer; objectName: \"footer\"; width: parent.width\n"
            "        Text { text: \"页脚\" } }\n"
            "    }\n"
            "    CardParts { objectName: \"parts\"; row: row; card: row; titleRow: titleRow;\n"
            "      body: body; footer: footer }\n"
            "  }\n"
            "}\n";
        if (!ui_->loadQml(qml, QUrl::fromLocalFile(tempPath(QStringLiteral("parts/Window.qml"))))) {
            ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
            return false;
        }
        parts_ = qobject_cast<CardParts*>(ui_->object(QStringLiteral("parts")));
        return parts_ != nullptr;
    }

    void setFields(const ChatFeedRow& f) {
        ui_->item(QStringLiteral("row"))->setProperty("fields", QVariant::fromValue(f));
    }

    // The names of the shown items of a holder, in their order (a section by its part's name).
    static QStringList shownOrder(const QQuickItem* holder) {
        QStringList out;
        for (const QQuickItem* child : holder->childItems()) {
            if (!child->isVisible()) continue;
            if (const auto* s = qobject_cast<const FeedSection*>(child)) {
                // A section holds its part, or the drawn save pill before it.
                const QQuickItem* in = s->item() ? s->item() : s->childItems().value(0);
                out << (in == nullptr                           ? QStringLiteral("(empty)")
                        : qobject_cast<const CardSavePill*>(in) ? QStringLiteral("drawn ") + in->objectName()
                                                                : in->objectName());
            } else
                out << (child->objectName().isEmpty() ? QStringLiteral("·") : child->objectName());
        }
        return out;
    }
    QStringList column() const { return shownOrder(ui_->item(QStringLiteral("column"))); }
    QStringList titleEnd() const { return shownOrder(ui_->item(QStringLiteral("titleRow"))); }
    QStringList footerEnd() const { return shownOrder(ui_->item(QStringLiteral("footer"))); }

    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
    CardParts* parts_ = nullptr;
};

const QStringList kBare = {QStringLiteral("titleRow"), QStringLiteral("body"), QStringLiteral("footer")};

TEST_F(CardPartsTest, MakesEachPartInItsPlaceOnlyOnACardThatShowsIt) {
    const struct Case {
        const char* name;
        std::function<void(ChatFeedRow&)> set;
        QStringList column;
        QStringList titleEnd;
        QStringList footerEnd;
    } cases[] = {
        {"a plain card", [](ChatFeedRow&) {}, kBare, {"·"}, {"·"}},
        {"saved as a capsule", [](ChatFeedRow& f) { f.solidified = true; }, kBare, {"·", "marks"}, {"·"}},
        {"applied", [](ChatFeedRow& f) { f.applied = true; }, kBare, {"·", "marks"}, {"·"}},
        {"a script to save, before the pointer",
         [](ChatFeedRow& f) { f.canSolidify = true; },
         kBare,
         {"·", "drawn saveCapBtn"},
         {"·"}},
        {"saved and applied, with the pill before the marks",
         [](ChatFeedRow& f) { f.canSolidify = f.solidified = f.applied = true; },
         kBare,
         {"·", "drawn saveCapBtn", "marks"},
         {"·"}},
        {"a tool trace",
         [](ChatFeedRow& f) { f.hasLoopSteps = true; },
         {"titleRow", "upper", "body", "footer"},
         {"·"},
         {"·"}},
        {"a change summary",
         [](ChatFeedRow& f) { f.showSummaryCallout = true; },
         {"titleRow", "upper", "body", "footer"},
         {"·"},
         {"·"}},
        {"an open ask",
         [](ChatFeedRow& f) { f.isAskMsg = true; },
         {"titleRow", "body", "lower", "footer"},
         {"·"},
         {"·"}},
        {"a resolved ask, folded",
         [](ChatFeedRow& f) { f.isAskMsg = f.isResolvedAsk = true; },
         {"titleRow", "upper", "body", "footer"},
         {"·"},
         {"·"}},
        {"the bars",
         [](ChatFeedRow& f) { f.barsShown = true; },
         {"titleRow", "body", "lower", "footer"},
         {"·"},
         {"·"}},
        {"a folding body",
         [](ChatFeedRow& f) { f.canCollapse = true; },
         kBare,
         {"·"},
         {"·", "footerButtons"}},
        {"copyable, before the pointer", [](ChatFeedRow& f) { f.copyable = true; }, kBare, {"·"}, {"·"}},
        {"all of them",
         [](ChatFeedRow& f) { f.solidified = f.hasLoopSteps = f.barsShown = f.canCollapse = true; },
         {"titleRow", "upper", "body", "lower", "footer"},
         {"·", "marks"},
         {"·", "footerButtons"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(load());
        ChatFeedRow f;
        k.set(f);
        setFields(f);
        EXPECT_EQ(column(), k.column);
        EXPECT_EQ(titleEnd(), k.titleEnd);
        EXPECT_EQ(footerEnd(), k.footerEnd);
        // What is not shown is not made.
        if (k.titleEnd.size() == 1) {
            EXPECT_EQ(parts_->section(CardParts::Marks), nullptr);
        }
        if (k.footerEnd.size() == 1) {
            EXPECT_EQ(parts_->section(CardParts::FooterButtons), nullptr);
        }
        // A plain value again hides every part, and leaves no room for one.
        setFields(ChatFeedRow{});
        EXPECT_EQ(column(), kBare);
        EXPECT_EQ(titleEnd(), QStringList{"·"});
        EXPECT_EQ(footerEnd(), QStringList{"·"});
        for (int i = 0; i < CardParts::PartCount; ++i) {
            if (const FeedSection* s = parts_->section(CardParts::Part(i))) {
                EXPECT_FALSE(s->shown());
            }
        }
    }
}

TEST_F(CardPartsTest, FollowsTheRowsOwnState) {
    ASSERT_TRUE(load());
    QQuickItem* row = ui_->item(QStringLiteral("row"));
    // A folded resolved ask keeps its options made out of sight; unfolded they show, and with
    // them the tool trace its run took.
    ChatFeedRow ask;
    ask.isAskMsg = ask.isResolvedAsk = ask.hasLoopSteps = true;
    setFields(ask);
    EXPECT_EQ(column(), (QStringList{"titleRow", "upper", "body", "footer"}));
    ASSERT_NE(parts_->section(CardParts::Lower), nullptr) << "made, to open as it was";
    EXPECT_NE(parts_->section(CardParts::Lower)->item(), nullptr);
    row->setProperty("askOptionsExpanded", true);
    EXPECT_EQ(column(), (QStringList{"titleRow", "upper", "body", "lower", "footer"}));
    row->setProperty("askOptionsExpanded", false);
    EXPECT_EQ(column(), (QStringList{"titleRow", "upper", "body", "footer"}));

    // The drawn save pill is the button without a pointer: Space saves; once the pointer comes
    // the button stands in its place, before the marks, with the keyboard focus the pill had.
    ChatFeedRow script;
    script.canSolidify = script.solidified = true;
    setFields(script);
    EXPECT_EQ(titleEnd(), (QStringList{"·", "drawn saveCapBtn", "marks"}));
    auto* pill = qobject_cast<CardSavePill*>(ui_->item(QStringLiteral("saveCapBtn")));
    ASSERT_NE(pill, nullptr);
    pill->forceActiveFocus();
    ASSERT_TRUE(pill->hasActiveFocus());
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(row->property("saves").toInt(), 1);
    ASSERT_TRUE(ui_->hover(QStringLiteral("spot")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return titleEnd() == QStringList{"·", "saveButton", "marks"}; }));
    EXPECT_TRUE(ui_->item(QStringLiteral("saveButton"))->hasActiveFocus());
    ui_->moveTo(QPoint(1, 1));
    row->setProperty("pointerSeen", false);
    setFields(ChatFeedRow{});

    // A card that can be copied makes its footer's buttons once the pointer comes, and keeps
    // them while its copy mark lasts.
    ChatFeedRow copyable;
    copyable.copyable = true;
    setFields(copyable);
    EXPECT_EQ(footerEnd(), QStringList{"·"});
    ASSERT_TRUE(ui_->hover(QStringLiteral("spot")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return footerEnd() == QStringList{"·", "footerButtons"}; }));
    row->setProperty("pointerSeen", false);
    EXPECT_EQ(footerEnd(), QStringList{"·"});
    row->setProperty("justCopied", true);
    EXPECT_EQ(footerEnd(), (QStringList{"·", "footerButtons"}));
}

} // namespace
} // namespace tesk::desktop::testing

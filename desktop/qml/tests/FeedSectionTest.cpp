// The section that makes a card's rarely shown part from its own file, in a real window: the part
// exists only while the section is shown and is made with the card's row (and the card) the
// section is given, it is sized as a Loader sizes its item, a part that cannot be made leaves the
// section empty with a warning, and no part outlives its section. The parts are small files beside
// the window's own file in a temporary folder, named relative to it as a card names its parts (or
// by their whole address); each reads what it shows from its row, as a card's parts do.

#include "qml/context/FeedSection.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

// The part most tests show: it requires its row, takes the row's label, starts from the row's
// count (its own state from then on), and its implicit size follows the count.
constexpr char kPart[] = "import QtQuick\n"
                         "Rectangle {\n"
                         "  required property var row\n"
                         "  readonly property string label: row.label\n"
                         "  property int count: row.count\n"
                         "  objectName: \"part\"\n"
                         "  implicitWidth: 40 + count\n"
                         "  implicitHeight: 20 + count\n"
                         "}\n";
constexpr char kOther[] = "import QtQuick\n"
                          "Item {\n"
                          "  required property var row\n"
                          "  readonly property string label: row.label\n"
                          "  objectName: \"other\"\n"
                          "  implicitWidth: 70; implicitHeight: 30\n"
                          "}\n";
// The rows the window's sections are given: the card's row most tests show, and another one.
constexpr char kRows[] =
    "  Item { id: cardRow; objectName: \"cardRow\"; property string label: \"a\"; property int count: 1 }\n"
    "  Item { id: otherRow; objectName: \"otherRow\"; property string label: \"b\"; property int count: 7 "
    "}\n";

class FeedSectionTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        controller_ = makeController();
        part(QStringLiteral("Part.qml"), kPart);
        part(QStringLiteral("Other.qml"), kOther);
    }
    void TearDown() override {
        closeWindow();
        controller_.reset();
        ControllerTest::TearDown();
    }

    // A part file in the window's folder.
    void part(const QString& name, const QByteArray& qml) {
        writeFile(tempPath(QStringLiteral("parts/") + name), qml);
    }

    // The window goes with every warning it printed checked: those the test took were expected.
    void closeWindow() {
        if (!ui_) return;
        const QStringList unexpected = ui_->warnings().mid(expectedWarnings_);
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
        ui_.reset();
        expectedWarnings_ = 0;
    }

    // A new window of one section with these properties, above a label that stands for the rest
    // of the card, beside the two rows (kRows) it may be given; the window's file is in the parts'
    // folder.
    FeedSection* load(const QByteArray& sectionProps) {
        closeWindow();
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        const QByteArray qml = QByteArray("import QtQuick\nimport TeskDesktop\n"
                                          "Window { id: win; width: 400; height: 300; visible: true\n") +
                               kRows +
                               "  Column {\n"
                               "    FeedSection { objectName: \"section\"; " +
                               sectionProps +
                               " }\n"
                               "    Text { objectName: \"below\"; text: \"卡片其余部分\" }\n"
                               "  }\n"
                               "}\n";
        const QUrl url = QUrl::fromLocalFile(tempPath(QStringLiteral("parts/Window.qml")));
        if (!ui_->loadQml(qml, url)) {
            ADD_FAILURE() << ui_->warnings().join('\n').toStdString();
            return nullptr;
        }
        return qobject_cast<FeedSection*>(ui_->item(QStringLiteral("section")));
    }

    // The warnings since the last call, which the test expected; the tear-down fails on any other.
    QStringList takeWarnings() {
        const QStringList fresh = ui_->warnings().mid(expectedWarnings_);
        expectedWarnings_ = int(ui_->warnings().size());
        return fresh;
    }

    // A part goes once the event that dropped it is handled: wait for that, never for a time.
    static bool waitGone(const QPointer<QQuickItem>& p) {
        return MainWindowDriver::waitFor([&] { return p.isNull(); });
    }
    static QString typeOf(const QObject* o) { return QString::fromLatin1(o->metaObject()->className()); }

    // Two parts on disk (one that measures itself, one with a fixed size) and a window with two
    // sections of the first: one left to take the part's size, one given a width.
    bool load() {
        closeWindow();
        ui_ = std::make_unique<MainWindowDriver>(*controller_);
        part(QStringLiteral("Part.qml"),
             "import QtQuick\nItem { objectName: \"part\"; required property var row\n"
             "  readonly property string label: row.label\n"
             "  implicitWidth: 40; implicitHeight: 12 }\n");
        part(QStringLiteral("Other.qml"),
             "import QtQuick\nItem { objectName: \"other\"; required property var row\n"
             "  readonly property string label: row.label\n"
             "  implicitWidth: 60; implicitHeight: 20 }\n");
        const QByteArray partUrl =
            QUrl::fromLocalFile(tempPath(QStringLiteral("parts/Part.qml"))).toEncoded();
        const QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                               "Window { id: win; width: 300; height: 200; visible: true\n"
                               "  property bool shown: false\n"
                               "  Item { id: rowA; property string label: \"甲\" }\n"
                               "  Item { id: rowB; property string label: \"乙\" }\n"
                               "  FeedSection { objectName: \"free\"; file: \"" +
                               partUrl +
                               "\"; row: rowA; shown: win.shown }\n"
                               "  FeedSection { objectName: \"sized\"; y: 50; width: 100; file: \"" +
                               partUrl + "\"; row: rowB; shown: win.shown }\n}\n";
        return ui_->loadQml(qml);
    }
    QQuickItem* section(const char* name) { return ui_->item(QString::fromLatin1(name)); }
    static QQuickItem* partOf(QQuickItem* section) { return section->property("item").value<QQuickItem*>(); }

    std::unique_ptr<TeskController> controller_;
    std::unique_ptr<MainWindowDriver> ui_;
    int expectedWarnings_ = 0;
};

TEST_F(FeedSectionTest, MakesThePartOnlyWhileShownAndSizesItAsALoaderWould) {
    ASSERT_TRUE(load());
    QQuickItem* free = section("free");
    QQuickItem* sized = section("sized");
    ASSERT_NE(free, nullptr);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(partOf(free), nullptr) << "nothing is made before it is shown";
    EXPECT_EQ(free->implicitWidth(), 0);
    EXPECT_EQ(free->implicitHeight(), 0);

    ui_->root()->setProperty("shown", true);
    QPointer<QQuickItem> first = partOf(free);
    QQuickItem* sizedPart = partOf(sized);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(sizedPart, nullptr);
    EXPECT_EQ(first->property("label").toString(), QStringLiteral("甲"));
    EXPECT_EQ(sizedPart->property("label").toString(), QStringLiteral("乙"));
    EXPECT_EQ(first->parentItem(), free);
    // Left to itself the section takes the part's size; given a width it gives it to the part.
    EXPECT_EQ(free->width(), 40);
    EXPECT_EQ(free->height(), 12);
    EXPECT_EQ(sizedPart->width(), 100);
    EXPECT_EQ(sized->implicitWidth(), 40);
    EXPECT_EQ(sized->height(), 12);
    sized->setWidth(150);
    EXPECT_EQ(sizedPart->width(), 150);
    first->setImplicitHeight(30);
    sizedPart->setImplicitHeight(30);
    EXPECT_EQ(free->height(), 30);
    EXPECT_EQ(sized->height(), 30);

    // Hidden, the part leaves the scene at once and is gone once the event loop runs.
    ui_->root()->setProperty("shown", false);
    EXPECT_EQ(partOf(free), nullptr);
    EXPECT_EQ(free->implicitHeight(), 0);
    EXPECT_EQ(sized->implicitHeight(), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentItem(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));

    // Shown again, a new part is made with the same properties.
    ui_->root()->setProperty("shown", true);
    ASSERT_NE(partOf(free), nullptr);
    EXPECT_EQ(partOf(free)->property("label").toString(), QStringLiteral("甲"));
    EXPECT_EQ(free->height(), 12);

    // Another file while shown replaces the part.
    free->setProperty("file", QUrl::fromLocalFile(tempPath(QStringLiteral("parts/Other.qml"))).toString());
    ASSERT_NE(partOf(free), nullptr);
    EXPECT_EQ(partOf(free)->objectName(), QStringLiteral("other"));
    EXPECT_EQ(free->width(), 60);
    EXPECT_EQ(free->height(), 20);
}

TEST_F(FeedSectionTest, MakesThePartOnlyWhileShown) {
    // Shown from the start or only later, the part is made once, when the section is shown, with
    // its row.
    const struct Case {
        const char* name;
        bool shownAtStart;
    } cases[] = {{"shown later", false}, {"shown at start", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FeedSection* s = load(QByteArray("file: \"Part.qml\"; row: cardRow; shown: ") +
                              (k.shownAtStart ? "true" : "false"));
        ASSERT_NE(s, nullptr);
        QQuickItem* cardRow = ui_->item(QStringLiteral("cardRow"));
        ASSERT_NE(cardRow, nullptr);
        cardRow->setProperty("label", QStringLiteral("外扩 3mm"));
        cardRow->setProperty("count", 5);
        QSignalSpy made(s, &FeedSection::itemChanged);
        if (!k.shownAtStart) {
            EXPECT_EQ(s->item(), nullptr);
            EXPECT_EQ(ui_->object(QStringLiteral("part")), nullptr) << "nothing is made while hidden";
            s->setShown(true);
            EXPECT_EQ(made.count(), 1);
        }
        QPointer<QQuickItem> first = s->item();
        ASSERT_FALSE(first.isNull());
        EXPECT_TRUE(typeOf(first).startsWith(QLatin1String("Part"))) << typeOf(first).toStdString();
        EXPECT_EQ(first->property("label").toString(), QStringLiteral("外扩 3mm"));
        EXPECT_EQ(first->property("count").toInt(), 5);
        EXPECT_EQ(first->parentItem(), s);
        EXPECT_TRUE(MainWindowDriver::shown(first));
        s->setShown(true);
        EXPECT_EQ(s->item(), first) << "shown again while shown, the same part stays";

        // Hidden, the part leaves the scene at once and is destroyed.
        made.clear();
        first->setProperty("count", 9);
        s->setShown(false);
        EXPECT_EQ(s->item(), nullptr);
        EXPECT_EQ(made.count(), 1);
        if (!first.isNull()) {
            EXPECT_EQ(first->parentItem(), nullptr);
        }
        EXPECT_TRUE(waitGone(first));

        // Shown again, a fresh part made from the row, not the old one's state.
        s->setShown(true);
        ASSERT_NE(s->item(), nullptr);
        EXPECT_EQ(s->item()->property("count").toInt(), 5);
        EXPECT_EQ(s->item()->property("label").toString(), QStringLiteral("外扩 3mm"));
    }
}

TEST_F(FeedSectionTest, SizesThePartAsALoaderDoes) {
    // Given a width, the section gives it to the part and takes the part's height.
    FeedSection* s = load("file: \"Part.qml\"; row: cardRow; shown: true; width: 240");
    ASSERT_NE(s, nullptr);
    QQuickItem* p = s->item();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width(), 240);
    EXPECT_EQ(p->height(), 21);
    EXPECT_EQ(s->height(), 21);
    s->setWidth(180);
    EXPECT_EQ(p->width(), 180) << "a later width is the part's too";
    p->setProperty("count", 11);
    EXPECT_EQ(p->width(), 180) << "the part's own width gives way to the section's";
    EXPECT_EQ(s->height(), 31);
    EXPECT_EQ(s->implicitWidth(), 51);

    // Given nothing, the section takes the part's own size and follows it.
    s = load("file: \"Part.qml\"; row: cardRow; shown: true");
    ASSERT_NE(s, nullptr);
    p = s->item();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->width(), 41);
    EXPECT_EQ(s->height(), 21);
    p->setProperty("count", 30);
    EXPECT_EQ(s->width(), 70);
    EXPECT_EQ(s->height(), 50);
    QQuickItem* below = ui_->item(QStringLiteral("below"));
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return below->y() == 50; }))
        << "the card's column follows the section";
    s->setShown(false);
    EXPECT_EQ(s->width(), 0) << "a hidden section keeps no room";
    EXPECT_EQ(s->height(), 0);
}

// As in a Loader, the part stands in its section from its first binding on: a part that reads
// its parent's size does not meet a missing parent first.
TEST_F(FeedSectionTest, ThePartIsInItsSectionFromItsFirstBinding) {
    part(QStringLiteral("Reader.qml"), "import QtQuick\n"
                                       "Item {\n"
                                       "  property real room: parent.width - 10\n"
                                       "  property bool parentAtCompletion: false\n"
                                       "  implicitHeight: 10\n"
                                       "  Component.onCompleted: parentAtCompletion = parent !== null\n"
                                       "}\n");
    FeedSection* s = load("file: \"Reader.qml\"; row: cardRow; shown: true; width: 240");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->item(), nullptr);
    EXPECT_EQ(s->item()->property("room").toReal(), 230);
    EXPECT_TRUE(s->item()->property("parentAtCompletion").toBool());
    EXPECT_EQ(s->height(), 10) << "a part that takes no row is made all the same";
}

// A part that cannot be made leaves the section empty and says why; the card goes on, and the
// section makes a good part when given one.
TEST_F(FeedSectionTest, APartThatCannotBeMadeLeavesTheSectionEmpty) {
    part(QStringLiteral("Broken.qml"), "import QtQuick\nItem { width: }\n");
    part(QStringLiteral("Unknown.qml"), "import QtQuick\nNoSuchThing {}\n");
    part(QStringLiteral("NotAnItem.qml"), "import QtQml\nQtObject { objectName: \"notItem\" }\n");
    const struct Case {
        const char* name;
        QString file;
        const char* given;
        const char* says; // a part of the warning
    } cases[] = {
        {"missing file", QStringLiteral("Missing.qml"), "row: cardRow; shown: true", "Missing.qml"},
        {"syntax error", QStringLiteral("Broken.qml"), "row: cardRow; shown: true", "Broken.qml"},
        {"unknown type", QStringLiteral("Unknown.qml"), "row: cardRow; shown: true", "NoSuchThing"},
        {"not an item", QStringLiteral("NotAnItem.qml"), "row: cardRow; shown: true", "NotAnItem.qml"},
        {"required row left out", QStringLiteral("Part.qml"), "shown: true", "row"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FeedSection* s = load(QByteArray("file: \"") + k.file.toUtf8() + "\"; " + k.given);
        ASSERT_NE(s, nullptr) << "the window loads";
        EXPECT_EQ(s->item(), nullptr);
        EXPECT_EQ(ui_->object(QStringLiteral("notItem")), nullptr) << "nothing half made is kept";
        EXPECT_EQ(ui_->object(QStringLiteral("part")), nullptr);
        EXPECT_EQ(s->height(), 0);
        EXPECT_TRUE(MainWindowDriver::shown(ui_->item(QStringLiteral("below"))));
        const QStringList said = takeWarnings();
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(said.join('\n').contains(QLatin1String(k.says))) << said.join('\n').toStdString();

        // Hidden and shown again, it tries again (and fails again, with a warning again); a good part then
        // comes at once.
        s->setShown(false);
        s->setShown(true);
        EXPECT_EQ(s->item(), nullptr);
        EXPECT_FALSE(takeWarnings().isEmpty());
        // A new row is a new try too (from the same file, which may still fail).
        s->setRow(ui_->item(QStringLiteral("otherRow")));
        takeWarnings();
        s->setFile(QStringLiteral("Other.qml"));
        ASSERT_NE(s->item(), nullptr);
        EXPECT_EQ(s->item()->property("label").toString(), QStringLiteral("b"));
        EXPECT_EQ(s->height(), 30);
        EXPECT_TRUE(takeWarnings().isEmpty());
    }
}

// A new file while shown is a new part from it; a new file while hidden makes nothing.
TEST_F(FeedSectionTest, ANewFileWhileShownIsANewPart) {
    FeedSection* s = load("file: \"Part.qml\"; row: cardRow; shown: true");
    ASSERT_NE(s, nullptr);
    QPointer<QQuickItem> old = s->item();
    ASSERT_FALSE(old.isNull());
    s->setFile(QStringLiteral("Other.qml"));
    ASSERT_NE(s->item(), nullptr);
    EXPECT_TRUE(typeOf(s->item()).startsWith(QLatin1String("Other"))) << typeOf(s->item()).toStdString();
    EXPECT_EQ(s->item()->property("label").toString(), QStringLiteral("a"));
    EXPECT_EQ(s->width(), 70);
    EXPECT_TRUE(waitGone(old));
    EXPECT_EQ(ui_->objects(QStringLiteral("part")).size(), 0);

    s->setShown(false);
    s->setFile(QStringLiteral("Part.qml"));
    EXPECT_EQ(s->item(), nullptr);
    s->setShown(true);
    ASSERT_NE(s->item(), nullptr);
    EXPECT_TRUE(typeOf(s->item()).startsWith(QLatin1String("Part")));
}

// The part is made with its row, so another row while shown is a part made with it; the same row
// again (a binding evaluated anew) keeps the part and its state.
TEST_F(FeedSectionTest, ANewRowWhileShownIsAPartMadeWithIt) {
    FeedSection* s = load("file: \"Part.qml\"; row: cardRow; shown: true");
    ASSERT_NE(s, nullptr);
    QQuickItem* cardRow = ui_->item(QStringLiteral("cardRow"));
    QQuickItem* otherRow = ui_->item(QStringLiteral("otherRow"));
    ASSERT_TRUE(cardRow && otherRow);
    QPointer<QQuickItem> old = s->item();
    ASSERT_FALSE(old.isNull());
    old->setFocus(true);
    s->setRow(cardRow);
    EXPECT_EQ(s->item(), old) << "the same row keeps the part";
    EXPECT_TRUE(old->hasFocus());

    QSignalSpy changed(s, &FeedSection::itemChanged);
    s->setRow(otherRow);
    ASSERT_NE(s->item(), nullptr);
    EXPECT_EQ(s->item()->property("label").toString(), QStringLiteral("b"));
    EXPECT_EQ(s->item()->property("count").toInt(), 7);
    EXPECT_EQ(s->width(), 47);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(waitGone(old)) << "the part made with the old row goes";
    EXPECT_EQ(ui_->objects(QStringLiteral("part")).size(), 1);

    // Hidden, a new row waits for the next showing.
    s->setShown(false);
    cardRow->setProperty("label", QStringLiteral("c"));
    s->setRow(cardRow);
    EXPECT_EQ(s->item(), nullptr);
    s->setShown(true);
    ASSERT_NE(s->item(), nullptr);
    EXPECT_EQ(s->item()->property("label").toString(), QStringLiteral("c"));
}

// A section that goes takes its part with it at once, whether the part is shown or already on
// its way out.
TEST_F(FeedSectionTest, ThePartGoesWithItsSection) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped before" : "shown");
        FeedSection* s = load("file: \"Part.qml\"; row: cardRow; shown: true");
        ASSERT_NE(s, nullptr);
        QPointer<QQuickItem> p = s->item();
        ASSERT_FALSE(p.isNull());
        if (dropped) s->setShown(false);
        delete s;
        EXPECT_TRUE(p.isNull()) << "the part is destroyed with its section, not later";
        EXPECT_EQ(ui_->object(QStringLiteral("part")), nullptr);
    }
}

// The card's row and the card reach the part under those names; a new row while shown is a part
// made with it.
TEST_F(FeedSectionTest, GivesThePartTheCardAndItsRow) {
    part(QStringLiteral("Taker.qml"), "import QtQuick\n"
                                      "Item {\n"
                                      "  required property var row\n"
                                      "  property var card: null\n"
                                      "  objectName: \"taker\"\n"
                                      "  implicitWidth: 10; implicitHeight: 10\n"
                                      "}\n");
    const struct Case {
        const char* name;
        const char* props;
        bool madeWithCard;
    } cases[] = {
        {"row alone", "row: win; shown: true", false},
        {"row and card", "row: win; card: win.contentItem; shown: true", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FeedSection* s = load(QByteArray("file: \"Taker.qml\"; ") + k.props);
        ASSERT_NE(s, nullptr);
        QPointer<QQuickItem> p = s->item();
        ASSERT_FALSE(p.isNull()) << "the required row is given";
        EXPECT_EQ(p->property("row").value<QObject*>(), ui_->root());
        EXPECT_EQ(p->property("card").value<QObject*>() != nullptr, k.madeWithCard);
        s->setRow(s);
        ASSERT_NE(s->item(), nullptr);
        EXPECT_EQ(s->item()->property("row").value<QObject*>(), s) << "a new row is a new part";
        EXPECT_TRUE(waitGone(p));
    }
}

// A section is visible exactly while shown, so that a column keeps no room for a part it does
// not show; a caller that keeps a shown part out of sight at times decides the visibility itself.
TEST_F(FeedSectionTest, IsVisibleWhileShownUnlessTheCallerDecides) {
    const struct Case {
        const char* name;
        const char* props;
        bool visibleWhileHidden;
        bool visibleWhileShown;
    } cases[] = {
        {"follows the showing", "", false, true},
        {"the caller's own, shown", "followsShown: false", true, true},
        {"the caller's own, kept out of sight", "followsShown: false; visible: false", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FeedSection* s = load(QByteArray("file: \"Part.qml\"; row: cardRow; ") + k.props);
        ASSERT_NE(s, nullptr);
        QQuickItem* below = ui_->item(QStringLiteral("below"));
        EXPECT_EQ(s->isVisible(), k.visibleWhileHidden);
        s->setShown(true);
        ASSERT_NE(s->item(), nullptr);
        EXPECT_EQ(s->isVisible(), k.visibleWhileShown);
        EXPECT_TRUE(MainWindowDriver::waitFor([&] { return below->y() == (k.visibleWhileShown ? 21 : 0); }))
            << "the column keeps room only for a visible part";
        s->setShown(false);
        EXPECT_EQ(s->isVisible(), k.visibleWhileHidden);
    }
}

// A section that fills its width takes the width of the item it stands in while its part is made,
// follows it, and gives it to the part; shown again, it takes the width the item has then.
TEST_F(FeedSectionTest, ASectionThatFillsItsWidthTakesTheWidthOfItsHolder) {
    closeWindow();
    ui_ = std::make_unique<MainWindowDriver>(*controller_);
    const QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                           "Window { width: 400; height: 300; visible: true\n"
                           "  Item { id: cardRow; property string label: \"a\"; property int count: 1 }\n"
                           "  Column { objectName: \"holder\"; width: 240\n"
                           "    FeedSection { objectName: \"section\"; file: \"Part.qml\";"
                           " row: cardRow; fillsWidth: true }\n"
                           "  }\n"
                           "}\n";
    ASSERT_TRUE(ui_->loadQml(qml, QUrl::fromLocalFile(tempPath(QStringLiteral("parts/Window.qml")))))
        << ui_->warnings().join('\n').toStdString();
    auto* s = qobject_cast<FeedSection*>(ui_->item(QStringLiteral("section")));
    QQuickItem* holder = ui_->item(QStringLiteral("holder"));
    ASSERT_NE(s, nullptr);
    const struct Step {
        const char* name;
        std::function<void()> act;
        qreal width; // of the section and its part
    } steps[] = {
        {"shown", [&] { s->setShown(true); }, 240},
        {"the holder narrows", [&] { holder->setWidth(180); }, 180},
        {"hidden, then the holder widens",
         [&] {
             s->setShown(false);
             holder->setWidth(300);
         },
         -1},
        {"shown again", [&] { s->setShown(true); }, 300},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.name);
        k.act();
        if (k.width < 0) {
            EXPECT_EQ(s->item(), nullptr);
            continue;
        }
        ASSERT_NE(s->item(), nullptr);
        EXPECT_EQ(s->width(), k.width);
        EXPECT_EQ(s->item()->width(), k.width);
        EXPECT_EQ(s->height(), 21) << "the part's own height";
    }
}

} // namespace
} // namespace tesk::desktop::testing

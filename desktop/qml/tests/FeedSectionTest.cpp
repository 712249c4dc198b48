// A feed card's section made from its file only while it is shown: made with its properties, sized
// as a Loader sizes its item, gone when hidden and made anew when shown again or given another
// file.

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "WindowFixture.h"

namespace tesk::desktop::testing {
namespace {

class FeedSectionTest : public ViewTest {
protected:
    // Two parts on disk (one that measures itself, one with a fixed size) and a window with two
    // sections of the first: one left to take the part's size, one given a width.
    bool load() {
        if (!dir_.isValid()) return false;
        write("Part.qml", "import QtQuick\nItem { objectName: \"part\"; required property string label\n"
                          "  implicitWidth: 40; implicitHeight: 12 }\n");
        write("Other.qml", "import QtQuick\nItem { objectName: \"other\"; required property string label\n"
                           "  implicitWidth: 60; implicitHeight: 20 }\n");
        const QByteArray part = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("Part.qml"))).toEncoded();
        const QByteArray qml = "import QtQuick\nimport TeskDesktop\n"
                               "Window { id: win; width: 300; height: 200; visible: true\n"
                               "  property bool shown: false\n"
                               "  FeedSection { objectName: \"free\"; file: \"" +
                               part +
                               "\"; props: ({label: \"甲\"}); shown: win.shown }\n"
                               "  FeedSection { objectName: \"sized\"; y: 50; width: 100; file: \"" +
                               part + "\"; props: ({label: \"乙\"}); shown: win.shown }\n}\n";
        return ui_->loadQml(qml);
    }
    void write(const char* name, const QByteArray& text) {
        QFile f(dir_.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QQuickItem* section(const char* name) { return ui_->item(QString::fromLatin1(name)); }
    static QQuickItem* partOf(QQuickItem* section) { return section->property("item").value<QQuickItem*>(); }

    QTemporaryDir dir_;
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
    free->setProperty("file", QUrl::fromLocalFile(dir_.filePath(QStringLiteral("Other.qml"))).toString());
    ASSERT_NE(partOf(free), nullptr);
    EXPECT_EQ(partOf(free)->objectName(), QStringLiteral("other"));
    EXPECT_EQ(free->width(), 60);
    EXPECT_EQ(free->height(), 20);
}

} // namespace
} // namespace tesk::desktop::testing

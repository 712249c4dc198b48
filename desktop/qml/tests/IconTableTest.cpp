// The icon table C++ reads against the views' script table it is built from: every name gives
// the script's path, and a name the script lacks (a near miss, one of an object's own members)
// gives nothing in both.

#include "qml/context/IconTable.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

#include <gtest/gtest.h>

namespace tesk::desktop::testing {
namespace {

class IconTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile file(QStringLiteral(":/qt/qml/TeskDesktop/qml/IconPaths.js"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The script as a plain program: its pragma is for the QML engine alone.
        const QString text =
            QString::fromUtf8(file.readAll()).replace(QStringLiteral(".pragma library"), QString());
        const QJSValue done = engine_.evaluate(text);
        ASSERT_FALSE(done.isError()) << done.toString().toStdString();
    }
    QString scriptPathOf(const QString& name) {
        return engine_.globalObject().property(QStringLiteral("pathOf")).call({QJSValue(name)}).toString();
    }

    QJSEngine engine_;
};

TEST_F(IconTableTest, EveryNameGivesTheScriptsPath) {
    const QJSValue names = engine_.globalObject().property(QStringLiteral("names"));
    const int count = names.property(QStringLiteral("length")).toInt();
    ASSERT_GT(count, 0);
    EXPECT_EQ(icons::builtInCount(), count);
    for (int i = 0; i < count; ++i) {
        const QString name = names.property(quint32(i)).toString();
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(scriptPathOf(name).isEmpty());
        EXPECT_EQ(icons::builtInPath(name), scriptPathOf(name));
    }
}

TEST_F(IconTableTest, ANameTheScriptLacksGivesNothing) {
    for (const char* name : {"", "Chat", "chat ", "cha", "chats", "toString", "constructor", "hasOwnProperty",
                             "__proto__", "names", "paths"}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        EXPECT_EQ(scriptPathOf(n), QString());
        EXPECT_TRUE(icons::builtInPath(n).isEmpty());
    }
}

} // namespace
} // namespace tesk::desktop::testing

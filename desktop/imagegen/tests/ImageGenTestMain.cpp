// One application object per test process (the manager's pictures and the clipboard need one),
// on the offscreen platform so that no display is needed.

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TESK"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK Studio"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

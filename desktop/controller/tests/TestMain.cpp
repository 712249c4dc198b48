// One QApplication per test process (the clipboard and the controller need one), on the
// offscreen platform so that no display is needed.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TESK"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK Studio"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

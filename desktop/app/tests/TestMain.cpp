// One QApplication per test process, on the offscreen platform, with the program's identity so
// that data locations resolve as in the program.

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

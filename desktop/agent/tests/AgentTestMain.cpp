// One application object per test process, with the data folder moved to a scratch folder so
// that overrides and preference files of one run never meet another's.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TESK"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK Studio"));
    QTemporaryDir data;
    if (!data.isValid()) return 2;
    qputenv("TESK_DATA_DIR", data.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

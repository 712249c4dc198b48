// The diagnostics archive, made for real: planted logs with real-looking tokens and crash dumps,
// exported with the platform's archiver, unpacked again and read back.

#include "ControllerTestSupport.h"

#include <ostream>

#include "controller/LogRedaction.h"
#include "platform/tests/PlatformTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <set>

#include <sys/stat.h>

namespace tesk::desktop::testing {
namespace {

struct RedactCase {
    const char* label;
    const char* input;
    const char* expected;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const RedactCase& c, std::ostream* os) {
    *os << c.label;
}

class RedactTest : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactTest, BlanksTokensAndNothingElse) {
    EXPECT_EQ(redactLogText(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected))
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RedactTest,
    ::testing::Values(
        RedactCase{"bearerHeader",
                   "[CloudAI] Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1LTEifQ.x_y-z9 ok",
                   "[CloudAI] Authorization: Bearer [REDACTED] ok"},
        RedactCase{"bearerWithSeveralBlanks", "Bearer \t  abc.DEF_123-x\n", "Bearer [REDACTED]\n"},
        RedactCase{"standardBase64TokenLosesItsTailToo", "Authorization: Bearer ab+c/d~e==, next",
                   "Authorization: Bearer [REDACTED], next"},
        RedactCase{"lowerCaseBearerIsNotAHeader", "bearer abc", "bearer abc"},
        RedactCase{"accessTokenBesideANumber", R"({"accessToken": "at-9f8e7d", "expiresIn": 7200})",
                   R"({"accessToken":"[REDACTED]", "expiresIn": 7200})"},
        RedactCase{
            "allFourKeys",
            R"({"refreshToken":"r1","access_token" : "a2","refresh_token":  "r3","accessToken":"a4"})",
            R"({"refreshToken":"[REDACTED]","access_token":"[REDACTED]","refresh_token":"[REDACTED]","accessToken":"[REDACTED]"})"},
        RedactCase{"emptyToken", R"({"accessToken":""})", R"({"accessToken":"[REDACTED]"})"},
        RedactCase{"otherCaseOfTheKeyIsKept", R"({"AccessToken":"keep-1","RefreshToken":"keep-2"})",
                   R"({"AccessToken":"keep-1","RefreshToken":"keep-2"})"},
        RedactCase{"nonStringValueIsKept", R"({"accessToken": null})", R"({"accessToken": null})"},
        RedactCase{"escapedInsideALoggedJSONString",
                   R"(body="{\"refreshToken\":\"rt-abc123\",\"userId\":\"u-1\"}")",
                   R"(body="{\"refreshToken\":\"[REDACTED]\",\"userId\":\"u-1\"}")"},
        RedactCase{"qrLoginPollTokenAndPKCEVerifier",
                   R"({"client_id":"tesk-desktop","poll_token":"pt-0003","code_verifier":"v3rIf_ier-43"})",
                   R"({"client_id":"tesk-desktop","poll_token":"[REDACTED]","code_verifier":"[REDACTED]"})"},
        RedactCase{
            "camelCasePollTokenVerifierAndAPIKeys",
            R"({"pollToken":"pt-1","codeVerifier":"cv-2","apiKey":"sk-3","api_key":"sk-4"})",
            R"({"pollToken":"[REDACTED]","codeVerifier":"[REDACTED]","apiKey":"[REDACTED]","api_key":"[REDACTED]"})"},
        RedactCase{"escapedVerifierInsideALoggedJSONString", R"(body="{\"code_verifier\":\"cv-9\"}")",
                   R"(body="{\"code_verifier\":\"[REDACTED]\"}")"},
        RedactCase{"nothingSecret", "2026-01-01T10:00:00.000 [INF] [HostIPC] connected 模拟画板",
                   "2026-01-01T10:00:00.000 [INF] [HostIPC] connected 模拟画板"}),
    [](const ::testing::TestParamInfo<RedactCase>& info) { return std::string(info.param.label); });

TEST(LineEnds, EveryLineEndsInCrLf) {
    EXPECT_EQ(withCrLfLineEnds("a\nb\r\nc"), "a\r\nb\r\nc");
    EXPECT_EQ(withCrLfLineEnds("a\r\n"), "a\r\n");
}

class DiagnosticsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        shell_->dialogAnswer = outPath("diag.zip");
        QDir().mkpath(outPath({}));
    }

    QString outPath(const QString& name) const { return QDir(root_->path() + "/out").absoluteFilePath(name); }

    void plantLogs() {
        writeFile(
            dataPath("logs/tesk-desktop.log"),
            "2026-05-01T09:00:00.000 [INF] === TESK Studio v0.9.4 started ===\n"
            "2026-05-01T09:00:01.000 [INF] [CloudAI] POST /api/products/tesk/ai/chat Authorization: Bearer "
            "eyJhbGciOiJIUzI1NiJ9.eyJ1aWQiOiJ1LTEifQ.sig_part-9\n"
            "2026-05-01T09:00:02.000 [DBG] [Cloud] refresh reply {\"accessToken\": \"at-LIVE-5c1e\", "
            "\"refreshToken\":\"rt-LIVE-77aa\", \"expiresIn\": 7200}\n");
        writeFile(dataPath("logs/tesk-desktop.prev.log"),
                  "2026-04-30T18:00:00.000 [WRN] [Cloud] stored {\"refresh_token\" : \"rt-OLD-0001\"}\n");
        writeFile(tempPath("TeskHostBridge.log"),
                  "[2026-05-01 09:00:00.000] STARTED: TeskHostBridge\r\n"
                  "[2026-05-01 09:00:03.000] eval params {\"access_token\":\"at-PLUGIN-42\"}\r\n");
    }

    // Three dumps an hour apart, plus a file that is not a dump.
    void plantDumps() {
        const QDateTime now = QDateTime::currentDateTime();
        int hoursAgo = 3;
        for (const char* name : {"tesk-crash-20260501-060000.dmp", "tesk-crash-20260501-070000.dmp",
                                 "tesk-crash-20260501-080000.dmp"}) {
            const QString path = dataPath(QString("crashes/") + name);
            writeFile(path, QByteArray("MDMP") + name);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(now.addSecs(-3600 * hoursAgo--), QFileDevice::FileModificationTime));
        }
        writeFile(dataPath("crashes/notes.txt"), "not a dump");
    }

    // Unpacks the archive with a separate archiver and returns the folder.
    QString unpack(const QString& zip) {
        const QString dir = outPath("unpacked");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        QProcess tar;
        tar.start(QStandardPaths::findExecutable("bsdtar"), {"-x", "-f", zip, "-C", dir});
        EXPECT_TRUE(tar.waitForFinished(30000));
        EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
        return dir;
    }

    std::set<QString> filesIn(const QString& dir) {
        std::set<QString> out;
        for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            out.insert(f);
        return out;
    }

    bool stagingLeft() const {
        return !QDir(tempPath({})).entryList({"tesk-diag-*"}, QDir::Dirs | QDir::Files).isEmpty();
    }
};

TEST_F(DiagnosticsTest, ArchiveHoldsTheFilesWithTokensRedacted) {
    plantLogs();
    plantDumps();
    writeFile(outPath("diag.zip"), "an older export");
    auto controller = makeController();

    ASSERT_TRUE(controller->exportDiagnosticsZip());
    EXPECT_EQ(controller->lastToast(), "诊断包已导出（已自动脱敏）");
    EXPECT_FALSE(controller->lastToastIsError());
    EXPECT_EQ(shell_->revealed, QStringList{outPath("diag.zip")});
    EXPECT_FALSE(stagingLeft());
    EXPECT_TRUE(readFile(outPath("diag.zip")).startsWith("PK\x03\x04")) << "a ZIP archive";

    const QString dir = unpack(outPath("diag.zip"));
    EXPECT_EQ(filesIn(dir),
              (std::set<QString>{"system-info.json", "tesk-desktop.log", "tesk-desktop.prev.log",
                                 "TeskHostBridge.log", "tesk-crash-20260501-070000.dmp",
                                 "tesk-crash-20260501-080000.dmp"}));

    const QByteArray all = readFile(dir + "/tesk-desktop.log") + readFile(dir + "/tesk-desktop.prev.log") +
                           readFile(dir + "/TeskHostBridge.log");
    for (const char* secret : {"eyJhbGciOiJIUzI1NiJ9", "sig_part-9", "at-LIVE-5c1e", "rt-LIVE-77aa",
                               "rt-OLD-0001", "at-PLUGIN-42"})
        EXPECT_FALSE(all.contains(secret)) << secret;
    const QByteArray current = readFile(dir + "/tesk-desktop.log");
    EXPECT_TRUE(current.contains("Authorization: Bearer [REDACTED]\r\n"));
    EXPECT_TRUE(
        current.contains(R"({"accessToken":"[REDACTED]", "refreshToken":"[REDACTED]", "expiresIn": 7200})"));
    EXPECT_TRUE(current.contains("=== TESK Studio v0.9.4 started ===\r\n"));
    EXPECT_EQ(current.count("\r\n"), current.count("\n")) << "every line ends in CR LF";
    EXPECT_TRUE(readFile(dir + "/TeskHostBridge.log")
                    .contains(R"({"access_token":"[REDACTED]"})"
                              "\r\n"));
    EXPECT_EQ(readFile(dir + "/tesk-crash-20260501-080000.dmp"), "MDMPtesk-crash-20260501-080000.dmp");

    const QJsonObject info = QJsonDocument::fromJson(readFile(dir + "/system-info.json")).object();
    const QStringList keys = info.keys();
    EXPECT_EQ(keys, QStringList({"appVersion", "cloudBaseUrl", "connectedToRealHost", "cpuArch",
                                 "engineLabel", "exportedAt", "hostConnected", "hostLabel", "installedHosts",
                                 "loggedIn", "osKernel", "osProduct", "qtVersion", "runningAdapterVersion"}));
    EXPECT_EQ(info.value("appVersion").toString(), "0.9.4");
    EXPECT_EQ(info.value("qtVersion").toString(), QString::fromLatin1(qVersion()));
    EXPECT_FALSE(info.value("hostConnected").toBool(true));
    EXPECT_FALSE(info.value("loggedIn").toBool(true));
    EXPECT_EQ(info.value("hostLabel").toString(), "未连接");
    EXPECT_TRUE(info.value("installedHosts").isArray());
    EXPECT_TRUE(QDateTime::fromString(info.value("exportedAt").toString(), Qt::ISODate).isValid());
    EXPECT_TRUE(readFile(dir + "/system-info.json").startsWith("{\n    \"appVersion\""));
}

TEST_F(DiagnosticsTest, WithoutDumpsOrLogsTheArchiveHoldsWhatExists) {
    // An empty dump folder and no plug-in log.
    writeFile(dataPath("logs/tesk-desktop.log"), "one line\n");
    QDir().mkpath(dataPath("crashes"));
    auto controller = makeController();
    ASSERT_TRUE(controller->exportDiagnosticsZip());
    EXPECT_EQ(filesIn(unpack(outPath("diag.zip"))),
              (std::set<QString>{"system-info.json", "tesk-desktop.log"}));
}

// What may already hold the staging folder's name in the temporary folder.
enum class Planted { LeftoverFolder, LinkToAnotherFolder, PlainFile };

struct PlantedCase {
    const char* label;
    Planted planted;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.label;
}

class StagingNameTest : public DiagnosticsTest, public ::testing::WithParamInterface<PlantedCase> {
protected:
    // Plants the thing at the name of the staging folder for this second and the next two.
    void plant(Planted planted) {
        const QDateTime now = QDateTime::currentDateTime();
        QDir().mkpath(outPath("elsewhere"));
        writeFile(outPath("elsewhere/keep.txt"), "another folder's file");
        for (int s = 0; s < 3; ++s) {
            const QString name = tempPath("tesk-diag-" + now.addSecs(s).toString("yyyyMMdd-HHmmss"));
            switch (planted) {
            case Planted::LeftoverFolder:
                writeFile(name + "/leftover.log", "old");
                break;
            case Planted::LinkToAnotherFolder:
                ASSERT_TRUE(QFile::link(outPath("elsewhere"), name));
                break;
            case Planted::PlainFile:
                writeFile(name, "in the way");
                break;
            }
        }
    }
};

TEST_P(StagingNameTest, ExportStartsFromAFreshFolderOfItsOwn) {
    plant(GetParam().planted);
    auto controller = makeController();
    ASSERT_TRUE(controller->exportDiagnosticsZip()) << GetParam().label;
    EXPECT_EQ(filesIn(unpack(outPath("diag.zip"))), (std::set<QString>{"system-info.json"}))
        << GetParam().label;
    // A link at the name is never emptied through, nor written into.
    EXPECT_EQ(filesIn(outPath("elsewhere")), (std::set<QString>{"keep.txt"})) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Names, StagingNameTest,
    ::testing::Values(PlantedCase{"leftover of an export in the same second", Planted::LeftoverFolder},
                      PlantedCase{"link to another folder", Planted::LinkToAnotherFolder},
                      PlantedCase{"plain file", Planted::PlainFile}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) {
        switch (info.param.planted) {
        case Planted::LeftoverFolder:
            return std::string("LeftoverFolder");
        case Planted::LinkToAnotherFolder:
            return std::string("LinkToAnotherFolder");
        case Planted::PlainFile:
            return std::string("PlainFile");
        }
        return std::string("Unknown");
    });

TEST_F(DiagnosticsTest, StagingFolderIsOpenOnlyToTheUser) {
    const QString staging = tempPath("tesk-diag-test");
    writeFile(staging + "/old.log", "old");
    ASSERT_TRUE(makeFreshPrivateFolder(staging));
    EXPECT_TRUE(QDir(staging).isEmpty());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(staging).permissions() & others, QFileDevice::Permissions());
}

TEST_F(DiagnosticsTest, DialogIsAskedWithTheDefaultNameAndCancelDoesNothing) {
    shell_->dialogAnswer = "   ";
    auto controller = makeController();
    QSignalSpy toast(controller.get(), &TeskController::toastChanged);
    EXPECT_FALSE(controller->exportDiagnosticsZip());
    EXPECT_EQ(toast.count(), 0);
    EXPECT_FALSE(stagingLeft());
    ASSERT_EQ(shell_->dialogs.size(), 1u);
    const auto& d = shell_->dialogs[0];
    EXPECT_EQ(d.kind, "save");
    EXPECT_EQ(d.caption, "导出岚舟胶囊诊断包");
    EXPECT_EQ(d.filter, "ZIP 压缩包 (*.zip)");
    EXPECT_TRUE(QRegularExpression("/tesk-diagnostics-\\d{8}-\\d{6}\\.zip$").match(d.start).hasMatch())
        << d.start.toStdString();
}

// The archive is made by the system's own archiver: programs of its names planted in the
// working folder and in a folder first on PATH are never started in its place.
TEST_F(DiagnosticsTest, ThePackIsMadeByTheSystemsOwnArchiver) {
    plantLogs();
    const QString planted = outPath("planted");
    const QString ran = outPath("planted-ran");
    for (const char* name : {"bsdtar", "zip"}) {
        const QString path = QDir(planted).absoluteFilePath(name);
        writeFile(path, QStringLiteral("#!/bin/sh\necho \"$0\" >> '%1'\nexit 1\n").arg(ran).toUtf8());
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    }
    const QByteArray path = qgetenv("PATH");
    const QString workingFolder = QDir::currentPath();
    qputenv("PATH", QFile::encodeName(planted) + ":" + path);
    ASSERT_TRUE(QDir::setCurrent(planted));
    auto controller = makeController();
    const bool exported = controller->exportDiagnosticsZip();
    QDir::setCurrent(workingFolder);
    qputenv("PATH", path);

    EXPECT_TRUE(exported) << controller->lastToast().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ran)) << readFile(ran).toStdString();
    EXPECT_TRUE(filesIn(unpack(outPath("diag.zip"))).count("system-info.json"));
}

TEST_F(DiagnosticsTest, ArchiverFailureIsReportedAndCleansUp) {
    shell_->dialogAnswer = outPath("no-such-folder/diag.zip");
    plantLogs();
    auto controller = makeController();
    EXPECT_FALSE(controller->exportDiagnosticsZip());
    EXPECT_EQ(controller->lastToast(), "导出诊断包失败，请重试或直接打开日志目录");
    EXPECT_TRUE(controller->lastToastIsError());
    EXPECT_TRUE(shell_->revealed.isEmpty());
    EXPECT_FALSE(stagingLeft());
}

// An export that cannot be saved leaves an earlier file of the chosen name as it was: the
// archive is made elsewhere and replaces the target only once it is whole.
TEST_F(DiagnosticsTest, AFailedExportKeepsTheEarlierFile) {
    const tesk::testing::PermissionChecksEnforced checks;
    plantLogs();
    writeFile(outPath("diag.zip"), "an older export");
    const QByteArray folder = QFileInfo(outPath("diag.zip")).absolutePath().toLocal8Bit();
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    auto controller = makeController();
    const bool exported = controller->exportDiagnosticsZip();
    ::chmod(folder.constData(), 0755);
    EXPECT_FALSE(exported);
    EXPECT_EQ(readFile(outPath("diag.zip")), "an older export");
    EXPECT_EQ(controller->lastToast(), "导出诊断包失败，请重试或直接打开日志目录");
    EXPECT_TRUE(controller->lastToastIsError());
    EXPECT_TRUE(shell_->revealed.isEmpty());
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(QDir(QString::fromLocal8Bit(folder)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"diag.zip"});
}

// A log that the disk cannot take into the package fails the export, instead of a package
// without it being reported as exported.
TEST_F(DiagnosticsTest, ALogTheDiskCannotStageFailsTheExport) {
    plantLogs();
    QByteArray big;
    for (int i = 0; big.size() < 256 * 1024; ++i)
        big += "2026-05-01T09:00:00.000 [INF] [HostIPC] poll " + QByteArray::number(i) + "\n";
    writeFile(dataPath("logs/tesk-desktop.log"), big);
    auto controller = makeController();
    bool exported = true;
    {
        const tesk::testing::FullDisk full(64 * 1024);
        exported = controller->exportDiagnosticsZip();
    }
    EXPECT_FALSE(exported);
    EXPECT_FALSE(QFileInfo::exists(outPath("diag.zip")));
    EXPECT_EQ(controller->lastToast(), "导出诊断包失败，请重试或直接打开日志目录");
    EXPECT_TRUE(controller->lastToastIsError());
    EXPECT_TRUE(shell_->revealed.isEmpty());
    EXPECT_FALSE(stagingLeft());
}

TEST_F(DiagnosticsTest, OpenLogsFolderCreatesAndOpensIt) {
    auto controller = makeController();
    controller->openLogsFolder();
    ASSERT_EQ(shell_->opened.size(), 1);
    EXPECT_EQ(shell_->opened[0], QUrl::fromLocalFile(dataPath("logs")));
    EXPECT_TRUE(QFileInfo(dataPath("logs")).isDir());
}

} // namespace
} // namespace tesk::desktop::testing

// The home tab's first showing: from switching the window to the tab (30-day range) to the end
// of the first frame that shows it, for an account with 30 days of usage, 40 ledger entries, a
// bound referral and 12 detected Illustrator installs, against a new account with no usage and
// nothing detected, in the same process and the same window road. The host cards grow with
// the installs; the rest of the tab is the same on both sides.

#include "ViewBenchSupport.h"
#include "app/DesktopShell.h"

#include "MainWindowDriver.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    f.write(bytes);
}

// A stored login as the cloud client keeps it between runs; `rich` adds the usage, the ledger,
// a paid level and a bound referral.
QByteArray storedLogin(bool rich) {
    QJsonObject o{{"refreshToken", "rt-bench"},
                  {"userId", rich ? "u-rich" : "u-new"},
                  {"displayName", rich ? QString::fromUtf8("资深设计师") : QString::fromUtf8("新用户")},
                  {"balanceMilliYuan", rich ? 186420 : 2000}};
    if (rich) {
        QJsonArray series;
        const QDate today = QDate::currentDate();
        for (int i = 29; i >= 0; --i) {
            const QDate d = today.addDays(-i);
            const int cost = 100 + (i * 37) % 900;
            series.append(QJsonObject{{"date", d.toString("yyyy-MM-dd")},
                                      {"label", d.toString("MM/dd")},
                                      {"costMilliYuan", cost},
                                      {"requestCount", 3 + i % 5},
                                      {"promptTokens", 1200 * (1 + i % 4)},
                                      {"completionTokens", 800},
                                      {"cacheHitTokens", 0},
                                      {"totalTokens", 1200 * (1 + i % 4) + 800}});
        }
        QJsonArray ledger;
        for (int i = 0; i < 40; ++i)
            ledger.append(QJsonObject{
                {"id", QStringLiteral("l-%1").arg(i)},
                {"deltaMilliYuan", i % 10 == 0 ? 50000 : -120 - i},
                {"reason", i % 10 == 0 ? QString::fromUtf8("算力金充值")
                                       : QString::fromUtf8("岚舟胶囊 AI 对话与胶囊改写")},
                {"promptTokens", 1500},
                {"completionTokens", 600},
                {"createdAt",
                 QDateTime::currentDateTimeUtc().addSecs(-3600 * i).toString(Qt::ISODateWithMs)}});
        o.insert("dailyUsage", series);
        o.insert("recentLedger", ledger);
        o.insert("rechargeLevel", QJsonObject{{"level", 3},
                                              {"label", "V3"},
                                              {"title", QString::fromUtf8("资深设计师")},
                                              {"totalPaidCents", 15000},
                                              {"nextLevel", 4},
                                              {"nextLabel", "V4"},
                                              {"remainingToNextCents", 5000},
                                              {"progress", 0.5},
                                              {"isMaxLevel", false}});
        o.insert("referral",
                 QJsonObject{{"inviteCode", "VX7K9M2P"},
                             {"inviteLink", "http://127.0.0.1:9/tesk/download?invite=VX7K9M2P"},
                             {"rewardedCount", 4},
                             {"pendingCount", 2},
                             {"totalRewardMilliYuan", 8000},
                             {"rewardMilliYuan", 2000},
                             {"canBind", false},
                             {"bound", QJsonObject{{"inviteCode", "AB12CD34"}, {"status", "rewarded"}}}});
    }
    return QJsonDocument(o).toJson();
}

// A stand-in Windows machine with `count` Illustrator installs, each with the plug-in.
void layInstalls(const QString& root, int count) {
    for (char d = 'c'; d <= 'h'; ++d)
        QDir().mkpath(root + QStringLiteral("/drive_%1").arg(QLatin1Char(d)));
    for (int i = 0; i < count; ++i) {
        const QString dir =
            root + QStringLiteral("/drive_c/Program Files/Adobe/Adobe Illustrator %1").arg(2017 + i);
        writeFile(dir + "/Support Files/Contents/Windows/Illustrator.exe", "not a PE image");
        writeFile(dir + "/Plug-ins/TeskHostBridge.aip", "TeskHostBridgeVersion=1.2.0");
    }
}

// Milliseconds from asking the window for the home tab to the end of its first frame; the
// tab is made on that first showing.
double homeToFirstFrame(TeskController& c) {
    MainWindowDriver ui(c);
    if (!ui.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(ui.warnings().join('\n')));
        std::exit(1);
    }
    ui.root()->setProperty("homeUsageDays", 30);
    return tesk::bench::msToNextFrame(ui.window(), [&] { ui.root()->setProperty("currentTab", 3); });
}

} // namespace

int main(int argc, char** argv) {
    // No service answers here: the stored logins stay as they are.
    qputenv("TESK_CLOUD_BASE_URL", "http://127.0.0.1:9");
    tesk::bench::WindowBenchApp app(argc, argv);
    QTemporaryDir windows;
    layInstalls(windows.path(), 12);

    const tesk::bench::ScratchController rich([&] {
        writeFile(qEnvironmentVariable("TESK_DATA_DIR") + "/cloud_session.json", storedLogin(true));
        qputenv("TESK_WINDOWS_ROOT", windows.path().toUtf8());
    });
    qunsetenv("TESK_WINDOWS_ROOT");
    const tesk::bench::ScratchController fresh(
        [] { writeFile(qEnvironmentVariable("TESK_DATA_DIR") + "/cloud_session.json", storedLogin(false)); });
    if (rich->installedHosts().size() != 12 || !fresh->installedHosts().isEmpty() ||
        rich->dailyUsage().size() != 30 || rich->recentLedger().size() != 40 || !rich->loggedIn() ||
        !fresh->loggedIn()) {
        std::fprintf(stderr, "the two accounts were not set up (%d installs, %d days, %d entries)\n",
                     int(rich->installedHosts().size()), int(rich->dailyUsage().size()),
                     int(rich->recentLedger().size()));
        return 1;
    }
    {
        // One of each first, so neither side pays for loading the Qt Quick libraries.
        homeToFirstFrame(*rich);
        homeToFirstFrame(*fresh);
        std::vector<double> richMs, freshMs;
        for (int round = 0; round < 9; ++round) {
            richMs.push_back(homeToFirstFrame(*rich));
            freshMs.push_back(homeToFirstFrame(*fresh));
        }
        const double a = tesk::bench::median(richMs);
        const double b = tesk::bench::median(freshMs);
        std::printf(
            "home tab: ratio %.2f (first frame of the home tab at 30 days: 30 days of usage, 40 ledger "
            "entries, a bound referral and 12 installs %.1f ms, a new account with nothing detected "
            "%.1f ms; goal <= 1.5)\n",
            a / b, a, b);
    }
    return 0;
}

// The chat feed: a card whose body holds one long run without a place to wrap (Base64, minified
// code) opened in the main window until its first frame is on screen, against a card of the
// same length broken into lines of 76 characters, as mail and most tools write Base64. The
// text engine of the window looks for the end of a word on every line it lays out, so a run of
// this kind cost time in the square of its length before the renderer gave it places to wrap.

#include "FeedBenchSupport.h"
#include "app/DesktopShell.h"

#include "MainWindowDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;
using tesk::bench::openToFirstFrame;

namespace {

QString base64Like(qsizetype length, bool wrapped) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    out.reserve(length + length / 76);
    for (qsizetype i = 0; i < length; ++i) {
        if (wrapped && i > 0 && i % 76 == 0) out.append(QLatin1Char(' '));
        out.append(alphabet.at((i * 7 + i / 64) % alphabet.size()));
    }
    return out;
}

bool writeThread(const QString& path, const QString& body) {
    // An error card: it is always shown whole, never folded to a preview.
    const QJsonArray messages{QJsonObject{{"role", "error"}, {"title", "AI 云端服务提示"}, {"body", body}}};
    return tesk::bench::writeThread(path, messages);
}

} // namespace

int main(int argc, char** argv) {
    tesk::bench::WindowBench bench(argc, argv);
    {
        auto controller = bench.controller();
        TeskController& c = *controller;
        const QString root = c.property("shelfRootPath").toString();
        const QString blankId = c.createNewFreeChat(QStringLiteral("空白"));
        struct Side {
            qsizetype length;
            QString runId, linesId;
        };
        std::vector<Side> sides;
        // A length given on the command line is measured alone (a megabyte: about a minute without
        // the places to wrap).
        std::vector<qsizetype> lengths{20000, 200000};
        if (argc > 1) lengths = {static_cast<qsizetype>(std::atoll(argv[1]))};
        for (qsizetype length : lengths) {
            Side s{length, c.createNewFreeChat(QStringLiteral("长串")),
                   c.createNewFreeChat(QStringLiteral("分行"))};
            if (!writeThread(root + "/free_chats/" + s.runId + ".json", base64Like(length, false))) return 1;
            if (!writeThread(root + "/free_chats/" + s.linesId + ".json", base64Like(length, true))) return 1;
            sides.push_back(s);
        }

        MainWindowDriver ui(c);
        if (!tesk::bench::loadChatWindow(ui)) return 1;

        // One round untimed first: the first openings compile the rows' components.
        openToFirstFrame(ui, c, blankId, 0);
        openToFirstFrame(ui, c, sides.front().linesId, 1);
        for (const Side& s : sides) {
            std::vector<double> runMs, linesMs;
            for (int round = 0; round < 3; ++round) {
                openToFirstFrame(ui, c, blankId, 0);
                runMs.push_back(openToFirstFrame(ui, c, s.runId, 1));
                openToFirstFrame(ui, c, blankId, 0);
                linesMs.push_back(openToFirstFrame(ui, c, s.linesId, 1));
            }
            const double a = tesk::bench::median(runMs);
            const double b = tesk::bench::median(linesMs);
            std::printf(
                "feed long run %lld: ratio %.2f (one run of %lld characters to first frame %.1f ms, the "
                "same in lines of 76 %.1f ms; goal <= 2)\n",
                static_cast<long long>(s.length), a / b, static_cast<long long>(s.length), a, b);
        }
    }
    return 0;
}

#pragma once
// What the two chat-feed benchmarks share: a stored thread written as the program writes it,
// and the opening of a thread in the main window timed to its first frame.

#include "ViewBenchSupport.h"

#include "MainWindowDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

namespace tesk::bench {

inline bool writeThread(const QString& path, const QJsonArray& messages) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(messages).toJson(QJsonDocument::Compact));
    return f.commit();
}

// Milliseconds from opening the session to the end of the first frame drawn after it; a feed
// that does not show the rows expected ends the benchmark, as its figure would mean nothing.
inline double openToFirstFrame(tesk::desktop::testing::MainWindowDriver& ui, tesk::desktop::TeskController& c,
                               const QString& sessionId, int expectRows) {
    const double ms = msToNextFrame(ui.window(), [&] { c.openFreeChatSession(sessionId); });
    QQuickItem* list = ui.item(QStringLiteral("chatList"));
    const int rows = list ? list->property("count").toInt() : 0;
    if (rows != expectRows) {
        std::fprintf(stderr, "feed shows %d rows, expected %d\n", rows, expectRows);
        std::exit(1);
    }
    return ms;
}

// The main window loaded on the chat tab at the size the feed benchmarks measure it in; false,
// with what QML said, when it does not load.
inline bool loadChatWindow(tesk::desktop::testing::MainWindowDriver& ui) {
    if (!ui.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(ui.warnings().join('\n')));
        return false;
    }
    ui.root()->setProperty("currentTab", 0);
    ui.window()->resize(404, 740);
    return true;
}

} // namespace tesk::bench

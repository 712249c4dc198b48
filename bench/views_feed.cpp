// The chat feed: opening a stored thread of 1,000 messages in the main window until its first
// frame is on screen, against opening an empty thread in the same window. The feed creates
// rows only for what it shows, so the long thread should cost little more than the empty one.
// A second line sets the long thread against a short one whose last rows are the same ones the
// long thread's first frame shows: what the thread's length alone costs.

#include "FeedBenchSupport.h"
#include "app/DesktopShell.h"

#include "MainWindowDriver.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;
using tesk::bench::openToFirstFrame;
using tesk::bench::writeThread;

namespace {

QJsonArray longThread(int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            out.append(QJsonObject{{"role", "user"},
                                   {"title", "我"},
                                   {"body", QStringLiteral("把第 %1 组对象外扩 3mm 刀线").arg(i)}});
        } else {
            out.append(QJsonObject{
                {"role", "assistant"},
                {"title", "外扩刀线"},
                {"body", QStringLiteral("## 第 %1 步\n\n- 已选中 **%2** 个对象\n- 刀线外扩 `3mm`\n\n完成。")
                             .arg(i)
                             .arg(i % 7 + 1)},
                {"meta", "耗时 12 ms · 2 步"},
                {"capsuleCode", "return doc.getSelection().length;"},
                {"canSolidify", true}});
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // The style the program runs with, as the window benchmark does.
    tesk::bench::WindowBench bench(argc, argv);
    {
        auto controller = bench.controller();
        TeskController& c = *controller;
        // Both openings start from a third, blank thread, so each takes the same road: load the
        // session, rebuild the feed, draw.
        const QString emptyId = c.createNewFreeChat(QStringLiteral("空白对话"));
        const QString longId = c.createNewFreeChat(QStringLiteral("长对话"));
        const QString blankId = c.createNewFreeChat(QStringLiteral("空白"));
        const QString shortId = c.createNewFreeChat(QStringLiteral("短对话"));
        const QString root = c.property("shelfRootPath").toString();
        if (!writeThread(root + "/free_chats/" + longId + ".json", longThread(1000))) return 1;
        if (!writeThread(root + "/free_chats/" + emptyId + ".json", QJsonArray{})) return 1;
        // The long thread's last six messages, so its first frame shows the same rows.
        const QJsonArray all = longThread(1000);
        QJsonArray tail;
        for (int i = 994; i < 1000; ++i)
            tail.append(all[i]);
        if (!writeThread(root + "/free_chats/" + shortId + ".json", tail)) return 1;

        MainWindowDriver ui(c);
        if (!tesk::bench::loadChatWindow(ui)) return 1;

        // One round untimed first: the first openings compile the rows' components, which later
        // ones reuse, so that cost stays out of the medians.
        openToFirstFrame(ui, c, blankId, 0);
        openToFirstFrame(ui, c, longId, 1000);
        openToFirstFrame(ui, c, blankId, 0);
        openToFirstFrame(ui, c, emptyId, 0);
        openToFirstFrame(ui, c, blankId, 0);
        openToFirstFrame(ui, c, shortId, 6);
        std::vector<double> longMs, emptyMs, shortMs;
        for (int round = 0; round < 9; ++round) {
            openToFirstFrame(ui, c, blankId, 0);
            longMs.push_back(openToFirstFrame(ui, c, longId, 1000));
            openToFirstFrame(ui, c, blankId, 0);
            emptyMs.push_back(openToFirstFrame(ui, c, emptyId, 0));
            openToFirstFrame(ui, c, blankId, 0);
            shortMs.push_back(openToFirstFrame(ui, c, shortId, 6));
        }
        const double a = tesk::bench::median(longMs);
        const double b = tesk::bench::median(emptyMs);
        std::printf("views feed: ratio %.2f (thread of 1,000 messages to first frame %.1f ms, empty thread "
                    "%.1f ms; goal <= 4)\n",
                    a / b, a, b);
        const double s6 = tesk::bench::median(shortMs);
        std::printf(
            "views feed length: ratio %.2f (thread of 1,000 messages to first frame %.1f ms, its last six "
            "messages alone %.1f ms)\n",
            a / s6, a, s6);
    }
    return 0;
}

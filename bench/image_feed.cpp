// The image tab's history feed, in one window: the tab made on a full history (60 jobs, 240
// result pictures on disk) to its first frame against the same on an empty history, and one
// history change (a picture turning done) on the full history to the next frame against the
// same change on a one-job history. Cards are made only as they come on screen and pictures load
// asynchronously, so both costs should follow what is shown, not the history's length.

#include "ViewBenchSupport.h"
#include "app/DesktopShell.h"
#include "imagegen/ImageGenManager.h"

#include "MainWindowDriver.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

constexpr int kItems = 4;

// jobs jobs of four pictures each, stored in the assets folder; the newest job's last picture is
// stored but not yet reported done.
QJsonArray history(const QString& assets, int jobs) {
    QJsonArray out;
    for (int j = 0; j < jobs; ++j) {
        QJsonArray items;
        for (int k = 0; k < kItems; ++k) {
            const QString path = QDir(assets).absoluteFilePath(QStringLiteral("j%1-%2.png").arg(j).arg(k));
            if (!QFileInfo::exists(path)) {
                QImage picture(512, 512, QImage::Format_RGB32);
                picture.fill(QColor::fromHsv((j * 37 + k * 11) % 360, 160, 210));
                picture.save(path, "PNG");
            }
            const bool pending = j == jobs - 1 && k == kItems - 1;
            items.append(QJsonObject{{"index", k},
                                     {"status", pending ? "pending" : "done"},
                                     {"localPath", path},
                                     {"fileUrl", pending ? QString() : QUrl::fromLocalFile(path).toString()},
                                     {"width", 512},
                                     {"height", 512}});
        }
        out.append(
            QJsonObject{{"id", QStringLiteral("job-%1").arg(j)},
                        {"jobKind", j % 3 == 1 ? "bleed" : (j % 3 == 2 ? "edit" : "create")},
                        {"prompt", QStringLiteral("第 %1 张包装主视觉插画，青绿山水与云雾金线").arg(j)},
                        {"status", "done"},
                        {"timeLabel", "10:00"},
                        {"requestedSize", "1024x1024"},
                        {"items", items}});
    }
    return out;
}

void useHistory(ImageGenManager& m, const QJsonArray& jobs) {
    QSaveFile f(m.historyPath());
    if (!f.open(QIODevice::WriteOnly)) std::exit(1);
    f.write(QJsonDocument(jobs).toJson(QJsonDocument::Compact));
    if (!f.commit()) std::exit(1);
    m.loadHistory();
    QMetaObject::invokeMethod(&m, "historyChanged");
}

// The newest job's last picture reported as status, as a poll would.
QJsonObject newestReported(const QJsonArray& jobs, const QString& status) {
    QJsonObject job = jobs.last().toObject();
    QJsonArray items;
    for (const QJsonValue& v : job.value("items").toArray()) {
        QJsonObject item = v.toObject();
        if (item.value("index").toInt() == kItems - 1) item.insert("status", status);
        items.append(item);
    }
    job.insert("items", items);
    return job;
}

// A main window with the image tab's component, made over the window's content as the window
// makes it on its first showing.
struct TabWindow {
    explicit TabWindow(TeskController& c) : ui(c) {
        if (!ui.load()) {
            std::fprintf(stderr, "%s\n", qPrintable(ui.warnings().join('\n')));
            std::exit(1);
        }
        ui.window()->resize(404, 740);
        holder = new QQuickItem(ui.window()->contentItem());
        holder->setZ(1000);
        holder->setSize(ui.window()->contentItem()->size());
        tab.setData("import QtQuick\nimport TeskDesktop\nImageGenTab { }\n",
                    QUrl(QStringLiteral("qrc:/tesk-test/BenchImageTab.qml")));
    }
    MainWindowDriver ui;
    QQuickItem* holder = nullptr;
    QQmlComponent tab{&ui.engine()};
};

// The tab standing on `jobs` in its window, for one change at a time.
class StandingTab {
public:
    StandingTab(TabWindow& w, ImageGenManager& m, const QJsonArray& jobs) : w_(w), m_(m), jobs_(jobs) {
        useHistory(m, jobs);
        obj_.reset(w.tab.create());
        auto* item = qobject_cast<QQuickItem*>(obj_.get());
        item->setParentItem(w.holder);
        item->setSize(w.holder->size());
        tesk::bench::msToNextFrame(w.ui.window(), [] {});
    }
    // Milliseconds from the newest picture turning done to the next frame (it is put back to
    // pending first, untimed).
    // No account is signed in here, so the session a status was polled in does not matter.
    double change() {
        tesk::bench::msToNextFrame(
            w_.ui.window(), [&] { m_.mergeJobStatus(newestReported(jobs_, QStringLiteral("pending")), 0); });
        return tesk::bench::msToNextFrame(
            w_.ui.window(), [&] { m_.mergeJobStatus(newestReported(jobs_, QStringLiteral("done")), 0); });
    }

private:
    TabWindow& w_;
    ImageGenManager& m_;
    QJsonArray jobs_;
    std::unique_ptr<QObject> obj_;
};

} // namespace

int main(int argc, char** argv) {
    tesk::bench::WindowBenchApp app(argc, argv);
    // The change on the full history and on one job stand in two windows, each beside a controller
    // (and scratch folders) of its own, so the rounds of the two sides alternate and a change in the
    // machine's load during the run falls on both.
    const tesk::bench::ScratchController fullController, oneController;
    {
        ImageGenManager& m = *fullController->imageGenManager();
        ImageGenManager& oneM = *oneController->imageGenManager();
        const QJsonArray full = history(m.assetsDir(), 60);
        const QJsonArray one = history(oneM.assetsDir(), 1);

        TabWindow w(*fullController);
        std::vector<double> fullOpen, emptyOpen;
        for (int round = 0; round < 9; ++round) {
            // Each side starts from a window that has drawn the other's removal: the frame
            // after a creation would otherwise also take down the previous side's nodes.
            useHistory(m, full);
            fullOpen.push_back(tesk::bench::msToCreateInHolder(w.ui.window(), w.tab, w.holder, true));
            tesk::bench::msToNextFrame(w.ui.window(), [] {});
            useHistory(m, {});
            emptyOpen.push_back(tesk::bench::msToCreateInHolder(w.ui.window(), w.tab, w.holder, true));
            tesk::bench::msToNextFrame(w.ui.window(), [] {});
        }

        // One change at a time on a standing tab.
        TabWindow oneWindow(*oneController);
        StandingTab fullTab(w, m, full);
        StandingTab oneTab(oneWindow, oneM, one);
        std::vector<double> fullChanges, oneChanges;
        for (int round = 0; round < 9; ++round) {
            fullChanges.push_back(fullTab.change());
            oneChanges.push_back(oneTab.change());
        }
        const double fullChange = tesk::bench::median(fullChanges);
        const double oneChange = tesk::bench::median(oneChanges);

        const double a = tesk::bench::median(fullOpen), b = tesk::bench::median(emptyOpen);
        std::printf(
            "imagefeed open: ratio %.2f (tab on 60 jobs / 240 pictures to first frame %.1f ms, on an empty "
            "history %.1f ms; goal <= 3)\n",
            a / b, a, b);
        std::printf(
            "imagefeed change: ratio %.2f (a picture turning done on 60 jobs to next frame %.1f ms, on one "
            "job %.1f ms; goal <= 2.5)\n",
            fullChange / oneChange, fullChange, oneChange);
    }
    return 0;
}

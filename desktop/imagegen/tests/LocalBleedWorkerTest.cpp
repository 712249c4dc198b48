// The local bleed worker with the manager that started it: the finished job in the history,
// the failure answer, and a manager destroyed while its worker still computes. Threaded: these
// tests run under ThreadSanitizer too.

#include "ImageGenTestSupport.h"

#include "imagegen/ImageGenManager.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tesk::desktop::testing {
namespace {

bool waitFor(const std::function<bool()>& pred, int limitMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

LocalBleedTask workedExample() {
    QImage art(1000, 500, QImage::Format_RGBA8888);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 1000; ++x)
            art.setPixelColor(x, y, (x / 25) % 2 ? QColor(20, 30, 160) : QColor(240, 220, 40));
    LocalBleedTask task;
    task.selection.image = art;
    task.selection.origLeftMm = 10;
    task.selection.origTopMm = 200;
    task.selection.origRightMm = 110;
    task.selection.origBottomMm = 150;
    task.selection.origWidthMm = 100;
    task.selection.origHeightMm = 50;
    task.selection.origLayerName = QStringLiteral("图层 1");
    task.bleedMm = 3;
    task.effectiveBleedMm = 3;
    task.bleedWidthMm = 106;
    task.bleedHeightMm = 56;
    task.canvasHint = QStringLiteral("100×50mm +3mm");
    return task;
}

class LocalBleedWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    std::unique_ptr<ImageGenManager> make() {
        ImageGenHostHooks hooks;
        hooks.toast = [this](const QString& m, bool e) { toasts_.append({m, e}); };
        return std::make_unique<ImageGenManager>(nullptr, hooks, nullptr,
                                                 root_.filePath(QStringLiteral("image-gen")));
    }
    QTemporaryDir root_;
    QList<std::pair<QString, bool>> toasts_;
};

TEST_F(LocalBleedWorkerTest, AFinishedBleedIsAJobOfTheHistory) {
    auto m = make();
    QSignalSpy history(m.get(), &ImageGenManager::historyChanged);
    m->startLocalBleed(workedExample());
    EXPECT_TRUE(m->submitting());
    ASSERT_TRUE(waitFor([&] { return history.size() == 1; }));
    EXPECT_FALSE(m->submitting());
    ASSERT_EQ(m->history().size(), 1);
    const QVariantMap job = m->history().first().toMap();
    EXPECT_TRUE(job.value("id").toString().startsWith(QStringLiteral("local-bleed-")));
    EXPECT_EQ(job.value("jobKind").toString(), QStringLiteral("bleed"));
    EXPECT_EQ(job.value("status").toString(), QStringLiteral("done"));
    EXPECT_EQ(job.value("requestedSize").toString(), QStringLiteral("1060x560"));
    EXPECT_EQ(job.value("model").toString(), QStringLiteral("结构张量流场 · 零接缝"));
    EXPECT_DOUBLE_EQ(job.value("unitCostYuan").toDouble(), 0.0);
    const QVariantMap item = job.value("items").toList().first().toMap();
    EXPECT_DOUBLE_EQ(item.value("bleedEffectiveDpi").toDouble(), 254.0);
    EXPECT_DOUBLE_EQ(item.value("bleedLeftMm").toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(item.value("bleedTopMm").toDouble(), 203.0);
    EXPECT_TRUE(QFileInfo::exists(item.value("bleedFullPath").toString()));
    EXPECT_TRUE(QFileInfo::exists(item.value("bleedRingPath").toString()));
    EXPECT_TRUE(item.value("bleedFullPath").toString().startsWith(m->assetsDir()));
    ASSERT_FALSE(toasts_.isEmpty());
    EXPECT_TRUE(toasts_.last().first.startsWith(QStringLiteral("无痕出血已生成（254 DPI · 流场外推 ")))
        << toasts_.last().first.toStdString();
    EXPECT_FALSE(toasts_.last().second);
    // A second manager reads the same job back from the file.
    m.reset();
    EXPECT_EQ(make()->history().size(), 1);
}

TEST_F(LocalBleedWorkerTest, UnusableInputIsAnErrorAndNoJob) {
    auto m = make();
    LocalBleedTask task = workedExample();
    task.selection.image = task.selection.image.copy(0, 0, 3, 500);
    QSignalSpy busy(m.get(), &ImageGenManager::busyChanged);
    m->startLocalBleed(task);
    ASSERT_TRUE(waitFor([&] { return !m->submitting(); }));
    EXPECT_TRUE(m->history().isEmpty());
    ASSERT_FALSE(toasts_.isEmpty());
    EXPECT_EQ(toasts_.last().first, QStringLiteral("结构张量流场出血计算失败"));
    EXPECT_TRUE(toasts_.last().second);
}

TEST_F(LocalBleedWorkerTest, AManagerDestroyedDuringTheBleedDropsItsOutcome) {
    const int before = localBleedDeliveries();
    auto m = make();
    const QString assets = m->assetsDir();
    m->startLocalBleed(workedExample());
    m.reset();
    // The manager's end waited for the worker (a designer who quits during a bleed): nothing
    // runs on past the application it posts to.
    EXPECT_EQ(runningLocalBleedWorkers(), 0);
    ASSERT_TRUE(waitFor([&] { return localBleedDeliveries() == before + 1; }));
    // The files stay; nobody recorded them.
    EXPECT_EQ(QDir(assets).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(make()->history().isEmpty());
}

// The worker's body hands its outcome over as a queued call: run on the GUI thread itself, the
// outcome arrives with the next turn of the event loop, never inside the call.
TEST_F(LocalBleedWorkerTest, TheWorkersOutcomeComesBackAsAQueuedCall) {
    QTemporaryDir assets;
    LocalBleedTask task = workedExample();
    task.selection.image = task.selection.image.scaled(100, 50);
    task.assetsDir = assets.path();
    std::optional<LocalBleedOutcome> got;
    runLocalBleedWorker(task, QCoreApplication::instance(), [&](LocalBleedOutcome o) { got = std::move(o); });
    EXPECT_FALSE(got.has_value());
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_TRUE(got->ok);
    EXPECT_TRUE(QFileInfo::exists(got->fullPath));
    EXPECT_EQ(got->task.canvasHint, task.canvasHint);
}

TEST_F(LocalBleedWorkerTest, AFullHistoryKeepsSixtyJobs) {
    {
        auto m = make();
        for (int i = 0; i < 60; ++i)
            m->startLocalBleed([] {
                LocalBleedTask t = workedExample();
                t.selection.image = t.selection.image.scaled(100, 50);
                return t;
            }());
        // One at a time would be the views' rule; here sixty run side by side.
        ASSERT_TRUE(waitFor([&] { return m->history().size() == 60; }, 120000));
    }
    auto m = make();
    const QString oldest = m->history().first().toMap().value("id").toString();
    QSignalSpy history(m.get(), &ImageGenManager::historyChanged);
    m->startLocalBleed(workedExample());
    ASSERT_TRUE(waitFor([&] { return history.size() == 1; }));
    EXPECT_EQ(m->history().size(), 60);
    EXPECT_NE(m->history().first().toMap().value("id").toString(), oldest);
    EXPECT_EQ(m->history().last().toMap().value("requestedSize").toString(), QStringLiteral("1060x560"));
}

} // namespace
} // namespace tesk::desktop::testing

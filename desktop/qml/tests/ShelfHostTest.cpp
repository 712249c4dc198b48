// The shelf's menus and parameter modal against the simulated Illustrator with the real
// plug-in: previews from the modal that overlap a slow capsule, read back from the document
// (exactly one change after a confirm or a run, none after a cancel), the menu's run, pin and
// menu registration landing in the plug-in, a number the schema writes as text, and the icon
// entry beside tesk-cloud drawing.

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "AgentE2eFixture.h"
#include "ShelfViewTestSupport.h"
#include "controller/HostLink.h"

namespace tesk::desktop::testing {
namespace {

// About 300 ms of work before its paths, so a preview is still running when the next is asked for.
// Four paths it refuses, after drawing them: a script that fails on some values.
const char* const kSlowPaths =
    "const t0 = Date.now(); while (Date.now() - t0 < 300) {}\n"
    "for (let i = 0; i < params.count; i++) doc.addPath([[0, 0], [10, 0], [10, 10]], "
    "{ closed: true });\n"
    "if (params.count === 4) throw new Error('四条不行');\nreturn params.count;";

class ShelfHostTest : public OpenedWindowTest<AgentE2eTest> {
protected:
    bool openShelf() {
        TeskController& c = controller();
        const QVariantList schema{QVariantMap{{"key", "count"},
                                              {"label", "数量"},
                                              {"type", "number"},
                                              {"defaultValue", 1},
                                              {"min", 0},
                                              {"max", 5}}};
        if (c.shelf()
                ->upsertCapsule(
                    {{"id", "slow"}, {"name", "加路径"}, {"code", kSlowPaths}, {"paramsSchema", schema}},
                    "grp-local", QString())
                .isEmpty())
            return false;
        c.refreshShelfModels();
        return openWindow();
    }
    QObject* shelf() const { return shelfView(*ui_); }
    QObject* popup(const QString& key) const { return shelfPopup(*ui_, key); }
    QVariant live(const QString& id) const { return liveCapsule(*ui_, id); }
    bool openParams() {
        QMetaObject::invokeMethod(shelf(), "openParamDialogFor", Q_ARG(QVariant, live("slow")));
        return ui_->waitShown(QStringLiteral("previewSwitch")) != nullptr;
    }
    bool openMenu() {
        QObject* menu = popup(QStringLiteral("scriptCtxMenu"));
        if (!menu) return false;
        menu->setProperty("targetCapsule", live("slow"));
        QMetaObject::invokeMethod(shelf(), "openContextPopup", Q_ARG(QVariant, QVariant::fromValue(menu)),
                                  Q_ARG(QVariant, QVariant::fromValue(shelf())), Q_ARG(double, 60.0),
                                  Q_ARG(double, 120.0), Q_ARG(bool, false), Q_ARG(double, 0.0));
        return waitUntil([&] { return menu->property("opened").toBool(); });
    }
    QObject* modal() const { return popup(QStringLiteral("paramPopup")); }
    bool applied() const {
        return modal()->property("previewApplied").toBool() && !modal()->property("previewDirty").toBool();
    }
    void retypeCount(const QString& text) const {
        ASSERT_TRUE(ui_->click(QStringLiteral("paramField_count")));
        ui_->key(Qt::Key_A, Qt::ControlModifier);
        ui_->type(text);
    }
    int paths() { return readDocument("return doc.getStats().totalPaths;").toInt(); }
    // Opens the capsule's form, sets its count to 1 and turns the preview on, until it has landed.
    void previewACountOfOne() {
        ASSERT_TRUE(openParams());
        retypeCount(QStringLiteral("1"));
        ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
        ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
    }
    bool settled() {
        return waitUntil([&] { return controller().hostLink()->idle() && !controller().busy(); });
    }
};

TEST_F(ShelfHostTest, PreviewsFromTheModalLeaveExactlyWhatWasConfirmed) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openShelf());
    const int paths0 = paths();
    const int undo0 = undoDepth();

    // The switch starts a preview; edits while it runs are previewed after it, newest only.
    ASSERT_TRUE(openParams());
    ASSERT_TRUE(ui_->property("previewSwitch", "enabled").toBool());
    ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
    retypeCount(QStringLiteral("2"));
    retypeCount(QStringLiteral("3"));
    ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
    EXPECT_EQ(ui_->property("previewLabel", "text").toString(),
              QStringLiteral("实时画布预览（已生效，取消将自动回滚）"));
    EXPECT_EQ(ui_->property("runWithParamBtn", "text").toString(), QStringLiteral("确认保留并记住参数"));
    EXPECT_EQ(paths(), paths0 + 3);
    EXPECT_EQ(undoDepth(), undo0 + 1);
    ui_->screenshot(QStringLiteral("shelf-param-preview"));
    // Off and on again: the preview goes at once, then comes back with the same values.
    ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(paths(), paths0);
    EXPECT_EQ(ui_->property("previewLabel", "text").toString(), QStringLiteral("实时画布预览"));
    ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
    ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
    EXPECT_EQ(paths(), paths0 + 3);

    // Confirmed: the preview stays as the one change and the values are remembered.
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(paths(), paths0 + 3);
    EXPECT_EQ(undoDepth(), undo0 + 1);
    EXPECT_EQ(controller().shelf()->lastParams().value("slow").value("count").toInt(), 3);

    // Cancelled while the first preview still runs: nothing of it stays. Every opening starts
    // with the preview off.
    ASSERT_TRUE(openParams());
    EXPECT_FALSE(ui_->property("previewSwitch", "checked").toBool());
    ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
    EXPECT_TRUE(ui_->property("previewSwitch", "checked").toBool());
    EXPECT_EQ(modal()->property("previewsPending").toInt(), 1);
    ASSERT_TRUE(ui_->click(QStringLiteral("cancelParamBtn")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(paths(), paths0 + 3);
    EXPECT_EQ(undoDepth(), undo0 + 1);

    // Run while a preview runs: the run takes its place, one change more.
    ASSERT_TRUE(openParams());
    EXPECT_FALSE(ui_->property("previewSwitch", "checked").toBool());
    ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
    EXPECT_EQ(modal()->property("previewsPending").toInt(), 1);
    retypeCount(QStringLiteral("2"));
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return paths() == paths0 + 5; }));
    EXPECT_EQ(undoDepth(), undo0 + 2);
    EXPECT_EQ(controller().shelf()->lastParams().value("slow").value("count").toInt(), 2);
}

// Closing the form, or a new value while it stays open, takes its preview back only while the
// preview is still the document's last step: work done in Illustrator after it (an agent's script,
// an undo by hand and a new step) is never undone in its place, and the designer is told that the
// preview stayed and how to remove it. A preview that changed nothing left no step: nothing is
// undone for it.
TEST_F(ShelfHostTest, TheFormUndoesItsPreviewOnlyWhileItIsTheLastStep) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openShelf());
    const auto step = [&] {
        const HostEvalOutcome run = evalInSim(
            QStringLiteral("doc.addPath([[200, 200], [260, 200], [260, 240]], { closed: true }); return 1;"),
            false);
        EXPECT_TRUE(run.ok) << run.error.toStdString();
    };
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        int pathsAfterClosing; // beside those there were before the preview
        bool kept;             // the preview stays and the designer is told
        int count = 1;         // the previewed value: the paths the preview adds
    };
    const Case cases[] = {
        {"nothing else happened", [] {}, 0, false},
        {"an agent's script landed", step, 2, true},
        {"the preview was undone by hand", designerUndoInSim, 0, false},
        {"the preview was undone by hand, then another step made",
         [&] {
             designerUndoInSim();
             step();
         },
         1, true},
        {"the preview changed nothing", [] {}, 0, false, 0},
        {"the preview changed nothing, then an agent's script landed", step, 1, false, 0},
    };
    const QString keptText = QStringLiteral(
        "预览没有撤销：预览之后 Illustrator 里的文档又有了改动，自动撤销会把这些改动一起撤掉。如不需要预览"
        "的结果，请在 Illustrator 中按 Ctrl+Z 逐步撤销，直到撤掉「预览：加路径」这一步。");
    for (const bool edited : {false, true})
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            SCOPED_TRACE(edited ? "a new value, then the form closes" : "the form closes");
            step(); // earlier work of the designer's, which no undo of the form may take back
            const int paths0 = paths();
            ASSERT_TRUE(openParams());
            retypeCount(QString::number(k.count));
            ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
            ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
            ASSERT_EQ(paths(), paths0 + k.count);
            k.meanwhile();

            QSignalSpy toasts(&controller(), &TeskController::toastChanged);
            if (edited) {
                // The new preview (two paths) replaces the old one only where that is the last step.
                retypeCount(QStringLiteral("2"));
                ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
                EXPECT_EQ(paths(), paths0 + k.pathsAfterClosing + 2);
                EXPECT_EQ(toasts.count(), k.kept ? 1 : 0) << controller().lastToast().toStdString();
                if (k.kept) {
                    EXPECT_EQ(controller().lastToast(), keptText);
                    EXPECT_TRUE(controller().lastToastIsError());
                }
                toasts.clear();
            }
            ASSERT_TRUE(ui_->click(QStringLiteral("cancelParamBtn")));
            ASSERT_TRUE(settled());
            EXPECT_EQ(paths(), paths0 + k.pathsAfterClosing);
            if (k.kept && !edited) {
                EXPECT_EQ(toasts.count(), 1);
                EXPECT_EQ(controller().lastToast(), keptText);
                EXPECT_TRUE(controller().lastToastIsError());
            } else {
                // After a new value the last preview is the new one, which goes quietly.
                EXPECT_EQ(toasts.count(), 0) << controller().lastToast().toStdString();
            }
        }
}

// A value the capsule's script fails on: the plug-in takes the failed run back, the previous
// preview was undone before it, and the form says nothing is applied. A new value then previews
// on a clean canvas, and closing the form leaves the document as it was before the first preview.
TEST_F(ShelfHostTest, APreviewThatFailsLeavesNoPreviewBehind) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openShelf());
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "a new value, then the form closes" : "the form closes");
        const int paths0 = paths();
        const int undo0 = undoDepth();
        ASSERT_NO_FATAL_FAILURE(previewACountOfOne());
        ASSERT_EQ(paths(), paths0 + 1);

        QSignalSpy finished(&controller(), &TeskController::capsulePreviewFinished);
        retypeCount(QStringLiteral("4"));
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1 && settled(); }));
        EXPECT_FALSE(finished.at(0).at(1).toBool());
        EXPECT_TRUE(controller().lastToast().contains(QStringLiteral("四条不行")))
            << controller().lastToast().toStdString();
        EXPECT_EQ(paths(), paths0);
        EXPECT_EQ(undoDepth(), undo0);
        EXPECT_EQ(ui_->property("previewLabel", "text").toString(), QStringLiteral("实时画布预览"));
        EXPECT_EQ(ui_->property("runWithParamBtn", "text").toString(), QStringLiteral("运行并记住参数"));
        if (edited) {
            retypeCount(QStringLiteral("2"));
            ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
            EXPECT_EQ(paths(), paths0 + 2);
            EXPECT_EQ(undoDepth(), undo0 + 1);
        }
        ASSERT_TRUE(ui_->click(QStringLiteral("cancelParamBtn")));
        ASSERT_TRUE(settled());
        EXPECT_EQ(paths(), paths0);
        EXPECT_EQ(undoDepth(), undo0);
    }
}

// Confirmed with values the canvas does not show yet, the form runs one more preview and closes.
// Opened again while that preview still runs (or still waits behind the one running), the form
// must not take the confirmed preview back: not by its own preview, its closing, nor its run.
TEST_F(ShelfHostTest, AConfirmedPreviewStillRunningStaysWhenTheFormOpensAgain) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openShelf());
    struct Case {
        const char* what;
        bool behindAnother; // confirmed while the preview of an earlier value runs
        bool runs;          // the form opened again runs instead of closing
    };
    for (const Case k :
         {Case{"the preview, then cancelled", false, false},
          Case{"the preview behind another, then cancelled", true, false}, Case{"a run", false, true}}) {
        SCOPED_TRACE(k.what);
        const int paths0 = paths();
        const int undo0 = undoDepth();
        ASSERT_NO_FATAL_FAILURE(previewACountOfOne());
        if (k.behindAnother) {
            retypeCount(QStringLiteral("3"));
            ASSERT_TRUE(waitUntil([&] { return modal()->property("previewsPending").toInt() == 1; }));
        }
        retypeCount(QStringLiteral("2"));
        ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
        ASSERT_FALSE(controller().hostLink()->idle()) << "the confirmed preview already landed";

        ASSERT_TRUE(openParams());
        ASSERT_FALSE(controller().hostLink()->idle()) << "the confirmed preview landed before the opening";
        if (k.runs) {
            retypeCount(QStringLiteral("1"));
            ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
        } else {
            ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
            ASSERT_TRUE(ui_->click(QStringLiteral("cancelParamBtn")));
        }
        ASSERT_TRUE(waitUntil([&] { return !modal()->property("visible").toBool() && settled(); }));
        EXPECT_EQ(paths(), paths0 + 2 + (k.runs ? 1 : 0)) << "the confirmed preview was taken back";
        EXPECT_EQ(undoDepth(), undo0 + 1 + (k.runs ? 1 : 0));
    }
}

// Illustrator refuses the undo before the next preview (a dialog of its own holds it, say): the
// new preview does not run and the earlier one stays in the document. The form shows nothing new
// applied, yet that earlier preview is still the form's: the next value and the closing take it
// back, rather than leave it under the next preview or as if it were the designer's own work.
TEST_F(ShelfHostTest, APreviewLeftByARefusedUndoIsTakenBackByTheNextValueAndTheClosing) {
    using nlohmann::json;
    // The document as the preview steps on its history, and the answer that refuses an undo.
    struct Document {
        std::mutex lock;
        int steps = 0;
        std::function<TestHost::Answer(const json&)> refuseUndo;
    };
    auto cases = TestHost::undoFailures();
    cases.erase(std::remove_if(cases.begin(), cases.end(), [](const auto& k) { return !k.staysConnected; }),
                cases.end());
    cases.push_back({"taken back unrun while a dialog held Illustrator",
                     [](const json& r) { return TestHost::Answer::error(r, -32003, "not run"); }, "", true});
    auto document = std::make_shared<Document>();
    TestHost host(kPluginPipe, [document](const json& r) {
        std::lock_guard<std::mutex> guard(document->lock);
        const std::string method = r.value("method", std::string());
        if (method == "context.getSnapshot")
            return TestHost::Answer::result(r, TestHost::snapshot("测试.ai", document->steps));
        if (method == "runtime.undo") {
            if (document->refuseUndo) return document->refuseUndo(r);
            if (document->steps > 0) --document->steps;
            return TestHost::Answer::result(r, {{"ok", true},
                                                {"undoneTransaction", "预览：加路径"},
                                                {"summary", TestHost::snapshot("测试.ai", document->steps)}});
        }
        if (method == "runtime.eval" &&
            r["params"].value("transactionName", std::string()).rfind("预览", 0) == 0) {
            ++document->steps;
            return TestHost::Answer::result(r, {{"ok", true},
                                                {"transactionName", "预览：加路径"},
                                                {"undoDepthBefore", document->steps - 1},
                                                {"summary", TestHost::snapshot("测试.ai", document->steps)}});
        }
        return TestHost::defaultAnswer(r);
    });
    controller().connectOrLaunchMockHost();
    settle(controller());
    ASSERT_TRUE(controller().connected());
    ASSERT_TRUE(openShelf());
    const auto steps = [&] {
        std::lock_guard<std::mutex> guard(document->lock);
        return document->steps;
    };
    const auto refuseUndo = [&](std::function<TestHost::Answer(const json&)> answer) {
        std::lock_guard<std::mutex> guard(document->lock);
        document->refuseUndo = std::move(answer);
    };
    for (const auto& k : cases)
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(k.what);
            SCOPED_TRACE(edited ? "a new value, then the form closes" : "the form closes");
            const int steps0 = steps();
            ASSERT_TRUE(openParams());
            retypeCount(QStringLiteral("1"));
            ASSERT_TRUE(ui_->click(QStringLiteral("previewSwitch")));
            ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
            ASSERT_EQ(steps(), steps0 + 1);

            refuseUndo(k.undo);
            QSignalSpy finished(&controller(), &TeskController::capsulePreviewFinished);
            retypeCount(QStringLiteral("2"));
            ASSERT_TRUE(waitUntil([&] { return finished.count() == 1 && settled(); }));
            EXPECT_FALSE(finished.at(0).at(1).toBool());
            EXPECT_EQ(steps(), steps0 + 1);
            EXPECT_EQ(ui_->property("previewLabel", "text").toString(), QStringLiteral("实时画布预览"));
            refuseUndo(nullptr);

            if (edited) {
                retypeCount(QStringLiteral("3"));
                ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
                EXPECT_EQ(steps(), steps0 + 1) << "the new preview lies on the one left";
            }
            ASSERT_TRUE(ui_->click(QStringLiteral("cancelParamBtn")));
            ASSERT_TRUE(waitUntil([&] { return !modal()->property("visible").toBool() && settled(); }));
            EXPECT_EQ(steps(), steps0) << "a preview stayed after the form closed";
        }
}

// With Illustrator's history full, every new step pushes its oldest one out: the history is no
// deeper after the preview than during it, yet the preview is still the last step, and a new
// value and then closing the form take it back rather than leave previews piled up.
TEST_F(ShelfHostTest, TheFormUndoesItsPreviewWithTheHistoryFull) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openShelf());
    const int levels = 200; // the simulated Illustrator's undo levels
    for (int i = 0; i <= levels; ++i) {
        const HostEvalOutcome run = evalInSim(
            QStringLiteral("doc.addPath([[200, 200], [260, 200], [260, 240]], { closed: true }); return 1;"),
            false);
        ASSERT_TRUE(run.ok) << run.error.toStdString();
    }
    const int paths0 = paths();
    ASSERT_NO_FATAL_FAILURE(previewACountOfOne());
    ASSERT_EQ(paths(), paths0 + 1);

    QSignalSpy toasts(&controller(), &TeskController::toastChanged);
    retypeCount(QStringLiteral("2"));
    ASSERT_TRUE(waitUntil([&] { return applied() && settled(); }));
    EXPECT_EQ(paths(), paths0 + 2);
    ASSERT_TRUE(ui_->click(QStringLiteral("cancelParamBtn")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(paths(), paths0);
    EXPECT_EQ(toasts.count(), 0) << controller().lastToast().toStdString();
}

TEST_F(ShelfHostTest, TheMenuRunsPinsAndRegistersTheCapsuleInThePlugin) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openShelf());
    const int paths0 = paths();

    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuRun")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return paths() == paths0 + 1; })); // the default count

    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuPin")));
    ASSERT_TRUE(
        waitUntil([&] { return controller().lastToast().contains(QStringLiteral("钉到 Illustrator")); }));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("已将「加路径」钉到 Illustrator 顶部控制条"));
    bool pinned = false;
    for (const QVariant& g : readDocument("return ui.controlBar.list().groups;").toList())
        pinned = pinned || g.toMap().value("id").toString() == QStringLiteral("cap_slow");
    EXPECT_TRUE(pinned);

    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuNativeMenu")));
    ASSERT_TRUE(waitUntil([&] { return controller().lastToast().contains(QStringLiteral("原生菜单")); }));
    EXPECT_FALSE(controller().lastToastIsError()) << controller().lastToast().toStdString();
    // The plug-in lists its items under its own menu, "TESK 原生工作台".
    bool listed = false;
    for (const QVariant& item : readDocument("return ui.menu.list().items;").toList())
        listed =
            listed || item.toMap().value("shortcutKey").toString() == QStringLiteral("TESK.Capsule.slow");
    EXPECT_TRUE(listed);
}

// The guide's first command sent while logged out starts no run, and its banner waits for one:
// a capsule run from the shelf, busy as it keeps the window, is not that run and shows no
// success for the refused command; a prompt the chat runs afterwards is, and the banner shows.
TEST_F(ShelfHostTest, ACapsuleRunIsNotTheRunARefusedFirstCommandWaitsFor) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openShelf());
    TeskController& c = controller();
    ASSERT_FALSE(c.loggedIn());
    c.startOnboardingFirstCommand(QStringLiteral("外扩 3mm 刀线"), QStringLiteral("第一次外扩"));
    ASSERT_TRUE(c.onboardingMissionAwaitsRun());
    ASSERT_TRUE(settled());

    const int paths0 = paths();
    QSignalSpy busy(&c, &TeskController::busyChanged);
    c.runCapsuleById(QStringLiteral("slow"), {}, false);
    ASSERT_TRUE(waitUntil([&] { return paths() == paths0 + 1; }));
    ASSERT_TRUE(settled());
    EXPECT_GE(busy.count(), 2) << "the run kept the window busy";
    EXPECT_TRUE(c.onboardingMissionAwaitsRun());
    EXPECT_FALSE(ui_->shown(QStringLiteral("missionBanner")))
        << ui_->property("missionLbl", "text").toString().toStdString();

    c.sendPrompt(QStringLiteral("演示多步循环"));
    EXPECT_FALSE(c.onboardingMissionAwaitsRun());
    ASSERT_NE(ui_->waitShown(QStringLiteral("missionBanner")), nullptr);
    ASSERT_TRUE(waitForRunEnd());
}

// A number field whose default the schema writes as text reaches the script as a number, from a
// plain run and from the form: as text, count + 1 would be the text " 3 1" and the run would draw
// nothing, without a word.
TEST_F(ShelfHostTest, ANumberWrittenAsTextInTheSchemaRunsAsANumber) {
    ASSERT_TRUE(startSim(simpleDocument()));
    const QVariantList schema{
        QVariantMap{{"key", "count"}, {"label", "数量"}, {"type", "number"}, {"defaultValue", " 3 "}}};
    ASSERT_FALSE(controller()
                     .shelf()
                     ->upsertCapsule({{"id", "texty"},
                                      {"name", "文字数量"},
                                      {"code", "for (let i = 0; i < params.count + 1; i++) "
                                               "doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true });"},
                                      {"paramsSchema", schema}},
                                     "grp-local", QString())
                     .isEmpty());
    controller().refreshShelfModels();
    ASSERT_TRUE(openWindow());
    const int paths0 = paths();

    QObject* menu = popup(QStringLiteral("scriptCtxMenu"));
    ASSERT_NE(menu, nullptr);
    menu->setProperty("targetCapsule", live("texty"));
    QMetaObject::invokeMethod(shelf(), "openContextPopup", Q_ARG(QVariant, QVariant::fromValue(menu)),
                              Q_ARG(QVariant, QVariant::fromValue(shelf())), Q_ARG(double, 60.0),
                              Q_ARG(double, 120.0), Q_ARG(bool, false), Q_ARG(double, 0.0));
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuRun")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return paths() != paths0; }));
    EXPECT_EQ(paths(), paths0 + 4);

    // The form starts from the number and remembers it as one.
    QMetaObject::invokeMethod(shelf(), "openParamDialogFor", Q_ARG(QVariant, live("texty")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("runWithParamBtn")));
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return paths() != paths0 + 4; }));
    EXPECT_EQ(paths(), paths0 + 8);
    EXPECT_EQ(controller().shelf()->lastParams().value("texty").value("count").typeId(), QMetaType::Double);
}

// A field without a value shows what its editor shows for none (a 0, an off switch, the first
// option, the magenta swatch, an empty box), yet the form's run leaves it unset, so that a script
// asking whether the designer set it (`p.x == null`) still can; a field hidden by its rule is no
// different, and a value the schema gives reaches the script as given.
TEST_F(ShelfHostTest, FieldsWithoutAValueReachTheScriptUnset) {
    ASSERT_TRUE(startSim(simpleDocument()));
    struct Row {
        QVariantMap field;
        const char* shownBy; // the property of the field's editor that shows the value
        QVariant shown;
        QJsonValue received;
    };
    const QVariantList options{QVariantMap{{"label", "甲"}, {"value", "a"}},
                               QVariantMap{{"label", "乙"}, {"value", "b"}}};
    const QJsonValue unset(QStringLiteral("未设"));
    const Row rows[] = {
        {{{"key", "n"}, {"type", "number"}}, "text", "0", unset},
        {{{"key", "s"}, {"type", "number"}, {"min", 2}, {"max", 8}, {"step", 1}}, "text", "0", unset},
        {{{"key", "b"}, {"type", "boolean"}}, "checked", false, unset},
        {{{"key", "o"}, {"type", "select"}, {"options", options}}, "displayText", "甲", unset},
        {{{"key", "c"}, {"type", "color"}}, nullptr, {}, unset},
        {{{"key", "f"}, {"type", "font"}}, "editText", "", unset},
        {{{"key", "p"}, {"type", "folder"}}, "text", "", unset},
        {{{"key", "t"}, {"type", "text"}}, "text", "", unset},
        {{{"key", "z"}, {"type", "number"}, {"defaultValue", QVariant::fromValue(nullptr)}},
         "text",
         "0",
         unset},
        {{{"key", "h"}, {"type", "number"}, {"visibleWhen", QVariantMap{{"key", "b"}, {"equals", true}}}},
         nullptr,
         {},
         unset},
        {{{"key", "g"}, {"type", "number"}, {"defaultValue", 3}}, "text", "3", 3},
    };
    QVariantList schema;
    QStringList keys;
    for (const Row& r : rows) {
        schema << r.field;
        keys << "'" + r.field.value("key").toString() + "'";
    }
    const QString code = "var o = {}; [" + keys.join(',') +
                         "].forEach(function (k) { o[k] = params[k] == null ? '未设' : params[k]; });"
                         " console.log('收到 ' + JSON.stringify(o)); return 1;";
    ASSERT_FALSE(
        controller()
            .shelf()
            ->upsertCapsule({{"id", "bare"}, {"name", "无默认值"}, {"code", code}, {"paramsSchema", schema}},
                            "grp-local", QString())
            .isEmpty());
    controller().refreshShelfModels();
    ASSERT_TRUE(openWindow());
    QMetaObject::invokeMethod(shelf(), "openParamDialogFor", Q_ARG(QVariant, live("bare")));
    ASSERT_TRUE(ui_->waitShown(QStringLiteral("runWithParamBtn")));
    for (const Row& r : rows) {
        if (r.shownBy == nullptr) continue;
        const QString key = r.field.value("key").toString();
        EXPECT_EQ(ui_->property(QStringLiteral("paramField_") + key, r.shownBy), r.shown)
            << key.toStdString();
    }
    EXPECT_EQ(ui_->property(QStringLiteral("paramSwatch_c"), "color").value<QColor>(), QColor(255, 0, 255));

    const qsizetype before = controller().messages().size();
    ASSERT_TRUE(ui_->click(QStringLiteral("runWithParamBtn")));
    QString logged;
    ASSERT_TRUE(waitUntil([&] {
        const QVariantList all = controller().messages();
        for (qsizetype i = before; i < all.size(); ++i)
            for (const QString& line : all.at(i).toMap().value("body").toString().split(u'\n'))
                if (line.startsWith(QStringLiteral("收到 "))) logged = line.mid(3);
        return !logged.isEmpty();
    }));
    const QJsonObject received = QJsonDocument::fromJson(logged.toUtf8()).object();
    for (const Row& r : rows) {
        const QString key = r.field.value("key").toString();
        EXPECT_EQ(received.value(key), r.received) << key.toStdString() << " in " << logged.toStdString();
    }
}

// The icon entry while the hosted model draws: greyed with its own text, back when the drawing
// has landed on the tile's record, without reopening the menu.
TEST_F(ShelfHostTest, TheIconEntryWaitsWhileTheModelDraws) {
    const QJsonObject drawn{{"iconSvgPath", "M4 8h16v8H4z"}, {"accentColor", "#16A34A"}};
    ASSERT_TRUE(startCloud(modelScript({rule(QJsonObject{{"endpoint", "chat"}, {"user", "codeSnippet"}},
                                             QJsonObject{{"json", drawn}, {"delayMs", 400}})})));
    ASSERT_TRUE(openShelf());
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(ui_->click(QStringLiteral("capMenuIcon")));
    ASSERT_TRUE(waitUntil([&] { return controller().iconGeneratingIds().contains("slow"); }));
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(ui_->property("capMenuIcon", "text").toString(), QStringLiteral("AI 正在绘制图标…"));
    EXPECT_FALSE(ui_->property("capMenuIcon", "enabled").toBool());
    ASSERT_TRUE(waitUntil([&] { return controller().iconGeneratingIds().isEmpty(); }));
    EXPECT_EQ(ui_->property("capMenuIcon", "text").toString(), QStringLiteral("AI 绘制 / 重绘矢量图标"));
    EXPECT_TRUE(ui_->property("capMenuIcon", "enabled").toBool());
    EXPECT_EQ(controller().getCapsuleDetail("slow").value("iconSvg").toString(),
              QStringLiteral("M4 8h16v8H4z"));
    EXPECT_EQ(controller().lastToast(), QStringLiteral("✨ 已为「加路径」绘制专属矢量图标"));
}

} // namespace
} // namespace tesk::desktop::testing

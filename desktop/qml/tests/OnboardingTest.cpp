// The onboarding guide in the real window beside the real controller: it opens on the
// controller's clock (850 ms after a start with a saved login, 450 ms after a first login
// through tesk-cloud), moves through its steps, docks the window, is skipped, completed or
// replayed; its plug-in step follows rescans and installs on a stand-in Windows machine, its
// sample step opens the sample in the simulated Illustrator (read back through the real
// plug-in), and its last step sends a mission that the demo model carries out on the sample.

#include "AgentE2eFixture.h"
#include "HomeTestSupport.h"
#include "OnboardingTestSupport.h"
#include "WindowFixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace tesk::desktop::testing {
namespace {

const QString kAi25 = QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2025");
const QString kMission0Title = QStringLiteral("异形刀线 + 自动标注 + 2×2 拼版");

QString labelOf(QQuickItem* button) {
    if (!button) return {};
    QQuickItem* content = button->property("contentItem").value<QQuickItem*>();
    if (!content) return {};
    if (content->property("text").isValid()) return content->property("text").toString();
    // An icon-and-label row: the label is its text child.
    for (QQuickItem* child : content->childItems())
        if (child->property("text").isValid() && child->isVisible())
            return child->property("text").toString();
    return {};
}

// What every guide test needs of the window.
template <typename Base> class GuideDriving : public Base {
protected:
    bool guideOpen() const { return ui().property(QStringLiteral("onboardingDialog"), "opened").toBool(); }
    int step() const { return ui().property(QStringLiteral("onboardingDialog"), "currentStep").toInt(); }
    QString text(const char* name) const {
        return ui().property(QString::fromLatin1(name), "text").toString();
    }
    QString footPrimary() const { return text("primaryFootLabel"); }
    QString footLeft() const { return labelOf(ui().item(QStringLiteral("leftFootBtn"))); }
    QStringList shownTexts(const char* name) const {
        QStringList out;
        for (QObject* o : ui().objects(QString::fromLatin1(name)))
            if (MainWindowDriver::shown(qobject_cast<QQuickItem*>(o))) out << o->property("text").toString();
        return out;
    }
    bool clickPill(int idx) const { return ui().click(ui().shownItem(QStringLiteral("stepPill"), idx)); }
    virtual MainWindowDriver& ui() const = 0;
};

class OnboardingGuideTest : public GuideDriving<StandInMachineTest> {
protected:
    void SetUp() override {
        GuideDriving::SetUp();
        machine_->addIllustrator(kAi25);
        machine_->shipPackage("0.9.4");
    }
    MainWindowDriver& ui() const override { return *ui_; }
};

// A start with a saved login opens the guide 850 ms later, on the controller's clock; every
// transition of the footer and the stepper; Escape leaves it unfinished, the close button
// finishes it, and the home tab's entry replays it from the start.
TEST_F(OnboardingGuideTest, OpensAtStartWithASavedLoginAndMovesThroughItsSteps) {
    storeLogin();
    ASSERT_TRUE(openWindow());
    clock_->advance(849);
    EXPECT_FALSE(guideOpen());
    clock_->advance(1);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    QObject* guide = ui_->object(QStringLiteral("onboardingDialog"));
    EXPECT_EQ(guide->property("width").toReal(), 374);
    EXPECT_EQ(guide->property("height").toReal(), 636);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(footLeft(), QStringLiteral("跳过引导"));
    EXPECT_EQ(footPrimary(), QStringLiteral("下一步：打开示例"));
    EXPECT_FALSE(ui_->shown(QStringLiteral("prefillBtn")));

    ASSERT_TRUE(ui_->click(QStringLiteral("primaryFootBtn")));
    EXPECT_EQ(step(), 1);
    EXPECT_TRUE(ui_->shown(QStringLiteral("openPdfBtn")));
    EXPECT_EQ(footLeft(), QStringLiteral("上一步"));
    EXPECT_EQ(footPrimary(), QStringLiteral("下一步：第一条指令"));
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryFootBtn")));
    EXPECT_EQ(step(), 2);
    EXPECT_TRUE(ui_->shown(QStringLiteral("prefillBtn")));
    EXPECT_EQ(footPrimary(), QStringLiteral("立即执行首条指令"));
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("missionCard"), 2)));
    EXPECT_EQ(ui_->property(QStringLiteral("onboardingDialog"), "selectedMissionIndex").toInt(), 2);
    // By the keyboard alone: Tab reaches a mission, Space chooses it.
    QQuickItem* second = ui_->shownItem(QStringLiteral("missionCard"), 1);
    ASSERT_TRUE(ui_->tabTo(second, 10)) << "Tab reached " << ui_->focusedName().toStdString();
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(ui_->property(QStringLiteral("onboardingDialog"), "selectedMissionIndex").toInt(), 1);
    ASSERT_TRUE(ui_->click(QStringLiteral("leftFootBtn")));
    EXPECT_EQ(step(), 1);
    ASSERT_TRUE(clickPill(2));
    EXPECT_EQ(step(), 2);
    ASSERT_TRUE(clickPill(0));
    EXPECT_EQ(step(), 0);
    ASSERT_TRUE(clickPill(2));

    // Escape: closed, not completed; the replay opens at step 0 with mission 0.
    ui_->key(Qt::Key_Escape);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !guideOpen(); }));
    EXPECT_FALSE(c().onboardingCompleted());
    // "开始引导" of the home tab replays it, from step 0 with mission 0.
    ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn3")));
    QQuickItem* replay = ui_->waitShown(QStringLiteral("replayOnboardingBtn"));
    ASSERT_TRUE(scrollIntoView(*ui_, replay));
    ASSERT_TRUE(ui_->click(replay));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(ui_->property(QStringLiteral("onboardingDialog"), "selectedMissionIndex").toInt(), 0);

    // A press on the dimmed area does not close it; the header's close button completes it.
    ui_->pressOutside();
    EXPECT_TRUE(guideOpen());
    ASSERT_TRUE(ui_->click(QStringLiteral("closeGuideBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !guideOpen(); }));
    EXPECT_TRUE(c().onboardingCompleted());
    EXPECT_TRUE(
        readFile(dataPath(QStringLiteral("ui_prefs.json"))).contains("\"onboardingCompleted\": true"));

    // Completed: a replay still opens it and leaves it completed; "跳过引导" closes it.
    c().resetAndOpenOnboarding();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    ASSERT_TRUE(ui_->click(QStringLiteral("leftFootBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !guideOpen(); }));
    EXPECT_TRUE(c().onboardingCompleted());
}

// By the keyboard alone: Tab reaches each step of the stepper, Space or Enter goes to it; on a
// short window a mission reached by Tab is scrolled back into view.
TEST_F(OnboardingGuideTest, TheKeysReachTheStepsAndBringTheMissionTheyReachIntoView) {
    ASSERT_TRUE(openWindow());
    ui_->window()->resize(350, 540);
    c().resetAndOpenOnboarding();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    ASSERT_TRUE(ui_->tabTo(ui_->shownItem(QStringLiteral("stepPill"), 2), 10))
        << "Tab reached " << ui_->focusedName().toStdString();
    EXPECT_TRUE(ui_->shown(QStringLiteral("stepPillFocusRing")));
    ui_->key(Qt::Key_Space);
    EXPECT_EQ(step(), 2);
    ASSERT_TRUE(ui_->tabTo(ui_->shownItem(QStringLiteral("stepPill"), 1), 10));
    ui_->key(Qt::Key_Return);
    EXPECT_EQ(step(), 1);
    ASSERT_TRUE(ui_->tabTo(ui_->shownItem(QStringLiteral("stepPill"), 2), 10));
    ui_->key(Qt::Key_Enter);
    EXPECT_EQ(step(), 2);

    auto* body = qobject_cast<QQuickItem*>(ui_->object(QStringLiteral("guideBody")));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] {
        return body->property("contentHeight").toReal() > body->height() + 40;
    })) << "the missions fit the short guide";
    QQuickItem* first = ui_->shownItem(QStringLiteral("missionCard"), 0);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 20; ++i)
        ui_->wheel(body, QPoint(0, -120));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !MainWindowDriver::within(first, body); }));
    ASSERT_TRUE(ui_->tabTo(first, 12)) << "Tab reached " << ui_->focusedName().toStdString();
    EXPECT_TRUE(MainWindowDriver::waitFor([&] { return MainWindowDriver::within(first, body); }))
        << "contentY " << body->property("contentY").toReal();
}

// The guide, the plug-in setup and the usage statistics hold the keys as the other dialogs do:
// Tab moves inside the dialog, Escape closes it and the keys go back to the composer the
// designer was typing in.
TEST_F(OnboardingGuideTest, TheGuideSetupAndUsageDialogsTakeTheKeysAndGiveThemBack) {
    ASSERT_TRUE(openWindow());
    struct Case {
        const char* dialog;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"onboardingDialog", [&] { c().resetAndOpenOnboarding(); }},
        {"adapterSetupDialog", [&] { emit c().requestOpenAdapterSetupDialog(QStringLiteral("install")); }},
        {"usageStatsPopup",
         [&] { QMetaObject::invokeMethod(ui_->dialog(QStringLiteral("usageStatsPopup")), "open"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dialog);
        ASSERT_TRUE(ui_->click(QStringLiteral("tabBtn0")));
        ASSERT_TRUE(ui_->click(QStringLiteral("promptEdit")));
        ASSERT_EQ(ui_->focusedName(), QStringLiteral("promptEdit"));
        const QString name = QString::fromLatin1(k.dialog);
        k.open();
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->property(name, "opened").toBool(); }));
        auto* content = ui_->object(name)->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(content, nullptr);
        auto inside = [&] {
            for (QQuickItem* p = ui_->window()->activeFocusItem(); p; p = p->parentItem())
                if (p == content) return true;
            return false;
        };
        for (int i = 0; i < 3; ++i) {
            ui_->key(Qt::Key_Tab);
            EXPECT_TRUE(inside()) << "Tab reached " << ui_->focusedName().toStdString();
        }
        ui_->key(Qt::Key_Escape);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui_->property(name, "visible").toBool(); }));
        EXPECT_EQ(ui_->focusedName(), QStringLiteral("promptEdit"));
    }
}

// The plug-in step lists the stand-in's Illustrators, installs into one with a click and then
// reads ready; a second install shows after "重新扫描". The window docks on "靠右".
TEST_F(OnboardingGuideTest, ThePluginStepFollowsARescanAndAnInstall) {
    ASSERT_TRUE(openWindow());
    c().resetAndOpenOnboarding();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    ASSERT_EQ(ui_->shownCount(QStringLiteral("guideHostCard")), 1);
    EXPECT_EQ(shownTexts("guideHostBadge"), QStringList{QStringLiteral("未安装")});
    QQuickItem* install = ui_->shownItem(QStringLiteral("guideInstallBtn"));
    EXPECT_EQ(labelOf(install), QStringLiteral("一键安装底座"));
    EXPECT_TRUE(install->isEnabled());
    EXPECT_FALSE(ui_->shown(QStringLiteral("guideReadyHint")));
    ui_->screenshot(QStringLiteral("onboarding-step1"));

    ASSERT_TRUE(ui_->click(install));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return c().hasInstalledIllustratorAdapter(); }));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return shownTexts("guideHostBadge") == QStringList{QStringLiteral("已就绪 v0.9.4")}; }));
    EXPECT_EQ(text("guideDeployStatus"), c().adapterDeployStatus());
    EXPECT_TRUE(c().adapterDeployStatus().startsWith(QStringLiteral("已成功部署底座")))
        << c().adapterDeployStatus().toStdString();
    EXPECT_EQ(labelOf(ui_->shownItem(QStringLiteral("guideInstallBtn"))), QStringLiteral("重新部署"));
    EXPECT_TRUE(ui_->shown(QStringLiteral("guideReadyHint")));
    EXPECT_TRUE(text("guideReadyText").startsWith(QStringLiteral("底座已安装就绪！")));
    // Step 0 is current, so its pill shows no check even though it is done; elsewhere it does.
    EXPECT_EQ(ui_->shownCount(QStringLiteral("stepPillCheck")), 0);
    ASSERT_TRUE(clickPill(1));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("stepPillCheck")), 1);
    ASSERT_TRUE(clickPill(0));

    machine_->addIllustrator(QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2024"));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("guideHostCard")), 1);
    ASSERT_TRUE(ui_->click(QStringLiteral("guideRescanBtn")));
    ASSERT_TRUE(
        MainWindowDriver::waitFor([&] { return ui_->shownCount(QStringLiteral("guideHostCard")) == 2; }));
    EXPECT_TRUE(shownTexts("guideHostBadge").contains(QStringLiteral("未安装")));

    QQuickWindow* w = ui_->window();
    ASSERT_TRUE(ui_->click(QStringLiteral("dockRightGuideBtn")));
    const QRect avail = (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return w->x() == std::max(avail.left(), avail.left() + avail.width() - w->width() - 18); }));
}

// Stands in for the main window as the dialogs' host: the offscreen platform cannot move a
// window, so the hand-over of a drag to the system's move is counted here instead.
// Made in the window's engine, as the views call their host from JavaScript.
std::unique_ptr<QObject> makeMoveRecorder(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject { property int moves: 0\n"
                      "function startSystemMove() { moves += 1; return true } }",
                      QUrl());
    return std::unique_ptr<QObject>(component.create());
}

// A drag with the left button from `from` by 40 px to the right, in window coordinates.
void dragInWindow(QQuickWindow* w, QPoint from) {
    QTest::mouseMove(w, from);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int dx = 5; dx <= 40; dx += 5)
        QTest::mouseMove(w, from + QPoint(dx, 0));
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(40, 0));
}

// The guide and the setup dialog live in a frameless window: dragging their header, or the
// dimmed backdrop, starts the system's window move; a plain press on the
// dimmed area neither moves the window nor closes them.
TEST_F(OnboardingGuideTest, DragsOnTheHeaderOrTheDimmedAreaMoveTheWindow) {
    ASSERT_TRUE(openWindow());
    struct Case {
        const char* dialog;
        const char* header;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"onboardingDialog", "guideHeader", [&] { c().resetAndOpenOnboarding(); }},
        {"adapterSetupDialog", "setupHeader",
         [&] { emit c().requestOpenAdapterSetupDialog(QStringLiteral("install")); }},
    };
    QQuickWindow* w = ui_->window();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dialog);
        const QString name = QString::fromLatin1(k.dialog);
        k.open();
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->property(name, "opened").toBool(); }));
        std::unique_ptr<QObject> recorder = makeMoveRecorder(ui_->engine());
        ASSERT_NE(recorder, nullptr);
        QObject& host = *recorder;
        const auto moves = [&] { return host.property("moves").toInt(); };
        QObject* dialog = ui_->object(name);
        QObject* realHost = dialog->property("hostWindow").value<QObject*>();
        EXPECT_EQ(realHost, ui_->root());
        dialog->setProperty("hostWindow", QVariant::fromValue<QObject*>(&host));

        QQuickItem* header = ui_->waitShown(QString::fromLatin1(k.header));
        ASSERT_NE(header, nullptr);
        // Left of the header's middle: its title texts, not one of its buttons.
        dragInWindow(w, header->mapToScene(QPointF(60, header->height() / 2)).toPoint());
        EXPECT_EQ(moves(), 1) << "a drag on the header";
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() - 4));
        EXPECT_EQ(moves(), 1) << "a press without a drag moves nothing";
        EXPECT_TRUE(ui_->property(name, "opened").toBool());
        dragInWindow(w, QPoint(4, w->height() / 2));
        EXPECT_EQ(moves(), 2) << "a drag on the dimmed area";
        EXPECT_TRUE(ui_->property(name, "opened").toBool());

        dialog->setProperty("hostWindow", QVariant::fromValue<QObject*>(realHost));
        ui_->key(Qt::Key_Escape);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui_->property(name, "opened").toBool(); }));
    }
}

// At the window's smallest size the guide and the setup dialog keep their margins to the
// window's edges instead of their full sizes.
TEST_F(OnboardingGuideTest, AtTheSmallestWindowTheDialogsKeepTheirMargins) {
    ASSERT_TRUE(openWindow());
    ui_->window()->resize(350, 540);
    struct Case {
        const char* dialog;
        std::function<void()> open;
        qreal width;
        qreal height;
    };
    const Case cases[] = {
        {"onboardingDialog", [&] { c().resetAndOpenOnboarding(); }, 330, 496},
        {"adapterSetupDialog", [&] { emit c().requestOpenAdapterSetupDialog(QStringLiteral("install")); },
         330, 320},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dialog);
        const QString name = QString::fromLatin1(k.dialog);
        k.open();
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return ui_->property(name, "opened").toBool(); }));
        QObject* dialog = ui_->object(name);
        EXPECT_TRUE(MainWindowDriver::waitFor([&] {
            return dialog->property("width").toReal() == k.width &&
                   dialog->property("height").toReal() == k.height;
        })) << dialog->property("width").toReal()
            << "×" << dialog->property("height").toReal();
        ui_->key(Qt::Key_Escape);
        ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !ui_->property(name, "opened").toBool(); }));
    }
}

// The sample step without a running Illustrator: a failed start shows the file instead and
// changes nothing; a start that works turns the page to "waiting"; the last step reminds that no
// real Illustrator is connected.
TEST_F(OnboardingGuideTest, TheSampleStepWaitsForIllustratorAfterAStart) {
    ASSERT_TRUE(openWindow());
    c().resetAndOpenOnboarding();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    ASSERT_TRUE(clickPill(1));
    EXPECT_EQ(text("sampleConnText"),
              QStringLiteral("点击上方按钮后，将自动启动 Illustrator 并打开示例 PDF"));
    EXPECT_TRUE(ui_->shown(QStringLiteral("sampleRefreshBtn")));

    shell_->startSucceeds = false;
    ASSERT_TRUE(ui_->click(QStringLiteral("openPdfBtn")));
    ASSERT_EQ(shell_->revealed.size(), 1);
    EXPECT_TRUE(QFile::exists(shell_->revealed[0])) << "written before it is shown";
    EXPECT_EQ(c().lastToast(),
              QStringLiteral(
                  "未检测到默认路径的 Adobe Illustrator，已在文件夹中定位示例 PDF，请拖入 Illustrator 打开"));
    EXPECT_EQ(text("openPdfLabel"), QStringLiteral("一键在 Illustrator 中打开示例 PDF"));
    EXPECT_EQ(text("sampleConnText"),
              QStringLiteral("点击上方按钮后，将自动启动 Illustrator 并打开示例 PDF"));

    shell_->startSucceeds = true;
    ASSERT_TRUE(ui_->click(QStringLiteral("openPdfBtn")));
    EXPECT_EQ(text("openPdfLabel"), QStringLiteral("重新在 Illustrator 中打开示例 PDF"));
    EXPECT_EQ(text("sampleConnText"),
              QStringLiteral("正在等待 Illustrator 启动并连接底座（通常需 3–8 秒）..."));
    EXPECT_TRUE(ui_->shown(QStringLiteral("sampleRefreshBtn")));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("stepPillCheck")), 0) << "opened but not connected: not done";

    ASSERT_TRUE(clickPill(2));
    EXPECT_TRUE(ui_->shown(QStringLiteral("missionRealHostReminder")));
}

class OnboardingRoadTest : public GuideDriving<OpenedWindowTest<AgentE2eTest>> {
protected:
    MainWindowDriver& ui() const override { return *ui_; }
    bool openWindowAndGuide() {
        if (!openWindow()) return false;
        controller().resetAndOpenOnboarding();
        return MainWindowDriver::waitFor([&] { return guideOpen(); });
    }
    // The program start the controller asked the shell for, made for real, as Windows would.
    bool runRecordedStart() {
        if (shell_->starts.empty()) return false;
        const auto& s = shell_->starts.back();
        QProcess p;
        p.start(s.program, s.arguments);
        if (!p.waitForFinished(30000)) return false;
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.exitCode() == 0;
    }
    // What the mission's script logged, as the chat's step list shows it.
    QString scriptSummary() {
        for (const QVariant& m : controller().messages())
            for (const QVariant& step : m.toMap().value(QStringLiteral("loopSteps")).toList())
                if (step.toMap().value(QStringLiteral("label")).toString() == QStringLiteral("执行脚本"))
                    return step.toMap().value(QStringLiteral("summary")).toString();
        return {};
    }
    // The document's spot colours in name order, each with the number of fills and strokes painted
    // with it: "name=count, ...".
    std::string spotUses() {
        return readDocument(QStringLiteral("return doc.listSpotColors().filter(c => c.isSpot)"
                                           ".map(c => c.name + '=' + c.usedCount).sort().join(', ');"))
            .toString()
            .toStdString();
    }
    // The sample opened in the running simulated Illustrator as a double click would open it.
    bool openSampleInSim() {
        const QString sample = tempPath(QStringLiteral("sample.pdf"));
        QFile::remove(sample);
        if (!QFile::copy(QStringLiteral(":/assets/onboarding_sample.pdf"), sample)) return false;
        QProcess p;
        p.start(QStringLiteral(TESK_SIM_PROGRAM_FOR_QML), {QStringLiteral("--no-plugin"), sample});
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
};

// A first login through tesk-cloud opens the guide 450 ms later.
TEST_F(OnboardingRoadTest, OpensAfterAFirstLogin) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(openWindow()); // logged in by the fixture, as a QR login confirmed
    EXPECT_FALSE(guideOpen());
    clock_->advance(450);
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    EXPECT_EQ(step(), 0);
}

// "一键在 Illustrator 中打开示例 PDF" starts the install's Illustrator (the simulated one) with the
// sample; that start hands the file to the running copy, whose plug-in then reads the sample's
// paths, CMYK paint and texts.
TEST_F(OnboardingRoadTest, TheSampleOpensInTheSimulatedIllustrator) {
    StandInMachine machine;
    machine.addIllustrator(kAi25);
    machine.linkProgram(kAi25, QStringLiteral(TESK_SIM_PROGRAM_FOR_QML));
    machine.shipPackage("0.9.4");
    machine.installPlugin(kAi25, "0.9.4", "body");
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openWindowAndGuide());
    // A real Illustrator is connected: the guide opened with the window docked at the right.
    QQuickWindow* w = ui_->window();
    const QRect avail = (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    EXPECT_EQ(w->x(), std::max(avail.left(), avail.left() + avail.width() - w->width() - 18));
    ASSERT_TRUE(clickPill(1));
    EXPECT_EQ(text("sampleConnText"),
              QStringLiteral("已实时连接真机 Adobe Illustrator · 可直接进入第 3 步执行首条指令！"));
    EXPECT_FALSE(ui_->shown(QStringLiteral("sampleRefreshBtn")));
    EXPECT_EQ(text("openPdfLabel"), QStringLiteral("一键在 Illustrator 中打开示例 PDF"));

    ASSERT_TRUE(ui_->click(QStringLiteral("openPdfBtn")));
    ASSERT_EQ(shell_->starts.size(), 1u);
    EXPECT_TRUE(shell_->starts[0].program.endsWith(QStringLiteral("Illustrator.exe")))
        << shell_->starts[0].program.toStdString();
    EXPECT_EQ(shell_->starts[0].arguments, QStringList{controller().onboardingSamplePdfPath()});
    EXPECT_EQ(text("openPdfLabel"), QStringLiteral("重新在 Illustrator 中打开示例 PDF"));
    ASSERT_TRUE(runRecordedStart());

    const QVariantMap stats = readDocument(QStringLiteral("return doc.getStats();")).toMap();
    EXPECT_EQ(stats.value(QStringLiteral("totalPaths")).toInt(), 18)
        << QVariant(stats).toString().toStdString();
    const QStringList texts =
        readDocument(QStringLiteral("return doc.listTexts().map(function (t) { return t.text; });"))
            .toStringList();
    EXPECT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts.contains(QStringLiteral("TESK ROASTERY"))) << texts.join('|').toStdString();
    // Every path painted in CMYK, none in RGB or grey; the ribbon shadow and the label plate
    // are the rich blacks the colour audit finds.
    const QVariantMap colours = readDocument(QStringLiteral("return doc.scanColors({});")).toMap();
    EXPECT_EQ(colours.value(QStringLiteral("scannedPaths")).toInt(), 18);
    EXPECT_EQ(colours.value(QStringLiteral("cmykCount")).toInt(), 19)
        << "17 fills and strokes, the plate both";
    EXPECT_EQ(colours.value(QStringLiteral("rgbCount")).toInt(), 0);
    EXPECT_EQ(colours.value(QStringLiteral("grayCount")).toInt(), 0);
    EXPECT_EQ(colours.value(QStringLiteral("richBlackCount")).toInt(), 2);
    EXPECT_EQ(colours.value(QStringLiteral("spotCount")).toInt(), 0);

    // Opened and connected: "2. 示例 PDF" is done once another step is current.
    ASSERT_TRUE(clickPill(2));
    EXPECT_EQ(ui_->shownCount(QStringLiteral("stepPillCheck")), 2);
    ASSERT_TRUE(clickPill(1));
    ASSERT_TRUE(ui_->click(QStringLiteral("revealPdfBtn")));
    ASSERT_FALSE(shell_->revealed.isEmpty());
    EXPECT_EQ(shell_->revealed.last(), controller().onboardingSamplePdfPath());
    ui_->screenshot(QStringLiteral("onboarding-step2"));
}

// The last step: the chosen mission's prompt is what is sent; sent, it lands in the chat and the
// demo model carries it out on the sample (a die line appears); prefilled, it waits in the
// composer.
TEST_F(OnboardingRoadTest, AMissionSentLandsInTheChatAndChangesTheSample) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openSampleInSim());
    ASSERT_TRUE(openWindowAndGuide());
    ASSERT_TRUE(clickPill(2));
    EXPECT_FALSE(ui_->shown(QStringLiteral("missionRealHostReminder"))) << "the real host is connected";
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("missionCard"), 1)));
    const QVariantList missions = ui_->property(QStringLiteral("onboardingDialog"), "missions").toList();
    ASSERT_EQ(missions.size(), 3);
    EXPECT_EQ(text("missionPromptPreview"), missions[1].toMap().value(QStringLiteral("prompt")).toString());
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("missionCard"), 0)));
    EXPECT_EQ(text("missionPromptPreview"), missions[0].toMap().value(QStringLiteral("prompt")).toString());
    ui_->screenshot(QStringLiteral("onboarding-step3"));

    const QVariantMap before = layerArtCounts();
    const int dieCutBefore = before.value(QStringLiteral("DieCut")).toInt();
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryFootBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !guideOpen(); }));
    EXPECT_TRUE(controller().onboardingCompleted());
    EXPECT_EQ(controller().onboardingActiveMission(), kMission0Title);
    EXPECT_EQ(ui_->root()->property("currentTab").toInt(), 0);
    ASSERT_TRUE(waitForRunEnd());
    bool asked = false;
    for (const QVariant& m : controller().messages())
        asked = asked || m.toMap().value(QStringLiteral("body")).toString() ==
                             missions[0].toMap().value(QStringLiteral("prompt")).toString();
    EXPECT_TRUE(asked) << "the prompt is a message of the chat";
    // All four steps of the mission: the die line and the dimensions of the one sticker, the
    // whole repeated 2 × 2, and the artboard around the sheet with its margin.
    const QVariantMap after = layerArtCounts();
    EXPECT_EQ(after.value(QStringLiteral("DieCut")).toInt(), 4 * (dieCutBefore + 1));
    EXPECT_EQ(after.value(QStringLiteral("Dimensions")).toInt(), 4 * 4);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != QStringLiteral("DieCut")) {
            EXPECT_EQ(after.value(it.key()).toInt(), 4 * it.value().toInt()) << it.key().toStdString();
        }
    }
    const QVariantMap sheet =
        readDocument(QStringLiteral("doc.menuCommand('selectall'); return doc.getSelectionBounds();"))
            .toMap();
    const QVariantMap board = readDocument(QStringLiteral("return doc.getArtboards()[0];")).toMap();
    EXPECT_NEAR(board.value("widthMm").toDouble(), sheet.value("widthMm").toDouble() + 20, 0.1);
    EXPECT_NEAR(board.value("heightMm").toDouble(), sheet.value("heightMm").toDouble() + 20, 0.1);
    // The copies it tells of are the cells added to the one that was there.
    EXPECT_TRUE(scriptSummary().contains(QStringLiteral("2×2 拼版（间距 8mm，新增 3 份）")))
        << scriptSummary().toStdString();
    // The die line is stroked with the spot colour the prompt names, in each of the four cells.
    EXPECT_EQ(spotUses(), "DieCut=4");

    controller().resetAndOpenOnboarding();
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return guideOpen(); }));
    ASSERT_TRUE(clickPill(2));
    const qsizetype messagesBefore = controller().messages().size();
    ASSERT_TRUE(ui_->click(QStringLiteral("prefillBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !guideOpen(); }));
    ASSERT_TRUE(MainWindowDriver::waitFor(
        [&] { return composerText() == missions[0].toMap().value(QStringLiteral("prompt")).toString(); }));
    EXPECT_EQ(controller().messages().size(), messagesBefore) << "nothing sent";
}

// The second mission on the sample: the rich black made single black, the die line outside and
// the white ink inside the outline, each on its own layer, and the crop marks at the corners.
TEST_F(OnboardingRoadTest, TheSecondMissionIsCarriedOutWhole) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openSampleInSim());
    ASSERT_TRUE(openWindowAndGuide());
    ASSERT_TRUE(clickPill(2));
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("missionCard"), 1)));
    const QVariantMap before = layerArtCounts();
    const int richBlackBefore =
        readDocument(QStringLiteral("return doc.scanColors({ selectedOnly: false });"))
            .toMap()
            .value("richBlackCount")
            .toInt();
    ASSERT_GT(richBlackBefore, 0) << "the sample holds rich black";
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryFootBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !guideOpen(); }));
    ASSERT_TRUE(waitForRunEnd());

    const QVariantMap after = layerArtCounts();
    EXPECT_EQ(after.value(QStringLiteral("DieCut")).toInt(), 1);
    EXPECT_GE(after.value(QStringLiteral("WhiteInk")).toInt(), 1);
    EXPECT_EQ(after.value(QStringLiteral("CropMarks")).toInt(), 8);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_EQ(after.value(it.key()).toInt(), it.value().toInt()) << it.key().toStdString();
    }
    const QVariantMap colours =
        readDocument(QStringLiteral("return doc.scanColors({ selectedOnly: false });")).toMap();
    ASSERT_TRUE(colours.contains("richBlackCount"));
    EXPECT_EQ(colours.value("richBlackCount").toInt(), 0);
    // The report is the script's own: the rich black it found and converted, read back.
    EXPECT_TRUE(scriptSummary().contains(QStringLiteral("，%1 处四色黑转为 K100 叠印").arg(richBlackBefore)))
        << scriptSummary().toStdString();
}

// The third mission on the sample: the rounded die line, the whole repeated in 3 columns and 2
// rows, the dimensions of the sheet and the artboard around it with its margin.
TEST_F(OnboardingRoadTest, TheThirdMissionIsCarriedOutWhole) {
    ASSERT_TRUE(startDemoCloud());
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(openSampleInSim());
    ASSERT_TRUE(openWindowAndGuide());
    ASSERT_TRUE(clickPill(2));
    ASSERT_TRUE(ui_->click(ui_->shownItem(QStringLiteral("missionCard"), 2)));
    const QVariantMap before = layerArtCounts();
    ASSERT_FALSE(before.contains(QStringLiteral("DieCut")));
    ASSERT_TRUE(ui_->click(QStringLiteral("primaryFootBtn")));
    ASSERT_TRUE(MainWindowDriver::waitFor([&] { return !guideOpen(); }));
    ASSERT_TRUE(waitForRunEnd());

    const QVariantMap after = layerArtCounts();
    EXPECT_EQ(after.value(QStringLiteral("DieCut")).toInt(), 6);
    EXPECT_EQ(after.value(QStringLiteral("Dimensions")).toInt(), 8);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_EQ(after.value(it.key()).toInt(), 6 * it.value().toInt()) << it.key().toStdString();
    }
    const QVariantMap sheet =
        readDocument(QStringLiteral("doc.menuCommand('selectall'); return doc.getSelectionBounds();"))
            .toMap();
    const QVariantMap board = readDocument(QStringLiteral("return doc.getArtboards()[0];")).toMap();
    EXPECT_NEAR(board.value("widthMm").toDouble(), sheet.value("widthMm").toDouble() + 24, 0.1);
    EXPECT_NEAR(board.value("heightMm").toDouble(), sheet.value("heightMm").toDouble() + 24, 0.1);
    EXPECT_TRUE(scriptSummary().contains(QStringLiteral("3 列 × 2 行拼版（间距 6mm，新增 5 份）")))
        << scriptSummary().toStdString();
    // The die line of each of the six stickers is stroked with the spot colour the prompt names.
    EXPECT_EQ(spotUses(), "DieCut=6");
}

} // namespace
} // namespace tesk::desktop::testing

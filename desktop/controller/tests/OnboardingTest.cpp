// Onboarding: the state and its persistence, the first-command mission, and the sample PDF
// copied out of the resources and handed to Illustrator or shown in the file manager.

#include "ControllerTestSupport.h"
#include "DeployTestSupport.h"

#include <memory>

#include <ostream>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QSignalSpy>

// The program's compiled-in resources, taken away and given back for the tests of a build
// without its sample. Resource functions live in the global namespace.
inline void withdrawProgramResources() {
    // The macro declares the cleanup function at the spot where it is used, so inside a namespace
    // it would name a function that doesn't exist and fail to link. This wrapper lets the
    // namespaced tests below call it.
    Q_CLEANUP_RESOURCE(tesk_assets);
}
// Each withdrawal has to be paired with this call. The tests share one process, so a later test
// that reads the sample would otherwise find nothing under its resource path.
inline void restoreProgramResources() {
    Q_INIT_RESOURCE(tesk_assets);
}

namespace tesk::desktop::testing {
namespace {

// Works on a data folder that already holds one free chat, s1, marked active. The tests can
// therefore expect the thread id "free:s1" and the chat file shelf/free_chats/s1.json without
// creating a chat first.
class OnboardingTest : public ControllerTest {
protected:
    void SetUp() override {
        // The base set-up runs first, and the index must be on disk before a test calls
        // makeController(), because the controller takes its chats from the data folder.
        ControllerTest::SetUp();
        writeFile(dataPath("shelf/free_chats/index.json"),
                  R"({"schemaVersion":1,"activeSessionId":"s1","sessions":[{"id":"s1","title":"新对话"}]})");
    }
    // Gives an empty array both when the resource can't be opened and when it holds no bytes. A
    // test that compares a file with it should first make sure it isn't empty, as OpenSampleTest
    // does.
    QByteArray sample() const {
        QFile f(":/assets/onboarding_sample.pdf");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Reads the file on disk, not the controller's memory. A missing file, broken JSON or an
    // absent key also gives false, so a test that expects false has to check separately that the
    // file exists.
    bool savedCompleted() const {
        return QJsonDocument::fromJson(readFile(dataPath("ui_prefs.json")))
            .object()
            .value("onboardingCompleted")
            .toBool();
    }
};

const QString kIllustrator2025 = QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator 2025");
const QString kIllustratorCs6 = QStringLiteral("C:/Program Files/Adobe/Adobe Illustrator CS6");

// The executable of an install of the stand-in machine, as the program names it.
QString executableOf(const QString& localInstallDir) {
    return QDir::toNativeSeparators(localInstallDir + "/Support Files/Contents/Windows/Illustrator.exe");
}

TEST_F(OnboardingTest, BlankPromptChangesNothing) {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::onboardingChanged);
    QSignalSpy tab(controller.get(), &TeskController::requestSwitchToChatTab);
    // The prompt is blank only after trimming, and the newline counts as blank too. The title is a
    // valid one, so the prompt alone decides that nothing happens.
    controller->startOnboardingFirstCommand("   \n", "第一个任务");
    controller->prefillOnboardingFirstCommand("", "第一个任务");
    EXPECT_FALSE(controller->onboardingCompleted());
    EXPECT_TRUE(controller->onboardingActiveMission().isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(tab.count(), 0);
    // No settings file exists at the start, so its absence here shows that neither call saved the
    // completed flag.
    EXPECT_FALSE(QFile::exists(dataPath("ui_prefs.json")));
}

TEST_F(OnboardingTest, StartFromACapsuleThreadSwitchesToFreeChatBeforeSending) {
    auto controller = makeController();
    // The capsule thread is opened first so that the start has something to switch away from. A
    // capsule's thread id is its bare id, "cap-1", while a free chat's id carries the prefix
    // "free:".
    controller->shelf()->upsertCapsule({{"id", "cap-1"}, {"name", "刀线"}}, QString(), QString());
    controller->openCapsuleThread("cap-1");
    ASSERT_EQ(controller->activeThreadId(), "cap-1");

    // One shared list takes the entries of three signals, because separate spies would give the
    // counts but not the order across signals.
    std::vector<std::string> order;
    QObject::connect(controller.get(), &TeskController::onboardingChanged,
                     [&] { order.push_back("onboarding"); });
    QObject::connect(controller.get(), &TeskController::requestSwitchToChatTab,
                     [&] { order.push_back("tab"); });
    // The thread is read at the moment of the signal. A prompt added before the switch would show
    // up as "messages@capsule", even if the free chat were active by the end.
    QObject::connect(controller.get(), &TeskController::messagesChanged, [&] {
        order.push_back(controller->activeThreadId() == "free:s1" ? "messages@free" : "messages@capsule");
    });

    controller->startOnboardingFirstCommand("  外扩 3mm 刀线  ", "  生成刀线  ");

    // At least four, because sending may change the messages again afterwards; the order of the
    // first four is what counts. It is an assertion that stops the test, since the lines below
    // index into the list.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], "onboarding");
    EXPECT_EQ(order[1], "messages@free") << "the switch reloads the free chat first";
    EXPECT_EQ(order[2], "tab");
    EXPECT_EQ(order[3], "messages@free") << "then the prompt lands in the free chat";
    EXPECT_TRUE(controller->onboardingCompleted());
    EXPECT_TRUE(savedCompleted());
    // The title was passed with two spaces on either side and comes back without them.
    EXPECT_EQ(controller->onboardingActiveMission(), "生成刀线");
    EXPECT_EQ(controller->activeThreadId(), "free:s1");
    // The thread id alone wouldn't prove where the prompt went, so both chat files are checked:
    // the free chat's holds the text and the capsule's was never created.
    const QByteArray freeChat = readFile(dataPath("shelf/free_chats/s1.json"));
    EXPECT_TRUE(freeChat.contains("外扩 3mm 刀线")) << freeChat.toStdString();
    EXPECT_FALSE(QFile::exists(dataPath("shelf/capsules/cap-1/chat.json")));
}

TEST_F(OnboardingTest, PrefillPutsThePromptIntoTheComposerWithoutSending) {
    auto controller = makeController();
    QSignalSpy prefill(controller.get(), &TeskController::requestPrefillChatPrompt);
    QSignalSpy tab(controller.get(), &TeskController::requestSwitchToChatTab);
    controller->prefillOnboardingFirstCommand("  替换专色 185C ", "换色");
    // Stops the test when no signal came, because first() on an empty spy would be undefined
    // behaviour.
    ASSERT_EQ(prefill.count(), 1);
    EXPECT_EQ(prefill.first().first().toString(), "替换专色 185C");
    EXPECT_EQ(tab.count(), 1);
    // An empty message list is what tells a prefill from a start: the prompt left through the
    // signal and did not enter the chat.
    EXPECT_TRUE(controller->messages().isEmpty());
    EXPECT_TRUE(controller->onboardingCompleted());
    EXPECT_EQ(controller->onboardingActiveMission(), "换色");
}

// Sent while logged out, the first command starts no run: the mission waits for one, which a
// prefill, "完成" or a replay of the guide ends without a run.
TEST_F(OnboardingTest, AFirstCommandThatStartsNoRunLeavesItsMissionWaiting) {
    auto controller = makeController();
    // The whole test rests on this: while logged out, a start leaves busy() false, so no run comes
    // along to end the wait.
    ASSERT_FALSE(controller->loggedIn());
    QSignalSpy changed(controller.get(), &TeskController::onboardingChanged);
    controller->startOnboardingFirstCommand("外扩 3mm 刀线", "刀线");
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->onboardingActiveMission(), "刀线");
    EXPECT_TRUE(controller->onboardingMissionAwaitsRun());
    // Each of the three ways to end the wait follows a fresh start, so none of them can pass on
    // the effect of the one before.
    controller->prefillOnboardingFirstCommand("替换专色 185C", "换色");
    EXPECT_FALSE(controller->onboardingMissionAwaitsRun());
    controller->startOnboardingFirstCommand("外扩 3mm 刀线", "刀线");
    ASSERT_TRUE(controller->onboardingMissionAwaitsRun());
    controller->clearOnboardingActiveMission();
    EXPECT_FALSE(controller->onboardingMissionAwaitsRun());
    controller->startOnboardingFirstCommand("外扩 3mm 刀线", "刀线");
    ASSERT_TRUE(controller->onboardingMissionAwaitsRun());
    controller->resetAndOpenOnboarding();
    EXPECT_FALSE(controller->onboardingMissionAwaitsRun());
    // Three starts plus the prefill, the clear and the reset make six calls with one signal each.
    // A start changes the completed flag, the mission and the wait together, yet signals once.
    EXPECT_EQ(changed.count(), 6);
}

TEST_F(OnboardingTest, MarkCompletedSavesOnlyOnChange) {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::onboardingChanged);
    controller->markOnboardingCompleted(true);
    EXPECT_TRUE(savedCompleted());
    // With the file removed, a second save would show as the file coming back. Its content would
    // be the same as before, so comparing contents couldn't reveal it.
    QFile::remove(dataPath("ui_prefs.json"));
    controller->markOnboardingCompleted(true);
    EXPECT_FALSE(QFile::exists(dataPath("ui_prefs.json"))) << "the second call saved again";
    EXPECT_EQ(changed.count(), 1);
    controller->markOnboardingCompleted(false);
    // The existence check comes first because savedCompleted() also gives false for a missing
    // file. Together the two lines show that false was really written.
    EXPECT_TRUE(QFile::exists(dataPath("ui_prefs.json")));
    EXPECT_FALSE(savedCompleted());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(OnboardingTest, ResetAndOpenAfterCompletionKeepsItCompleted) {
    // The flag has to be in the file before makeController(), since the settings are loaded when
    // the controller is built.
    writeFile(dataPath("ui_prefs.json"), R"({"onboardingCompleted": true})");
    auto controller = makeController();
    // Sets a mission for the reset to clear. Onboarding is already completed here, and the spies
    // are created afterwards so that this call's own signals aren't counted.
    controller->prefillOnboardingFirstCommand("出血", "任务");
    QSignalSpy open(controller.get(), &TeskController::requestOpenOnboarding);
    QSignalSpy changed(controller.get(), &TeskController::onboardingChanged);
    QFile::remove(dataPath("ui_prefs.json"));
    controller->resetAndOpenOnboarding();
    EXPECT_EQ(open.count(), 1);
    // The one signal stands for the mission being cleared; the completed flag stays true and so
    // has nothing to report or to save.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(controller->onboardingCompleted());
    EXPECT_TRUE(controller->onboardingActiveMission().isEmpty());
    EXPECT_FALSE(QFile::exists(dataPath("ui_prefs.json"))) << "nothing is saved";
}

TEST_F(OnboardingTest, ClearMissionSignalsOnlyWhenOneIsShown) {
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::onboardingChanged);
    controller->clearOnboardingActiveMission();
    EXPECT_EQ(changed.count(), 0);
    controller->prefillOnboardingFirstCommand("缩放", "缩放任务");
    controller->clearOnboardingActiveMission();
    // One signal from the prefill and one from the clear that follows it. The first clear found no
    // mission and added none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(controller->onboardingActiveMission().isEmpty());
}

TEST_F(OnboardingTest, SamplePathIsInTheOnboardingFolder) {
    auto controller = makeController();
    EXPECT_EQ(controller->onboardingSamplePath(),
              QDir::toNativeSeparators(dataPath("onboarding/TESK_新手引导_冷萃贴纸样稿.pdf")));
    // The folder has to exist although no sample was opened or revealed, so whoever writes the
    // copy next can rely on it.
    EXPECT_TRUE(QFileInfo(dataPath("onboarding")).isDir());
}

// Which Illustrator state gives which outcome. The 2025 install is on the machine in every case
// but "noneFound"; a CS6 left open is no Illustrator the plug-in runs in, so the sample opens
// in the 2025 one.
enum class Runs { None, Illustrator2025, Cs6 };

// installed, runs and startSucceeds describe the machine; opened and toast are what must follow.
// opened also decides between the two endings: a rescan is scheduled, or the file is shown in its
// folder.
struct OpenCase {
    const char* label;
    bool installed;
    Runs runs;
    bool startSucceeds;
    bool opened;
    const char* toast;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.label;
}

class OpenSampleTest : public OnboardingTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenSampleTest, OpensInIllustratorOrShowsTheFile) {
    const OpenCase& c = GetParam();
    // Guards the comparison below: if the sample couldn't be read here, an empty target file would
    // equal it and the test would prove nothing.
    ASSERT_FALSE(sample().isEmpty());
    WindowsRootFixture machine;
    // The local folder is kept because the program started later is compared with it. In the CS6
    // case it still names the 2025 install, which is how the test sees that the open CS6 was
    // passed over.
    const QString install = c.installed ? machine.makeIllustrator(kIllustrator2025) : QString();
    // Held until the test ends, so that the process is still running while the controller looks
    // for it. It is declared after the machine and is therefore destroyed before it.
    std::unique_ptr<RunningIllustrator> running;
    if (c.runs != Runs::None) {
        const QString dir = c.runs == Runs::Cs6 ? kIllustratorCs6 : kIllustrator2025;
        machine.makeIllustrator(dir);
        running = std::make_unique<RunningIllustrator>(dir);
        ASSERT_TRUE(running->started());
    }
    shell_->startSucceeds = c.startSucceeds;
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::onboardingChanged);

    EXPECT_EQ(controller->openOnboardingSamplePdf(), c.opened) << c.label;

    const QString target = controller->onboardingSamplePath();
    EXPECT_EQ(readFile(target), sample()) << c.label;
    // onboardingSamplePath() is the fixed name, onboardingSamplePdfPath() the copy in use. They
    // agree here because nothing blocks the fixed name; the tests further down make them differ.
    EXPECT_EQ(controller->onboardingSamplePdfPath(), target);
    EXPECT_EQ(controller->lastToast(), QString::fromUtf8(c.toast)) << c.label;
    // Showing the file in its folder counts as a normal outcome too, so not even the two cases
    // that open nothing raise an error toast.
    EXPECT_FALSE(controller->lastToastIsError());
    EXPECT_EQ(controller->onboardingSampleOpened(), c.opened);
    EXPECT_EQ(changed.count(), c.opened ? 1 : 0);
    // The condition is installed, not opened: in "startRefused" the start is tried and recorded
    // once before the shell refuses it, and the sample is then shown in its folder.
    if (c.installed) {
        ASSERT_EQ(shell_->starts.size(), 1u);
        // Canonical paths are compared so that another spelling of the same file, such as one
        // through a symbolic link, doesn't fail the test.
        EXPECT_EQ(QFileInfo(shell_->starts[0].program).canonicalFilePath(),
                  QFileInfo(executableOf(install)).canonicalFilePath());
        EXPECT_EQ(shell_->starts[0].arguments, QStringList{target});
        EXPECT_TRUE(shell_->starts[0].workingDirectory.isEmpty());
    } else {
        EXPECT_TRUE(shell_->starts.empty());
    }
    if (c.opened) {
        EXPECT_TRUE(shell_->revealed.isEmpty());
        // back() requires the rescan to be the last timer scheduled, so it must come from the
        // opening itself and not from the controller's start.
        const auto& last = clock_->scheduled().back();
        EXPECT_EQ(last.name, "rescanAfterSampleOpened");
        EXPECT_EQ(last.ms, 3000);
        EXPECT_TRUE(last.coarse);
    } else {
        EXPECT_EQ(shell_->revealed, QStringList{target});
    }
}

// "running" and "cs6LeftOpen" both have an Illustrator process, but the second expects the
// "starting" text, because the 2025 one isn't up yet. "noneFound" and "startRefused" share one
// toast. The labels become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    IllustratorStates, OpenSampleTest,
    ::testing::Values(
        OpenCase{"running", true, Runs::Illustrator2025, true, true,
                 "已在 Adobe Illustrator 中打开示例样稿 PDF"},
        OpenCase{"installed", true, Runs::None, true, true,
                 "正在启动 Adobe Illustrator 并载入示例 PDF，请稍候几秒..."},
        OpenCase{"cs6LeftOpen", true, Runs::Cs6, true, true,
                 "正在启动 Adobe Illustrator 并载入示例 PDF，请稍候几秒..."},
        OpenCase{"noneFound", false, Runs::None, true, false,
                 "未检测到默认路径的 Adobe Illustrator，已在文件夹中定位示例 PDF，请拖入 Illustrator 打开"},
        OpenCase{"startRefused", true, Runs::Illustrator2025, false, false,
                 "未检测到默认路径的 Adobe Illustrator，已在文件夹中定位示例 PDF，请拖入 Illustrator 打开"}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.label); });

// What can go wrong before Illustrator is asked to open anything.
enum class Broken { ResourceMissing, ResourceEmpty, NoPlaceToWrite };

// The labels here contain spaces and serve the failure messages only. GoogleTest doesn't accept
// spaces in test names, so the suite below derives its names from broken.
struct FailCase {
    const char* label;
    Broken broken;
    const char* toast;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.label;
}

class OpenSampleFailureTest : public OnboardingTest, public ::testing::WithParamInterface<FailCase> {
protected:
    void TearDown() override {
        if (emptyRegistered_) QResource::unregisterResource(QStringLiteral(TESK_EMPTY_SAMPLE_RCC));
        if (withdrawn_) restoreProgramResources();
        OnboardingTest::TearDown();
    }
    // Has to return void because ASSERT_TRUE leaves the function with a plain return.
    void arrange(Broken broken) {
        switch (broken) {
        case Broken::ResourceMissing:
            withdrawProgramResources();
            withdrawn_ = true;
            break;
        case Broken::ResourceEmpty:
            // The real resources go first so that the sample's path leads to the empty file and
            // not to the full one.
            withdrawProgramResources();
            withdrawn_ = true;
            ASSERT_TRUE(QResource::registerResource(QStringLiteral(TESK_EMPTY_SAMPLE_RCC)));
            // Set only once the registration has succeeded, so that TearDown() doesn't unregister
            // something that was never registered.
            emptyRegistered_ = true;
            break;
        case Broken::NoPlaceToWrite:
            // A file where the onboarding folder belongs: neither name can be written, whoever we are.
            writeFile(dataPath("onboarding"), "not a folder");
            break;
        }
    }
    bool withdrawn_ = false;
    bool emptyRegistered_ = false;
};

TEST_P(OpenSampleFailureTest, ErrorToastAndNothingStarted) {
    const FailCase& c = GetParam();
    // Illustrator is there and would start: the failure must stop the run before it.
    WindowsRootFixture machine;
    machine.makeIllustrator(kIllustrator2025);
    // Comes before makeController(), so the controller meets the broken state from its start.
    arrange(c.broken);
    auto controller = makeController();
    QSignalSpy changed(controller.get(), &TeskController::onboardingChanged);

    EXPECT_FALSE(controller->openOnboardingSamplePdf()) << c.label;
    EXPECT_EQ(controller->lastToast(), QString::fromUtf8(c.toast)) << c.label;
    EXPECT_TRUE(controller->lastToastIsError()) << c.label;
    EXPECT_FALSE(controller->onboardingSampleOpened());
    EXPECT_EQ(changed.count(), 0);
    // Empty because no copy was written. The fixed path is still reported further down, as it
    // names the place and doesn't claim that a file is there.
    EXPECT_TRUE(controller->onboardingSamplePdfPath().isEmpty());
    EXPECT_TRUE(shell_->starts.empty());
    EXPECT_TRUE(shell_->revealed.isEmpty());
    // The sample never lands outside the data folder, wherever the program was started.
    EXPECT_EQ(controller->onboardingSamplePath(),
              QDir::toNativeSeparators(dataPath("onboarding/TESK_新手引导_冷萃贴纸样稿.pdf")));
    EXPECT_FALSE(QFile::exists(QDir::current().absoluteFilePath("TESK_新手引导_冷萃贴纸样稿.pdf")));
}

// Each broken state has its own error text, so a mix-up between a missing and an empty resource
// would fail here.
INSTANTIATE_TEST_SUITE_P(
    BrokenStates, OpenSampleFailureTest,
    ::testing::Values(FailCase{"resource missing", Broken::ResourceMissing, "未找到内置示例 PDF 资源"},
                      FailCase{"resource empty", Broken::ResourceEmpty, "内置示例 PDF 资源为空"},
                      FailCase{"no place to write", Broken::NoPlaceToWrite,
                               "无法写入示例 PDF 文件，请检查磁盘权限"}),
    [](const ::testing::TestParamInfo<FailCase>& info) {
        switch (info.param.broken) {
        case Broken::ResourceMissing:
            return std::string("ResourceMissing");
        case Broken::ResourceEmpty:
            return std::string("ResourceEmpty");
        case Broken::NoPlaceToWrite:
            return std::string("NoPlaceToWrite");
        }
        // Follows a switch that covers each enumerator; it gives the function a return value on
        // the path that the compiler can't rule out.
        return std::string("Unknown");
    });

TEST_F(OnboardingTest, UnchangedSampleIsNotRewritten) {
    auto controller = makeController();
    controller->openOnboardingSamplePdf();
    const QString target = controller->onboardingSamplePath();
    // Three days back is far enough that a rewrite, which would set the time to now, can't be
    // mistaken for the old one.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        // The time can be set only on an open file, and ReadWrite leaves the content alone.
        // WriteOnly would empty the file, and the second opening would then find a changed copy.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    controller->openOnboardingSamplePdf();
    // Whole seconds are compared because a file system may store times more coarsely than
    // QDateTime does.
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
}

// The designer edited and saved the copy Illustrator opened, and an earlier numbered one too:
// opening the sample again keeps both and hands Illustrator the sample under the next free name,
// and a later opening, at another time, the same copy again.
TEST_F(OnboardingTest, EditedCopiesAreKeptAndTheSampleOpensBesideThem) {
    WindowsRootFixture machine;
    machine.makeIllustrator(kIllustrator2025);
    // The time is in milliseconds; in seconds it is 1,700,000,123, which ends in 123.
    clock_->setWallClock(1'700'000'123'000); // a numbered copy now takes 123
    auto controller = makeController();
    const QString fixed = controller->onboardingSamplePath();
    const QString numbered = dataPath("onboarding/TESK_新手引导_冷萃贴纸样稿_%1.pdf");
    writeFile(fixed, "edited by the designer");
    // Takes the number that the clock would give, and with other content than the sample's, so the
    // program has to move on to 124.
    writeFile(numbered.arg(123), "an earlier copy, edited too");

    // The first opening finds the fixed name and 123 edited and writes 124. At the second the
    // clock points to 423, but 124 already holds the unchanged sample and must be handed over
    // again.
    for (int opening = 0; opening < 2; ++opening) {
        // The second opening comes minutes later, when a new copy would take another number.
        if (opening == 1) clock_->setWallClock(1'700'000'423'000);
        // Emptied for each opening, so that the single start expected below belongs to this one.
        shell_->starts.clear();
        EXPECT_TRUE(controller->openOnboardingSamplePdf());
        const QString copy = QDir::toNativeSeparators(numbered.arg(124));
        EXPECT_EQ(controller->onboardingSamplePdfPath(), copy);
        EXPECT_EQ(readFile(copy), sample());
        ASSERT_EQ(shell_->starts.size(), 1u);
        EXPECT_EQ(shell_->starts[0].arguments, QStringList{copy});
    }
    EXPECT_EQ(readFile(fixed), "edited by the designer");
    EXPECT_EQ(readFile(numbered.arg(123)), "an earlier copy, edited too");
    // The three files are the fixed name, 123 and 124. A fourth, 423, would mean that each opening
    // leaves another copy behind.
    EXPECT_EQ(QDir(dataPath("onboarding")).entryList(QDir::Files).size(), 3)
        << "the second opening reused the copy";
}

TEST_F(OnboardingTest, BlockedFixedNameFallsBackAndRevealFollowsTheCopy) {
    auto controller = makeController();
    const QString fixed = controller->onboardingSamplePath();
    // Something that is not a writable file holds the fixed name.
    ASSERT_TRUE(QDir().mkpath(fixed));

    // False because no Illustrator was set up in this test; the copy is written all the same and
    // shown in its folder.
    EXPECT_FALSE(controller->openOnboardingSamplePdf());
    const QString copy = controller->onboardingSamplePdfPath();
    EXPECT_NE(copy, fixed);
    const QString name = QFileInfo(copy).fileName();
    EXPECT_TRUE(name.startsWith("TESK_新手引导_冷萃贴纸样稿_") && name.endsWith(".pdf"))
        << name.toStdString();
    bool numeric = false;
    // mid() cuts the prefix and chopped(4) the ".pdf", so "..._123.pdf" leaves "123". toInt()
    // gives 0 for text that isn't a number, hence the separate flag.
    const int suffix = name.mid(QString("TESK_新手引导_冷萃贴纸样稿_").size()).chopped(4).toInt(&numeric);
    EXPECT_TRUE(numeric && suffix >= 0 && suffix < 10000) << name.toStdString();
    EXPECT_EQ(readFile(copy), sample());

    // The opening above already showed the copy once. Clearing the list leaves just the entry of
    // the explicit reveal, which must follow the copy and not the blocked fixed name.
    shell_->revealed.clear();
    controller->revealOnboardingSamplePdf();
    EXPECT_EQ(shell_->revealed, QStringList{copy});
}

TEST_F(OnboardingTest, RevealWritesAMissingSampleFirst) {
    auto controller = makeController();
    // Nothing was opened before, so this call has to write the sample itself before it can show
    // it.
    controller->revealOnboardingSamplePdf();
    EXPECT_EQ(shell_->revealed, QStringList{controller->onboardingSamplePath()});
    EXPECT_EQ(readFile(controller->onboardingSamplePath()), sample());
}

} // namespace
} // namespace tesk::desktop::testing

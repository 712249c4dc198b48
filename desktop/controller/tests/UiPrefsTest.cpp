// ui_prefs.json: what a file on disk loads as (including broken files), what the controller
// writes back, and the operations that change the settings.

#include "ControllerTestSupport.h"

#include "platform/tests/PlatformTestSupport.h"

#include <optional>
#include <ostream>
#include <utility>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace tesk::desktop::testing {
namespace {

class UiPrefsTest : public ControllerTest {};

// The phrases the program falls back to, in its order. They are compared as a whole list, both
// after loading and after a reset, so a change to the program's defaults has to be made here too.
const QStringList kDefaults = {"外扩 3mm 刀线", "替换专色 185C", "缩放 1.5 倍"};

// The bytes on disk, followed by what each setting must be after loading them. A setting that the
// file lacks or holds in the wrong type is expected at its default.
struct LoadCase {
    const char* label;
    QByteArray file; // empty: no file at all
    bool chipsVisible;
    QStringList chips;
    QString layout;
    QString shortcut;
    bool onboarding;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class UiPrefsLoadTest : public UiPrefsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(UiPrefsLoadTest, LoadsWhatTheFileHoldsAndDefaultsTheRest) {
    const LoadCase& c = GetParam();
    // An empty array stands for "no file", so an empty file can't be expressed in this table; a
    // separate test further down covers it.
    if (!c.file.isEmpty()) writeFile(dataPath("ui_prefs.json"), c.file);
    auto controller = makeController();
    EXPECT_EQ(controller->quickChipsVisible(), c.chipsVisible) << c.label;
    EXPECT_EQ(controller->quickChips(), c.chips) << c.label;
    EXPECT_EQ(controller->shelfLayoutMode(), c.layout) << c.label;
    EXPECT_EQ(controller->onboardingCompleted(), c.onboarding) << c.label;
    // The shortcut has no reader of its own here; it comes back out through the saved file.
    controller->saveUiPrefs();
    // Read back from disk after the save, which also creates the file in the "noFile" case. An
    // absent key reads as an empty string, the same as an unset shortcut.
    const QJsonObject saved = QJsonDocument::fromJson(readFile(dataPath("ui_prefs.json"))).object();
    EXPECT_EQ(saved.value("spotlightShortcut").toString(), c.shortcut) << c.label;
}

// The garbage row gives its length, 4, because it begins with a zero byte and would otherwise
// count as empty, that is, as no file. Loading trims the phrases but keeps the repeated one,
// unlike saveQuickChipsConfig(). An array without a usable phrase means no phrases, while a value
// that isn't an array brings the defaults.
INSTANTIATE_TEST_SUITE_P(
    Files, UiPrefsLoadTest,
    ::testing::Values(
        LoadCase{"noFile", {}, true, kDefaults, "vertical", "", false},
        LoadCase{"notJSON", "{quickChips: [", true, kDefaults, "vertical", "", false},
        LoadCase{"jsonButNotAnObject", R"(["a","b"])", true, kDefaults, "vertical", "", false},
        LoadCase{"binaryGarbage", QByteArray("\x00\xff\xfe{", 4), true, kDefaults, "vertical", "", false},
        LoadCase{"everythingSet",
                 R"({"quickChipsVisible": false, "quickChips": ["  出血 3mm ", "", "对齐", "对齐"],
                     "shelfLayoutMode": "  PAGED ", "spotlightShortcut": "  Ctrl+Alt+Space ",
                     "onboardingCompleted": true})",
                 false,
                 {"出血 3mm", "对齐", "对齐"},
                 "paged",
                 "Ctrl+Alt+Space",
                 true},
        LoadCase{"emptyChipArrayMeansNoChips", R"({"quickChips": []})", true, {}, "vertical", "", false},
        LoadCase{"chipsOnlyBlanksAndNonStrings",
                 R"({"quickChips": ["  ", 3, null]})",
                 true,
                 {},
                 "vertical",
                 "",
                 false},
        LoadCase{"chipsNotAnArrayKeepDefaults", R"({"quickChips": "外扩"})", true, kDefaults, "vertical", "",
                 false},
        LoadCase{"wrongTypes",
                 R"({"quickChipsVisible": "no", "onboardingCompleted": "yes", "shelfLayoutMode": 3})", true,
                 kDefaults, "vertical", "", false},
        LoadCase{"unknownLayoutWord", R"({"shelfLayoutMode": "grid"})", true, kDefaults, "vertical", "",
                 false}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

TEST_F(UiPrefsTest, SavesIndentedWithKeysInAlphabeticalOrder) {
    // The keys are deliberately out of order and the text isn't indented evenly, so the expected
    // output can't come from copying the file through.
    writeFile(dataPath("ui_prefs.json"),
              R"({"spotlightShortcut":"Ctrl+Q","shelfLayoutMode":"paged","quickChipsVisible":false,
                "quickChips":["甲"],"onboardingCompleted":true})");
    auto controller = makeController();
    controller->saveUiPrefs();
    // Compared byte for byte: four spaces per level and a newline at the end. QJsonObject keeps
    // its keys sorted, which gives the alphabetical order.
    const QByteArray expected = "{\n"
                                "    \"onboardingCompleted\": true,\n"
                                "    \"quickChips\": [\n"
                                "        \"甲\"\n"
                                "    ],\n"
                                "    \"quickChipsVisible\": false,\n"
                                "    \"shelfLayoutMode\": \"paged\",\n"
                                "    \"spotlightShortcut\": \"Ctrl+Q\"\n"
                                "}\n";
    EXPECT_EQ(readFile(dataPath("ui_prefs.json")), expected);
}

// A newer version may keep more in the file; a run of this build changes only its own keys.
TEST_F(UiPrefsTest, KeysOfANewerVersionOutliveAChange) {
    writeFile(dataPath("ui_prefs.json"), R"({"shelfLayoutMode": "paged", "panelOpacity": 0.8,
                                              "dock": {"side": "left", "autoHide": true}})");
    auto controller = makeController();
    // A real change from "paged" is needed, because setting the mode already in use saves nothing.
    // The save then has to carry over two keys that this build doesn't know.
    controller->setShelfLayoutMode("vertical");
    const QJsonObject saved = QJsonDocument::fromJson(readFile(dataPath("ui_prefs.json"))).object();
    EXPECT_EQ(saved.value("shelfLayoutMode").toString(), "vertical");
    EXPECT_EQ(saved.value("panelOpacity").toDouble(), 0.8);
    // The nested object is compared whole, so losing or altering one of its inner keys fails as
    // well.
    EXPECT_EQ(saved.value("dock").toObject(), QJsonObject({{"side", "left"}, {"autoHide", true}}));
}

TEST_F(UiPrefsTest, SettingsSurviveARestart) {
    {
        // The block destroys the first controller before the second one is built, so the values
        // can reach the second only through the file.
        auto controller = makeController();
        // Three changes are saved one after another into the same file; the checks below fail if a
        // later save drops what an earlier one wrote. The phrases shrink to "a" and "b".
        controller->saveQuickChipsConfig(false, {"  a ", "a", "", "b"});
        controller->setShelfLayoutMode("Paged");
        controller->markOnboardingCompleted(true);
    }
    auto again = makeController();
    EXPECT_FALSE(again->quickChipsVisible());
    EXPECT_EQ(again->quickChips(), QStringList({"a", "b"}));
    EXPECT_EQ(again->shelfLayoutMode(), "paged");
    EXPECT_TRUE(again->onboardingCompleted());
}

TEST_F(UiPrefsTest, SaveQuickChipsTrimsDropsDuplicatesAndToastsEveryTime) {
    auto controller = makeController();
    QSignalSpy chips(controller.get(), &TeskController::quickChipsChanged);
    QSignalSpy toast(controller.get(), &TeskController::toastChanged);
    // "  a " is trimmed to "a", so the next "a" is a duplicate and goes, the empty entry goes too,
    // and "A" stays as a phrase of its own.
    const QStringList input = {"  a ", "a", "", "b", "A"};
    controller->saveQuickChipsConfig(true, input);
    EXPECT_EQ(controller->quickChips(), QStringList({"a", "b", "A"})) << "comparison is case-sensitive";
    EXPECT_EQ(controller->lastToast(), "已保存对话快捷短语设置");
    EXPECT_FALSE(controller->lastToastIsError());
    // The same input again changes nothing, yet it signals and toasts once more. Pressing save is
    // thus confirmed each time, unlike the setters, which act only on a change.
    controller->saveQuickChipsConfig(true, input);
    EXPECT_EQ(chips.count(), 2);
    EXPECT_EQ(toast.count(), 2);

    // An empty list is a valid choice and must not be turned back into the defaults; the reset
    // below is the way to get those.
    controller->saveQuickChipsConfig(true, {});
    EXPECT_TRUE(controller->quickChips().isEmpty());
    const QJsonObject saved = QJsonDocument::fromJson(readFile(dataPath("ui_prefs.json"))).object();
    EXPECT_TRUE(saved.value("quickChips").toArray().isEmpty());

    controller->resetQuickChipsConfig();
    EXPECT_EQ(controller->quickChips(), kDefaults);
    EXPECT_TRUE(controller->quickChipsVisible());
    EXPECT_EQ(controller->lastToast(), "已恢复默认快捷短语");
}

TEST_F(UiPrefsTest, QuickChipsVisibleSavesOnlyOnChange) {
    auto controller = makeController();
    QSignalSpy chips(controller.get(), &TeskController::quickChipsChanged);
    // Visible is the default, so this call asks for what is already set: no signal comes and no
    // file appears.
    controller->setQuickChipsVisible(true);
    EXPECT_EQ(chips.count(), 0);
    EXPECT_FALSE(QFile::exists(dataPath("ui_prefs.json")));
    controller->setQuickChipsVisible(false);
    EXPECT_EQ(chips.count(), 1);
    // The default passed to toBool() is true, so a missing key would fail the check. It passes
    // only if false was actually written.
    EXPECT_FALSE(QJsonDocument::fromJson(readFile(dataPath("ui_prefs.json")))
                     .object()
                     .value("quickChipsVisible")
                     .toBool(true));
}

// A save that cannot be written keeps the previous file whole and says so; the change lives on
// in memory for this run. Both ways a disk refuses: no room left, and a folder made read-only
// (which binds root as well: CI runs as root).
TEST_F(UiPrefsTest, AFailedSaveKeepsThePreviousFileAndIsReported) {
    for (const char* how : {"full disk", "read-only folder"}) {
        SCOPED_TRACE(how);
        auto controller = makeController();
        // A save that works comes first in each round, so there is a known file to lose. The
        // second round starts with the file of the first, and this call brings both to the same
        // content.
        controller->saveQuickChipsConfig(true, {"出血 3mm"});
        const QByteArray before = readFile(dataPath("ui_prefs.json"));
        ASSERT_FALSE(before.isEmpty());
        // chmod() takes a plain C path, hence the conversion to local bytes.
        const QByteArray folder = QFileInfo(dataPath("ui_prefs.json")).absolutePath().toLocal8Bit();
        {
            const bool fullDisk = std::string(how) == "full disk";
            // Optional objects, so that each round switches on just its own obstacle and both end
            // with the block. The checks afterwards then read the disk under normal conditions.
            std::optional<tesk::testing::FullDisk> noRoom;
            std::optional<tesk::testing::PermissionChecksEnforced> checks;
            if (fullDisk)
                noRoom.emplace(8);
            else {
                checks.emplace();
                // Mode 0555 lets the folder be listed and entered but allows no entry to be
                // created, renamed or removed in it. The settings file itself stays writable, so
                // the refusal comes from the folder.
                ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
            }
            controller->saveQuickChipsConfig(false, {"对齐", "替换专色"});
            // Write access is given back at once, because the folder is needed again for what
            // follows.
            if (!fullDisk) ::chmod(folder.constData(), 0755);
        }
        EXPECT_EQ(readFile(dataPath("ui_prefs.json")), before);
        EXPECT_TRUE(controller->lastToastIsError());
        EXPECT_TRUE(controller->lastToast().startsWith("界面设置未能保存（ui_prefs.json）"))
            << controller->lastToast().toStdString();
        // The failed save doesn't roll back the change: the window keeps showing what the designer
        // chose.
        EXPECT_EQ(controller->quickChips(), QStringList({"对齐", "替换专色"}));
        // The pattern also matches names with something added after ".json", and hidden files are
        // included, so a leftover temporary file of that form would show up as a second entry.
        EXPECT_EQ(QDir(QFileInfo(dataPath("ui_prefs.json")).absolutePath())
                      .entryList({"ui_prefs.json*"}, QDir::Files | QDir::Hidden),
                  QStringList{"ui_prefs.json"})
            << "no temporary file is left beside it";
    }
}

// The bytes are put on disk before the start. told is the phrase the notice uses for what was
// wrong, so a damaged file and one that can't be opened must be told apart.
struct BadFileCase {
    const char* label;
    QByteArray bytes;
    bool unreadable;  // mode 000, with the permission checks that bind root enforced
    const char* told; // what the notice calls the file
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.label;
}

class UiPrefsBadFileTest : public UiPrefsTest, public ::testing::WithParamInterface<BadFileCase> {};

// The defaults a bad file starts with are saved at the next change of any setting; what the
// file held must still be there beside it, and the designer learns where.
TEST_P(UiPrefsBadFileTest, IsKeptAsideBeforeTheDefaultsReplaceIt) {
    const BadFileCase& c = GetParam();
    const QString path = dataPath("ui_prefs.json");
    writeFile(path, c.bytes);
    const QByteArray file = QFile::encodeName(path);
    // Declared outside the block because the controller has to outlive the permission checks,
    // which apply to the loading alone.
    std::unique_ptr<TeskController> controller;
    {
        // Stays empty for the damaged files. For the unreadable one it has to be in force before
        // makeController(), or a test run as root would read the file in spite of its mode.
        std::optional<tesk::testing::PermissionChecksEnforced> checks;
        if (c.unreadable) {
            checks.emplace();
            ASSERT_EQ(::chmod(file.constData(), 0), 0);
        }
        controller = makeController();
    }
    EXPECT_EQ(controller->shelfLayoutMode(), "vertical");
    EXPECT_TRUE(controller->lastToastIsError());
    // Copied now because the layout change below shows a toast of its own in its place.
    const QString notice = controller->lastToast();

    controller->setShelfLayoutMode("paged");
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object().value("shelfLayoutMode").toString(), "paged");
    const QDir folder = QFileInfo(path).absoluteDir();
    // The part of the name after "corrupt-" is left open. Exactly one match is required: none
    // would mean the old content was lost, two that it was set aside twice.
    const QStringList kept = folder.entryList({"ui_prefs.corrupt-*.json"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << folder.entryList(QDir::Files).join(", ").toStdString();
    const QString keptPath = folder.absoluteFilePath(kept.first());
    // Both arguments are filled in by one arg() call, so a percent sign in the path can't be taken
    // for a placeholder.
    EXPECT_EQ(notice, QString("界面设置文件「ui_prefs.json」%1，原文件已另存为「%2」，界面设置已恢复默认")
                          .arg(QString::fromUtf8(c.told), QDir::toNativeSeparators(keptPath)));
    ::chmod(QFile::encodeName(keptPath).constData(), 0644);
    // A file moved aside keeps its mode, 000 in the unreadable case, so it was made readable just
    // above. The bytes must equal the original ones, damage included.
    EXPECT_EQ(readFile(keptPath), c.bytes);
}

// The cut-off row states its length of 29 so that the three zero bytes at its end are part of the
// file: 26 characters of text and 3 zeros. The row with the array is valid JSON but still counts
// as damaged. The unreadable row holds valid settings, so its mode alone is the trouble.
INSTANTIATE_TEST_SUITE_P(
    Files, UiPrefsBadFileTest,
    ::testing::Values(BadFileCase{"notJSON", R"({"quickChips": ["出血 3mm",)", false, "已损坏"},
                      BadFileCase{"cutOff", QByteArray("{\"onboardingCompleted\": tr\0\0\0", 29), false,
                                  "已损坏"},
                      BadFileCase{"jsonButNotAnObject", R"(["出血 3mm"])", false, "已损坏"},
                      BadFileCase{"unreadable", R"({"onboardingCompleted": true})", true, "无法打开"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.label); });

// No file at the first start, or one left empty, holds nothing to keep: nothing is set aside,
// nothing is told, and the first change is saved as usual.
TEST_F(UiPrefsTest, AMissingOrEmptyFileIsNotTakenForADamagedOne) {
    // Three starts: no file, a file of zero bytes, and one with nothing but white space. The last
    // two share the label "empty".
    for (const std::optional<QByteArray>& bytes :
         {std::optional<QByteArray>(), std::optional<QByteArray>(""), std::optional<QByteArray>(" \r\n\t")}) {
        const QString path = dataPath("ui_prefs.json");
        // Also clears what the round before saved. With "paged" still in the file, setting it
        // again would be no change and nothing would be written.
        QFile::remove(path);
        if (bytes) writeFile(path, *bytes);
        auto controller = makeController();
        const std::string label = bytes ? "empty" : "missing";
        EXPECT_TRUE(controller->lastToast().isEmpty())
            << label << ": " << controller->lastToast().toStdString();
        controller->setShelfLayoutMode("paged");
        EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object().value("shelfLayoutMode").toString(),
                  "paged")
            << label;
        EXPECT_TRUE(QFileInfo(path).absoluteDir().entryList({"ui_prefs.corrupt-*"}, QDir::Files).isEmpty())
            << label;
    }
}

// The shelf tells its own notices at the same start; the designer must still learn where the
// settings file went.
TEST_F(UiPrefsTest, ItsNoticeIsNotHiddenByTheShelfsAtTheSameStart) {
    // Both files break off in the middle of an array, so the shelf and the settings each have a
    // notice to give at the same start.
    writeFile(dataPath("shelf/shelf.index.json"), "{\"groups\": [");
    writeFile(dataPath("ui_prefs.json"), R"({"quickChips": [)");
    auto controller = makeController();
    EXPECT_TRUE(controller->lastToastIsError());
    // The two notices share one toast, a line each, with the shelf's first. The size is asserted
    // before at(1) is used, because an index past the end would abort the program.
    const QStringList lines = controller->lastToast().split('\n');
    ASSERT_EQ(lines.size(), 2) << controller->lastToast().toStdString();
    EXPECT_TRUE(lines.at(0).contains("shelf.index.json.corrupt-")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith("界面设置文件「ui_prefs.json」已损坏，原文件已另存为"))
        << lines.at(1).toStdString();
}

// The start's notice of files kept aside is not lost to the toasts that follow it: each later
// toast shows over it, and when that one times out or is closed the notice comes back, until
// the notice itself is closed.
TEST_F(UiPrefsTest, TheNoticeOfFilesKeptAsideComesBackAfterALaterToast) {
    writeFile(dataPath("shelf/shelf.index.json"), "{\"groups\": [");
    writeFile(dataPath("ui_prefs.json"), R"({"quickChips": [)");
    auto controller = makeController();
    // The text to look for later, taken while it is still the one on display.
    const QString notice = controller->lastToast();
    ASSERT_TRUE(controller->lastToastIsError());
    ASSERT_TRUE(notice.contains("shelf.index.json.corrupt-")) << notice.toStdString();
    QSignalSpy changed(controller.get(), &TeskController::toastChanged);
    // One ordinary and one error toast, since the notice has to return with its own error flag,
    // whatever the flag of the toast that covered it.
    for (const auto& [text, isError] : {std::pair{"已复制到剪贴板", false}, std::pair{"连接失败", true}}) {
        SCOPED_TRACE(text);
        controller->showToast(QString::fromUtf8(text), isError);
        EXPECT_EQ(controller->lastToast(), QString::fromUtf8(text));
        EXPECT_EQ(controller->lastToastIsError(), isError);
        // Closing the later toast uncovers the notice instead of leaving the display empty.
        controller->clearToast();
        EXPECT_EQ(controller->lastToast(), notice);
        EXPECT_TRUE(controller->lastToastIsError());
    }
    // Two rounds with two signals each: one when the later toast appears and one when the notice
    // returns.
    EXPECT_EQ(changed.count(), 4) << "each return restarts the window's display time";
    // Now the notice itself is on display, so the same call closes it for good, and the toast
    // shown next has nothing to uncover.
    controller->clearToast();
    EXPECT_TRUE(controller->lastToast().isEmpty());
    controller->showToast("已复制到剪贴板", false);
    controller->clearToast();
    EXPECT_TRUE(controller->lastToast().isEmpty()) << "a closed notice stays closed";
}

// A file that can neither be read nor moved (a folder the account may not change) is never
// replaced: the changes of this run stay in memory, and the designer is told so.
TEST_F(UiPrefsTest, AnUnreadableFileThatCannotBeMovedIsNeverReplaced) {
    // The returned controller is dropped at once; it is built just for the folders it leaves
    // behind. The settings file is written after it, so the controller under test is the first to
    // meet it.
    makeController(); // the shelf's and the images' folders exist before the data folder is locked
    const QString path = dataPath("ui_prefs.json");
    const QByteArray stored = R"({"onboardingCompleted": true, "shelfLayoutMode": "paged"})";
    writeFile(path, stored);
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    std::unique_ptr<TeskController> controller;
    {
        // Covers the whole block, the later save included, so the file stays unreadable even to
        // root while that save is tried.
        tesk::testing::PermissionChecksEnforced checks;
        ASSERT_EQ(::chmod(file.constData(), 0), 0);
        // Without write access to the folder the file can't be renamed, which rules out setting it
        // aside. The access returns right after the start, so from then on the folder no longer
        // protects the file.
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        controller = makeController();
        ::chmod(folder.constData(), 0755);
        EXPECT_TRUE(controller->lastToastIsError());
        EXPECT_TRUE(
            controller->lastToast().startsWith("界面设置文件「ui_prefs.json」无法读取，也无法另存备份"))
            << controller->lastToast().toStdString();

        // The folder takes writes again, but the file still cannot be read.
        controller->saveQuickChipsConfig(false, {"对齐"});
    }
    // The folder would have allowed a replacement, so the error toast and the unchanged file show
    // that the program itself held back, while the new phrases apply in memory.
    EXPECT_EQ(controller->quickChips(), QStringList({"对齐"}));
    EXPECT_TRUE(controller->lastToastIsError());
    EXPECT_TRUE(controller->lastToast().startsWith("界面设置未能保存（ui_prefs.json）"))
        << controller->lastToast().toStdString();
    // The mode is restored so that the test can read the file; its content must still be what was
    // stored before the start.
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    EXPECT_EQ(readFile(path), stored);
}

// start is written to the file and loaded, set is passed to the setter, and result is the mode
// expected afterwards. toast counts only when changes is true, so the other rows leave it empty.
struct LayoutCase {
    const char* label;
    const char* start;
    const char* set;
    const char* result;
    bool changes;
    const char* toast;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.label << " (" << c.start << " <- " << c.set << ")";
}

class ShelfLayoutTest : public UiPrefsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ShelfLayoutTest, NormalisesAndActsOnlyOnChange) {
    const LayoutCase& c = GetParam();
    // The JSON is joined from pieces: "vertical" gives {"shelfLayoutMode":"vertical"}. The start
    // values used here need no escaping.
    writeFile(dataPath("ui_prefs.json"), QByteArray(R"({"shelfLayoutMode":")") + c.start + "\"}");
    auto controller = makeController();
    // Both spies are created after the controller, so loading the starting mode isn't counted as a
    // change.
    QSignalSpy changed(controller.get(), &TeskController::shelfLayoutModeChanged);
    QSignalSpy toast(controller.get(), &TeskController::toastChanged);
    controller->setShelfLayoutMode(QString::fromUtf8(c.set));
    EXPECT_EQ(controller->shelfLayoutMode(), c.result);
    EXPECT_EQ(changed.count(), c.changes ? 1 : 0);
    EXPECT_EQ(toast.count(), c.changes ? 1 : 0);
    if (c.changes) {
        EXPECT_EQ(controller->lastToast(), QString::fromUtf8(c.toast));
    }
}

// " Paged " is trimmed and lowered to "paged", which differs from "vertical" and so signals. An
// unknown or empty word becomes "vertical": from "paged" that is a change with its toast, from
// "vertical" it is none. The comparison is thus made after normalising, not on the word passed in.
INSTANTIATE_TEST_SUITE_P(
    Modes, ShelfLayoutTest,
    ::testing::Values(LayoutCase{"pagedFromVertical", "vertical", " Paged ", "paged", true,
                                 "胶囊库已切换为左右翻页布局（支持滚轮翻页）"},
                      LayoutCase{"pagedAgainInCapitals", "paged", "PAGED", "paged", false, ""},
                      LayoutCase{"unknownWordFromPaged", "paged", "grid", "vertical", true,
                                 "胶囊库已切换为上下滑动布局"},
                      LayoutCase{"unknownWordFromVertical", "vertical", "anything", "vertical", false, ""},
                      LayoutCase{"emptyFromVertical", "vertical", "", "vertical", false, ""}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tesk::desktop::testing

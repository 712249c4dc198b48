// The control bar, capsule menus and side panel of the real plug-in in the simulated
// Illustrator, through the real pipe: what reaches Illustrator's interface, what is saved in the
// plug-in's data folder and what comes back after a restart.
#include "UiFixture.h"

#include <tesk/sim/HostUi.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tesk::ui::test {
namespace {

namespace fs = std::filesystem;

// A script that adds one path to the document. It leaves an undo step behind, so the cases can
// tell from the undo stack that a stored action really ran, and how often.
constexpr const char* kAddPath = "doc.addPath([[0, 0], [10, 0], [10, 10]], {});";

// Base of the suites in this file. Each case gets a data folder of its own under the temporary
// directory and an open document, so what one case saves cannot reach another.
class HostUiTest : public UiFixture {
protected:
    // Runs before the plug-in starts, and the order matters: the folder must exist before a file
    // can be written into it, and files laid down by prepareFiles() must be there when the plug-in
    // reads them at its start.
    void prepare(sim::Application& app) override {
        appData_ = tempDir_ / "appdata";
        fs::create_directories(dataDir());
        ::setenv("APPDATA", appData_.c_str(), 1);
        prepareFiles();
        app.newDocument("a.ai");
    }
    // Hook for suites that need saved files from an earlier session. They override it and write
    // into dataDir(), which is ready by then.
    virtual void prepareFiles() {}

    fs::path dataDir() const { return appData_ / "TESK"; }
    json readJson(const std::string& name) const {
        std::ifstream in(dataDir() / name, std::ios::binary);
        // Parses without exceptions: a missing or broken file gives a discarded value, not a
        // throw. That is why some cases first assert that the result is an object before they
        // index into it.
        return json::parse(in, nullptr, false);
    }
    void writeText(const std::string& name, const std::string& text) const {
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // can be read at once. Any earlier content is replaced.
        std::ofstream(dataDir() / name, std::ios::binary) << text;
    }
    sim::HostUi& hostUi() { return sim::HostUi::current(); }

    // Illustrator quits and starts again with the same data folder.
    void restartPlugin() {
        // The assertions return from this helper only, not from the case that called it. The
        // client has to connect anew because its connection belonged to the plug-in that has just
        // ended.
        std::string error;
        ASSERT_TRUE(restart(&error)) << error;
        ASSERT_EQ(startupResult_, 0) << readLog();
        ASSERT_TRUE(connect(client_));
    }

    // The desktop's pin of a capsule to the bar: one group per capsule.
    json pinSpec(const std::string& id, json extra = json::object()) {
        // The number item "gap" seeds the value 4, which many cases follow through mounts, saves
        // and restarts. Neither persist nor whenSelection is given, so their defaults apply.
        json spec = {{"id", id},
                     {"title", "Layout"},
                     {"items", json::array({{{"id", "gap"}, {"type", "number"}, {"value", 4}, {"unit", "mm"}},
                                            {{"type", "button"}, {"label", "对齐"}, {"action", "align"}}})},
                     {"actions", {{"align", kAddPath}}}};
        // Each extra key replaces the whole entry of that name or adds a new one; nested objects
        // are not merged.
        for (auto& [k, v] : extra.items())
            spec[k] = v;
        return spec;
    }

    fs::path appData_;
};

TEST_F(HostUiTest, MountCreatesAndShowsTheBarAndSavesTheGroup) {
    json r = result("ui.controlBar.mount", pinSpec("cap-1"));
    EXPECT_EQ(r, json({{"ok", true}, {"barId", "cap-1"}, {"itemCount", 2}, {"visible", true}}));
    ASSERT_EQ(hostUi().controlBars().size(), 1u);
    EXPECT_TRUE(hostUi().controlBars()[0].shown);
    EXPECT_EQ(hostUi().controlBars()[0].size.width, 900);

    json file = readJson("controlbars.json");
    ASSERT_TRUE(file.is_object()) << "controlbars.json";
    EXPECT_EQ(file["version"], 1);
    ASSERT_EQ(file["groups"].size(), 1u);
    EXPECT_EQ(file["groups"][0]["id"], "cap-1");
    // The specification named neither of these two fields. The file spells out the defaults, a
    // saved group that is shown for any selection.
    EXPECT_EQ(file["groups"][0]["persist"], true);
    EXPECT_EQ(file["groups"][0]["whenSelection"], "any");
    EXPECT_EQ(file["groups"][0]["items"][0]["value"], 4) << file;

    // Building the widgets seeded the number's value, and every script run sees it.
    json values = eval("return ui.values;");
    // The script's return value sits under "value" in the reply, so the number is read through two
    // levels.
    ASSERT_TRUE(values.is_object()) << values;
    EXPECT_EQ(values["value"]["gap"], 4) << values;
    json listed = result("ui.controlBar.list");
    EXPECT_EQ(listed["groups"][0]["title"], "Layout");
    EXPECT_EQ(listed["visible"], true);
}

TEST_F(HostUiTest, RemountKeepsPositionAndValuesAndRemoveAllHidesTheBar) {
    result("ui.controlBar.mount", pinSpec("a"));
    result("ui.controlBar.mount", pinSpec("b"));
    // Both groups hold an item with the id "gap", and values are kept by item id, so this one call
    // sets it for both.
    eval("ui.controlBar.setValues({gap: 9});");
    // Mounting a known id replaces the group where it stands: "a" stays first with its new title.
    // The specification's 4 does not overwrite the 9 entered before, as a seed only fills a value
    // that is not there yet.
    result("ui.controlBar.mount", pinSpec("a", {{"title", "Second"}}));
    const json listed = result("ui.controlBar.list");
    ASSERT_EQ(listed["groups"].size(), 2u);
    EXPECT_EQ(listed["groups"][0]["id"], "a");
    EXPECT_EQ(listed["groups"][0]["title"], "Second");
    EXPECT_EQ(listed["values"]["gap"], 9);

    // An unknown id removes nothing and is no error; both groups are still counted.
    EXPECT_EQ(result("ui.controlBar.remove", {{"id", "nope"}})["remainingGroups"], 2);
    // An id that is not text counts as no id, and a removal without an id clears every group.
    EXPECT_EQ(eval("return ui.controlBar.remove(7);")["value"]["remainingGroups"], 0);
    // The emptied bar is hidden rather than destroyed, so it is still found in the list.
    EXPECT_FALSE(hostUi().controlBars()[0].shown);
    const json file = readJson("controlbars.json");
    EXPECT_TRUE(file["groups"].empty());
    // Values outlive their groups, so a capsule pinned again later finds what was entered.
    EXPECT_EQ(file["values"]["gap"], 9);
}

TEST_F(HostUiTest, UnsavedGroupLeavesTheFileAsItWas) {
    result("ui.controlBar.mount", pinSpec("g"));
    // The second mount replaces the group on the bar for this session only. The version saved by
    // the first mount must stay in the file, or a trial would cost the user the pinned capsule.
    result("ui.controlBar.mount", pinSpec("g", {{"title", "Scratch"}, {"persist", false}}));
    EXPECT_EQ(readJson("controlbars.json")["groups"][0]["title"], "Layout");
}

TEST_F(HostUiTest, HugeAndMalformedGroupsAreRefusedWithClearErrors) {
    json items = json::array();
    // 300 items are over the limit of 256. The whole group is refused instead of being cut to the
    // first 256.
    for (int i = 0; i < 300; ++i)
        items.push_back({{"type", "button"}, {"label", "b" + std::to_string(i)}});
    const json huge = result("ui.controlBar.mount", {{"id", "big"}, {"items", items}});
    EXPECT_EQ(huge["ok"], false);
    EXPECT_NE(huge["error"].get<std::string>().find("最多 256 个"), std::string::npos) << huge;
    EXPECT_TRUE(result("ui.controlBar.list")["groups"].empty());

    // A field of the wrong type is answered as an error of the call itself, unlike the oversized
    // group above, which gets a normal result with ok false.
    const json typed = call("ui.controlBar.mount", {{"id", "g"}, {"persist", "yes"}});
    ASSERT_TRUE(typed.contains("error")) << typed;
    EXPECT_EQ(typed["error"]["code"], -32602);
    EXPECT_NE(typed["error"]["message"].get<std::string>().find("type must be boolean"), std::string::npos);

    // The same slip made in a script comes back as a failed run with the message in "error".
    const json scripted = eval("ui.controlBar.mount({id: 5});");
    EXPECT_EQ(scripted["ok"], false);
    EXPECT_NE(scripted["error"].get<std::string>().find("type must be string"), std::string::npos)
        << scripted;
    const json notObject = eval("ui.controlBar.mount([1]);");
    EXPECT_NE(notObject["error"].get<std::string>().find("ui.controlBar.mount(spec) requires an object"),
              std::string::npos);
    // Nothing of the refused calls was stored or saved.
    EXPECT_TRUE(result("ui.controlBar.list")["groups"].empty());
    // Every mount here was refused before saving, so the file was never created.
    EXPECT_FALSE(fs::exists(dataDir() / "controlbars.json"));
}

TEST_F(HostUiTest, WithoutTheControlBarSuiteMountFailsAndLogs) {
    app_->faults().withholdSuite("AI Control Bar Suite");
    // The group is stored and saved before the bar is needed, so the mount reports a failure and
    // still keeps the capsule.
    const json r = result("ui.controlBar.mount", pinSpec("g"));
    EXPECT_EQ(r, json({{"ok", false}, {"error", "AIControlBarSuite 不可用或创建失败"}}));
    EXPECT_NE(readLog().find("ERROR: AIControlBarSuite unavailable"), std::string::npos);
    // The group stays stored and saved for a later start.
    EXPECT_EQ(readJson("controlbars.json")["groups"][0]["id"], "g");
    EXPECT_EQ(result("ui.controlBar.show", {{"visible", true}}),
              json({{"ok", false}, {"visible", false}, {"error", "无法创建 AIControlBar"}}));
}

TEST_F(HostUiTest, GroupsValuesAndMenusComeBackAfterARestart) {
    result("ui.controlBar.mount", pinSpec("cap-1"));
    // This value is not the seed of 4, so finding 12.5 after the restart proves that it came from
    // the file. The mount of the second group, which has a "gap" item too, must not reset it
    // either.
    eval("ui.controlBar.setValues({gap: 12.5});");
    result("ui.controlBar.mount", pinSpec("cap-2", {{"persist", true}}));
    result("ui.menu.sync", {{"id", "cap-9"},
                            {"title", "圆角矩形"},
                            {"shortcutKey", "TESK.Capsule.cap-9"},
                            {"code", kAddPath},
                            {"transactionName", "圆角矩形"}});
    restartPlugin();

    const json listed = result("ui.controlBar.list");
    ASSERT_EQ(listed["groups"].size(), 2u);
    EXPECT_EQ(listed["groups"][1]["id"], "cap-2");
    EXPECT_EQ(listed["values"]["gap"], 12.5);
    // Nobody asked for the bar in the new session; restoring saved groups shows it.
    EXPECT_EQ(listed["visible"], true);
    const json menus = eval("return ui.menu.list();")["value"];
    ASSERT_EQ(menus["items"].size(), 1u);
    EXPECT_EQ(menus["items"][0]["title"], "圆角矩形");
    // The entry is found under the key it was pinned with, so a shortcut bound to that key still
    // reaches it.
    const sim::SimMenuItem* item = hostUi().menuItemByKey("TESK.Capsule.cap-9");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text, "圆角矩形");
}

// A value set in the bar after the last save, then Illustrator quits: the value is written at
// the exit, but the groups stay as the file holds them by then. Another Illustrator sharing the
// data folder may have pinned or removed a capsule meanwhile, and a group mounted for this
// session only over a saved one leaves the saved one for the next start.
struct ExitCase {
    // More than a label: the test body compares this name to choose what happens to the file, so
    // renaming a case here without the branch there turns it into "nothingElse".
    const char* name;
    json set;                        // in this Illustrator, after the last save
    std::vector<std::string> titles; // of the groups after the start, in order
    json values;
};

class ValuesAtExitTest : public HostUiTest, public ::testing::WithParamInterface<ExitCase> {
protected:
    // JSON cut off in the middle, which no parser accepts.
    static constexpr const char* kSpoilt = "{\"groups\": [";
};

TEST_P(ValuesAtExitTest, AreWrittenIntoTheFileAsItIsThen) {
    result("ui.controlBar.mount", pinSpec("g"));
    // The mount before it was the last save, so this value lives only in memory until the exit
    // writes it.
    eval("ui.controlBar.setValues(" + GetParam().set.dump() + ");");
    const std::string name = GetParam().name;
    if (name == "sessionOnlyVersion") {
        result("ui.controlBar.mount", pinSpec("g", {{"title", "Scratch"}, {"persist", false}}));
    } else if (name == "pinnedElsewhere" || name == "removedElsewhere" || name == "typedElsewhere") {
        json file = readJson("controlbars.json");
        ASSERT_TRUE(file.is_object());
        if (name == "typedElsewhere") {
            // The other Illustrator's designer typed into the same capsule's field.
            file["values"]["gap"] = 9;
        } else if (name == "pinnedElsewhere") {
            // A complete group as a save would write it, and beside it a value this plug-in has
            // never seen. Both have to survive the write at the exit.
            file["groups"].push_back({{"id", "other"},
                                      {"title", "Other"},
                                      {"persist", true},
                                      {"whenSelection", "any"},
                                      {"items", json::array()},
                                      {"actions", json::object()}});
            file["values"]["w"] = 3;
        } else {
            file["groups"] = json::array();
        }
        writeText("controlbars.json", file.dump(2));
    } else if (name == "fileGone") {
        fs::remove(dataDir() / "controlbars.json");
    } else if (name == "spoiltElsewhere") {
        writeText("controlbars.json", kSpoilt);
    }
    // The quit within this restart writes the values, and the start after it reads the merged file
    // back. The checks below therefore look at both steps at once.
    restartPlugin();
    if (name == "spoiltElsewhere") {
        // Kept aside before the whole state is written in its place.
        int aside = 0;
        for (const auto& e : fs::directory_iterator(dataDir())) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            // The end of the kept file's name varies, so only its beginning is compared. The equal
            // content shows that the copy is the broken text itself.
            if (e.path().filename().string().rfind("controlbars.json.corrupt-", 0) == 0 && text == kSpoilt)
                ++aside;
        }
        EXPECT_EQ(aside, 1);
    }
    const json listed = result("ui.controlBar.list");
    std::vector<std::string> titles;
    for (const json& g : listed["groups"])
        titles.push_back(g["title"].get<std::string>());
    EXPECT_EQ(titles, GetParam().titles);
    EXPECT_EQ(listed["values"], GetParam().values);
}

// In "typedElsewhere" only w is set here, so w becomes 7 while the file's gap of 9 stays. In
// "removedElsewhere" the group stays removed, yet gap is still written as 7. When the file is gone
// or broken there is nothing to merge with, so the plug-in writes its own groups too and "Layout"
// comes back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValuesAtExitTest,
    ::testing::Values(
        ExitCase{"nothingElse", json({{"gap", 7}}), {"Layout"}, json({{"gap", 7}})},
        ExitCase{"sessionOnlyVersion", json({{"gap", 7}}), {"Layout"}, json({{"gap", 7}})},
        ExitCase{"pinnedElsewhere", json({{"gap", 7}}), {"Layout", "Other"}, json({{"gap", 7}, {"w", 3}})},
        ExitCase{"removedElsewhere", json({{"gap", 7}}), {}, json({{"gap", 7}})},
        ExitCase{"typedElsewhere", json({{"w", 7}}), {"Layout"}, json({{"gap", 9}, {"w", 7}})},
        ExitCase{"fileGone", json({{"gap", 7}}), {"Layout"}, json({{"gap", 7}})},
        ExitCase{"spoiltElsewhere", json({{"gap", 7}}), {"Layout"}, json({{"gap", 7}})}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// A label whose text is no string (a script's slip) is still built, and neither the next mount
// nor the next start of Illustrator is stopped by it.
TEST_F(HostUiTest, ALabelWithAnOddTextNeitherBreaksTheBarNorTheNextStart) {
    const json odd =
        result("ui.controlBar.mount",
               {{"id", "odd"}, {"items", json::array({{{"id", "note"}, {"type", "label"}, {"text", 5}}})}});
    EXPECT_EQ(odd["ok"], true) << odd;
    EXPECT_EQ(result("ui.controlBar.mount", pinSpec("next"))["ok"], true);
    // A label's text seeds a value under its id just as a number's does, and 5 is kept as a
    // number, not turned into text.
    EXPECT_EQ(result("ui.controlBar.list")["values"], json({{"gap", 4}, {"note", 5}}));
    restartPlugin();
    const json listed = result("ui.controlBar.list");
    ASSERT_EQ(listed["groups"].size(), 2u);
    EXPECT_EQ(listed["visible"], true);
}

// The bar could not be made when Illustrator started; shown later (from the menu toggle, say),
// it holds the saved groups' widgets, not an empty strip.
TEST_F(HostUiTest, SavedGroupsAppearWhenTheBarIsMadeOnlyByALaterShow) {
    result("ui.controlBar.mount", pinSpec("g"));
    // Set before the restart so that it strikes the making of the bar at the start. It is used up
    // by then, and the show further down succeeds.
    app_->faults().failEntry("AI Control Bar Suite", 0, {sdk::err::injected, 0, 1});
    restartPlugin();
    EXPECT_EQ(result("ui.controlBar.list")["visible"], false);
    EXPECT_EQ(result("ui.controlBar.show", {{"visible", true}}), json({{"ok", true}, {"visible", true}}));
    std::vector<std::u16string> texts;
    // The widgets sit two levels below the bar: its window holds a host window, and the host's
    // children are the controls. Hidden ones are skipped, because a control that exists but is not
    // visible would not help the user.
    sim::WindowSystem& ws = app_->windows();
    for (const sim::SimControlBar& bar : hostUi().controlBars())
        for (std::uint64_t host :
             ws.childrenOf(sim::WindowSystem::idOf(static_cast<tesk_os_window>(bar.window))))
            for (std::uint64_t child : ws.childrenOf(host))
                if (ws.visible(child)) texts.push_back(ws.text(child));
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"对齐"), texts.end());
}

// Starts the plug-in on two files that are not JSON, each broken in its own way.
class CorruptFilesTest : public HostUiTest {
protected:
    void prepareFiles() override {
        writeText("controlbars.json", "{\"groups\": [ {\"id\": \"x\"");
        writeText("menus.json", "not json at all");
    }
};

TEST_F(CorruptFilesTest, AreKeptAsideLoggedAndNeverOverwritten) {
    EXPECT_TRUE(result("ui.controlBar.list")["groups"].empty());
    // Counts the kept copies by name and by exact content, one for each file. More than one would
    // mean that the same broken file was put aside twice.
    int asideBar = 0, asideMenus = 0;
    for (const auto& e : fs::directory_iterator(dataDir())) {
        const std::string name = e.path().filename().string();
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (name.rfind("controlbars.json.corrupt-", 0) == 0 && text == "{\"groups\": [ {\"id\": \"x\"")
            ++asideBar;
        if (name.rfind("menus.json.corrupt-", 0) == 0 && text == "not json at all") ++asideMenus;
    }
    EXPECT_EQ(asideBar, 1);
    EXPECT_EQ(asideMenus, 1);
    const std::string log = readLog();
    EXPECT_NE(log.find("WARN: controlbars.json is unreadable; kept aside as "), std::string::npos) << log;
    EXPECT_NE(log.find("WARN: menus.json is unreadable; kept aside as "), std::string::npos);
    // Saving afterwards writes a fresh file beside the kept copy.
    result("ui.controlBar.mount", pinSpec("g"));
    // The fresh file can be parsed and holds the new group, so the earlier damage does not block
    // later saves.
    EXPECT_EQ(readJson("controlbars.json")["groups"][0]["id"], "g");
}

// A hand-edited file with more than the bar takes: a group of too many items, groups beyond
// the bar's number, a group whose id is no text. None of them is shown, and none is lost when
// the next change saves the file.
class OverfullFileTest : public HostUiTest {
protected:
    void prepareFiles() override {
        json groups = json::array();
        json items = json::array();
        // 300 items, over the limit of 256 for one group.
        for (int i = 0; i < 300; ++i)
            items.push_back({{"type", "button"}, {"label", "b" + std::to_string(i)}});
        groups.push_back({{"id", "big"}, {"title", "Big"}, {"items", items}, {"actions", json::object()}});
        // 70 groups, g0 to g69, where the bar takes 64. They have no title or other optional
        // field, so a save that fills in defaults can be told from one that copies the group as it
        // was read.
        for (int i = 0; i < 70; ++i)
            groups.push_back({{"id", "g" + std::to_string(i)},
                              {"items", json::array({{{"type", "button"}, {"label", "x"}}})}});
        groups.push_back({{"id", 7}, {"note", "odd"}});
        file_ = {{"version", 1}, {"groups", groups}, {"values", {{"gap", 3}}}};
        writeText("controlbars.json", file_.dump(2));
    }
    // The file's groups by id, whatever their order.
    static std::map<std::string, json> byId(const json& file) {
        std::map<std::string, json> out;
        // An id that is not text is keyed by its JSON form, so the group with the id 7 is found
        // under "7".
        for (const json& g : file["groups"])
            out[g["id"].is_string() ? g["id"].get<std::string>() : g["id"].dump()] = g;
        return out;
    }
    // What was planted, kept as the base for the file expected after the save.
    json file_;
};

TEST_F(OverfullFileTest, KeepsWhatTheBarDoesNotShowAtTheNextSave) {
    const json listed = result("ui.controlBar.list");
    // The oversized group takes up no place: although "big" comes first in the file, the bar is
    // filled with g0 to g63.
    ASSERT_EQ(listed["groups"].size(), 64u);
    EXPECT_EQ(listed["groups"][0]["id"], "g0");
    EXPECT_EQ(listed["groups"][63]["id"], "g63");
    const std::string log = readLog();
    EXPECT_NE(log.find("WARN: controlbars.json: group \"big\" not loaded (more than 256 items)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("WARN: controlbars.json: group \"g64\" not loaded (more than 64 groups)"),
              std::string::npos);

    // Removing one group saves: only that group leaves the file; the rest is as it was read.
    EXPECT_EQ(result("ui.controlBar.remove", {{"id", "g1"}})["remainingGroups"], 63);
    std::map<std::string, json> expected = byId(file_);
    expected.erase("g1");
    // Groups that were on the bar are written back with their defaults filled in; those kept
    // aside, g64 to g69, "big" and 7, must come out exactly as they were read. The prefix test has
    // to come before std::stoi, which would throw on the rest of "big".
    for (auto& [id, g] : expected)
        if (id.rfind("g", 0) == 0 && std::stoi(id.substr(1)) < 64) {
            g["persist"] = true;
            g["title"] = id;
            g["whenSelection"] = "any";
            g["actions"] = json::object();
        }
    EXPECT_EQ(byId(readJson("controlbars.json")), expected);

    // A mount of a kept id replaces it like any group; the others stay, across a restart too.
    EXPECT_EQ(result("ui.controlBar.mount", pinSpec("g64"))["ok"], true);
    restartPlugin();
    const std::map<std::string, json> after = byId(readJson("controlbars.json"));
    // Still 71 groups: 72 were planted and g1 was removed. The mount of g64 has replaced the kept
    // record instead of adding a second one with the same id.
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_EQ(after.at("g64")["title"], "Layout");
    EXPECT_EQ(after.at("big"), expected.at("big"));
    EXPECT_EQ(after.at("7"), expected.at("7"));
    // The mounted group brings a "gap" item with 4, but the 3 read from the file stands.
    EXPECT_EQ(readJson("controlbars.json")["values"]["gap"], 3);
    // Removing every group removes them all.
    result("ui.controlBar.remove", json::object());
    EXPECT_TRUE(readJson("controlbars.json")["groups"].empty());
}

// ---- Capsule menus -----------------------------------------------------------------------------------

TEST_F(HostUiTest, MenusAreInstalledUnderWindowUtilities) {
    const sim::SimMenuItem* root = hostUi().menuItemByKey("TESK.RootMenu");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->group, "Window Utilities");
    EXPECT_EQ(root->text, "TESK 原生工作台");
    // The two toggles share the capsules' group and are there before any capsule is pinned, so
    // cases that list this group have to allow for them.
    const auto inGroup = hostUi().itemsOfGroup("TESK.CapsuleMenuGroup");
    ASSERT_EQ(inGroup.size(), 2u);
    EXPECT_EQ(inGroup[0]->text, "顶部原生控制条");
    EXPECT_EQ(inGroup[1]->text, "侧边原生面板");
    EXPECT_EQ(inGroup[0]->options, 1);
}

TEST_F(HostUiTest, PinnedCapsuleAppearsAndRunsAsOneUndoStepWhenChosen) {
    // The code adds a path, so a run shows in the undo stack, and the transaction name is what the
    // undo step will be called.
    const json reply = result("ui.menu.sync", {{"id", "cap-7"},
                                               {"title", "对齐到画板"},
                                               {"shortcutKey", "TESK.Capsule.cap-7"},
                                               {"code", kAddPath + std::string("return ui.values;")},
                                               {"transactionName", "对齐到画板"}});
    EXPECT_EQ(
        reply,
        json(
            {{"ok", true}, {"id", "cap-7"}, {"shortcutKey", "TESK.Capsule.cap-7"}, {"title", "对齐到画板"}}));
    const sim::SimMenuItem* item = hostUi().menuItemByKey("TESK.Capsule.cap-7");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->group, "TESK.CapsuleMenuGroup");
    EXPECT_EQ(item->text, "对齐到画板");

    ASSERT_TRUE(hostUi().chooseMenuItem("TESK.Capsule.cap-7"));
    EXPECT_TRUE(doc().undoStack().empty()); // posted: it runs after the menu message
    settle();
    // The script's whole run makes a single step, named after the transaction name behind a fixed
    // prefix.
    ASSERT_EQ(doc().undoStack().size(), 1u);
    EXPECT_EQ(doc().undoStack().back().undoText, "撤消 TESK: 对齐到画板");

    const json file = readJson("menus.json");
    EXPECT_EQ(file["version"], 1);
    ASSERT_EQ(file["items"].size(), 1u);
    EXPECT_EQ(file["items"][0]["transactionName"], "对齐到画板");
}

TEST_F(HostUiTest, ReRegisteringKeepsKeyAndPlaceAndRunsTheNewCode) {
    // Three entries go in but only "a" and "c" are registered: "b" has no code to run and is
    // passed over without an error.
    result("ui.menu.sync", {{"items", json::array({{{"id", "a"}, {"code", "1"}},
                                                   {{"id", "b"}, {"title", "B"}},
                                                   {{"id", "c"}, {"code", "3"}, {"shortcutKey", "K.c"}}})}});
    const json again = result(
        "ui.menu.sync", {{"id", "a"}, {"title", "新标题"}, {"code", kAddPath}, {"shortcutKey", "Other.a"}});
    EXPECT_EQ(again["shortcutKey"], "Other.a"); // the answer echoes the request
    const json listed = eval("return ui.menu.list();")["value"]["items"];
    ASSERT_EQ(listed.size(), 2u);
    // The first key stays for good, so a shortcut the user has bound to it keeps working; the new
    // title and code take effect under it. Without a shortcutKey of its own, an entry's key is
    // "TESK.Capsule." followed by its id, as here.
    EXPECT_EQ(listed[0], json({{"id", "a"}, {"title", "新标题"}, {"shortcutKey", "TESK.Capsule.a"}}));
    EXPECT_EQ(listed[1]["shortcutKey"], "K.c");
    EXPECT_EQ(hostUi().menuItemByKey("TESK.Capsule.a")->text, "新标题");
    EXPECT_EQ(hostUi().menuItemByKey("Other.a"), nullptr);
    hostUi().chooseMenuItem("TESK.Capsule.a");
    settle();
    ASSERT_EQ(doc().undoStack().size(), 1u);
    // No transaction name was given, so the undo step takes the title.
    EXPECT_EQ(doc().undoStack().back().undoText, "撤消 TESK: 新标题");

    EXPECT_EQ(eval("return ui.menu.remove('zz');")["value"],
              json({{"ok", false}, {"error", "未找到该菜单项"}}));
    EXPECT_EQ(eval("return ui.menu.remove('a');")["value"], json({{"ok", true}, {"remaining", 1}}));
    EXPECT_EQ(hostUi().menuItemByKey("TESK.Capsule.a"), nullptr);
    EXPECT_EQ(readJson("menus.json")["items"].size(), 1u);
    // The items are taken one by one. "d" is registered and saved before the text after it makes
    // the call fail, so the file ends with "c" and "d".
    const json bad = call("ui.menu.sync", {{"items", json::array({{{"id", "d"}, {"code", "4"}}, "oops"})}});
    ASSERT_TRUE(bad.contains("error")) << bad;
    EXPECT_EQ(bad["error"]["code"], -32602);
    EXPECT_EQ(readJson("menus.json")["items"].size(), 2u); // d stayed registered and saved
}

// menus.json as older builds or hand edits leave it: every usable id comes back once, in the
// order of its first appearance, with the last record written for it, and the next save keeps
// exactly those.
struct MenusFileCase {
    const char* name;
    json file;
    std::vector<std::string> ids;    // listed after the start, in order
    std::vector<std::string> titles; // of the capsule entries in Illustrator's menu, in order
    const char* undoOfFirst;         // the undo step left by choosing the first entry
};
// Makes the test framework print a failing case by its name instead of dumping the bytes of the
// struct.
void PrintTo(const MenusFileCase& c, std::ostream* os) {
    *os << c.name;
}

class MenusFileTest : public HostUiTest, public ::testing::WithParamInterface<MenusFileCase> {
protected:
    void prepareFiles() override { writeText("menus.json", GetParam().file.dump()); }
};

TEST_P(MenusFileTest, RestoresEachEntryOnce) {
    const MenusFileCase& c = GetParam();
    std::vector<std::string> ids;
    const json listed = eval("return ui.menu.list();")["value"];
    for (const json& e : listed["items"])
        ids.push_back(e["id"].get<std::string>());
    // A vector comparison, so it fails on a doubled entry, a missing one and a changed order
    // alike.
    EXPECT_EQ(ids, c.ids);
    std::vector<std::string> titles;
    // The key's prefix leaves out the two toggles, which stand in the same menu group.
    for (const sim::SimMenuItem* item : hostUi().itemsOfGroup("TESK.CapsuleMenuGroup"))
        if (item->key.rfind("TESK.Capsule.", 0) == 0) titles.push_back(item->text);
    EXPECT_EQ(titles, c.titles);

    // Choosing the first entry shows which of its records was restored, because only kAddPath
    // leaves an undo step; the other codes in these files change nothing.
    ASSERT_TRUE(hostUi().chooseMenuItem("TESK.Capsule." + c.ids.front()));
    settle();
    ASSERT_EQ(doc().undoStack().size(), 1u);
    EXPECT_EQ(doc().undoStack().back().undoText, c.undoOfFirst);

    // Any pin saves the file. This one makes the plug-in write out what it restored, so the
    // doubled and unusable records should be gone, with "new" at the end.
    result("ui.menu.sync", {{"id", "new"}, {"code", "1"}});
    std::vector<std::string> saved;
    const json file = readJson("menus.json");
    for (const json& e : file["items"])
        saved.push_back(e["id"].get<std::string>());
    std::vector<std::string> expected = c.ids;
    expected.push_back("new");
    EXPECT_EQ(saved, expected);
}

// In "OneIdTwice" the entry "a" keeps its first place but has the title and code of its last
// record. An entry without a title shows its id, and its undo step is named after the id too. In
// the last case the text, the entry without code and the one with a numeric id are skipped, and a
// title with & and / reaches the menu and the undo step unchanged.
INSTANTIATE_TEST_SUITE_P(
    Files, MenusFileTest,
    ::testing::Values(
        MenusFileCase{"OneIdTwice",
                      {{"version", 1},
                       {"items", json::array({{{"id", "a"}, {"title", "旧"}, {"code", "1"}},
                                              {{"id", "b"}, {"code", "2"}},
                                              {{"id", "a"}, {"title", "新"}, {"code", kAddPath}}})}},
                      {"a", "b"},
                      {"新", "b"},
                      "撤消 TESK: 新"},
        MenusFileCase{"OlderVersionWithoutNames",
                      {{"version", 0}, {"items", json::array({{{"id", "c"}, {"code", kAddPath}}})}},
                      {"c"},
                      {"c"},
                      "撤消 TESK: c"},
        MenusFileCase{
            "UnusableElementsBetween",
            {{"items", json::array({"x",
                                    {{"id", "n"}},
                                    {{"id", 5}, {"code", "1"}},
                                    {{"id", "v"}, {"title", "圆角 & 描边/🎨"}, {"code", kAddPath}}})}},
            {"v"},
            {"圆角 & 描边/🎨"},
            "撤消 TESK: 圆角 & 描边/🎨"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another Illustrator sharing the data folder changes menus.json between this one's saves: a
// save here writes only what this Illustrator pinned or removed since, over the file as it is
// then, so the other one's pins and removals survive the next start.
struct SharedMenusCase {
    const char* name;
    // A plain word that the test body turns into an edit of the file. The edit comes after both
    // entries have been saved and before the next change made here.
    const char* elsewhere; // what the other Illustrator did to the file after the first save here
    json here;             // then here: a pin (an object) or the id of an entry to remove
    std::vector<std::pair<std::string, std::string>> entries; // id and title after the start
};
void PrintTo(const SharedMenusCase& c, std::ostream* os) {
    *os << c.name;
}

// Plays two Illustrators with one plug-in: the other one is just an edit of menus.json made
// between two saves.
class SharedMenusTest : public HostUiTest, public ::testing::WithParamInterface<SharedMenusCase> {
protected:
    static constexpr const char* kSpoilt = "{\"items\": [";
};

TEST_P(SharedMenusTest, KeepWhatTheOtherIllustratorSaved) {
    const SharedMenusCase& c = GetParam();
    result("ui.menu.sync", {{"id", "mine"}, {"title", "Mine"}, {"code", "1"}});
    result("ui.menu.sync", {{"id", "kept"}, {"title", "Kept"}, {"code", "2"}});
    const std::string elsewhere = c.elsewhere;
    if (elsewhere == "spoilt") {
        writeText("menus.json", kSpoilt);
    } else {
        json file = readJson("menus.json");
        json& items = file["items"];
        if (elsewhere == "pinned") {
            items.push_back({{"id", "other"}, {"title", "Other"}, {"code", "3"}});
        } else if (elsewhere == "removed") {
            // The first element is "mine", the entry this plug-in pinned itself and still holds in
            // memory.
            items.erase(items.begin());
        } else if (elsewhere == "retitled") {
            items[0]["title"] = "Theirs";
        }
        writeText("menus.json", file.dump());
    }
    // Whichever it is, the change causes a save, and that save has to merge with the file as the
    // other Illustrator left it.
    if (c.here.is_object()) {
        ASSERT_EQ(result("ui.menu.sync", c.here)["ok"], true);
    } else {
        ASSERT_EQ(eval("return ui.menu.remove('" + c.here.get<std::string>() + "');")["value"]["ok"], true);
    }
    // Reads the merged file afresh, so the list shows what was really saved and not what this
    // plug-in still had in memory.
    restartPlugin();
    const json listed = eval("return ui.menu.list();")["value"];
    std::vector<std::pair<std::string, std::string>> entries;
    for (const json& e : listed["items"])
        entries.emplace_back(e["id"].get<std::string>(), e["title"].get<std::string>());
    EXPECT_EQ(entries, c.entries);
}

// In "RemovedElsewhere" the save must not bring "mine" back from memory, as it was not changed
// here since. In "ChangedInBothLaterSaveWins" it was, so "Ours" replaces "Theirs". Entries found
// in the file come before those newly pinned here, so "other" precedes "late". A broken file
// offers nothing to merge with, and everything held in memory is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedMenusTest,
    ::testing::Values(
        SharedMenusCase{"PinnedElsewhere",
                        "pinned",
                        {{"id", "late"}, {"title", "Late"}, {"code", "4"}},
                        {{"mine", "Mine"}, {"kept", "Kept"}, {"other", "Other"}, {"late", "Late"}}},
        SharedMenusCase{
            "PinnedElsewhereRemovedHere", "pinned", "kept", {{"mine", "Mine"}, {"other", "Other"}}},
        SharedMenusCase{"RemovedElsewhere",
                        "removed",
                        {{"id", "late"}, {"title", "Late"}, {"code", "4"}},
                        {{"kept", "Kept"}, {"late", "Late"}}},
        SharedMenusCase{"RetitledElsewhere",
                        "retitled",
                        {{"id", "late"}, {"title", "Late"}, {"code", "4"}},
                        {{"mine", "Theirs"}, {"kept", "Kept"}, {"late", "Late"}}},
        SharedMenusCase{"ChangedInBothLaterSaveWins",
                        "retitled",
                        {{"id", "mine"}, {"title", "Ours"}, {"code", "1"}},
                        {{"mine", "Ours"}, {"kept", "Kept"}}},
        SharedMenusCase{"SpoiltElsewhere",
                        "spoilt",
                        {{"id", "late"}, {"title", "Late"}, {"code", "4"}},
                        {{"mine", "Mine"}, {"kept", "Kept"}, {"late", "Late"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A capsule whose menu key another entry already holds is refused: it would be kept and
// answered as pinned, yet Illustrator would never show it.
struct TakenKeyCase {
    const char* name;
    json first;  // pinned before
    json second; // a new id under a key that is taken
    // The key in dispute, which the error message has to name so that the user knows what to
    // change.
    const char* key;
};
void PrintTo(const TakenKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class TakenKeyTest : public HostUiTest, public ::testing::WithParamInterface<TakenKeyCase> {};

TEST_P(TakenKeyTest, IsRefusedAndChangesNothing) {
    const TakenKeyCase& c = GetParam();
    ASSERT_EQ(result("ui.menu.sync", c.first)["ok"], true);
    // Taken before the refused call, so that the saved file and the menu can both be compared with
    // their earlier state.
    const json before = readJson("menus.json");
    const auto menuBefore = hostUi().itemsOfGroup("TESK.CapsuleMenuGroup").size();
    const json reply = result("ui.menu.sync", c.second);
    // The refusal is an ordinary result with ok false, and the whole text is compared, the key
    // included.
    EXPECT_EQ(reply, json({{"ok", false},
                           {"error", std::string("菜单键 ") + c.key +
                                         " 已被另一个菜单项占用，请换一个 shortcutKey 或先移除原菜单项"}}));
    EXPECT_EQ(eval("return ui.menu.list();")["value"]["items"].size(), 1u);
    EXPECT_EQ(readJson("menus.json"), before);
    EXPECT_EQ(hostUi().itemsOfGroup("TESK.CapsuleMenuGroup").size(), menuBefore);
}

// A key can be taken in three ways: given openly by another capsule, made from another capsule's
// id, or held by one of the plug-in's own entries that is no capsule at all.
INSTANTIATE_TEST_SUITE_P(
    Keys, TakenKeyTest,
    ::testing::Values(TakenKeyCase{"SameExplicitKey",
                                   {{"id", "a"}, {"code", "1"}, {"shortcutKey", "K.shared"}},
                                   {{"id", "b"}, {"code", "2"}, {"shortcutKey", "K.shared"}},
                                   "K.shared"},
                      TakenKeyCase{"AnotherCapsulesDefaultKey",
                                   {{"id", "a"}, {"code", "1"}},
                                   {{"id", "b"}, {"code", "2"}, {"shortcutKey", "TESK.Capsule.a"}},
                                   "TESK.Capsule.a"},
                      TakenKeyCase{"TheSidePanelToggle",
                                   {{"id", "a"}, {"code", "1"}},
                                   {{"id", "b"}, {"code", "2"}, {"shortcutKey", "TESK.ToggleSidePanel"}},
                                   "TESK.ToggleSidePanel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostUiTest, ToggleItemsFollowAndSwitchTheBarAndThePanel) {
    // The check marks are brought up to date when the menus open, so the menus are opened again
    // before each look at a mark.
    hostUi().openMenus();
    EXPECT_FALSE(hostUi().menuItemByKey("TESK.ToggleControlBar")->checked);
    // The toggle acts at once, without a settle(), unlike a capsule's script, which is posted. It
    // also makes the bar when there is none yet, even with no group pinned.
    ASSERT_TRUE(hostUi().chooseMenuItem("TESK.ToggleControlBar"));
    ASSERT_EQ(hostUi().controlBars().size(), 1u);
    EXPECT_TRUE(hostUi().controlBars()[0].shown);
    hostUi().openMenus();
    EXPECT_TRUE(hostUi().menuItemByKey("TESK.ToggleControlBar")->checked);

    ASSERT_TRUE(hostUi().chooseMenuItem("TESK.ToggleSidePanel"));
    ASSERT_EQ(hostUi().panels().size(), 1u);
    EXPECT_TRUE(hostUi().panels()[0].shown);
    hostUi().openMenus();
    EXPECT_TRUE(hostUi().menuItemByKey("TESK.ToggleSidePanel")->checked);
    hostUi().chooseMenuItem("TESK.ToggleSidePanel");
    // The second choice hides the same panel, which stays in the list.
    EXPECT_FALSE(hostUi().panels()[0].shown);
}

// ---- The side panel ------------------------------------------------------------------------------------

TEST_F(HostUiTest, PanelMountShowsItAndItsFlyoutWorks) {
    // Hiding a panel that was never made succeeds and makes none, so a client may hide it without
    // asking first.
    EXPECT_EQ(result("ui.panel.show", {{"visible", false}}), json({{"ok", true}, {"visible", false}}));
    EXPECT_TRUE(hostUi().panels().empty());

    const json r =
        result("ui.panel.mount",
               {{"title", "排版"},
                {"items", json::array({{{"id", "size"}, {"type", "number"}, {"value", 3}}, "not an item"})},
                {"actions", {{"go", kAddPath}}}});
    // The count is of the items as given: the text that is no item is tolerated and counted,
    // though it describes no widget.
    EXPECT_EQ(r, json({{"ok", true}, {"title", "排版"}, {"itemCount", 2}, {"visible", true}}));
    ASSERT_EQ(hostUi().panels().size(), 1u);
    const sim::SimPanel& p = hostUi().panels()[0];
    EXPECT_EQ(p.panelId, "TESK.SideWorkbench");
    EXPECT_EQ(p.title, "排版");
    EXPECT_EQ(p.minimum.width, 220);
    const sim::SimFlyoutMenu* flyout = hostUi().flyout(p.flyout);
    ASSERT_NE(flyout, nullptr);
    ASSERT_EQ(flyout->entries.size(), 3u);
    EXPECT_EQ(flyout->entries[2].second, "隐藏侧边面板");

    eval("ui.panel.setValues({size: 8, note: 'x'});");
    // No title is given this time, so the default one returns instead of the title of the earlier
    // mount.
    result("ui.panel.mount", {{"items", json::array({{{"id", "size"}, {"type", "number"}, {"value", 3}}})}});
    json info = eval("return ui.panel.info();")["value"];
    EXPECT_EQ(info["title"], "TESK 工作台");
    EXPECT_EQ(info["values"]["size"], 8); // what was entered survives a mount

    // Flyout items are numbered from 1, so 3 is the last entry, at index 2, the one that hides the
    // panel.
    ASSERT_TRUE(hostUi().chooseFlyoutItem(p.id, 3));
    EXPECT_FALSE(hostUi().panels()[0].shown);
    EXPECT_EQ(eval("return ui.panel.info();")["value"]["visible"], false);
    // The second entry resets the panel: values, items and title all go back to their start.
    ASSERT_TRUE(hostUi().chooseFlyoutItem(p.id, 2));
    info = eval("return ui.panel.info();")["value"];
    EXPECT_EQ(info["values"], json::object());
    EXPECT_EQ(info["itemCount"], 0);
    EXPECT_EQ(info["title"], "TESK 工作台");
}

TEST_F(HostUiTest, PanelWidgetsAreLaidOutInAColumnAndRunActions) {
    const json r = result(
        "ui.panel.mount",
        {{"items", json::array({{{"id", "size"}, {"type", "number"}, {"label", "尺寸"}, {"value", 3}},
                                {{"id", "on"}, {"type", "toggle"}, {"label", "开关"}},
                                {{"id", "mode"},
                                 {"type", "select"},
                                 {"options", json::array({{{"label", "甲"}, {"value", "a"}}, 2})},
                                 {"onChangeAction", "picked"}},
                                {{"type", "button"}, {"label", "执行"}, {"action", "go"}}})},
         {"actions",
          {{"go", kAddPath + std::string("return params;")},
           {"picked", {{"code", kAddPath + std::string("return 1;")}, {"transactionName", "选中"}}}}}});
    ASSERT_EQ(r["ok"], true);
    sim::WindowSystem& ws = app_->windows();
    const auto pane = sim::WindowSystem::idOf(static_cast<tesk_os_window>(hostUi().panels().at(0).window));
    // The panel's own window may have other children, so the host is found by its class name. 0
    // stands for not found.
    std::uint64_t host = 0;
    for (auto c : ws.childrenOf(pane))
        if (ws.className(c) == "TESK_NativeDockPanelHost_v1") host = c;
    ASSERT_NE(host, 0u);
    // Controls are numbered from 6000 in the order of the items: 6000 the number, 6001 the toggle,
    // 6002 the list, 6003 the button.
    auto byId = [&](std::intptr_t id) {
        for (auto c : ws.childrenOf(host))
            if (ws.controlId(c) == id) return c;
        return std::uint64_t{0};
    };
    const auto edit = byId(6000);
    EXPECT_EQ(ws.className(edit), "EDIT");
    EXPECT_EQ(ws.text(edit), u"3");
    const auto rect = ws.rect(edit);
    EXPECT_EQ((std::vector<int>{rect.x, rect.y, rect.w, rect.h}), (std::vector<int>{100, 10, 130, 26}));
    // The second row begins under the first: 10 for the top margin, 26 for the row's height and 8
    // for the gap make 44.
    EXPECT_EQ(ws.rect(byId(6001)).y, 10 + 26 + 8);

    // Emptied first, so that the typed text replaces the 3 and does not join it.
    ws.setText(edit, u"");
    ws.type(edit, u"12");
    ws.click(byId(6001)); // the toggle; the edit loses the focus and is read
    // The second option is the bare number 2, which serves as label and value in one and is stored
    // as a number. Choosing it also runs the "picked" action.
    ASSERT_TRUE(ws.chooseComboEntry(byId(6002), 1));
    ws.click(byId(6003));
    settle();
    const json values = eval("return ui.panel.getValues();")["value"];
    // The text typed into the number field is stored as the number 12, not as a string.
    EXPECT_EQ(values, json({{"size", 12.0}, {"on", true}, {"mode", 2}}));
    ASSERT_EQ(doc().undoStack().size(), 2u);
    // The steps stand in the order of the clicks. "picked" brings its own transaction name; "go"
    // is plain code, so its step is named after the panel's title and the action's name.
    EXPECT_EQ(doc().undoStack()[0].undoText, "撤消 TESK: 选中");
    EXPECT_EQ(doc().undoStack()[1].undoText, "撤消 TESK: TESK 工作台 \u00B7 go");

    eval("ui.panel.setValues({size: 'x'});");
    // A value set by a script goes to the control as it is, even text into a number field.
    EXPECT_EQ(ws.text(edit), u"x");
}

TEST_F(HostUiTest, WithoutThePanelSuitePanelCallsFailClearly) {
    app_->faults().withholdSuite("AI Panel Suite");
    EXPECT_EQ(result("ui.panel.mount", {{"items", json::array()}}),
              json({{"ok", false}, {"error", "AIPanelSuite 不可用或创建失败"}}));
    // Unlike the same call for the control bar, this answer carries no error text, only the two
    // flags.
    EXPECT_EQ(result("ui.panel.show", {{"visible", true}}), json({{"ok", false}, {"visible", false}}));
}

} // namespace
} // namespace tesk::ui::test

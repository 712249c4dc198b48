#include "ui/ControlBar.h"

#include <algorithm>
#include <optional>

#include <tesk/sdk/hostui_suites.h>

#include "core/Log.h"
#include "ui/ItemKeys.h"
#include "ui/JsonHelpers.h"
#include "ui/ScopedSuite.h"
#include "ui/StateFile.h"

namespace tesk::ui {
namespace {

// The change works now but is lost when Illustrator restarts.
const char* const kNotSaved =
    "控制条已生效，但未能保存到 controlbars.json（磁盘已满或数据文件夹不可写），重启 Illustrator 后不会恢复";

using nlohmann::json;

// Bounds on what a script or the desktop may mount, so that one call cannot stall Illustrator's
// main thread building thousands of native windows or write a file of many megabytes.
constexpr std::size_t kMaxGroups = 64;
constexpr std::size_t kMaxItemsPerGroup = 256;
constexpr std::size_t kMaxSpecBytes = 1 << 20;

json refusal(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

// The id a file entry would be loaded under; none when its id is not a text.
std::optional<std::string> entryId(const json& entry) {
    // The default must be the one loadState() uses, so that an entry without an id is dropped when
    // the group "default" is mounted or removed.
    const auto it = entry.find("id");
    if (it == entry.end()) return std::string("default");
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

ControlBar& ControlBar::instance() {
    static ControlBar bar;
    return bar;
}

// Returns true even when no bar could be made: the groups then wait in memory, and ensureBar()
// tries again at the next mount or show.
bool ControlBar::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    // Registered again by this load, not taken on trust from an earlier one whose module stayed
    // mapped; a class the host still holds is reused.
    classRegistered_ = false;
    // The groups and values are what the file holds: a group an earlier load mounted for its
    // session only went with that load.
    order_.clear();
    groups_.clear();
    values_ = json::object();
    selectionKind_ = "none";
    applyTheme();
    // Comes last because a file with groups makes it build the bar and the widgets at once, out of
    // the pointers, selection kind and theme set above.
    loadState();
    return true;
}

void ControlBar::shutdown() {
    // What was typed into the fields, stepped or toggled since the last mount or remove would
    // otherwise be gone at the next start. Only a started bar saves: its values are the file's.
    if (basic_ && values_ != savedValues_) saveChangedValues();
    destroyWidgetWindows();
    for (void** w : {&tooltip_, &overflowButton_, &hostWindow_})
        if (*w) {
            destroyNativeWindow(*w);
            *w = nullptr;
        }
    if (bar_) {
        ScopedSuite<sdk::ControlBarSuite> suite(basic_, sdk::kControlBarSuiteName,
                                                sdk::kControlBarSuiteVersion);
        if (suite && suite->Destroy) suite->Destroy(bar_);
        bar_ = nullptr;
    }
    platformWindow_ = nullptr;
    releaseFonts();
    basic_ = nullptr;
    plugin_ = nullptr;
}

std::string ControlBar::statePath() const {
    return dataFolderPath() + "\\controlbars.json";
}

// An empty rule and "any" both mean shown at all times. Any other rule must equal the current kind
// exactly: a group for "text" is hidden while the kind is "none".
bool ControlBar::groupShown(const ControlBarGroup& g) const {
    return g.whenSelection.empty() || g.whenSelection == "any" || g.whenSelection == selectionKind_;
}

// Reads and checks the whole spec before it touches any state, so a wrongly typed member, which
// throws, or an exceeded limit leaves the bar and the file as they were.
nlohmann::json ControlBar::mount(const json& spec) {
    if (!spec.is_object()) throw std::invalid_argument("ui.controlBar.mount(spec) requires an object");
    // Measured as the bytes of the compact JSON text, so most Chinese characters count as three.
    // The limit is 1,048,576 bytes.
    if (spec.dump().size() > kMaxSpecBytes)
        return refusal("控制条分组过大：请减少控件或动作代码（上限 1 MB）");
    ControlBarGroup g;
    g.id = spec.value("id", spec.value("barId", std::string("default")));
    g.title = spec.value("title", g.id);
    g.persist = spec.value("persist", true);
    const json& rule = memberOf(spec, "contextRule");
    // A contextRule object takes precedence even when it lacks the member: {"contextRule": {},
    // "whenSelection": "text"} gives "any".
    g.whenSelection = rule.is_object() ? rule.value("whenSelection", std::string("any"))
                                       : spec.value("whenSelection", std::string("any"));
    const json& items = memberOf(spec, "items");
    if (items.is_array()) g.items = items;
    const json& actions = memberOf(spec, "actions");
    if (actions.is_object()) g.actions = actions;
    const bool visible = spec.value("visible", true);
    if (g.items.size() > kMaxItemsPerGroup)
        return refusal("控制条分组「" + g.id + "」的控件过多：最多 " + std::to_string(kMaxItemsPerGroup) +
                       " 个");
    // Replacing a group is allowed at the limit, as it adds none: with 64 groups mounted, only a
    // 65th id is refused.
    if (!groups_.count(g.id) && groups_.size() >= kMaxGroups)
        return refusal("控制条分组过多：最多 " + std::to_string(kMaxGroups) + " 个，请先移除不用的分组");

    // Id, item count and persist flag are copied out because g is moved into the map below and
    // must not be read after that.
    const std::string id = g.id;
    const std::size_t itemCount = g.items.size();
    // Asked before the map gets the id, or it would never be new. A group mounted again keeps its
    // place: with a, b on the bar, a new a leaves the order a, b.
    if (!groups_.count(id)) order_.push_back(id);
    const bool persist = g.persist;
    groups_[id] = std::move(g);
    // A held file entry of the same id is superseded now; if it stayed, the save below would write
    // two groups under one id.
    dropHeldGroups(id);
    // A group for this session only writes no file and so counts as saved, which keeps the warning
    // out of the reply.
    const bool saved = !persist || saveState();
    // Unlike the refusals above, this one comes after the group is stored: it stays in groups_,
    // and a later show(true) that gets a bar builds its widgets.
    if (!ensureBar()) return refusal("AIControlBarSuite 不可用或创建失败");
    rebuildWidgets();
    // With visible false the bar is left as it is; one already on screen is not hidden.
    if (visible) show(true);
    nlohmann::json result = {{"ok", true}, {"barId", id}, {"itemCount", itemCount}, {"visible", isShown()}};
    if (!saved) result["warning"] = kNotSaved;
    return result;
}

nlohmann::json ControlBar::show(bool visible) {
    // Noted before ensureBar(), which may create the window and so hide the fact that there was
    // none.
    const bool hadHostWindow = hostWindow_ != nullptr;
    if (visible && !ensureBar())
        return {{"ok", false}, {"visible", false}, {"error", "无法创建 AIControlBar"}};
    // Groups that waited in memory because the bar could not be made at start-up or at their
    // mount get their widgets now, instead of an empty bar being shown.
    if (visible && !hadHostWindow) rebuildWidgets();
    if (bar_) {
        ScopedSuite<sdk::ControlBarSuite> suite(basic_, sdk::kControlBarSuiteName,
                                                sdk::kControlBarSuiteVersion);
        if (suite && suite->Show) suite->Show(bar_, visible);
    }
    if (visible) layout();
    // Reports what the host says, not what was asked for. Hiding a bar that was never made is a
    // success that does nothing.
    return {{"ok", true}, {"visible", isShown()}};
}

// An empty id removes every group, the held file entries included. The values stay in both cases,
// so an item mounted again under its old id gets its former value back.
nlohmann::json ControlBar::remove(const std::string& groupId) {
    if (groupId.empty()) {
        groups_.clear();
        order_.clear();
        heldGroups_.clear();
    } else {
        groups_.erase(groupId);
        order_.erase(std::remove(order_.begin(), order_.end(), groupId), order_.end());
        dropHeldGroups(groupId);
    }
    const bool saved = saveState();
    if (hostWindow_) rebuildWidgets();
    // The bar is hidden, not destroyed, so the next mount can use it again.
    if (groups_.empty() && bar_) show(false);
    json result = {{"ok", true}, {"remainingGroups", groups_.size()}};
    if (!saved) result["warning"] = kNotSaved;
    return result;
}

nlohmann::json ControlBar::list() const {
    json groups = json::array();
    // Follows the order on the bar and also lists groups that the selection hides at the moment.
    for (const std::string& id : order_) {
        const auto it = groups_.find(id);
        if (it == groups_.end()) continue;
        const ControlBarGroup& g = it->second;
        groups.push_back({{"id", g.id},
                          {"title", g.title},
                          {"itemCount", g.items.size()},
                          {"whenSelection", g.whenSelection},
                          {"persist", g.persist}});
    }
    return {{"ok", true}, {"visible", isShown()}, {"groups", std::move(groups)}, {"values", values_}};
}

// Merges the given keys into the values and leaves the others alone. A key without a widget is
// kept as well and reaches the action scripts. Nothing is written here: the file gets the new
// values at the next save.
nlohmann::json ControlBar::setValues(const json& values) {
    if (!values.is_object()) return {{"ok", false}};
    for (const auto& [key, value] : values.items())
        values_[key] = value;
    // Goes through all widgets without stopping at a match, because two groups may hold items with
    // the same id and both must show the value.
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (!widgets_[i].itemId.empty() && values.contains(widgets_[i].itemId)) showValue(i);
    return {{"ok", true}, {"values", values_}};
}

void ControlBar::setSelectionKind(const std::string& kind) {
    if (kind == selectionKind_) return;
    selectionKind_ = kind;
    // A rebuild makes all the native windows anew, so it is left out when no group has a rule and
    // the set of shown groups cannot have changed.
    const bool anyFiltered = std::any_of(groups_.begin(), groups_.end(), [](const auto& entry) {
        return !entry.second.whenSelection.empty() && entry.second.whenSelection != "any";
    });
    if (anyFiltered && hostWindow_) rebuildWidgets();
}

void ControlBar::applyTheme() {
    theme_ = queryThemeColors(basic_);
    applyFonts();
}

// False also stands for not knowing: no bar, no suite or a failed call all give the same answer.
bool ControlBar::isShown() const {
    if (!bar_) return false;
    ScopedSuite<sdk::ControlBarSuite> suite(basic_, sdk::kControlBarSuiteName, sdk::kControlBarSuiteVersion);
    bool shown = false;
    if (!suite || !suite->IsShown || suite->IsShown(bar_, &shown) != sdk::err::none) return false;
    return shown;
}

// May be called at any time and does only what is still missing. A step that succeeded is kept
// when a later one fails: if the platform window cannot be had, bar_ stays set and the next call
// goes on with that bar instead of creating a second.
bool ControlBar::ensureBar() {
    if (bar_ && hostWindow_) return true;
    if (!basic_ || !plugin_) return false;
    ScopedSuite<sdk::ControlBarSuite> suite(basic_, sdk::kControlBarSuiteName, sdk::kControlBarSuiteVersion);
    if (!suite || !suite->Create || !suite->GetPlatformWindow) {
        bridge::logLine("ERROR: AIControlBarSuite unavailable");
        return false;
    }
    if (!bar_) {
        sdk::ControlBarRef bar = nullptr;
        const sdk::Err e = suite->Create(plugin_, {900, 36}, 160, 2400, this, &bar);
        if (e != sdk::err::none || !bar) {
            bridge::logLine("ERROR: AIControlBarSuite::Create failed (" + std::to_string(e) + ")");
            return false;
        }
        bar_ = bar;
        if (suite->SetShowHideProc) suite->SetShowHideProc(bar_, &ControlBar::onBarShownOrHidden);
        if (suite->SetSizeProc) suite->SetSizeProc(bar_, &ControlBar::onBarResized);
    }
    sdk::PlatformWindow window = nullptr;
    if (suite->GetPlatformWindow(bar_, &window) != sdk::err::none || !window) {
        bridge::logLine("ERROR: AIControlBarSuite::GetPlatformWindow failed");
        return false;
    }
    platformWindow_ = window;
    if (!createHostWindows()) return false;
    applyTheme();
    return true;
}

// The host calls this as a plain function and there is one bar, so the object comes from
// instance(). Hiding needs no new layout.
void ControlBar::onBarShownOrHidden(sdk::ControlBarOpaque*, bool visible) {
    if (visible) instance().layout();
}

void ControlBar::onBarResized(sdk::ControlBarOpaque*) {
    instance().layout();
}

void ControlBar::seedValue(const json& item, const std::string& id, const std::string& type) {
    if (id.empty() || values_.contains(id)) return;
    const auto value = item.find("value");
    if (value != item.end())
        values_[id] = *value;
    else if (type == "number")
        values_[id] = 0;
    else if (type == "toggle")
        values_[id] = false;
    else if (type == "text")
        values_[id] = "";
    else if (type == "label") {
        // Whatever the script gave as the text, as it is: reading it as a string would throw
        // here, inside every later rebuild and at the next start.
        const json& text = memberOf(item, "text");
        values_[id] = text.is_null() ? json("") : text;
    }
    // The item's own default, not the designer's: it is made again at the next start, and the
    // exit's save must not write it over a value another Illustrator saved meanwhile.
    const auto seeded = values_.find(id);
    if (seeded != values_.end() && !savedValues_.contains(id)) savedValues_[id] = *seeded;
}

void ControlBar::rebuildWidgets() {
    if (!hostWindow_) return;
    building_ = true;
    destroyWidgetWindows();
    // Numbering starts over with each rebuild, so a control id must not be remembered across one.
    int nextControlId = 2000, nextArrowId = 4000;
    bool first = true;
    for (const std::string& gid : order_) {
        const auto it = groups_.find(gid);
        if (it == groups_.end() || !groupShown(it->second)) continue;
        // Separators stand between shown groups only: of three groups with the middle one hidden,
        // the bar gets one separator, and none before the first.
        if (!first) {
            ControlBarWidget sep{gid, "", "separator", json()};
            sep.controlId = nextControlId++;
            buildWidgetWindows(sep, "", "");
            widgets_.push_back(sep);
        }
        first = false;
        for (const json& item : it->second.items) {
            // Entries that are no objects get no widget, though the item counts reported by
            // mount() and list() include them.
            if (!item.is_object()) continue;
            ControlBarWidget w{gid, itemString(item, "id", ""), itemString(item, "type", "button"), item};
            w.controlId = nextControlId++;
            seedValue(item, w.itemId, w.type);
            const auto presets = item.find("presets");
            // The drop-down arrow gets an id only for a number field with at least one preset to
            // offer.
            if (w.type == "number" && presets != item.end() && presets->is_array() && !presets->empty())
                w.arrowId = nextArrowId++;
            buildWidgetWindows(w, itemString(item, "label", ""), itemString(item, "tooltip", ""));
            widgets_.push_back(w);
            // showValue() takes an index into widgets_, so the widget must have been added first;
            // its index is then the size less one.
            showValue(widgets_.size() - 1);
        }
    }
    building_ = false;
    layout();
}

// Separators and items without an id appear as empty strings, so the result lines up with widgets_
// entry by entry.
std::vector<std::string> ControlBar::builtItemIds() const {
    std::vector<std::string> out;
    for (const ControlBarWidget& w : widgets_)
        out.push_back(w.itemId);
    return out;
}

// Looks up the action's script and posts it as a task instead of running it inside the control's
// own event. An unknown group or action is passed over in silence.
void ControlBar::runItemAction(const std::string& groupId, const std::string& action,
                               const std::string& itemId) {
    if (action.empty()) return;
    commitFields(); // what is still being typed counts
    const auto it = groups_.find(groupId);
    if (it == groups_.end() || !it->second.actions.is_object()) return;
    const json& actions = it->second.actions;
    const auto entry = actions.find(action);
    if (entry == actions.end()) return;
    const ScriptAction script = readScriptAction(
        *entry, it->second.title.empty() ? "顶栏操作: " + action : it->second.title + " \xC2\xB7 " + action,
        3000);
    const std::string& code = script.code;
    const std::string& transactionName = script.transactionName;
    const std::uint32_t timeoutMs = script.timeoutMs;
    // Each hook may be unset and is tested before its use. The posted task keeps this pointer, not
    // a copy, so the hooks have to outlive it.
    bridge::HostHooks* hooks = hostHooks();
    if (!hooks) return;
    // Called before the test for code, so focus is handed on even by an action that has nothing to
    // run.
    if (hooks->focusHost) hooks->focusHost();
    if (code.empty() || !hooks->postTask || !hooks->runScript) return;
    // The task holds copies: the bar may be rebuilt or removed before it runs.
    auto controlBarActionTask = [hooks, code, transactionName, timeoutMs, values = values_, groupId, action,
                                 itemId] {
        const json reply = hooks->runScript(code, values, transactionName, timeoutMs, values);
        if (!hooks->emitEvent) return;
        // The reply is read by type, so a missing or odd member cannot throw inside the task: ok
        // becomes false, the time 0 and the error an empty text.
        const json& ok = memberOf(reply, "ok");
        const json& elapsed = memberOf(reply, "elapsedMs");
        const json& error = memberOf(reply, "error");
        hooks->emitEvent("event.controlBarAction",
                         {{"groupId", groupId},
                          {"action", action},
                          {"itemId", itemId},
                          {"ok", ok.is_boolean() && ok.get<bool>()},
                          {"elapsedMs", elapsed.is_number() ? elapsed.get<double>() : 0.0},
                          {"error", error.is_string() ? error.get<std::string>() : std::string()}});
    };
    hooks->postTask(std::move(controlBarActionTask));
}

bool ControlBar::saveState() const {
    if (saveBlocked_) return false;
    json groups = json::array();
    for (const std::string& id : order_) {
        const auto it = groups_.find(id);
        if (it == groups_.end() || !it->second.persist) continue;
        const ControlBarGroup& g = it->second;
        groups.push_back({{"id", g.id},
                          {"title", g.title},
                          {"persist", true},
                          {"whenSelection", g.whenSelection},
                          {"items", g.items},
                          {"actions", g.actions}});
    }
    for (const json& entry : heldGroups_)
        groups.push_back(entry);
    if (!saveJsonFile(statePath(), {{"version", 1}, {"groups", std::move(groups)}, {"values", values_}}))
        return false;
    savedValues_ = values_;
    return true;
}

void ControlBar::saveChangedValues() {
    if (saveBlocked_) return;
    // Only the values are this save's to write. The groups in the file may be newer than the
    // ones held here: another Illustrator sharing the data folder may have pinned or removed a
    // capsule since, and a group mounted for this session only leaves the saved version of its
    // id in the file for the next start.
    json doc;
    switch (loadStateFile(statePath(), "controlbars.json", doc)) {
    case StateLoad::Loaded:
        break;
    case StateLoad::Missing:
    case StateLoad::SetAside:
        saveState();
        return;
    case StateLoad::Blocked:
        return;
    }
    json& values = doc["values"];
    if (!values.is_object()) values = json::object();
    for (const auto& [key, value] : values_.items()) {
        const auto it = savedValues_.find(key);
        if (it == savedValues_.end() || *it != value) values[key] = value;
    }
    if (saveJsonFile(statePath(), doc)) savedValues_ = values_;
}

// An entry whose id is not a text yields no id and so never matches; only remove() with an empty
// id clears it.
void ControlBar::dropHeldGroups(const std::string& groupId) {
    heldGroups_.erase(std::remove_if(heldGroups_.begin(), heldGroups_.end(),
                                     [&](const json& e) { return entryId(e) == groupId; }),
                      heldGroups_.end());
}

void ControlBar::loadState() {
    // An entry the bar does not take is kept for the file and named in the log, so whoever
    // edited the file by hand learns why the group is missing from the bar.
    auto holdGroup = [this](const json& entry, const std::string& why) {
        heldGroups_.push_back(entry);
        const std::optional<std::string> id = entryId(entry);
        bridge::logLine("WARN: controlbars.json: group \"" + id.value_or("?") + "\" not loaded (" + why +
                        "); kept in the file as it is");
    };
    heldGroups_.clear();
    savedValues_ = values_;
    json doc;
    const StateLoad outcome = loadStateFile(statePath(), "controlbars.json", doc);
    saveBlocked_ = outcome == StateLoad::Blocked;
    if (outcome != StateLoad::Loaded) return;
    // A hand-edited file may hold anything: a wrongly typed member skips that member or
    // group, never the plug-in's start-up.
    try {
        const json& values = memberOf(doc, "values");
        if (values.is_object()) values_ = savedValues_ = values;
        const json& groups = memberOf(doc, "groups");
        if (groups.is_array()) {
            for (const json& e : groups) {
                if (!e.is_object()) continue;
                try {
                    ControlBarGroup g;
                    g.id = e.value("id", std::string("default"));
                    const json& items = memberOf(e, "items");
                    if (items.is_array() && items.size() > kMaxItemsPerGroup) {
                        holdGroup(e, "more than " + std::to_string(kMaxItemsPerGroup) + " items");
                        continue;
                    }
                    if (!groups_.count(g.id) && groups_.size() >= kMaxGroups) {
                        holdGroup(e, "more than " + std::to_string(kMaxGroups) + " groups");
                        continue;
                    }
                    g.title = e.value("title", g.id);
                    g.whenSelection = e.value("whenSelection", std::string("any"));
                    if (items.is_array()) g.items = items;
                    const json& actions = memberOf(e, "actions");
                    if (actions.is_object()) g.actions = actions;
                    if (!groups_.count(g.id)) order_.push_back(g.id);
                    dropHeldGroups(g.id);
                    groups_[g.id] = std::move(g);
                } catch (const json::exception& ex) {
                    holdGroup(e, ex.what());
                }
            }
        }
    } catch (const json::exception& ex) {
        bridge::logLine(std::string("WARN: controlbars.json: ") + ex.what());
    }
    if (!groups_.empty() && ensureBar()) {
        rebuildWidgets();
        show(true);
    }
}

} // namespace tesk::ui

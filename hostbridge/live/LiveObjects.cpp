#include "live/LiveObjects.h"

#include <tesk/sdk/component_suites.h>
#include <tesk/sdk/plugin_main.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ArtHandleRegistry.h"
#include "core/ArtTraversal.h"
#include "core/HostHooks.h"
#include "core/Log.h"
#include "doc/DocSuites.h"
#include "geom/AbandonableWork.h"

namespace tesk::live {

namespace {

using nlohmann::json;

const sdk::PluginGroupSuite* groupSuiteOf(const HostSuites& s) {
    return s.get<sdk::PluginGroupSuite>(HostSuites::PluginGroup);
}

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// A spec or params object as the script gave it, checked before anything is created.
struct Record {
    std::string templateId;
    json params;
};

Record recordFromSpec(const json& spec) {
    Record r;
    // A non-object spec or a non-string id raises the library's type error, as value() does.
    r.templateId = spec.value("templateId", std::string("liveDieCut"));
    r.params = spec.contains("params") ? spec.at("params") : json::object();
    if (!r.params.is_object()) r.params.at("params"); // the library's type error for a non-object
    checkTemplateParams(r.templateId, r.params);
    return r;
}

// What readParams accepts: a longer record would be stored but never read back, so the object
// would show a plain copy for good and no later update could reach it.
bool fitsStoredRecord(const json& record) {
    return record.dump().size() <= kMaxRecordBytes;
}

// What a host update that gave up on its offset leaves on view; nothing may escape into the host.
void showObjectsWithoutDieLine(const HostSuites& suites, ArtHandle art) {
    try {
        LiveObjects::showPlainCopy(suites, art);
    } catch (...) {
    }
}

// The log is read by nobody at the designer's desk: the desktop program shows this event as a
// notice, so the designer knows why the die line went and what brings it back.
void tellDieLineNotRebuilt(const char* reason) {
    bridge::HostHooks* hooks = bridge::publishedHostHooks();
    if (!hooks || !hooks->emitEvent) return;
    try {
        hooks->emitEvent("event.liveObjectNotRebuilt",
                         {{"reason", reason}, {"timeoutMs", kHostUpdateTimeout.count()}});
    } catch (...) {
    }
}

constexpr const char* kRecordTooBig = "参数过多（保存后超过 256KB），未作任何修改；请精简参数后重试";
constexpr const char* kLockedLiveObject =
    "所选的参数化活对象在锁定的图层上，刀线无法重画，参数未作修改；请先解锁该图层后重试";

// Illustrator refuses every change inside art on a locked layer (a parent layer's lock counts
// too), while the stored record could still be written: new parameters would be kept under a die
// line still drawn with the old ones.
bool lockedAgainstRebuild(const HostSuites& s, ArtHandle art) {
    const auto* a = bridge::artSuite(&s);
    if (!a) return false;
    sdk::LayerHandle layer = nullptr;
    if (!a->GetLayerOfArt || a->GetLayerOfArt(art, &layer) != 0) return false;
    const auto* l = bridge::layerSuite(&s);
    for (int depth = 0; layer && depth < 64; ++depth) {
        if (!bridge::layerEditable(&s, layer)) return true;
        sdk::LayerHandle parent = nullptr;
        if (!l || !l->GetLayerParent || l->GetLayerParent(layer, &parent) != 0) break;
        layer = parent;
    }
    return false;
}

} // namespace

LiveObjects& LiveObjects::instance() {
    static LiveObjects live;
    return live;
}

bool LiveObjects::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    const void* raw = nullptr;
    if (bridge::acquireSuite(basic, sdk::kPluginGroupSuiteName, sdk::kPluginGroupSuiteVersion, &raw)) {
        const auto* g = static_cast<const sdk::PluginGroupSuite*>(raw);
        const sdk::PluginGroupData data{1, 0, "TESK 参数化活对象"};
        if (g->AddPluginGroup &&
            g->AddPluginGroup(plugin, "TESK Live Parametric Group", &data, 36, &group_) != 0)
            group_ = nullptr;
        bridge::releaseSuite(basic, sdk::kPluginGroupSuiteName, sdk::kPluginGroupSuiteVersion);
    }
    if (bridge::acquireSuite(basic, sdk::kLiveEffectSuiteName, sdk::kLiveEffectSuiteVersion, &raw)) {
        const auto* l = static_cast<const sdk::LiveEffectSuite*>(raw);
        const sdk::LiveEffectData data{
            plugin, "TESK Live Parametric Effect", "TESK 参数化实时效果...", 1, 0, 7, 2};
        if (l->AddLiveEffect && l->AddLiveEffect(&data, &effect_) != 0) effect_ = nullptr;
        bridge::releaseSuite(basic, sdk::kLiveEffectSuiteName, sdk::kLiveEffectSuiteVersion);
    }
    return group_ != nullptr;
}

void LiveObjects::shutdown() {
    basic_ = nullptr;
    plugin_ = nullptr;
    group_ = nullptr;
    effect_ = nullptr;
}

bridge::ErrorCode LiveObjects::handleLiveEffectMessage(const char* selector, void* message) {
    if (!message || !basic_) return 0;
    if (same(selector, sdk::kSelectorLiveEffectEditParameters)) {
        const void* raw = nullptr;
        if (bridge::acquireSuite(basic_, sdk::kLiveEffectSuiteName, sdk::kLiveEffectSuiteVersion, &raw)) {
            const auto* l = static_cast<const sdk::LiveEffectSuite*>(raw);
            // No dialog: the unchanged parameters are committed as they are.
            if (l->UpdateParameters)
                l->UpdateParameters(static_cast<sdk::LiveEffectMessage*>(message)->parameters);
            bridge::releaseSuite(basic_, sdk::kLiveEffectSuiteName, sdk::kLiveEffectSuiteVersion);
        }
    }
    return 0; // "Go Live" draws nothing of its own
}

bridge::ErrorCode LiveObjects::handlePluginGroupMessage(const char* selector, void* message) {
    if (!message || !basic_ || !same(selector, sdk::kSelectorPluginGroupUpdate)) return 0;
    const auto* msg = static_cast<const sdk::PluginGroupMessage*>(message);
    if (!msg->art) return 0;
    HostSuites suites(basic_);
    const auto until = std::chrono::steady_clock::now() + kHostUpdateTimeout;
    const auto checkpoint = [until] {
        if (std::chrono::steady_clock::now() >= until) throw HostUpdateTimedOut{};
    };
    try {
        return regenerate(suites, msg->art, checkpoint);
    } catch (const HostUpdateTimedOut&) {
        // Illustrator's window must not freeze for a dense outline. The previous result shows the
        // objects as they were before this edit, with their die line: kept, it would hide the
        // edit and hand a die line of other objects to whoever prints or exports. The user's
        // objects are shown as they are, without a die line, until the next edit draws it.
        showObjectsWithoutDieLine(suites, msg->art);
        bridge::logLine("WARN: live die cut not rebuilt: its offset took longer than " +
                        std::to_string(kHostUpdateTimeout.count()) +
                        " ms; the objects show without a die line until the object is edited again");
        tellDieLineNotRebuilt("timeout");
        return 0;
    } catch (const geom::AbandonedWorkBusy&) {
        showObjectsWithoutDieLine(suites, msg->art);
        bridge::logLine("WARN: live die cut not rebuilt: earlier offsets that took too long are still "
                        "running; the objects show without a die line until the object is edited again");
        tellDieLineNotRebuilt("busy");
        return 0;
    } catch (...) {
        // Nothing may escape into the host; the stored record is checked before it is written,
        // so this is a record another writer left behind. The template gave up half way, after
        // the old result was gone: the user's objects are shown as they are instead of nothing.
        try {
            showPlainCopy(suites, msg->art);
        } catch (...) {
        }
        return kParamError;
    }
}

bool LiveObjects::isOwnLiveObject(const HostSuites& suites, ArtHandle art) const {
    const auto* g = groupSuiteOf(suites);
    if (!g || !g->GetArtPluginGroup || !group_) return false;
    std::int16_t type = 0;
    if (!bridge::artType(&suites, art, type) || type != sdk::art_type::plugin) return false;
    sdk::PluginGroupHandle owner = nullptr;
    return g->GetArtPluginGroup(art, &owner) == 0 && owner == group_;
}

bool LiveObjects::readParams(const HostSuites& suites, ArtHandle art, json& out) {
    const auto* g = groupSuiteOf(suites);
    if (!g || !art || !g->GetDataCount || !g->GetDataRange) return false;
    std::size_t count = 0;
    if (g->GetDataCount(art, &count) != 0 || count < 1 || count > kMaxRecordBytes) return false;
    std::string bytes(count, '\0');
    if (g->GetDataRange(art, bytes.data(), 0, count) != 0) return false;
    try {
        json parsed = json::parse(bytes, nullptr, true, false);
        if (!parsed.is_object()) return false;
        out = std::move(parsed);
        return true;
    } catch (...) {
        return false;
    }
}

bool LiveObjects::writeParams(const HostSuites& suites, ArtHandle art, const json& record) {
    const auto* g = groupSuiteOf(suites);
    if (!g || !art || !g->SetDataCount || !g->SetDataRange) return false;
    // Compact, keys in byte order (the library's object order), UTF-8 written raw; invalid
    // UTF-8 throws.
    const std::string text = record.dump();
    if (g->SetDataCount(art, text.size()) != 0) return false;
    return text.empty() || g->SetDataRange(art, text.data(), 0, text.size()) == 0;
}

json LiveObjects::createGroup(const HostSuites& suites, const json& spec, const std::function<void()>& poll) {
    const auto* g = groupSuiteOf(suites);
    const auto* a = bridge::artSuite(&suites);
    if (!group_ || !g || !a) return {{"ok", false}, {"error", "AIPluginGroupSuite 不可用"}};
    const bridge::ArtList selection = bridge::getSelectedArt(suites);
    if (selection.empty()) return {{"ok", false}, {"error", "请先选中至少一个对象以创建参数化活对象"}};
    // The kinds are checked before the document changes (a bad spec leaves nothing behind).
    const Record record = recordFromSpec(spec);
    const json stored = {{"templateId", record.templateId}, {"params", record.params}};
    if (!fitsStoredRecord(stored)) return {{"ok", false}, {"error", kRecordTooBig}};

    ArtHandle art = nullptr;
    if (!a->NewArt ||
        a->NewArt(sdk::art_type::plugin, sdk::paint_order::above, selection.front(), &art) != 0 || !art)
        return {{"ok", false}, {"error", "创建 kPluginArt 失败"}};
    if (!g->UseGroup || g->UseGroup(art, group_) != 0) {
        if (a->DisposeArt) a->DisposeArt(art);
        return {{"ok", false}, {"error", "绑定 TESK PluginGroup 失败"}};
    }
    ArtHandle edit = nullptr;
    if (!g->GetEditArt || g->GetEditArt(art, &edit) != 0 || !edit) {
        if (a->DisposeArt) a->DisposeArt(art);
        return {{"ok", false}, {"error", "获取 EditArt 失败"}};
    }
    for (ArtHandle item : selection)
        if (a->ReorderArt) a->ReorderArt(item, sdk::paint_order::inside_on_top, edit);

    writeParams(suites, art, stored);
    try {
        regenerate(suites, art, poll);
    } catch (...) {
        // A new object has no previous result to keep: a script that catches the failure must
        // still see the user's objects, not an empty live object.
        showPlainCopy(suites, art);
        if (g->MarkDirty) g->MarkDirty(art);
        throw;
    }
    if (g->MarkDirty) g->MarkDirty(art);
    return {{"ok", true},
            {"id", bridge::artToId(art)},
            {"templateId", record.templateId},
            {"params", record.params},
            {"wrappedCount", selection.size()}};
}

json LiveObjects::updateParams(const HostSuites& suites, const json& params,
                               const std::function<void()>& poll) {
    const auto* g = groupSuiteOf(suites);
    if (!g || !bridge::artSuite(&suites)) return {{"ok", false}};
    // Every new record is built and checked first, so a bad value changes no object at all.
    struct Update {
        ArtHandle art;
        json before, record;
    };
    std::vector<Update> updates;
    std::size_t locked = 0;
    for (ArtHandle art : bridge::getSelectedArt(suites)) {
        json record;
        if (!isOwnLiveObject(suites, art) || !readParams(suites, art, record)) continue;
        if (lockedAgainstRebuild(suites, art)) {
            ++locked;
            continue;
        }
        json before = record;
        if (!record.contains("params") || !record["params"].is_object()) record["params"] = json::object();
        if (params.is_object()) {
            std::size_t n = 0;
            for (const auto& [key, value] : params.items()) {
                if (poll && (n++ & 255) == 0) poll();
                record["params"][key] = value;
            }
        }
        const json id = record.contains("templateId") ? record["templateId"] : json("liveBleedFrame");
        checkTemplateParams(id.is_string() ? id.get<std::string>() : std::string(), record["params"]);
        if (!fitsStoredRecord(record)) return {{"ok", false}, {"error", kRecordTooBig}, {"updatedCount", 0}};
        updates.push_back({art, std::move(before), std::move(record)});
    }
    for (const Update& u : updates) {
        writeParams(suites, u.art, u.record);
        try {
            regenerate(suites, u.art, poll);
        } catch (...) {
            // The die line still shows the previous parameters (the offset is made before the
            // old result goes), so they are stored again: a script that catches the refusal
            // must not leave an object that draws one thing and keeps another.
            writeParams(suites, u.art, u.before);
            throw;
        }
        if (g->MarkDirty) g->MarkDirty(u.art);
    }
    if (updates.empty() && locked > 0)
        return {{"ok", false}, {"error", kLockedLiveObject}, {"updatedCount", 0}};
    return {{"ok", !updates.empty()}, {"updatedCount", updates.size()}};
}

} // namespace tesk::live

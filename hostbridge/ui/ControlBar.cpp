#include "ui/ControlBar.h"

#include <algorithm>

namespace tesk::ui {
namespace {

std::string textOr(const nlohmann::json& obj, const char* key, const std::string& fallback) {
    const auto it = obj.find(key);
    return (it != obj.end() && it->is_string() && !it->get<std::string>().empty()) ? it->get<std::string>()
                                                                                   : fallback;
}

} // namespace

ControlBar& ControlBar::instance() {
    static ControlBar bar;
    return bar;
}

bool ControlBar::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    return true;
}

void ControlBar::shutdown() {
    groups_.clear();
    values_ = nlohmann::json::object();
    visible_ = false;
    basic_ = nullptr;
    plugin_ = nullptr;
}

nlohmann::json ControlBar::mount(const nlohmann::json& params) {
    const nlohmann::json spec = params.is_object() ? params : nlohmann::json::object();
    Group g;
    g.id = textOr(spec, "id", textOr(spec, "barId", "default"));
    g.title = textOr(spec, "title", g.id);
    g.persist = spec.value("persist", true);
    g.whenSelection = textOr(spec, "whenSelection", "any");
    const auto rule = spec.find("contextRule");
    if (rule != spec.end() && rule->is_object())
        g.whenSelection = textOr(*rule, "whenSelection", g.whenSelection);
    const auto items = spec.find("items");
    if (items != spec.end() && items->is_array()) g.items = *items;
    const auto actions = spec.find("actions");
    if (actions != spec.end() && actions->is_object()) g.actions = *actions;
    const bool visible = spec.value("visible", true);

    // Widgets with an id and an initial value seed the values the next script run sees.
    for (const auto& item : g.items) {
        if (!item.is_object()) continue;
        const auto id = item.find("id");
        const auto value = item.find("value");
        if (id != item.end() && id->is_string() && value != item.end())
            values_[id->get<std::string>()] = *value;
    }
    const std::size_t itemCount = g.items.size();
    const std::string barId = g.id;
    auto existing =
        std::find_if(groups_.begin(), groups_.end(), [&](const Group& x) { return x.id == barId; });
    if (existing != groups_.end())
        *existing = std::move(g);
    else
        groups_.push_back(std::move(g));
    if (visible) visible_ = true;
    return {{"ok", true}, {"barId", barId}, {"itemCount", itemCount}, {"visible", visible}};
}

nlohmann::json ControlBar::show(bool visible) {
    visible_ = visible;
    return {{"ok", true}, {"visible", visible_}};
}

nlohmann::json ControlBar::remove(const std::string& groupId) {
    if (groupId.empty())
        groups_.clear();
    else
        groups_.erase(
            std::remove_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.id == groupId; }),
            groups_.end());
    return {{"ok", true}, {"remainingGroups", groups_.size()}};
}

nlohmann::json ControlBar::list() const {
    nlohmann::json groups = nlohmann::json::array();
    for (const Group& g : groups_)
        groups.push_back({{"id", g.id},
                          {"title", g.title},
                          {"itemCount", g.items.size()},
                          {"whenSelection", g.whenSelection},
                          {"persist", g.persist}});
    return {{"ok", true}, {"groups", std::move(groups)}, {"visible", visible_}, {"values", values_}};
}

nlohmann::json ControlBar::currentValues() const {
    return values_;
}

void ControlBar::setValues(const nlohmann::json& values) {
    if (!values.is_object()) return;
    for (const auto& [key, value] : values.items())
        values_[key] = value;
}

} // namespace tesk::ui

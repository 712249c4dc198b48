#include "ui/MenuPanel.h"

#include <algorithm>

namespace tesk::ui {
namespace {

std::string textOr(const nlohmann::json& obj, const char* key, const std::string& fallback) {
    if (!obj.is_object()) return fallback;
    const auto it = obj.find(key);
    return (it != obj.end() && it->is_string() && !it->get<std::string>().empty()) ? it->get<std::string>()
                                                                                   : fallback;
}

} // namespace

MenuPanel& MenuPanel::instance() {
    static MenuPanel panel;
    return panel;
}

bool MenuPanel::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    return true;
}

void MenuPanel::shutdown() {
    panelVisible_ = false;
    panelItems_ = nlohmann::json::array();
    panelActions_ = nlohmann::json::object();
    basic_ = nullptr;
    plugin_ = nullptr;
}

bridge::ErrorCode MenuPanel::handleMenuMessage(const char*, void*) {
    return 0;
}

nlohmann::json MenuPanel::registerMenuItem(const nlohmann::json& item) {
    const std::string id = textOr(item, "id", "");
    const std::string code = textOr(item, "code", "");
    if (id.empty() || code.empty()) return {{"ok", false}, {"error", "ui.menu.register 需要 id 和 code"}};
    MenuItem entry;
    entry.id = id;
    entry.code = code;
    entry.title = textOr(item, "title", id);
    entry.shortcutKey = textOr(item, "shortcutKey", "TESK.Capsule." + id);
    entry.transactionName = textOr(item, "transactionName", entry.title);
    const nlohmann::json result = {
        {"ok", true}, {"id", id}, {"shortcutKey", entry.shortcutKey}, {"title", entry.title}};
    auto existing = std::find_if(items_.begin(), items_.end(), [&](const MenuItem& m) { return m.id == id; });
    if (existing != items_.end()) {
        // An update keeps the entry's key: the native entry it names stays the same.
        existing->title = entry.title;
        existing->code = entry.code;
        existing->transactionName = entry.transactionName;
        return {{"ok", true}, {"id", id}, {"shortcutKey", existing->shortcutKey}, {"title", existing->title}};
    }
    items_.push_back(std::move(entry));
    return result;
}

nlohmann::json MenuPanel::removeMenuItem(const std::string& id) {
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const MenuItem& m) { return m.id == id; });
    if (id.empty() || it == items_.end()) return {{"ok", false}, {"error", "未找到该菜单项"}};
    items_.erase(it);
    return {{"ok", true}, {"remaining", items_.size()}};
}

nlohmann::json MenuPanel::mountPanel(const nlohmann::json& params) {
    panelTitle_ = textOr(params, "title", "TESK 工作台");
    panelItems_ = nlohmann::json::array();
    panelActions_ = nlohmann::json::object();
    if (params.is_object()) {
        const auto items = params.find("items");
        if (items != params.end() && items->is_array()) panelItems_ = *items;
        const auto actions = params.find("actions");
        if (actions != params.end() && actions->is_object()) panelActions_ = *actions;
    }
    // A widget's initial value seeds the values only where nothing was written yet.
    for (const auto& item : panelItems_) {
        if (!item.is_object()) continue;
        const auto id = item.find("id");
        const auto value = item.find("value");
        if (id == item.end() || !id->is_string() || value == item.end()) continue;
        if (!panelValues_.contains(id->get<std::string>())) panelValues_[id->get<std::string>()] = *value;
    }
    panelVisible_ = true;
    return {
        {"ok", true}, {"title", panelTitle_}, {"visible", panelVisible_}, {"itemCount", panelItems_.size()}};
}

nlohmann::json MenuPanel::showPanel(bool visible) {
    panelVisible_ = visible;
    return {{"ok", true}, {"visible", panelVisible_}};
}

nlohmann::json MenuPanel::setPanelValues(const nlohmann::json& values) {
    if (!values.is_object()) return {{"ok", false}};
    for (const auto& [key, value] : values.items())
        panelValues_[key] = value;
    return {{"ok", true}, {"values", panelValues_}};
}

nlohmann::json MenuPanel::clearPanel() {
    panelValues_ = nlohmann::json::object();
    return {{"ok", true}};
}

nlohmann::json MenuPanel::panelInfo() const {
    return {{"ok", true},
            {"title", panelTitle_},
            {"visible", panelVisible_},
            {"itemCount", panelItems_.size()},
            {"values", panelValues_}};
}

nlohmann::json MenuPanel::listMenuItems() const {
    nlohmann::json list = nlohmann::json::array();
    for (const MenuItem& m : items_)
        list.push_back({{"id", m.id}, {"title", m.title}, {"shortcutKey", m.shortcutKey}});
    return {{"ok", true}, {"items", std::move(list)}};
}

} // namespace tesk::ui

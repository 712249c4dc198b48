#include "ui/NotifierHub.h"

#include "platform/Platform.h"
#include "ui/Overlay.h"

namespace tesk::ui {

NotifierHub& NotifierHub::instance() {
    static NotifierHub hub;
    return hub;
}

bool NotifierHub::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    return true;
}

void NotifierHub::shutdown() {
    basic_ = nullptr;
    plugin_ = nullptr;
}

// Notifier subscriptions are not made yet, so no notifier or timer message is ever addressed
// to this hub; answering "no error" to a stray one leaves the host undisturbed.
bridge::ErrorCode NotifierHub::handleNotifier(void*) {
    return 0;
}
bridge::ErrorCode NotifierHub::handleTimer(void*) {
    return 0;
}

nlohmann::json NotifierHub::poll(std::uint64_t afterSeq, std::uint64_t maxCount) const {
    nlohmann::json events = nlohmann::json::array();
    std::uint64_t latest = afterSeq;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Event& e : events_) {
            if (events.size() >= maxCount) break;
            if (e.seq <= afterSeq) continue;
            events.push_back(
                {{"seq", e.seq}, {"timestampMs", e.timestampMs}, {"event", e.event}, {"payload", e.payload}});
            latest = e.seq;
        }
    }
    return {{"ok", true}, {"latestSeq", latest}, {"events", std::move(events)}};
}

void NotifierHub::pushEvent(const std::string& event, nlohmann::json payload) {
    const std::uint64_t now = bridge::platform::tickCountMs();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{nextSeq_++, now, event, std::move(payload)});
    while (events_.size() > kMaxEvents)
        events_.pop_front();
}

} // namespace tesk::ui

namespace tesk::ui {

nlohmann::json NotifierHub::configure(const nlohmann::json& config) {
    if (config.is_object()) {
        if (const auto audit = config.find("preSaveAudit"); audit != config.end()) {
            preSaveAudit_ = audit->get<bool>();
            // Marks of an audit that is switched off must not stay on the canvas.
            if (!preSaveAudit_) Overlay::instance().clearLayer("__tesk_presave");
        }
        if (const auto hud = config.find("selectionMeasureHud"); hud != config.end()) {
            selectionMeasureHud_ = hud->get<bool>();
            if (!selectionMeasureHud_) Overlay::instance().clearLayer("__tesk_sel_hud");
        }
    }
    return getConfig();
}

nlohmann::json NotifierHub::getConfig() const {
    return {{"ok", true},
            {"preSaveAudit", preSaveAudit_},
            {"selectionMeasureHud", selectionMeasureHud_},
            {"inIsolationMode", inIsolationMode_}};
}

} // namespace tesk::ui

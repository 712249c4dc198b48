#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"

namespace tesk::ui {

// The queue of host events that the desktop program polls. Components push events from the
// main thread; `event.poll` reads them without removing them, so a poll that is lost on the
// way is simply repeated with the same sequence number.
class NotifierHub {
public:
    static constexpr std::size_t kMaxEvents = 128;

    static NotifierHub& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleNotifier(void* message);
    bridge::ErrorCode handleTimer(void* message);

    // Events with a sequence number above `afterSeq`, oldest first, at most `maxCount`.
    nlohmann::json poll(std::uint64_t afterSeq, std::uint64_t maxCount) const;
    // Appends an event and drops the oldest beyond the cap.
    void pushEvent(const std::string& event, nlohmann::json payload);

    // Takes the switches `preSaveAudit` and `selectionMeasureHud` from an object (other keys and
    // other values change nothing; a switch that is no boolean throws the JSON library's type
    // error after the switches before it took their values) and returns the configuration.
    nlohmann::json configure(const nlohmann::json& config);
    // {ok, preSaveAudit, selectionMeasureHud, inIsolationMode}.
    nlohmann::json getConfig() const;

private:
    NotifierHub() = default;
    struct Event {
        std::uint64_t seq;
        std::uint64_t timestampMs;
        std::string event;
        nlohmann::json payload;
    };
    mutable std::mutex mutex_;
    std::deque<Event> events_;
    std::uint64_t nextSeq_ = 1;
    bool preSaveAudit_ = false;
    bool selectionMeasureHud_ = false;
    bool inIsolationMode_ = false;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui

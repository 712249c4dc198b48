#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"

namespace tesk::ui {

// The plug-in's ear on Illustrator: its notifiers and the coalescing timer, and the bounded
// queue of host events that the desktop program polls. Polls read without removing, so a poll
// lost on the way is simply repeated from the same sequence number.
class NotifierHub {
public:
    static constexpr std::size_t kMaxEvents = 128;
    static constexpr std::uint64_t kCoalesceMs = 60;

    static NotifierHub& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleNotifier(void* message);
    bridge::ErrorCode handleTimer(void* message);

    // Who reads the events: only the desktop program's reading tells a notice to the designer; a
    // script reading them on its own account leaves a notice unread.
    enum class Reader { Desktop, Script };
    // Events with a sequence number above `afterSeq`, oldest first; stops once `maxCount` are in
    // (so 0 still gives one).
    nlohmann::json poll(std::uint64_t afterSeq, std::uint64_t maxCount,
                        Reader reader = Reader::Desktop) const;
    // Appends an event and drops the oldest beyond the cap; a notice to the designer that the
    // desktop program has not read yet goes only when the queue holds nothing else.
    void pushEvent(const std::string& event, nlohmann::json payload);
    // Names this load's queue: drawn afresh at every start-up, so that a reader that comes back
    // can tell the queue it read from one numbered again from 1.
    std::string queueId() const;

    // Takes the switches `preSaveAudit` and `selectionMeasureHud` from an object (other keys and
    // other values change nothing; a switch that is no boolean throws the JSON library's type
    // error after the switches before it took their values) and returns the configuration.
    nlohmann::json configure(const nlohmann::json& config);
    // {ok, preSaveAudit, selectionMeasureHud, inIsolationMode}.
    nlohmann::json getConfig() const;

    // What is selected now, told to the event queue and, when switched on, drawn as the
    // selection measure HUD. Run by the timer after a selection or document change.
    void analyzeSelection();
    // The prepress check before a document is written, while switched on.
    void preSaveAudit();

private:
    NotifierHub() = default;
    void refreshIsolationMode();

    struct Event {
        std::uint64_t seq;
        std::uint64_t timestampMs;
        std::string event;
        nlohmann::json payload;
    };
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
    sdk::TimerHandle timerHandle_ = nullptr;
    std::vector<sdk::NotifierHandle> notifierHandles_;
    bool selectionPending_ = false;
    std::uint64_t selectionChangedAtMs_ = 0;
    bool inIsolationMode_ = false;
    bool preSaveAudit_ = false;
    bool selectionMeasureHud_ = false;
    mutable std::mutex mutex_;
    std::uint64_t nextSeq_ = 1;
    std::deque<Event> events_;
    std::string queueId_;
    // The place the desktop program's polls have asked on from: it has received every event up
    // to it, so a notice up to it has been read.
    mutable std::uint64_t polledUpTo_ = 0;
};

} // namespace tesk::ui

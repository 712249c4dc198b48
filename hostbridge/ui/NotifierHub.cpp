#include "ui/NotifierHub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include <tesk/sdk/sdk.h>

#include "platform/Platform.h"
#include "ui/ControlBar.h"
#include "ui/InteractiveTool.h"
#include "ui/MenuPanel.h"
#include "ui/Overlay.h"
#include "ui/ScopedSuite.h"

namespace tesk::ui {

namespace {

// The kinds of reaction; several notifiers may share one, as the four document notifiers do.
enum class Dispatch {
    Selection,
    DocumentSwitch,
    ViewChange,
    WritePreprocess,
    Brightness,
    Isolation,
    Shutdown
};

// Only the pointer is kept, so the type must be a string that lives as long as the table.
struct NotifierEntry {
    const char* type;
    Dispatch dispatch;
};

// The notifiers added at start-up, in this order.
constexpr NotifierEntry kNotifiers[] = {
    {sdk::kNotifierArtSelectionChanged, Dispatch::Selection},
    {sdk::kNotifierDocumentChanged, Dispatch::DocumentSwitch},
    {sdk::kNotifierDocumentOpened, Dispatch::DocumentSwitch},
    {sdk::kNotifierDocumentClosed, Dispatch::DocumentSwitch},
    {sdk::kNotifierDocumentNew, Dispatch::DocumentSwitch},
    {sdk::kNotifierDocumentViewChanged, Dispatch::ViewChange},
    {sdk::kNotifierDocumentWritePreprocess, Dispatch::WritePreprocess},
    {sdk::kNotifierUiBrightnessChanged, Dispatch::Brightness},
    {sdk::kNotifierIsolationModeChanged, Dispatch::Isolation},
    {sdk::kNotifierApplicationShutdown, Dispatch::Shutdown},
};

constexpr const char* kOwner = "TESK Event Hub";
constexpr const char* kTimerName = "TESK Coalesce Timer";
constexpr std::int32_t kTimerPeriodTicks = 60; // 1/60 s each: about once a second

} // namespace

NotifierHub& NotifierHub::instance() {
    static NotifierHub hub;
    return hub;
}

bool NotifierHub::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    // The host may unload the plug-in and load it again within one session while the module
    // stays mapped, so that this object outlives the load. A new load starts as a fresh one:
    // events numbered from 1, none of the previous load's events or switches.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nextSeq_ = 1;
        events_.clear();
        polledUpTo_ = 0;
        std::random_device entropy;
        const std::uint64_t token =
            (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^ bridge::platform::tickCountMs();
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(token));
        queueId_ = text;
    }
    selectionPending_ = false;
    selectionChangedAtMs_ = 0;
    inIsolationMode_ = false;
    preSaveAudit_ = false;
    selectionMeasureHud_ = false;
    basic_ = basic;
    plugin_ = plugin;
    {
        ScopedSuite<sdk::NotifierSuite> notifiers(basic, sdk::kNotifierSuiteName, sdk::kNotifierSuiteVersion);
        if (notifiers && notifiers->AddNotifier) {
            for (const NotifierEntry& n : kNotifiers) {
                sdk::NotifierHandle handle = nullptr;
                // A type the host refuses is skipped; the others still work.
                if (notifiers->AddNotifier(plugin, kOwner, n.type, &handle) == 0 && handle)
                    notifierHandles_.push_back(handle);
            }
        }
    }
    {
        ScopedSuite<sdk::TimerSuite> timers(basic, sdk::kTimerSuiteName, sdk::kTimerSuiteVersion);
        if (timers && timers->AddTimer &&
            timers->AddTimer(plugin, kTimerName, kTimerPeriodTicks, &timerHandle_) == 0 && timerHandle_ &&
            timers->SetTimerActive)
            timers->SetTimerActive(timerHandle_, true);
    }
    return true;
}

// Switches the timer off while basic_ is still set, so the order matters. A second call finds no
// handle and changes nothing. Queued events stay readable through poll until the next startup.
void NotifierHub::shutdown() {
    if (timerHandle_ && basic_) {
        ScopedSuite<sdk::TimerSuite> timers(basic_, sdk::kTimerSuiteName, sdk::kTimerSuiteVersion);
        if (timers && timers->SetTimerActive) timers->SetTimerActive(timerHandle_, false);
    }
    timerHandle_ = nullptr;
    // The host keeps the notifiers; without suite access their messages change nothing.
    notifierHandles_.clear();
    plugin_ = nullptr;
    basic_ = nullptr;
}

bridge::ErrorCode NotifierHub::handleNotifier(void* message) {
    const auto* msg = static_cast<const sdk::NotifierMessage*>(message);
    if (!msg || !msg->type) return 0;
    const NotifierEntry* entry = nullptr;
    // Compared by content, since the host's string need not be the same pointer as the one in the
    // table.
    for (const NotifierEntry& n : kNotifiers)
        if (std::strcmp(n.type, msg->type) == 0) entry = &n;
    if (!entry) return 0;
    switch (entry->dispatch) {
    case Dispatch::Selection:
        selectionPending_ = true;
        // Each further change restarts the wait that handleTimer checks.
        selectionChangedAtMs_ = bridge::platform::tickCountMs();
        break;
    case Dispatch::DocumentSwitch:
        // Cancelled before the event is queued, so whoever reads the event finds the cancelling
        // already requested.
        InteractiveTool::instance().cancelForDocumentChange();
        selectionPending_ = true;
        selectionChangedAtMs_ = bridge::platform::tickCountMs();
        // The payload names the notifier, which lets a reader tell opened, closed, new and changed
        // documents apart.
        pushEvent("event.documentSwitched", {{"notifier", entry->type}});
        break;
    case Dispatch::ViewChange:
        Overlay::instance().invalidateAllViews();
        break;
    case Dispatch::WritePreprocess:
        // Runs inside the notification itself instead of waiting for the timer.
        preSaveAudit();
        break;
    case Dispatch::Brightness:
        ControlBar::instance().applyTheme();
        MenuPanel::instance().applyTheme();
        break;
    case Dispatch::Isolation:
        refreshIsolationMode();
        break;
    case Dispatch::Shutdown:
        // Only these three are shut down here; the hub keeps its timer and suite access until its
        // own shutdown is called.
        InteractiveTool::instance().shutdown();
        ControlBar::instance().shutdown();
        MenuPanel::instance().shutdown();
        break;
    }
    return 0;
}

// Tries the suite versions in the listed order and stops at the first one the host provides, even
// if that one lacks the function. When none is available, the flag keeps its last value.
void NotifierHub::refreshIsolationMode() {
    if (!basic_) return;
    for (const std::int32_t version :
         {sdk::kIsolationModeSuiteVersion, sdk::kIsolationModeSuiteVersionOlder}) {
        ScopedSuite<sdk::IsolationModeSuite> isolation(basic_, sdk::kIsolationModeSuiteName, version);
        if (!isolation) continue;
        if (isolation->IsInIsolationMode) inIsolationMode_ = isolation->IsInIsolationMode();
        return;
    }
}

// The overlay and the tool are served at each firing, whether or not a selection change is
// waiting.
bridge::ErrorCode NotifierHub::handleTimer(void*) {
    Overlay::instance().expireLayers();
    InteractiveTool::instance().checkLeaseAndEscape();
    if (selectionPending_) {
        // A change noted 20 ms before this firing waits if kCoalesceMs is larger than 20. A time
        // of 0, set by configure, skips the wait.
        const std::uint64_t now = bridge::platform::tickCountMs();
        // Changes noted just before this firing wait for the next one, so that a burst of
        // notifications is analysed once.
        if (selectionChangedAtMs_ == 0 || now - selectionChangedAtMs_ >= kCoalesceMs) {
            // Cleared before the analysis, so that a change noted while it runs stays pending for
            // the next firing.
            selectionPending_ = false;
            analyzeSelection();
        }
    }
    return 0;
}

nlohmann::json NotifierHub::poll(std::uint64_t afterSeq, std::uint64_t maxCount, Reader reader) const {
    nlohmann::json events = nlohmann::json::array();
    std::uint64_t latest = afterSeq;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Event& e : events_) {
        if (e.seq <= afterSeq) continue;
        events.push_back(
            {{"seq", e.seq}, {"timestampMs", e.timestampMs}, {"event", e.event}, {"payload", e.payload}});
        latest = e.seq;
        if (events.size() >= maxCount) break;
    }
    // What this reply hands over counts as read only once the desktop program asks on from beyond
    // it: a reply lost on a breaking pipe is asked for again from the same place, and a notice in
    // it must still be there then.
    if (reader == Reader::Desktop) polledUpTo_ = std::max(polledUpTo_, std::min(afterSeq, nextSeq_ - 1));
    return {{"ok", true}, {"latestSeq", latest}, {"events", std::move(events)}};
}

std::string NotifierHub::queueId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queueId_;
}

namespace {

// Events that tell the designer something nothing later repeats: a die line that was not
// rebuilt is not drawn again until the next edit, while a selection or document change is told
// again by the next one.
bool isNotice(const std::string& event) {
    return event == "event.liveObjectNotRebuilt";
}

} // namespace

void NotifierHub::pushEvent(const std::string& event, nlohmann::json payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t seq = nextSeq_++;
    events_.push_back(Event{seq, bridge::platform::tickCountMs(), event, std::move(payload)});
    // While the desktop program does not poll (during a model's turn) Illustrator goes on telling
    // of every change; the oldest of those goes first, so that a notice waits for the poll. Once
    // read it ages like any other event: a reconnect reads the queue again from the start.
    while (events_.size() > kMaxEvents) {
        auto oldest = events_.begin();
        while (oldest != events_.end() && oldest->seq > polledUpTo_ && isNotice(oldest->event))
            ++oldest;
        events_.erase(oldest == events_.end() ? events_.begin() : oldest);
    }
}

nlohmann::json NotifierHub::configure(const nlohmann::json& config) {
    if (config.is_object()) {
        if (const auto audit = config.find("preSaveAudit"); audit != config.end()) {
            // A value that is not a boolean makes get throw before the switch is changed. Keys
            // that are absent leave their switch as it is.
            preSaveAudit_ = audit->get<bool>();
            // Marks of an audit that is switched off must not stay on the canvas.
            if (!preSaveAudit_) Overlay::instance().clearLayer(Overlay::kPreSaveLayer);
        }
        if (const auto hud = config.find("selectionMeasureHud"); hud != config.end()) {
            // If this throws, a preSaveAudit in the same call has already taken effect.
            selectionMeasureHud_ = hud->get<bool>();
            if (selectionMeasureHud_) {
                // Drawn at the next firing, without waiting for a selection change.
                selectionPending_ = true;
                selectionChangedAtMs_ = 0;
            } else {
                Overlay::instance().clearLayer(Overlay::kSelectionHudLayer);
            }
        }
    }
    return getConfig();
}

// The isolation flag is the last one stored; the host is not asked here.
nlohmann::json NotifierHub::getConfig() const {
    return {{"ok", true},
            {"preSaveAudit", preSaveAudit_},
            {"selectionMeasureHud", selectionMeasureHud_},
            {"inIsolationMode", inIsolationMode_}};
}

} // namespace tesk::ui

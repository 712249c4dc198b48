// Notifier, Timer and isolation-mode suites.

#include <set>

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Lets plug-ins register notifiers and timers, switch them on and off, and ask whether the current
// document is in isolation mode. Adding one checks the plug-in and the arguments, creates a record
// in the application and returns its id as a handle; the other notifier and timer calls find the
// record again through that handle. The indices are filled by registerEventSuites and are needed
// by each entry check, so it must run first.
int kNotifier = -1, kTimer = -1, kIsolation = -1;

// Built once on first use and shared afterwards. A notifier type missing from this set is refused
// by addNotifier, so a new type has to be added here too.
const std::set<std::string>& knownTypes() {
    static const std::set<std::string> types = {sdk::kNotifierArtSelectionChanged,
                                                sdk::kNotifierDocumentChanged,
                                                sdk::kNotifierDocumentOpened,
                                                sdk::kNotifierDocumentClosed,
                                                sdk::kNotifierDocumentNew,
                                                sdk::kNotifierDocumentViewChanged,
                                                sdk::kNotifierDocumentWritePreprocess,
                                                sdk::kNotifierUiBrightnessChanged,
                                                sdk::kNotifierIsolationModeChanged,
                                                sdk::kNotifierApplicationShutdown};
    return types;
}

Err addNotifier(sdk::PluginRef plugin, const char* owner, const char* type, sdk::NotifierHandle* out) {
    TESK_SIM_ENTRY(kNotifier, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    // The null test on the type must stay before the set lookup, which builds a std::string from
    // it.
    if (!p || !owner || !type || !knownTypes().count(type)) return err::bad_parameter;
    // Simulates a host failure for chosen types. It comes after validation, so a bad argument
    // still reports bad_parameter and not the injected error.
    if (app().faults().failingNotifierTypes.count(type)) return err::injected;
    *out = handleOf<sdk::NotifierHandle>(app().addNotifier(p->id(), owner, type));
    return err::none;
}

Err setNotifierActive(sdk::NotifierHandle n, bool active) {
    TESK_SIM_ENTRY(kNotifier, 1);
    NotifierRecord* r = app().notifier(idOf(n));
    if (!r) return err::bad_parameter;
    r->active = active;
    return err::none;
}

Err notifierActive(sdk::NotifierHandle n, bool* active) {
    TESK_SIM_ENTRY(kNotifier, 2);
    NotifierRecord* r = app().notifier(idOf(n));
    if (!r || !active) return err::bad_parameter;
    *active = r->active;
    return err::none;
}

Err addTimer(sdk::PluginRef plugin, const char* name, std::int32_t period, sdk::TimerHandle* out) {
    TESK_SIM_ENTRY(kTimer, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    // A period of zero or less is refused here and in setTimerPeriod, so a timer's period stays
    // positive through both calls.
    if (!p || !name || period <= 0) return err::bad_parameter;
    *out = handleOf<sdk::TimerHandle>(app().addTimer(p->id(), name, period));
    return err::none;
}

Err setTimerActive(sdk::TimerHandle t, bool active) {
    TESK_SIM_ENTRY(kTimer, 1);
    TimerRecord* r = app().timer(idOf(t));
    if (!r) return err::bad_parameter;
    // Goes through the application and does not set the flag directly as setNotifierActive does.
    // Keep it that way so that activateTimer sees each switch made here.
    app().activateTimer(*r, active);
    return err::none;
}

Err timerActive(sdk::TimerHandle t, bool* active) {
    TESK_SIM_ENTRY(kTimer, 2);
    TimerRecord* r = app().timer(idOf(t));
    if (!r || !active) return err::bad_parameter;
    *active = r->active;
    return err::none;
}

Err setTimerPeriod(sdk::TimerHandle t, std::int32_t period) {
    TESK_SIM_ENTRY(kTimer, 3);
    TimerRecord* r = app().timer(idOf(t));
    if (!r || period <= 0) return err::bad_parameter;
    // Changes the period alone; the active flag stays as it was.
    r->periodTicks = period;
    return err::none;
}

bool isInIsolationMode() {
    // This function returns a bool and has no way to report an error, so it calls the entry check
    // itself. A refused entry reads as "not in isolation mode", as does having no open document.
    if (app().suiteHost().enter(kIsolation, 0)) return false;
    Document* d = doc();
    return d && d->state().isolationMode;
}

} // namespace

// Builds the three tables and stores their indices. The isolation-mode table is offered under two
// version numbers, so plug-ins asking for either one get the same function.
void registerEventSuites(SuiteHost& host) {
    sdk::NotifierSuite n{};
    n.AddNotifier = &addNotifier;
    n.SetNotifierActive = &setNotifierActive;
    n.GetNotifierActive = &notifierActive;
    kNotifier = host.add(sdk::kNotifierSuiteName, {sdk::kNotifierSuiteVersion}, n);

    sdk::TimerSuite t{};
    t.AddTimer = &addTimer;
    t.SetTimerActive = &setTimerActive;
    t.GetTimerActive = &timerActive;
    t.SetTimerPeriod = &setTimerPeriod;
    kTimer = host.add(sdk::kTimerSuiteName, {sdk::kTimerSuiteVersion}, t);

    sdk::IsolationModeSuite i{};
    i.IsInIsolationMode = &isInIsolationMode;
    kIsolation = host.add(sdk::kIsolationModeSuiteName,
                          {sdk::kIsolationModeSuiteVersion, sdk::kIsolationModeSuiteVersionOlder}, i);
}

} // namespace tesk::sim

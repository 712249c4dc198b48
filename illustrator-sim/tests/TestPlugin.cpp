// A small plug-in for the host's own tests: it records every message it gets, holds two suites
// for its whole life, subscribes two notifiers and a timer, owns a message-only window, and
// changes the selection from a posted message so tests can see when notifiers arrive.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tesk/os/message_window.h"
#include "tesk/sdk/sdk.h"

using namespace tesk::sdk;

namespace {

// Host calls enter through PluginMain, which logs each one as a text event and hands startup and
// shutdown to their own functions. Startup fills the globals below, and the window procedure and
// the exported probes then depend on them, so posting makes sense only between a successful
// startup and shutdown. Posted messages come back through windowProc, which logs them and can
// trigger a selection change. Tests read the outcome as joined event text and as a violation
// count. g_mutex guards g_events.
std::mutex g_mutex;
std::vector<std::string> g_events;
const BasicSuite* g_basic = nullptr;
PluginRef g_self = nullptr;
const BlocksSuite* g_blocks = nullptr;
const UnicodeStringSuite* g_strings = nullptr;
tesk_os_window g_window = nullptr;
TimerHandle g_timer = nullptr;
// True only while windowProc handles the posted test message. A notifier that reaches PluginMain
// in that span was delivered from within the plug-in's own call, and is counted in
// g_notifiersInsideCalls.
bool g_insideWindowProc = false;
int g_notifiersInsideCalls = 0;
int g_messagesOffMainThread = 0;

void record(std::string e) {
    std::lock_guard lock(g_mutex);
    g_events.push_back(std::move(e));
}

// Only where a test asks for it, so parallel tests never share a file.
void logToFile(const std::string& line) {
    const char* path = std::getenv("TESK_TEST_PLUGIN_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Returns null before startup has set g_basic or when the host refuses the suite. Each non-null
// result must be paired with a ReleaseSuite call for the same name and version.
template <class S> const S* acquire(const char* name, std::int32_t version) {
    const void* s = nullptr;
    if (!g_basic || g_basic->AcquireSuite(name, version, &s) != 0) return nullptr;
    return static_cast<const S*>(s);
}

// Selects every object of the current document from inside an application context, as the
// bridge does when it runs a script.
void selectEverything() {
    // The suites are taken in nested steps, so a refusal at one level still releases what the
    // outer levels hold and pops the context.
    const auto* ctx = acquire<ContextSuite>(kContextSuiteName, kContextSuiteVersion);
    if (!ctx) return;
    ContextHandle h = nullptr;
    if (ctx->PushAppContext(g_self, &h) == 0) {
        if (const auto* m = acquire<MatchingArtSuite>(kMatchingArtSuiteName, kMatchingArtSuiteVersion)) {
            if (const auto* art = acquire<ArtSuite>(kArtSuiteName, kArtSuiteVersion)) {
                MatchingArtSpec spec{art_type::path, 0, 0};
                ArtHandle** list = nullptr;
                std::int32_t n = 0;
                if (m->GetMatchingArt(&spec, 1, &list, &n) == 0) {
                    for (std::int32_t i = 0; i < n; ++i)
                        art->SetArtUserAttr((*list)[i], art_attr::selected, art_attr::selected);
                    // The list is a handle, a pointer to a pointer, and is given back through the
                    // memory suite once the loop has finished reading it. It can still be null
                    // after a successful call, so it is tested first.
                    if (list)
                        if (const auto* mem =
                                acquire<MdMemorySuite>(kMdMemorySuiteName, kMdMemorySuiteVersion)) {
                            mem->DisposeHandle(list);
                            g_basic->ReleaseSuite(kMdMemorySuiteName, kMdMemorySuiteVersion);
                        }
                }
                g_basic->ReleaseSuite(kArtSuiteName, kArtSuiteVersion);
            }
            g_basic->ReleaseSuite(kMatchingArtSuiteName, kMatchingArtSuiteVersion);
        }
        ctx->PopAppContext(h);
    }
    g_basic->ReleaseSuite(kContextSuiteName, kContextSuiteVersion);
}

intptr_t windowProc(tesk_os_window w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // The creation parameters are reachable only through this message's lparam, so the owner
    // pointer is moved into the window's user data here. Returning 1 lets creation continue.
    if (message == TESK_OS_WM_NCCREATE) {
        const auto* cp = reinterpret_cast<const tesk_os_create_params*>(lparam);
        tesk_os_set_window_user_data(w, reinterpret_cast<intptr_t>(cp->create_param));
        record("window:nccreate");
        return 1;
    }
    // The two posting probes at the end of the file send this same number; change all three
    // together.
    if (message == 0xC658) {
        if (!tesk_os_is_main_thread()) ++g_messagesOffMainThread;
        g_insideWindowProc = true;
        // Logged before the selection changes, so a notifier caused by it appears later in the
        // event list. Posting 99 and 0 gives "window:99:0".
        record("window:" + std::to_string(wparam) + ":" + std::to_string(lparam));
        if (wparam == 99) selectEverything();
        g_insideWindowProc = false;
        return 0;
    }
    return tesk_os_default_window_proc(w, message, wparam, lparam);
}

Err startup(const InterfaceMessage* m) {
    g_basic = m->d.basic;
    g_self = m->d.self;
    const char* pipe = std::getenv("TESK_PIPE_NAME");
    logToFile(std::string("startup pipe=") + (pipe ? pipe : ""));
    // A forced result returns before any suite, notifier, timer or window exists. Text that is not
    // a number becomes 0 through atoi, which reports success with none of them set up.
    if (const char* forced = std::getenv("TESK_TEST_PLUGIN_STARTUP_RESULT"))
        return static_cast<Err>(std::atoi(forced));
    if (const auto* plugins = acquire<PluginsSuite>(kPluginsSuiteName, kPluginsSuiteVersion)) {
        if (plugins->SetPluginName) plugins->SetPluginName(g_self, "TeskSimTestPlugin");
        g_basic->ReleaseSuite(kPluginsSuiteName, kPluginsSuiteVersion);
    }
    // These two suites are not released here, unlike the others in this function; shutdown
    // releases them.
    g_blocks = acquire<BlocksSuite>(kBlocksSuiteName, kBlocksSuiteVersion);
    g_strings = acquire<UnicodeStringSuite>(kUnicodeStringSuiteName, kUnicodeStringSuiteVersion);
    if (!g_blocks || !g_strings) return err::bad_parameter;
    if (const auto* n = acquire<NotifierSuite>(kNotifierSuiteName, kNotifierSuiteVersion)) {
        NotifierHandle h = nullptr;
        n->AddNotifier(g_self, "Test", kNotifierArtSelectionChanged, &h);
        n->AddNotifier(g_self, "Test", kNotifierApplicationShutdown, &h);
        g_basic->ReleaseSuite(kNotifierSuiteName, kNotifierSuiteVersion);
    }
    if (const auto* t = acquire<TimerSuite>(kTimerSuiteName, kTimerSuiteVersion)) {
        // The timer handle is kept in a global because shutdown needs it to switch the timer off,
        // whereas the notifier handles above are dropped.
        t->AddTimer(g_self, "Test Timer", 60, &g_timer);
        t->SetTimerActive(g_timer, true);
        g_basic->ReleaseSuite(kTimerSuiteName, kTimerSuiteVersion);
    }
    tesk_os_register_window_class("TeskSimTestWindow", &windowProc);
    // Static, so the address stored in the window's user data stays valid after startup returns.
    static int owner = 0;
    g_window = tesk_os_create_message_window("TeskSimTestWindow", "test", &owner);
    if (!g_window) return err::cant_happen;
    return err::none;
}

// Undoes startup: the timer stops first, then the window goes, and the two long-held suites are
// released last. Pointers are cleared so nothing stale remains.
Err shutdown() {
    if (const auto* t = acquire<TimerSuite>(kTimerSuiteName, kTimerSuiteVersion)) {
        t->SetTimerActive(g_timer, false);
        g_basic->ReleaseSuite(kTimerSuiteName, kTimerSuiteVersion);
    }
    if (g_window) tesk_os_destroy_window(g_window);
    g_window = nullptr;
    g_basic->ReleaseSuite(kUnicodeStringSuiteName, kUnicodeStringSuiteVersion);
    g_basic->ReleaseSuite(kBlocksSuiteName, kBlocksSuiteVersion);
    g_strings = nullptr;
    g_blocks = nullptr;
    logToFile("shutdown");
    return err::none;
}

} // namespace

extern "C" TESK_PLUGIN_EXPORT Err PluginMain(const char* caller, const char* selector, void* message) {
    if (!caller || !selector || !message) return err::bad_parameter;
    const std::string c = caller, s = selector;
    if (c == kCallerNotifier) {
        const auto* m = static_cast<const NotifierMessage*>(message);
        // Notifiers are logged by their type and return early, so they never produce a
        // "caller:selector" event.
        if (g_insideWindowProc) ++g_notifiersInsideCalls;
        record("notifier:" + std::string(m->type));
        return err::none;
    }
    // Logged before the dispatch, so the startup event precedes the "window:nccreate" event that
    // startup causes.
    record(c + ":" + s);
    if (c == kCallerInterface && s == kSelectorStartup)
        return startup(static_cast<const InterfaceMessage*>(message));
    if (c == kCallerInterface && s == kSelectorShutdown) return shutdown();
    return err::none;
}

// Probes for the tests.
extern "C" TESK_PLUGIN_EXPORT const char* tesk_test_plugin_events() {
    // The returned pointer refers to this static string and is good only until the next call
    // rebuilds it. Each event ends in a newline, and no events give an empty string.
    static std::string joined;
    std::lock_guard lock(g_mutex);
    joined.clear();
    for (const auto& e : g_events)
        joined += e + "\n";
    return joined.c_str();
}

extern "C" TESK_PLUGIN_EXPORT void tesk_test_plugin_reset() {
    std::lock_guard lock(g_mutex);
    g_events.clear();
    g_notifiersInsideCalls = 0;
    g_messagesOffMainThread = 0;
}

extern "C" TESK_PLUGIN_EXPORT int tesk_test_plugin_violations() {
    return g_notifiersInsideCalls + g_messagesOffMainThread;
}

// Posts `count` messages from each of `threads` threads, as pipe threads would; returns how many
// posts were accepted.
extern "C" TESK_PLUGIN_EXPORT int tesk_test_plugin_post_from_threads(int threads, int count) {
    std::vector<std::thread> pool;
    // One slot per thread, sized before any thread starts, lets the workers count without a lock.
    // The slots are summed only after every join.
    std::vector<int> accepted(static_cast<std::size_t>(threads), 0);
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t, count, &accepted] {
            // The thread index travels as wparam and the loop index as lparam. Index 99 would also
            // trigger the selection change, so plain logging needs fewer than 100 threads.
            for (int i = 0; i < count; ++i)
                accepted[static_cast<std::size_t>(t)] +=
                    tesk_os_post_message(g_window, 0xC658, static_cast<uintptr_t>(t), i);
        });
    for (auto& th : pool)
        th.join();
    int total = 0;
    for (int a : accepted)
        total += a;
    return total;
}

extern "C" TESK_PLUGIN_EXPORT int tesk_test_plugin_post(uintptr_t wparam, intptr_t lparam) {
    return tesk_os_post_message(g_window, 0xC658, wparam, lparam);
}

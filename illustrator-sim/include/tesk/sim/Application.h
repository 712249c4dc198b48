#pragma once
// The simulated Illustrator: documents, the main loop, the suites it offers to plug-ins, the
// plug-ins it loaded, and the controls tests use to build documents, play the user, inject
// faults and read everything back.
//
// One Application exists at a time in a process (the window-system functions of
// <tesk/os/message_window.h> reach it); its constructing thread is the main thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tesk/sdk/sdk.h"
#include "tesk/sim/Document.h"
#include "tesk/sim/MainLoop.h"

namespace tesk::sim {

class Canvas;
class SuiteHost;
class WindowSystem;

// Faults a test can ask for. Suite and entry names are the suites' names ("AI Art Suite") and
// entry positions (counted from 0).
struct EntryFailure {
    Err code = sdk::err::injected;
    int skip = 0;   // calls that still succeed first
    int times = -1; // failing calls after that; -1 for ever
    Id onlyArt = 0; // only calls about this art object (0: every call)
};

class Faults {
public:
    // Withholds a suite (every version when version is 0): acquiring it gives 'S!Fd'.
    void withholdSuite(const std::string& name, std::int32_t version = 0);
    // Offers only these versions of a suite (the others give 'S!Fd').
    void offerOnlyVersions(const std::string& name, std::vector<std::int32_t> versions);
    // Leaves an entry null in the table handed out.
    void nullEntry(const std::string& suite, int index);
    void failEntry(const std::string& suite, int index, EntryFailure failure = {});
    void clear();

    std::atomic<bool> refusePosts{false};       // tesk_os_post_message fails (read by posting threads)
    bool failWindowCreation = false;            // tesk_os_create_message_window returns null
    bool pumpInsideSuiteCalls = false;          // every suite call first delivers pending window messages
    bool noMainWindow = false;                  // the Context suite's main window is null
    bool strictTransactions = true;             // changes outside any call or context are refused
    bool documentChangedAfterEdits = false;     // also send "AI Document Changed Notifier" after edits
    std::set<std::string> failingCommands;      // menu commands that fail when invoked
    std::set<std::string> failingNotifierTypes; // AddNotifier refuses these types

    // Internal state, read by the host.
    bool withheld(const std::string& name, std::int32_t version) const;
    bool entryNulled(const std::string& suite, int index) const;
    std::optional<Err> consumeFailure(const std::string& suite, int index, Id art);
    std::uint64_t generation() const { return generation_; }

private:
    std::map<std::string, std::set<std::int32_t>> withheld_; // 0 = all
    std::map<std::string, std::set<std::int32_t>> onlyVersions_;
    std::set<std::pair<std::string, int>> nulled_;
    std::map<std::pair<std::string, int>, EntryFailure> failures_;
    std::uint64_t generation_ = 0;
};

// Acquisitions and releases, per suite name and version, and in order.
struct SuiteEvent {
    bool acquire = true;
    std::string name;
    std::int32_t version = 0;
    bool ok = true;
};

struct SuiteAccounting {
    std::map<std::pair<std::string, std::int32_t>, int> acquired;
    std::map<std::pair<std::string, std::int32_t>, int> released;
    std::vector<SuiteEvent> events;
    int outstanding() const; // acquisitions not yet released, over all suites
    int outstanding(const std::string& name, std::int32_t version) const;
};

// What the host keeps of a plug-in's registrations.
struct NotifierRecord {
    Id id = 0;
    Id plugin = 0;
    std::string owner;
    std::string type;
    bool active = true;
};

struct TimerRecord {
    Id id = 0;
    Id plugin = 0;
    std::string name;
    std::int32_t periodTicks = 60;
    bool active = false;
    std::uint64_t dueMs = 0;
    int fired = 0;
};

struct RegistrationRecord {
    Id id = 0;
    Id plugin = 0;
    std::string kind; // "annotator", "tool", "pluginGroup", "liveEffect"
    std::string name;
    std::string title;
    std::int32_t options = 0;
    bool active = true;
};

struct MenuCommand {
    sdk::CommandId id = 0;
    std::string name;
    std::function<Err(Document*)> run;
    int invoked = 0;
};

struct PluginLoadOptions {
    bool noDelete = true; // keep the library mapped after unload (threads may still run in it)
};

class LoadedPlugin {
public:
    Id id() const { return id_; }
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    bool started() const { return started_; }
    sdk::Err startupResult() const { return startupResult_; }
    bool loaded() const { return library_ != nullptr; }
    // A symbol of the plug-in library (tests reach their test plug-in's probes this way).
    void* symbol(const char* name) const;

private:
    friend class Application;
    Id id_ = 0;
    std::string path_;
    std::string name_;
    void* library_ = nullptr;
    sdk::Err (*main_)(const char*, const char*, void*) = nullptr;
    bool started_ = false;
    bool shutDown_ = false;
    sdk::Err startupResult_ = 0;
};

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application of the process, or null.
    static Application* current();

    // ---- Documents -------------------------------------------------------------------------
    // A new empty document that becomes current ("AI Document New Notifier", then "AI Document
    // Changed Notifier").
    Document& newDocument(const std::string& fileName = {});
    // A document described in JSON (see README), current afterwards ("AI Document Opened
    // Notifier", then changed). Throws std::runtime_error with a message for a bad description.
    Document& openDocument(const nlohmann::json& description);
    // File > Open: a PDF (imported, see PdfImport.h) or a JSON description, by the file's
    // extension; current afterwards, with the same notifiers. Throws std::runtime_error with a
    // message for the user when the file cannot be opened.
    Document& openDocumentFile(const std::string& path);
    Document* currentDocument();
    const Document* currentDocument() const;
    void switchToDocument(Document& doc);
    void closeDocument(Document& doc);
    const std::vector<std::unique_ptr<Document>>& documents() const { return documents_; }

    // ---- The user ------------------------------------------------------------------------------
    // One edit by the user: a transaction of its own that lands in the undo history under
    // `name`, followed by the notifiers it causes.
    void userEdit(const std::string& name, const std::function<void(Document&)>& edit);
    // The user's selection (replaces it) and Edit > Undo / Redo.
    void userSelect(const std::vector<Id>& art);
    Err userUndo();
    Err userRedo();
    void setIsolationMode(bool on);
    // File > Save of the current document: the write-preprocess notifier is delivered at once,
    // inside the save, and the save always goes on. False without a document.
    bool userSave();
    // The user presses a key (it reaches the queue; hooks see it when the loop takes it).
    void userKeyDown(std::uint32_t virtualKey);
    // The canvas: views, repaint, annotator drawing, tools and the mouse (see Canvas.h).
    Canvas& canvas() { return *canvas_; }

    // ---- Main loop and notifiers ----------------------------------------------------------------
    MainLoop& loop() { return loop_; }
    // Queues a notifier for delivery from the loop (only subscribed types are delivered).
    void queueNotifier(const std::string& type);
    const std::vector<NotifierRecord>& notifiers() const { return notifiers_; }
    const std::vector<TimerRecord>& timers() const { return timers_; }
    const std::vector<RegistrationRecord>& registrations() const { return registrations_; }
    // Delivers every active timer once now (whatever its due time).
    void fireTimersNow();
    bool insidePluginCall() const { return pluginCallDepth_ > 0; }

    // ---- Plug-ins -------------------------------------------------------------------------------
    // Loads a plug-in library and sends "SP Access"/"Reload"; null with the reason in `error`.
    LoadedPlugin* loadPlugin(const std::string& path, std::string* error, PluginLoadOptions options = {});
    // "SP Interface"/"Startup"; after a non-zero answer the plug-in gets nothing more but Unload.
    sdk::Err startPlugin(LoadedPlugin& plugin);
    // The application shut-down notifier (when subscribed), then "SP Interface"/"Shutdown".
    sdk::Err shutdownPlugin(LoadedPlugin& plugin);
    // "SP Access"/"Unload", then the library is closed.
    void unloadPlugin(LoadedPlugin& plugin);
    // Any message, as the host would send it (inside a call scope); null arguments pass through.
    sdk::Err callPlugin(LoadedPlugin& plugin, const char* caller, const char* selector, void* message);
    // A message record head for this plug-in.
    sdk::MessageData messageData(const LoadedPlugin& plugin) const;
    const std::vector<std::unique_ptr<LoadedPlugin>>& plugins() const { return plugins_; }

    // ---- Suites and faults ------------------------------------------------------------------------
    const sdk::BasicSuite* basicSuite() const;
    Faults& faults() { return faults_; }
    SuiteAccounting& accounting() { return accounting_; }
    // Calls of each entry ("AI Document Suite", 37) so far.
    int entryCalls(const std::string& suite, int index) const;
    int redrawCount() const;

    // Menu commands by name; the plug-in's pathfinder commands, "expandStyle", "selectall" and
    // "deselectall" are registered from the start.
    sdk::CommandId registerCommand(const std::string& name, std::function<Err(Document*)> run);
    // What Edit > Cut and Copy put on the clipboard: the copied objects' JSON form, topmost first.
    std::vector<nlohmann::json>& clipboard() { return clipboard_; }
    void removeCommand(const std::string& name);
    const MenuCommand* command(const std::string& name) const;
    const MenuCommand* commandById(sdk::CommandId id) const;
    std::vector<std::string> invokedCommands() const { return invokedCommands_; }

    // Application preferences (Preference suite), outside documents and undo; "text/autoSizing"
    // is off at start.
    std::map<std::string, bool>& booleanPreferences() { return booleanPreferences_; }

    // ---- Counters and log ----------------------------------------------------------------------------
    struct Counters {
        int offThreadCalls = 0;
        int reservedCalls = 0;
        int refusedOutsideTransaction = 0;
        int focusCalls = 0;
        int liveMemoryHandles = 0;
        int liveStrings = 0;
        int liveArtboardLists = 0;
        int liveArtboardProperties = 0;
        int liveBlocks = 0;
        int contextPushes = 0;
        int contextPops = 0;
        int liveTextRefs = 0;      // text engine references handed out and not released
        int liveExportObjects = 0; // action blocks, file paths, data filters, art sets
    };
    const Counters& counters() const { return counters_; }
    Counters& mutableCounters() { return counters_; }
    // Lines the host logged (also written to standard error with the tag "[illustrator-sim]").
    std::vector<std::string> logLines() const;
    void log(const std::string& line);
    void setLogToStderr(bool on) { logToStderr_ = on; }

    // The focus target recorded by tesk_os_set_focus, and the host's main window.
    WindowSystem& windows() { return *windows_; }

    // ---- Reading back -----------------------------------------------------------------------------------
    // The whole current document as JSON (the document format plus ids, derived attributes and
    // bounds), with its undo and redo history; null when no document is open.
    nlohmann::json dumpDocument() const;

    // ---- For the suites (internal) -----------------------------------------------------------------------
    SuiteHost& suiteHost() { return *suites_; }
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    // Transaction scopes: the outermost one opens the current document's transaction.
    void enterTransactionScope();
    void leaveTransactionScope();
    int transactionDepth() const { return txDepth_; }
    // Whether a change may be made now (false: counted and logged).
    bool changesAllowed(const char* what);
    void afterUndoRedo(bool selectionChanged);
    // Sends "AI Plugin Group"/"AI Update" for each plug-in art marked for an update, while the
    // transaction of the change that caused it is still open.
    void deliverPluginArtUpdates(Document& d);
    // "AI Plugin Group" messages sent for "AI Update" so far.
    int pluginArtUpdates() const { return pluginArtUpdates_; }
    void noteCommitted(const CommitResult& r);
    LoadedPlugin* pluginByRef(sdk::PluginRef ref);
    Id addNotifier(Id plugin, const std::string& owner, const std::string& type);
    NotifierRecord* notifier(Id id);
    Id addTimer(Id plugin, const std::string& name, std::int32_t period);
    TimerRecord* timer(Id id);
    void activateTimer(TimerRecord& t, bool active);
    Id addRegistration(RegistrationRecord r);
    RegistrationRecord* registration(Id id);
    void noteCommandInvoked(const std::string& name) { invokedCommands_.push_back(name); }

private:
    sdk::Err sendPluginGroupMessage(Document& d, Id art, const char* selector);
    bool deliverTimersAndNotifiers(std::uint64_t now);
    std::uint64_t nextTimerDue() const;
    void deliverNotifier(const std::string& type);
    void registerStandardCommands();
    Document& adopt(std::unique_ptr<Document> doc);

    std::thread::id mainThread_;
    MainLoop loop_;
    Faults faults_;
    SuiteAccounting accounting_;
    Counters counters_;
    std::unique_ptr<SuiteHost> suites_;
    std::unique_ptr<WindowSystem> windows_;
    std::unique_ptr<Canvas> canvas_;
    std::vector<std::unique_ptr<Document>> documents_;
    Document* current_ = nullptr;
    std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
    std::vector<NotifierRecord> notifiers_;
    std::vector<TimerRecord> timers_;
    std::vector<RegistrationRecord> registrations_;
    std::deque<std::string> pendingNotifiers_;
    std::vector<MenuCommand> commands_;
    std::vector<nlohmann::json> clipboard_;
    std::vector<std::string> invokedCommands_;
    std::map<std::string, bool> booleanPreferences_{{"text/autoSizing", false}};
    int txDepth_ = 0;
    Document* txDoc_ = nullptr;
    int pluginCallDepth_ = 0;
    int pluginArtUpdates_ = 0;
    mutable std::mutex logMutex_;
    std::vector<std::string> logLines_;
    bool logToStderr_ = true;
};

} // namespace tesk::sim

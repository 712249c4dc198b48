/*
 * Runs the simulated host: it owns the open documents and the loaded plug-ins, calls into plug-in
 * code and turns its changes into undo steps. Calls made through callPlugin raise a call depth and
 * enter a transaction scope; the outermost scope begins a transaction on the current document and
 * commits it on the way out, after plug-in art has been brought up to date. Commits, undo and
 * document switches queue notifier names, which the main loop hands out in a later round together
 * with the timers that are due. A plug-in must be loaded, then started, before notifiers and
 * timers reach it, and is shut down before it is unloaded.
 */
#include "tesk/sim/Application.h"
#include "tesk/sim/HostUi.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "SuiteHost.h"
#include "tesk/sim/Canvas.h"
#include "tesk/sim/DocumentJson.h"
#include "tesk/sim/PdfImport.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {

namespace {
// Set by the constructor and cleared by the destructor, so the host can be reached without passing
// a reference along.
std::atomic<Application*> g_current{nullptr};
} // namespace

Application* Application::current() {
    return g_current.load();
}

Application::Application() : mainThread_(std::this_thread::get_id()) {
    Application* expected = nullptr;
    // The slot is claimed before anything else is built. A second instance throws here, and as a
    // destructor does not run for an object whose constructor threw, the first one stays
    // registered.
    if (!g_current.compare_exchange_strong(expected, this))
        throw std::logic_error("only one simulated Illustrator may exist at a time");
    suites_ = std::make_unique<SuiteHost>(*this);
    windows_ = std::make_unique<WindowSystem>(*this);
    canvas_ = std::make_unique<Canvas>(*this);
    registerBaseSuites(*suites_);
    registerDocumentSuites(*suites_);
    registerArtSuites(*suites_);
    registerLayerSuites(*suites_);
    registerStyleSuites(*suites_);
    registerTransformSuites(*suites_);
    registerUndoSuites(*suites_);
    registerArtboardSuites(*suites_);
    registerCommandSuites(*suites_);
    registerEventSuites(*suites_);
    registerHostUiSuites(*suites_);
    registerComponentSuites(*suites_);
    registerTextSuites(*suites_);
    registerExportSuites(*suites_);
    registerViewSuites(*suites_);
    // Unlike callPlugin, this raises the call depth alone and enters no transaction scope.
    loop_.deliverWindowMessage = [this](const MainLoop::WindowMessage& m) {
        // A window procedure runs plug-in code: notifiers wait until it returns.
        ++pluginCallDepth_;
        windows_->deliver(m);
        --pluginCallDepth_;
    };
    loop_.deliverTimersAndNotifiers = [this](std::uint64_t now) { return deliverTimersAndNotifiers(now); };
    // The depth is a count and not a flag because plug-in calls nest: a return from the inner call
    // must not look like a return from the outer one.
    loop_.insidePluginCall = [this] { return pluginCallDepth_ > 0; };
    loop_.nextTimerDue = [this] { return nextTimerDue(); };
    registerStandardCommands();
}

Application::~Application() {
    // Plug-ins still running are stopped as Illustrator would when quitting.
    for (auto& p : plugins_) {
        // A plug-in whose start-up failed has shutDown_ set and started_ unset, so it gets no
        // shutdown message but is still unloaded by the next step.
        if (p->started_ && !p->shutDown_) shutdownPlugin(*p);
        if (p->library_) unloadPlugin(*p);
    }
    // Cleared after the plug-ins are gone, so code run by their shutdown and unload messages still
    // finds the host through current(). The members are destroyed after this line, when current()
    // already returns null.
    g_current.store(nullptr);
}

// ---- Documents -------------------------------------------------------------------------------------

Document& Application::adopt(std::unique_ptr<Document> doc) {
    documents_.push_back(std::move(doc));
    // The bare pointer stays good while the list grows, because the list holds the documents by
    // unique_ptr and moving those does not move the documents.
    current_ = documents_.back().get();
    return *current_;
}

Document& Application::newDocument(const std::string& fileName) {
    Document& d = adopt(std::make_unique<Document>(fileName));
    // Queued and not delivered at once: by the time subscribers hear of it, the document is
    // already the current one.
    queueNotifier(sdk::kNotifierDocumentNew);
    queueNotifier(sdk::kNotifierDocumentChanged);
    return d;
}

Document& Application::openDocument(const nlohmann::json& description) {
    Document& d = adopt(documentFromJson(description));
    queueNotifier(sdk::kNotifierDocumentOpened);
    queueNotifier(sdk::kNotifierDocumentChanged);
    return d;
}

Document& Application::openDocumentFile(const std::string& path) {
    // The extension alone chooses the reader, in any letter case: "Plan.PDF" gives ".pdf" and goes
    // to the PDF importer, while everything else is read as JSON. The cast to unsigned char is
    // needed because tolower is undefined for negative char values, which bytes of a UTF-8 name
    // can be.
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::unique_ptr<Document> doc;
    if (ext == ".pdf") {
        doc = documentFromPdf(path);
    } else {
        std::ifstream in(path);
        if (!in) throw std::runtime_error("无法读取文档文件: " + path);
        // With exceptions switched off, a syntax error comes back as a discarded value, which the
        // next line turns into the message for the user.
        nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
        if (description.is_discarded()) throw std::runtime_error("文档文件不是有效的 JSON: " + path);
        doc = documentFromJson(description);
    }
    // Reached once reading has succeeded. A throw above leaves the document list, the current
    // document and the notifier queue as they were.
    Document& d = adopt(std::move(doc));
    log("opened " + path);
    queueNotifier(sdk::kNotifierDocumentOpened);
    queueNotifier(sdk::kNotifierDocumentChanged);
    return d;
}

Document* Application::currentDocument() {
    return current_;
}
const Document* Application::currentDocument() const {
    return current_;
}

void Application::switchToDocument(Document& doc) {
    // Switching to the document that is already current queues nothing. A real switch leaves
    // txDoc_ alone, so an open scope still commits the document it began with.
    if (current_ == &doc) return;
    current_ = &doc;
    queueNotifier(sdk::kNotifierDocumentChanged);
}

void Application::closeDocument(Document& doc) {
    // Closing from inside a plug-in call destroys the document the scope would commit, so the
    // scope lets go of it here; leaveTransactionScope then finds null and commits nothing.
    if (txDoc_ == &doc) txDoc_ = nullptr;
    auto it =
        std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == &doc; });
    if (it == documents_.end()) return;
    // Must be read before the erase, which destroys the document and leaves `doc` dangling.
    const bool wasCurrent = current_ == &doc;
    documents_.erase(it);
    queueNotifier(sdk::kNotifierDocumentClosed);
    if (wasCurrent) {
        // The last document in the list takes over, not the one used before. With A, B and C open,
        // closing the current A makes C current; closing the last one left makes it null, and no
        // change notifier follows.
        current_ = documents_.empty() ? nullptr : documents_.back().get();
        if (current_) queueNotifier(sdk::kNotifierDocumentChanged);
    }
}

// ---- The user ------------------------------------------------------------------------------------------

void Application::userEdit(const std::string& name, const std::function<void(Document&)>& edit) {
    Document* d = currentDocument();
    if (!d) throw std::logic_error("userEdit without an open document");
    // The edit opens and commits a transaction of its own, which cannot be done inside one that a
    // plug-in call holds open.
    if (txDepth_ > 0) throw std::logic_error("userEdit while a plug-in transaction is open");
    d->beginTransaction();
    d->setTransactionTexts("Undo " + name, "Redo " + name);
    // An edit inside a plugin group's edit group is told to its plug-in, which then updates the
    // result within the same undo step.
    const auto editGroups = [&] {
        // Takes the content of every plugin group's edit group as JSON, keyed by the group's id,
        // so that a change anywhere inside shows up as a plain inequality.
        std::map<Id, nlohmann::json> out;
        for (const auto& [id, n] : d->state().art)
            if (n.pluginGroup) out[id] = artToJson(*d, n.editGroup);
        return out;
    };
    const std::map<Id, nlohmann::json> before = editGroups();
    edit(*d);
    // Works on a fresh copy, so a plug-in that changes art while being notified does not disturb
    // the loop. A group missing from `before` counts as edited; one the edit removed is not in
    // this map and is not reported.
    for (const auto& [id, after] : editGroups()) {
        const auto it = before.find(id);
        if (it != before.end() && it->second == after) continue;
        // Marked before the plug-in is told, so the update round below picks the group up whatever
        // the plug-in answers to the notification.
        d->markPluginArtDirty(id);
        sendPluginGroupMessage(*d, id, sdk::kSelectorPluginGroupNotifyEdits);
    }
    // Raised by hand because the transaction was begun directly and not by enterTransactionScope.
    // With depth 1, changesAllowed accepts the changes made during the updates, and a nested
    // callPlugin goes 1, 2, 1 without committing early.
    ++txDepth_;
    txDoc_ = d;
    deliverPluginArtUpdates(*d);
    txDoc_ = nullptr;
    --txDepth_;
    // One commit closes the user's edit and the plug-ins' updates as a single undo step.
    noteCommitted(d->commitTransaction());
}

// Goes from the art to its registration and from there to the plug-in that made it. Art that is
// invalid or no plugin group answers bad_art; a plug-in that is unknown, unloaded or not started
// answers cant_happen. No transaction scope is entered, so a caller that expects changes must
// already hold one, as both callers of deliverPluginArtUpdates do.
sdk::Err Application::sendPluginGroupMessage(Document& d, Id art, const char* selector) {
    const ArtNode* n = d.findArt(art);
    if (!n || !n->pluginGroup || !d.isValidArt(art, false)) return sdk::err::bad_art;
    const RegistrationRecord* r = registration(n->pluginGroup);
    LoadedPlugin* plugin = nullptr;
    for (auto& p : plugins_)
        if (r && p->id() == r->plugin) plugin = p.get();
    if (!plugin || !plugin->main_ || !plugin->started_) return sdk::err::cant_happen;
    sdk::PluginGroupMessage msg{messageData(*plugin), handleOf<sdk::PluginGroupHandle>(n->pluginGroup),
                                handleOf<sdk::ArtHandle>(art)};
    ++pluginCallDepth_;
    const sdk::Err e = plugin->main_(sdk::kCallerPluginGroup, selector, &msg);
    --pluginCallDepth_;
    return e;
}

void Application::deliverPluginArtUpdates(Document& d) {
    // An update that marks art again is answered a few rounds more, not for ever.
    for (int round = 0; round < 8; ++round) {
        // Each round asks for the list anew, so art marked by an update in this round is seen in
        // the next; the loop stops at the first empty list.
        const std::vector<Id> dirty = d.takeDirtyPluginArt();
        if (dirty.empty()) return;
        for (Id art : dirty) {
            const sdk::Err e = sendPluginGroupMessage(d, art, sdk::kSelectorPluginGroupUpdate);
            // Counts attempts, including updates that could not be sent or were answered with an
            // error.
            ++pluginArtUpdates_;
            if (e) log("AI Update of plug-in art " + std::to_string(art) + " answered " + std::to_string(e));
        }
    }
}

// Replaces the whole selection. Going through userEdit makes it an undo step of its own and makes
// it throw when no document is open.
void Application::userSelect(const std::vector<Id>& art) {
    userEdit("Selection", [&](Document& d) {
        d.deselectAll();
        for (Id a : art)
            d.setSelected(a, true);
    });
}

Err Application::userUndo() {
    Document* d = currentDocument();
    if (!d) return sdk::err::cant_happen;
    bool sel = false;
    // Moves one step back. `sel` receives whether the selection changed; a failed undo queues no
    // notifiers.
    Err e = d->undo(1, &sel);
    if (!e) afterUndoRedo(sel);
    return e;
}

Err Application::userRedo() {
    Document* d = currentDocument();
    if (!d) return sdk::err::cant_happen;
    bool sel = false;
    Err e = d->redo(1, &sel);
    if (!e) afterUndoRedo(sel);
    return e;
}

void Application::setIsolationMode(bool on) {
    if (Document* d = currentDocument()) d->setIsolationMode(on);
    // Queued even when no document is open, in which case there is no mode to set.
    queueNotifier(sdk::kNotifierIsolationModeChanged);
}

void Application::afterUndoRedo(bool selectionChanged) {
    if (selectionChanged) queueNotifier(sdk::kNotifierArtSelectionChanged);
    // Whether undo and redo announce a document change is a fault setting. Unlike noteCommitted,
    // this does not ask whether content really changed.
    if (faults_.documentChangedAfterEdits) queueNotifier(sdk::kNotifierDocumentChanged);
}

void Application::noteCommitted(const CommitResult& r) {
    if (r.selectionChanged) queueNotifier(sdk::kNotifierArtSelectionChanged);
    if (r.contentChanged && faults_.documentChangedAfterEdits) queueNotifier(sdk::kNotifierDocumentChanged);
}

// ---- Transactions -------------------------------------------------------------------------------------

void Application::enterTransactionScope() {
    // The outermost scope picks the document, and nested scopes share it. Without an open document
    // txDoc_ stays null, and a document opened later in the same scope is not begun here.
    if (txDepth_++ == 0) {
        txDoc_ = currentDocument();
        if (txDoc_ && !txDoc_->inTransaction()) txDoc_->beginTransaction();
    }
}

void Application::leaveTransactionScope() {
    // A leave without a matching enter is ignored, so the depth cannot drop below zero.
    if (txDepth_ == 0) return;
    // Done while the depth is still 1: the plug-ins' updates then count as inside the transaction
    // and join the undo step about to be committed. Doing it after the decrement would make a
    // nested callPlugin open and commit a scope of its own.
    if (txDepth_ == 1 && txDoc_ && txDoc_->inTransaction()) deliverPluginArtUpdates(*txDoc_);
    // Nested calls take the depth 0, 1, 2, 1, 0, and the last step alone commits. The document is
    // skipped if its transaction was ended in the meantime.
    if (--txDepth_ == 0) {
        Document* d = txDoc_;
        txDoc_ = nullptr;
        if (d && d->inTransaction()) noteCommitted(d->commitTransaction());
    }
}

bool Application::changesAllowed(const char* what) {
    Document* d = currentDocument();
    if (!faults_.strictTransactions) {
        // A lenient host lets the stray change through, outside the undo history.
        return d != nullptr;
    }
    // Both conditions matter: inside a scope the current document may be another than the one the
    // scope began with, and that one need not have a transaction.
    if (txDepth_ > 0 && d && d->inTransaction()) return true;
    counters_.refusedOutsideTransaction++;
    log(std::string("ERROR: ") + what + " outside any plug-in call or application context was refused");
    return false;
}

// ---- Notifiers and timers ------------------------------------------------------------------------------

void Application::queueNotifier(const std::string& type) {
    // Duplicates are kept: opening two documents in a row queues the change notifier twice, and
    // subscribers are called twice.
    pendingNotifiers_.push_back(type);
    loop_.wake();
}

Id Application::addNotifier(Id plugin, const std::string& owner, const std::string& type) {
    NotifierRecord r{newId(), plugin, owner, type, true};
    notifiers_.push_back(r);
    return r.id;
}

NotifierRecord* Application::notifier(Id id) {
    // The result points into the vector, so a later addNotifier may leave it dangling; look it up
    // again instead of keeping it.
    for (auto& n : notifiers_)
        if (n.id == id) return &n;
    return nullptr;
}

Id Application::addTimer(Id plugin, const std::string& name, std::int32_t period) {
    TimerRecord t;
    t.id = newId();
    t.plugin = plugin;
    t.name = name;
    t.periodTicks = period;
    timers_.push_back(t);
    return t.id;
}

TimerRecord* Application::timer(Id id) {
    for (auto& t : timers_)
        if (t.id == id) return &t;
    return nullptr;
}

void Application::activateTimer(TimerRecord& t, bool active) {
    // Periods are in ticks of 1/60 second: 30 ticks give 30 * 1000 / 60 = 500 ms from now.
    // Activating a timer that already runs keeps its due time.
    if (active && !t.active) t.dueMs = loop_.nowMs() + static_cast<std::uint64_t>(t.periodTicks) * 1000 / 60;
    t.active = active;
    loop_.wake();
}

Id Application::addRegistration(RegistrationRecord r) {
    // Any id the caller put in the record is overwritten.
    r.id = newId();
    registrations_.push_back(r);
    return r.id;
}

RegistrationRecord* Application::registration(Id id) {
    for (auto& r : registrations_)
        if (r.id == id) return &r;
    return nullptr;
}

// Skips the same timers delivery skips, those that are inactive or whose plug-in is not running,
// so the loop does not wait for one that would not fire. Without a candidate the result is the
// largest value.
std::uint64_t Application::nextTimerDue() const {
    std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
    for (const auto& t : timers_) {
        const LoadedPlugin* p = nullptr;
        for (const auto& lp : plugins_)
            if (lp->id_ == t.plugin) p = lp.get();
        if (t.active && p && p->started_ && !p->shutDown_) due = std::min(due, t.dueMs);
    }
    return due;
}

void Application::deliverNotifier(const std::string& type) {
    // Subscriptions in the order they were made; a plug-in that is not running gets nothing.
    const std::vector<NotifierRecord> subs = notifiers_;
    // Walks the copy because handlers may add or remove subscriptions, which would invalidate
    // iterators and the type string the message points to. One added by a handler is first called
    // at the next delivery. The plug-in is looked up afresh each time, so one that was shut down
    // meanwhile is skipped.
    for (const NotifierRecord& n : subs) {
        if (n.type != type || !n.active) continue;
        LoadedPlugin* p = nullptr;
        for (auto& lp : plugins_)
            if (lp->id_ == n.plugin) p = lp.get();
        if (!p || !p->started_ || p->shutDown_) continue;
        sdk::NotifierMessage msg{messageData(*p), handleOf<sdk::NotifierHandle>(n.id), n.type.c_str(),
                                 nullptr};
        callPlugin(*p, sdk::kCallerNotifier, sdk::kSelectorNotify, &msg);
    }
}

bool Application::deliverTimersAndNotifiers(std::uint64_t now) {
    bool any = false;
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        // An index and a copied record are used because the call below may add timers and move the
        // stored ones.
        TimerRecord t = timers_[i];
        if (!t.active || t.dueMs > now) continue;
        LoadedPlugin* p = nullptr;
        for (auto& lp : plugins_)
            if (lp->id_ == t.plugin) p = lp.get();
        if (!p || !p->started_ || p->shutDown_) continue;
        // At least 1 ms, so a period of 0 ticks still moves the due time forward.
        const std::uint64_t period =
            std::max<std::uint64_t>(1, static_cast<std::uint64_t>(t.periodTicks) * 1000 / 60);
        // Set before the call, so that a handler's own change to the timer is not overwritten.
        // With a period of 500 ms and a due time of 1000, firing at 1020 gives 1500; firing late
        // at 5000 gives 5001, so missed periods are not made up one by one. Being later than
        // `now`, the timer cannot fire twice at the same clock reading, which lets rounds under a
        // standing clock run out.
        timers_[i].dueMs = std::max(t.dueMs + period, now + 1);
        timers_[i].fired++;
        sdk::TimerMessage msg{messageData(*p), handleOf<sdk::TimerHandle>(t.id)};
        callPlugin(*p, sdk::kCallerTimer, sdk::kSelectorTimerGo, &msg);
        any = true;
    }
    // Notifiers queued while these run wait for the next round.
    std::deque<std::string> pending;
    pending.swap(pendingNotifiers_);
    for (const std::string& type : pending) {
        deliverNotifier(type);
        // A queued notifier counts as work even when nobody subscribes to it.
        any = true;
    }
    // What was invalidated is repainted last, once the plug-ins have had their say.
    if (canvas_->repaintPending()) any = true;
    return any;
}

bool Application::userSave() {
    if (!current_) return false;
    // Delivered directly and not queued, so the handlers have finished when this returns. No file
    // is written here.
    deliverNotifier(sdk::kNotifierDocumentWritePreprocess);
    return true;
}

void Application::userKeyDown(std::uint32_t virtualKey) {
    windows_->userKeyDown(virtualKey);
}

void Application::fireTimersNow() {
    for (auto& t : timers_)
        if (t.active) t.dueMs = 0;
    // Notifiers waiting in the queue are delivered by this call too.
    deliverTimersAndNotifiers(loop_.nowMs());
}

// ---- Plug-ins ---------------------------------------------------------------------------------------------

void* LoadedPlugin::symbol(const char* name) const {
    return library_ ? dlsym(library_, name) : nullptr;
}

sdk::MessageData Application::messageData(const LoadedPlugin& plugin) const {
    // The plug-in's ref carries its id and not an address; pluginByRef turns it back.
    return sdk::MessageData{sdk::kMessageCheck, handleOf<sdk::PluginRef>(plugin.id_), nullptr,
                            suites_->basic()};
}

LoadedPlugin* Application::pluginByRef(sdk::PluginRef ref) {
    const Id id = idOf(ref);
    // Unloading keeps the record in the list, so the ref of an unloaded plug-in still resolves.
    for (auto& p : plugins_)
        if (p->id_ == id) return p.get();
    return nullptr;
}

LoadedPlugin* Application::loadPlugin(const std::string& path, std::string* error,
                                      PluginLoadOptions options) {
    // RTLD_NOW resolves every symbol at load time, so a missing one is reported here and not in
    // the middle of a later call. RTLD_LOCAL keeps one plug-in's symbols from satisfying
    // another's.
    int flags = RTLD_NOW | RTLD_LOCAL;
    // Keeps the library mapped after dlclose.
    if (options.noDelete) flags |= RTLD_NODELETE;
    void* lib = dlopen(path.c_str(), flags);
    if (!lib) {
        if (error) *error = std::string("无法加载插件 ") + path + ": " + dlerror();
        return nullptr;
    }
    void* sym = dlsym(lib, sdk::kPluginMainSymbol);
    if (!sym) {
        if (error) *error = "插件没有导出 PluginMain: " + path;
        dlclose(lib);
        return nullptr;
    }
    auto p = std::make_unique<LoadedPlugin>();
    p->id_ = newId();
    p->path_ = path;
    p->library_ = lib;
    p->main_ = reinterpret_cast<sdk::Err (*)(const char*, const char*, void*)>(sym);
    // Listed before the first message goes out, so that a suite call made during reload finds the
    // plug-in by its ref.
    plugins_.push_back(std::move(p));
    LoadedPlugin& lp = *plugins_.back();
    sdk::InterfaceMessage msg{messageData(lp)};
    // The answer is not looked at. The plug-in stays unstarted, and timers and notifiers pass it
    // over until startPlugin succeeds.
    callPlugin(lp, sdk::kCallerAccess, sdk::kSelectorReload, &msg);
    log("loaded plug-in " + path);
    return &lp;
}

sdk::Err Application::callPlugin(LoadedPlugin& plugin, const char* caller, const char* selector,
                                 void* message) {
    if (!plugin.main_) return sdk::err::cant_happen;
    ++pluginCallDepth_;
    // The scope is left while the call depth is still raised, so the group updates sent on leaving
    // also run as part of the plug-in call. An error answer rolls nothing back: what the plug-in
    // changed is committed all the same.
    enterTransactionScope();
    sdk::Err e = plugin.main_(caller, selector, message);
    leaveTransactionScope();
    --pluginCallDepth_;
    return e;
}

sdk::Err Application::startPlugin(LoadedPlugin& plugin) {
    // Start-up is tried once: success sets started_, failure sets shutDown_, and either refuses a
    // second attempt.
    if (plugin.started_ || plugin.shutDown_) return sdk::err::cant_happen;
    sdk::InterfaceMessage msg{messageData(plugin)};
    sdk::Err e = callPlugin(plugin, sdk::kCallerInterface, sdk::kSelectorStartup, &msg);
    plugin.startupResult_ = e;
    if (e == 0) {
        plugin.started_ = true;
        log("plug-in started: " + plugin.path_);
    } else {
        // A plug-in that did not start is sent nothing more but its unload.
        plugin.shutDown_ = true;
        log("ERROR: plug-in start-up answered " + std::to_string(e) + ": " + plugin.path_);
    }
    return e;
}

sdk::Err Application::shutdownPlugin(LoadedPlugin& plugin) {
    if (!plugin.started_ || plugin.shutDown_) return sdk::err::cant_happen;
    // The shutdown notifier is delivered here directly, to this plug-in's own subscriptions and
    // ahead of the shutdown message. The list is copied because handlers may remove subscriptions
    // while stopping.
    for (const NotifierRecord& n : std::vector<NotifierRecord>(notifiers_)) {
        if (n.plugin != plugin.id_ || n.type != sdk::kNotifierApplicationShutdown || !n.active) continue;
        sdk::NotifierMessage msg{messageData(plugin), handleOf<sdk::NotifierHandle>(n.id), n.type.c_str(),
                                 nullptr};
        callPlugin(plugin, sdk::kCallerNotifier, sdk::kSelectorNotify, &msg);
    }
    sdk::InterfaceMessage msg{messageData(plugin)};
    sdk::Err e = callPlugin(plugin, sdk::kCallerInterface, sdk::kSelectorShutdown, &msg);
    // Set whatever the plug-in answered, so shutdown is not sent again and timers and notifiers
    // stop.
    plugin.shutDown_ = true;
    log("plug-in shut down: " + plugin.path_);
    return e;
}

void Application::unloadPlugin(LoadedPlugin& plugin) {
    if (!plugin.library_) return;
    sdk::InterfaceMessage msg{messageData(plugin)};
    // Must come before dlclose, as the function being called lives in the library.
    callPlugin(plugin, sdk::kCallerAccess, sdk::kSelectorUnload, &msg);
    HostUi::current().forgetPlugin(plugin.id());
    plugin.shutDown_ = true;
    dlclose(plugin.library_);
    // With both pointers null, symbol() returns null, callPlugin answers cant_happen and a second
    // unload does nothing.
    plugin.library_ = nullptr;
    plugin.main_ = nullptr;
}

// ---- Suites, commands, counters ------------------------------------------------------------------------

const sdk::BasicSuite* Application::basicSuite() const {
    return suites_->basic();
}

int Application::entryCalls(const std::string& suite, int index) const {
    return suites_->calls(suite, index);
}

int Application::redrawCount() const {
    return suites_->calls(sdk::kDocumentSuiteName, 37);
}

sdk::CommandId Application::registerCommand(const std::string& name, std::function<Err(Document*)> run) {
    // Registering a name again replaces the old command and gives it a new id, so an id held from
    // before no longer resolves.
    removeCommand(name);
    // Shared by all instances of a process run, so ids go on counting when a host is destroyed and
    // another is built. The first id handed out is 101.
    static sdk::CommandId next = 100;
    commands_.push_back({++next, name, std::move(run), 0});
    return commands_.back().id;
}

void Application::removeCommand(const std::string& name) {
    std::erase_if(commands_, [&](const MenuCommand& c) { return c.name == name; });
}

const MenuCommand* Application::command(const std::string& name) const {
    for (const auto& c : commands_)
        if (c.name == name) return &c;
    return nullptr;
}

const MenuCommand* Application::commandById(sdk::CommandId id) const {
    for (const auto& c : commands_)
        if (c.id == id) return &c;
    return nullptr;
}

void Application::registerStandardCommands() {
    // Menu command name, then the operation name passed to the document. Like the other commands,
    // these answer cant_happen without a document.
    static const std::pair<const char*, const char*> kLive[] = {
        {"Live Pathfinder Add", "Add"},
        {"Live Pathfinder Subtract", "Subtract"},
        {"Live Pathfinder Intersect", "Intersect"},
        {"Live Pathfinder Exclude", "Exclude"},
        {"Live Pathfinder Divide", "Divide"},
        {"Live Pathfinder Trim", "Trim"},
        {"Live Pathfinder Merge", "Merge"},
        {"Live Pathfinder Crop", "Crop"},
    };
    for (const auto& [name, op] : kLive) {
        std::string operation = op;
        registerCommand(name, [operation](Document* d) {
            return d ? d->applyLivePathfinder(operation) : sdk::err::cant_happen;
        });
    }
    registerCommand("expandStyle",
                    [](Document* d) { return d ? d->expandSelectedLiveArt() : sdk::err::cant_happen; });
    registerCommand("selectall", [](Document* d) {
        if (!d) return sdk::err::cant_happen;
        d->selectAll();
        return sdk::err::none;
    });
    registerCommand("deselectall", [](Document* d) {
        if (!d) return sdk::err::cant_happen;
        d->deselectAll();
        return sdk::err::none;
    });
    registerCommand("doc-color-cmyk", [](Document* d) {
        if (!d) return sdk::err::cant_happen;
        d->setCmykColorMode(true);
        return sdk::err::none;
    });
    registerCommand("doc-color-rgb", [](Document* d) {
        if (!d) return sdk::err::cant_happen;
        d->setCmykColorMode(false);
        return sdk::err::none;
    });
    // View > Fit Artboard in Window and Fit All in Window: the view shows the artboards whole.
    for (const bool all : {false, true}) {
        registerCommand(all ? "fitall" : "fitin", [this, all](Document* d) {
            ViewState* v = d ? canvas().currentView() : nullptr;
            if (!v || d->state().artboards.empty()) return sdk::err::cant_happen;
            const auto& boards = d->state().artboards;
            // Brings a stale index back into range: with three artboards, 5 becomes 2 and -1
            // becomes 0. The emptiness check above is needed, since clamp requires its upper bound
            // not to lie below the lower one.
            const std::size_t active = static_cast<std::size_t>(std::clamp<std::int32_t>(
                d->state().activeArtboard, 0, static_cast<std::int32_t>(boards.size()) - 1));
            RealRect r = normalised(boards[active].rect);
            if (all)
                for (const Artboard& b : boards)
                    r = unite(r, normalised(b.rect));
            // Y points up, so the height is top minus bottom.
            const double w = r.right - r.left, h = r.top - r.bottom;
            if (w <= 0 || h <= 0) return sdk::err::cant_happen;
            // The smaller ratio lets both sides fit: a view of 800 by 600 on an area of 400 by 600
            // gives min(2, 1) = 1.
            canvas().setZoom(*v, std::min(v->width / w, v->height / h));
            canvas().setCenter(*v, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            return sdk::err::none;
        });
    }
    registerObjectCommands(*this);
}

std::vector<std::string> Application::logLines() const {
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // logging.
    std::lock_guard lock(logMutex_);
    return logLines_;
}

void Application::log(const std::string& line) {
    // Also held while writing to stderr, so lines from different threads keep the same order in
    // both places.
    std::lock_guard lock(logMutex_);
    logLines_.push_back(line);
    if (logToStderr_) std::cerr << "[illustrator-sim] " << line << '\n';
}

nlohmann::json Application::dumpDocument() const {
    const Document* d = currentDocument();
    // Without an open document the result is a JSON null.
    if (!d) return nullptr;
    return documentToJson(*d);
}

} // namespace tesk::sim

/*
 * Hands a plug-in its function tables by suite name and version, and records how they are used.
 * Registered suites get a reporting stub in every empty slot, and acquire() serves a copy of the
 * table with the current faults worked in. Successful acquires and releases are counted per name
 * and version, so suites still held can be found. enter() counts a suite call and may make it fail
 * as Faults demands. Calls must come from the main thread; others are counted, logged and refused.
 */
#include "SuiteHost.h"

#include <array>
#include <atomic>
#include <string>
#include <type_traits>
#include <utility>

#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {

namespace {

// Both limits size the stub table, which is built at compile time; addSlots() aborts when either
// is exceeded.
constexpr int kMaxSuites = 64;
constexpr int kMaxSlots = 64;

// A bare function pointer cannot carry data, so the suite and slot numbers are built into the
// function itself. Every pair gets its own instance, which lets the log say exactly which entry
// was called.
template <int S, int I> sdk::Err reservedStub() {
    return app().suiteHost().reservedCalled(S, I);
}

template <int S, std::size_t... I>
constexpr std::array<sdk::ReservedEntry, kMaxSlots> rowOf(std::index_sequence<I...>) {
    // Expands to one stub per slot, so position 5 in the row for suite 3 holds reservedStub<3, 5>.
    return {&reservedStub<S, static_cast<int>(I)>...};
}

template <std::size_t... S>
constexpr std::array<std::array<sdk::ReservedEntry, kMaxSlots>, kMaxSuites>
stubTable(std::index_sequence<S...>) {
    return {rowOf<static_cast<int>(S)>(std::make_index_sequence<kMaxSlots>{})...};
}

const std::array<std::array<sdk::ReservedEntry, kMaxSlots>, kMaxSuites>& stubs() {
    static const auto table = stubTable(std::make_index_sequence<kMaxSuites>{});
    return table;
}

// The plug-in calls this through a plain pointer without a host argument, so the running
// application is looked up for each call. With none running, the call fails before touching
// anything.
sdk::Err acquireEntry(const char* name, std::int32_t version, const void** suite) {
    Application* a = Application::current();
    if (!a) return sdk::err::cant_happen;
    return a->suiteHost().acquire(name, version, suite);
}

sdk::Err releaseEntry(const char* name, std::int32_t version) {
    Application* a = Application::current();
    if (!a) return sdk::err::cant_happen;
    return a->suiteHost().release(name, version);
}

// The basic suite is not in the suite table, so its reserved slots get stubs of their own; a
// null there would crash a plug-in that trusts the table instead of failing with a log line.
template <int Slot> sdk::Err basicReserved() {
    Application* a = Application::current();
    if (!a) return sdk::err::unimplemented;
    if (!a->isMainThread()) {
        // Other threads may arrive here at the same moment, so this increment is atomic although
        // the counter is a plain int.
        std::atomic_ref<int>(a->mutableCounters().offThreadCalls)++;
        a->log("ERROR: basic suite entry " + std::to_string(Slot) + " called off the main thread");
        return sdk::err::wrong_thread;
    }
    a->mutableCounters().reservedCalls++;
    a->log("ERROR: reserved entry " + std::to_string(Slot) +
           " of the basic suite was called; the simulated host does not implement it");
    return sdk::err::unimplemented;
}

template <std::size_t... I>
void fillBasicReserved(sdk::ReservedEntry (&slots)[sizeof...(I)], std::index_sequence<I...>) {
    ((slots[I] = &basicReserved<static_cast<int>(I) + 2>), ...);
}

} // namespace

SuiteHost::SuiteHost(Application& app) : app_(app) {
    basic_.AcquireSuite = &acquireEntry;
    basic_.ReleaseSuite = &releaseEntry;
    fillBasicReserved(basic_.reserved2_7,
                      std::make_index_sequence<std::extent_v<decltype(sdk::BasicSuite::reserved2_7)>>{});
}

// Registers a suite and returns its index. That index must equal its position in the list, because
// the stubs chosen here report it back to reservedCalled(), which finds the name by it.
int SuiteHost::addSlots(const char* name, std::vector<std::int32_t> versions, std::vector<void*> slots) {
    const int index = static_cast<int>(suites_.size());
    if (index >= kMaxSuites || slots.size() > static_cast<std::size_t>(kMaxSlots)) std::abort();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) {
            sdk::ReservedEntry stub = stubs()[static_cast<std::size_t>(index)][i];
            // Copies the bits of the function pointer, as the language does not guarantee a cast
            // between function and object pointers.
            std::memcpy(&slots[i], &stub, sizeof(void*));
        }
    }
    Suite s;
    s.name = name;
    s.versions = std::move(versions);
    // Sized before the slots are moved away in the next step; afterwards their count would be
    // lost.
    s.calls.assign(slots.size(), 0);
    s.master = std::move(slots);
    suites_.push_back(std::move(s));
    byName_[name] = index;
    return index;
}

int SuiteHost::suiteIndex(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? -1 : it->second;
}

// Reuses the last table until a fault changes the generation, then builds a new one from the
// master. Older tables stay in the list, since the plug-in may still hold a pointer to one; they
// keep the entries they were served with.
const void* SuiteHost::tableFor(Suite& s) {
    const Faults& f = app_.faults();
    if (s.served.empty() || s.servedGeneration != f.generation()) {
        auto table = std::make_unique<std::vector<void*>>(s.master);
        for (std::size_t i = 0; i < table->size(); ++i)
            if (f.entryNulled(s.name, static_cast<int>(i))) (*table)[i] = nullptr;
        s.served.push_back(std::move(table));
        s.servedGeneration = f.generation();
    }
    return s.served.back()->data();
}

sdk::Err SuiteHost::acquire(const char* name, std::int32_t version, const void** suite) {
    if (!app_.isMainThread()) {
        std::atomic_ref<int>(app_.mutableCounters().offThreadCalls)++;
        app_.log(std::string("suite acquired off the main thread: ") + (name ? name : "(null)"));
        return sdk::err::wrong_thread;
    }
    if (!name || !suite) return sdk::err::bad_parameter;
    *suite = nullptr;
    auto it = byName_.find(name);
    const bool offered = it != byName_.end() &&
                         std::find(suites_[static_cast<std::size_t>(it->second)].versions.begin(),
                                   suites_[static_cast<std::size_t>(it->second)].versions.end(),
                                   version) != suites_[static_cast<std::size_t>(it->second)].versions.end() &&
                         !app_.faults().withheld(name, version);
    // Refused requests are recorded as events too, while the acquired count below rises just for
    // those that succeed and so have to be released.
    app_.accounting().events.push_back({true, name, version, offered});
    if (!offered) return sdk::err::suite_not_found;
    app_.accounting().acquired[{name, version}]++;
    *suite = tableFor(suites_[static_cast<std::size_t>(it->second)]);
    return sdk::err::none;
}

sdk::Err SuiteHost::release(const char* name, std::int32_t version) {
    if (!app_.isMainThread()) {
        std::atomic_ref<int>(app_.mutableCounters().offThreadCalls)++;
        app_.log(std::string("suite released off the main thread: ") + (name ? name : "(null)"));
        return sdk::err::wrong_thread;
    }
    if (!name) return sdk::err::bad_parameter;
    // Taken per name and version: a plug-in that acquired version 2 and releases version 3 is told
    // that it holds nothing, and the released count stays as it was.
    const bool held = app_.accounting().outstanding(name, version) > 0;
    app_.accounting().events.push_back({false, name, version, held});
    if (!held) {
        app_.log(std::string("ERROR: release of a suite that is not acquired: ") + name + " v" +
                 std::to_string(version));
        return sdk::err::bad_parameter;
    }
    app_.accounting().released[{name, version}]++;
    return sdk::err::none;
}

sdk::Err SuiteHost::enter(int suite, int index, Id art) {
    Suite& s = suites_.at(static_cast<std::size_t>(suite));
    if (!app_.isMainThread()) {
        std::atomic_ref<int>(app_.mutableCounters().offThreadCalls)++;
        app_.log("ERROR: " + s.name + " entry " + std::to_string(index) + " called off the main thread");
        return sdk::err::wrong_thread;
    }
    // Counted before any injected failure, so a call that is made to fail still shows up in
    // calls(), while one from a wrong thread does not.
    s.calls.at(static_cast<std::size_t>(index))++;
    if (app_.faults().pumpInsideSuiteCalls) {
        // As a host that pumps messages inside a call would: the plug-in sees its own posts now.
        while (app_.loop().pendingWindowMessages() > 0 && !app_.loop().held())
            app_.loop().runOnce();
    }
    if (auto code = app_.faults().consumeFailure(s.name, index, art)) return *code;
    return sdk::err::none;
}

int SuiteHost::calls(const std::string& suite, int index) const {
    auto it = byName_.find(suite);
    if (it == byName_.end()) return 0;
    const Suite& s = suites_[static_cast<std::size_t>(it->second)];
    if (index < 0 || static_cast<std::size_t>(index) >= s.calls.size()) return 0;
    return s.calls[static_cast<std::size_t>(index)];
}

sdk::Err SuiteHost::reservedCalled(int suite, int index) {
    // A stub from a row that no registered suite uses has no name to report and shows a question
    // mark.
    const std::string name =
        suite < static_cast<int>(suites_.size()) ? suites_[static_cast<std::size_t>(suite)].name : "?";
    // The thread rule holds for every slot, or a stray call from a pipe thread would go unseen.
    if (!app_.isMainThread()) {
        std::atomic_ref<int>(app_.mutableCounters().offThreadCalls)++;
        app_.log("ERROR: " + name + " entry " + std::to_string(index) + " called off the main thread");
        return sdk::err::wrong_thread;
    }
    app_.mutableCounters().reservedCalls++;
    app_.log("ERROR: reserved entry " + std::to_string(index) + " of " + name +
             " was called; the simulated host does not implement it");
    return sdk::err::unimplemented;
}

// ---- Faults ----------------------------------------------------------------------------------------

void Faults::withholdSuite(const std::string& name, std::int32_t version) {
    // Version 0 stands for all versions of the suite, as withheld() checks for it as well.
    withheld_[name].insert(version);
    ++generation_;
}

void Faults::offerOnlyVersions(const std::string& name, std::vector<std::int32_t> versions) {
    // Replaces an earlier list for this suite. An empty list leaves no version on offer.
    onlyVersions_[name] = std::set<std::int32_t>(versions.begin(), versions.end());
    ++generation_;
}

void Faults::nullEntry(const std::string& suite, int index) {
    // Affects tables served from now on: the new generation makes tableFor() build a fresh copy
    // with a null in this slot.
    nulled_.insert({suite, index});
    ++generation_;
}

void Faults::failEntry(const std::string& suite, int index, EntryFailure failure) {
    failures_[{suite, index}] = failure;
    ++generation_;
}

void Faults::clear() {
    // The generation only grows, so a table served before the reset is never taken as current.
    withheld_.clear();
    onlyVersions_.clear();
    nulled_.clear();
    failures_.clear();
    refusePosts = false;
    failWindowCreation = false;
    pumpInsideSuiteCalls = false;
    noMainWindow = false;
    strictTransactions = true;
    documentChangedAfterEdits = false;
    failingCommands.clear();
    failingNotifierTypes.clear();
    ++generation_;
}

bool Faults::withheld(const std::string& name, std::int32_t version) const {
    // An explicit withholding wins over the list of offered versions, so a version named in both
    // is refused.
    if (auto it = withheld_.find(name); it != withheld_.end())
        if (it->second.count(0) || it->second.count(version)) return true;
    if (auto it = onlyVersions_.find(name); it != onlyVersions_.end()) return !it->second.count(version);
    return false;
}

bool Faults::entryNulled(const std::string& suite, int index) const {
    return nulled_.count({suite, index}) > 0;
}

// Decides whether this call fails and uses up one turn of the plan. With skip 2 and times 1, the
// first two matching calls pass, the third returns the code and later ones pass again. A negative
// times fails without end.
std::optional<Err> Faults::consumeFailure(const std::string& suite, int index, Id art) {
    if (failures_.empty()) return std::nullopt; // asked on every suite call
    auto it = failures_.find({suite, index});
    if (it == failures_.end()) return std::nullopt;
    EntryFailure& f = it->second;
    // Calls for other art leave the plan untouched, so skip and times count just the calls on the
    // chosen object; 0 matches any art.
    if (f.onlyArt && f.onlyArt != art) return std::nullopt;
    if (f.skip > 0) {
        --f.skip;
        return std::nullopt;
    }
    if (f.times == 0) return std::nullopt;
    if (f.times > 0) --f.times;
    return f.code;
}

// Totals over all suites: three acquires and one release leave 2, and 0 means that everything was
// given back.
int SuiteAccounting::outstanding() const {
    int n = 0;
    for (const auto& [k, v] : acquired)
        n += v;
    for (const auto& [k, v] : released)
        n -= v;
    return n;
}

int SuiteAccounting::outstanding(const std::string& name, std::int32_t version) const {
    // Looked up with find, so asking about a suite that was not acquired counts as zero and adds
    // no entry.
    auto a = acquired.find({name, version});
    auto r = released.find({name, version});
    return (a == acquired.end() ? 0 : a->second) - (r == released.end() ? 0 : r->second);
}

} // namespace tesk::sim

#pragma once
// The suites the host offers: their tables, acquisition accounting, reserved slots and the
// guard every entry runs first (main thread, injected faults, re-entrant pumping).

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tesk/sim/Application.h"

namespace tesk::sim {

class SuiteHost {
public:
    explicit SuiteHost(Application& app);

    // Registers a suite: its name, the versions offered, and the table (named entries set,
    // every other slot null; nulls become reserved stubs).
    // Returns the suite's index for the guard of its entries.
    template <class Table> int add(const char* name, std::vector<std::int32_t> versions, const Table& table) {
        static_assert(sizeof(Table) % sizeof(void*) == 0);
        std::vector<void*> slots(sizeof(Table) / sizeof(void*));
        std::memcpy(slots.data(), &table, sizeof(Table));
        return addSlots(name, std::move(versions), std::move(slots));
    }

    sdk::Err acquire(const char* name, std::int32_t version, const void** suite);
    sdk::Err release(const char* name, std::int32_t version);
    const sdk::BasicSuite* basic() const { return &basic_; }

    // The guard of an entry: non-zero means the call must fail with that code.
    sdk::Err enter(int suite, int index, Id art = 0);
    int calls(const std::string& suite, int index) const;
    const std::string& suiteName(int suite) const { return suites_.at(static_cast<std::size_t>(suite)).name; }
    int suiteIndex(const std::string& name) const;

    // Called by a reserved slot.
    sdk::Err reservedCalled(int suite, int index);

private:
    struct Suite {
        std::string name;
        std::vector<std::int32_t> versions;
        std::vector<void*> master;
        std::vector<std::unique_ptr<std::vector<void*>>> served; // kept alive: plug-ins may hold them
        std::uint64_t servedGeneration = ~0ull;
        std::vector<int> calls;
    };
    int addSlots(const char* name, std::vector<std::int32_t> versions, std::vector<void*> slots);
    const void* tableFor(Suite& s);

    Application& app_;
    sdk::BasicSuite basic_{};
    std::vector<Suite> suites_;
    std::map<std::string, int> byName_;
};

// Handles are identities in disguise; a stale one simply names nothing.
template <class H> inline Id idOf(H h) {
    return static_cast<Id>(reinterpret_cast<std::uintptr_t>(h));
}
template <class H> inline H handleOf(Id id) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(id));
}

inline Application& app() {
    return *Application::current();
}

// Registration functions of the suite groups (one per source file under suites/).
void registerBaseSuites(SuiteHost& host);
void registerDocumentSuites(SuiteHost& host);
void registerArtSuites(SuiteHost& host);
void registerLayerSuites(SuiteHost& host);
void registerStyleSuites(SuiteHost& host);
void registerTransformSuites(SuiteHost& host);
void registerUndoSuites(SuiteHost& host);
void registerArtboardSuites(SuiteHost& host);
void registerCommandSuites(SuiteHost& host);
void registerEventSuites(SuiteHost& host);
void registerHostUiSuites(SuiteHost& host);
// The Menu suite's item entries (host UI) joined to its command entry.
void fillMenuItemEntries(sdk::MenuSuite& m);
void setMenuSuiteIndex(int index);
void registerComponentSuites(SuiteHost& host);
void registerTextSuites(SuiteHost& host);
void registerExportSuites(SuiteHost& host);
// The Select and Object menu commands (MenuCommands.cpp).
void registerObjectCommands(Application& app);
void registerViewSuites(SuiteHost& host);

// Unicode strings handed out by the host.
struct HostString {
    std::string utf8;
};
HostString* hostString(sdk::UnicodeStringHandle h);
// The UTF-8 of a string handle, or nullopt for a handle the host never made.
std::optional<std::string> stringValue(sdk::UnicodeStringHandle h);
bool setStringValue(sdk::UnicodeStringHandle h, const std::string& value);

} // namespace tesk::sim

// The first line of every entry: the guard, by suite name and position.
#define TESK_SIM_ENTRY(suiteIndex, slot)                                                                     \
    if (::tesk::sdk::Err tesk_guard_err = ::tesk::sim::app().suiteHost().enter(suiteIndex, slot))            \
    return tesk_guard_err
#define TESK_SIM_ENTRY_ART(suiteIndex, slot, artHandle)                                                      \
    if (::tesk::sdk::Err tesk_guard_err =                                                                    \
            ::tesk::sim::app().suiteHost().enter(suiteIndex, slot, ::tesk::sim::idOf(artHandle)))            \
    return tesk_guard_err

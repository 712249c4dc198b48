// Command Manager and Menu: commands by name, run against the current document.

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Looks commands up by name and runs them by id against the current document. A caller first gets
// an id from commandId, then passes it to invokeCommand. The two indices come from host.add during
// registration.
int kCommands = -1, kMenu = -1;

// *id is cleared before the name is looked at, so a null or unknown name leaves 0 behind.
Err commandId(const char* name, sdk::CommandId* id) {
    TESK_SIM_ENTRY(kCommands, 0);
    if (!id) return err::bad_parameter;
    *id = 0;
    if (!name) return err::bad_parameter;
    const MenuCommand* c = app().command(name);
    if (!c) return err::not_found;
    *id = c->id;
    return err::none;
}

Err invokeCommand(sdk::CommandId id) {
    TESK_SIM_ENTRY(kMenu, 0);
    const MenuCommand* c = app().commandById(id);
    if (!c) return err::bad_parameter;
    const std::string name = c->name;
    // Recorded before the fault and transaction tests, so refused commands are noted too.
    app().noteCommandInvoked(name);
    if (app().faults().failingCommands.count(name)) return err::injected;
    if (!mayChange(name.c_str())) return err::no_transaction;
    return c->run(doc());
}

} // namespace

void registerCommandSuites(SuiteHost& host) {
    sdk::CommandManagerSuite c{};
    c.GetCommandIDFromName = &commandId;
    kCommands = host.add(sdk::kCommandManagerSuiteName, {sdk::kCommandManagerSuiteVersion}, c);

    sdk::MenuSuite m{};
    m.InvokeCommand = &invokeCommand;
    fillMenuItemEntries(m);
    kMenu = host.add(sdk::kMenuSuiteName, {sdk::kMenuSuiteVersion}, m);
    // Has to follow host.add, which supplies the index passed on here.
    setMenuSuiteIndex(kMenu);
}

} // namespace tesk::sim

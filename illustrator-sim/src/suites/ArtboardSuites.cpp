// The Artboard suite: list handles and properties values are host objects.

#include <set>

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Gives out artboard lists and artboard properties as heap objects whose addresses serve as
// handles, and tracks the live ones in two sets. A list just names the document it was taken from,
// so counts and indices are read from that document at the time of each call. A properties object
// holds a private copy of one artboard: getProperties fills it, the setters change it, and update
// or addNew carries it into the document. Lists and properties have to be given back through their
// own release calls, which also lower the live counters.
int kArtboard = -1;

// Holds the document's id and not a pointer, so a list can outlive its document and still be
// compared with the current one.
struct ArtboardList {
    Id document;
};
struct Properties {
    Artboard board;
};
// Addresses of lists handed out and not yet released; getList adds and releaseList removes.
std::set<ArtboardList*>& lists() {
    static std::set<ArtboardList*> s;
    return s;
}
std::set<Properties*>& props() {
    static std::set<Properties*> s;
    return s;
}

// The handle is looked up as a bare address and dereferenced after it is found in the set. The
// list must also belong to the current document: one taken from document 3 gives null while
// document 5 is current.
Document* docOfList(sdk::ArtboardListHandle h) {
    auto* l = reinterpret_cast<ArtboardList*>(h);
    if (!lists().count(l)) return nullptr;
    Document* d = doc();
    return d && d->id() == l->document ? d : nullptr;
}

// Same lookup for properties, but with no document test, because the copy stands on its own.
Properties* propsOf(sdk::ArtboardPropertiesHandle h) {
    auto* p = reinterpret_cast<Properties*>(h);
    return props().count(p) ? p : nullptr;
}

Err getList(sdk::ArtboardListHandle* list) {
    TESK_SIM_ENTRY(kArtboard, 0);
    if (!list) return err::bad_parameter;
    *list = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    auto* l = new ArtboardList{d->id()};
    lists().insert(l);
    // Raised here and lowered in releaseList, so a nonzero value shows lists that were not given
    // back.
    app().mutableCounters().liveArtboardLists++;
    *list = reinterpret_cast<sdk::ArtboardListHandle>(l);
    return err::none;
}

Err releaseList(sdk::ArtboardListHandle list) {
    TESK_SIM_ENTRY(kArtboard, 1);
    auto* l = reinterpret_cast<ArtboardList*>(list);
    // Erasing doubles as the validity test: a second release finds nothing to erase and is refused
    // before delete. The current document is not consulted, so a list can be released after its
    // document has gone.
    if (!lists().erase(l)) return err::bad_parameter;
    delete l;
    app().mutableCounters().liveArtboardLists--;
    return err::none;
}

Err count(sdk::ArtboardListHandle list, std::int32_t* n) {
    TESK_SIM_ENTRY(kArtboard, 2);
    Document* d = docOfList(list);
    if (!d || !n) return err::bad_parameter;
    *n = static_cast<std::int32_t>(d->state().artboards.size());
    return err::none;
}

Err active(sdk::ArtboardListHandle list, std::int32_t* index) {
    TESK_SIM_ENTRY(kArtboard, 3);
    Document* d = docOfList(list);
    if (!d || !index) return err::bad_parameter;
    *index = d->state().activeArtboard;
    return err::none;
}

// The index is not range-checked here; setActiveArtboard gets it unchanged and its result is
// returned.
Err setActive(sdk::ArtboardListHandle list, std::int32_t index) {
    TESK_SIM_ENTRY(kArtboard, 4);
    Document* d = docOfList(list);
    if (!d) return err::bad_parameter;
    if (!mayChange("SetActive")) return err::no_transaction;
    return d->setActiveArtboard(index);
}

Err getProperties(sdk::ArtboardListHandle list, std::int32_t index,
                  sdk::ArtboardPropertiesHandle properties) {
    TESK_SIM_ENTRY(kArtboard, 5);
    Document* d = docOfList(list);
    Properties* p = propsOf(properties);
    // Valid indices run from 0 to size - 1, so with 3 artboards index 3 is refused. The test has
    // to come before the subscript below, which does no checking.
    if (!d || !p || index < 0 || index >= static_cast<std::int32_t>(d->state().artboards.size()))
        return err::bad_parameter;
    // Copies the artboard by value. Later edits to the properties do not reach the document until
    // update is called.
    p->board = d->state().artboards[static_cast<std::size_t>(index)];
    return err::none;
}

Err update(sdk::ArtboardListHandle list, std::int32_t index, sdk::ArtboardPropertiesHandle properties) {
    TESK_SIM_ENTRY(kArtboard, 6);
    Document* d = docOfList(list);
    Properties* p = propsOf(properties);
    // A negative index must be stopped before the cast to size_t, where -1 would become a huge
    // value. The upper limit is left to setArtboard.
    if (!d || !p || index < 0) return err::bad_parameter;
    if (!mayChange("Update")) return err::no_transaction;
    return d->setArtboard(static_cast<std::size_t>(index), p->board);
}

// Adds a copy of the board held in properties; the caller still owns the properties object and has
// to dispose of it.
Err addNew(sdk::ArtboardListHandle list, sdk::ArtboardPropertiesHandle properties, std::int32_t* index) {
    TESK_SIM_ENTRY(kArtboard, 7);
    Document* d = docOfList(list);
    Properties* p = propsOf(properties);
    if (!d || !p || !index) return err::bad_parameter;
    if (!mayChange("AddNew")) return err::no_transaction;
    return d->addArtboard(p->board, index);
}

Err remove(sdk::ArtboardListHandle list, std::int32_t index) {
    TESK_SIM_ENTRY(kArtboard, 8);
    Document* d = docOfList(list);
    if (!d || index < 0) return err::bad_parameter;
    if (!mayChange("Delete")) return err::no_transaction;
    return d->deleteArtboard(static_cast<std::size_t>(index));
}

// Starts with a default-constructed artboard, ready to be filled by getProperties or by the
// setters.
Err newProperties(sdk::ArtboardPropertiesHandle* properties) {
    TESK_SIM_ENTRY(kArtboard, 9);
    if (!properties) return err::bad_parameter;
    auto* p = new Properties{};
    props().insert(p);
    app().mutableCounters().liveArtboardProperties++;
    *properties = reinterpret_cast<sdk::ArtboardPropertiesHandle>(p);
    return err::none;
}

Err disposeProperties(sdk::ArtboardPropertiesHandle properties) {
    TESK_SIM_ENTRY(kArtboard, 10);
    Properties* p = propsOf(properties);
    if (!p) return err::bad_parameter;
    // Removed from the set before the delete, so no freed address remains that propsOf would
    // accept.
    props().erase(p);
    delete p;
    app().mutableCounters().liveArtboardProperties--;
    return err::none;
}

Err position(sdk::ArtboardPropertiesHandle properties, sdk::RealRect* rect) {
    TESK_SIM_ENTRY(kArtboard, 11);
    Properties* p = propsOf(properties);
    if (!p || !rect) return err::bad_parameter;
    *rect = p->board.rect;
    return err::none;
}

// Needs no mayChange, since it alters the caller's copy and not the document; the same holds for
// setName.
Err setPosition(sdk::ArtboardPropertiesHandle properties, const sdk::RealRect* rect) {
    TESK_SIM_ENTRY(kArtboard, 12);
    Properties* p = propsOf(properties);
    if (!p || !rect) return err::bad_parameter;
    p->board.rect = *rect;
    return err::none;
}

Err name(sdk::ArtboardPropertiesHandle properties, sdk::UnicodeStringHandle n) {
    TESK_SIM_ENTRY(kArtboard, 13);
    Properties* p = propsOf(properties);
    if (!p || !hostString(n)) return err::bad_parameter;
    setStringValue(n, p->board.name);
    return err::none;
}

Err setName(sdk::ArtboardPropertiesHandle properties, sdk::UnicodeStringHandle n) {
    TESK_SIM_ENTRY(kArtboard, 14);
    Properties* p = propsOf(properties);
    auto value = stringValue(n);
    // Both handles are checked before the name is assigned, so a refused call leaves the
    // properties as they were.
    if (!p || !value) return err::bad_parameter;
    p->board.name = *value;
    return err::none;
}

} // namespace

// The numbers used in the functions above follow the order of these assignments, from 0 for the
// list getter to 14 for the name setter. A new entry needs its own number.
void registerArtboardSuites(SuiteHost& host) {
    sdk::ArtboardSuite a{};
    a.GetArtboardList = &getList;
    a.ReleaseArtboardList = &releaseList;
    a.GetCount = &count;
    a.GetActive = &active;
    a.SetActive = &setActive;
    a.GetArtboardProperties = &getProperties;
    a.Update = &update;
    a.AddNew = &addNew;
    a.Delete = &remove;
    a.NewProperties = &newProperties;
    a.DisposeProperties = &disposeProperties;
    a.GetPosition = &position;
    a.SetPosition = &setPosition;
    a.GetName = &name;
    a.SetName = &setName;
    kArtboard = host.add(sdk::kArtboardSuiteName, {sdk::kArtboardSuiteVersion}, a);
}

} // namespace tesk::sim

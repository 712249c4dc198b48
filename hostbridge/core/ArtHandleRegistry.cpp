/*
 * Gives out integer handles for the host's art objects and turns them back into pointers only
 * after the host confirms the art is still valid. Two maps, handle to entry and pointer to handle,
 * are changed together so that they mirror each other. Each thread has its own registry. beginRun
 * sets the suites that lookups need and endRun clears them, but the maps outlive a run, so handles
 * stay usable while the document is the same.
 */
#include "core/ArtHandleRegistry.h"

#include "core/HostSuites.h"

#include <tesk/sdk/art_suite.h>
#include <tesk/sdk/document_suite.h>

#include <climits>

namespace tesk::bridge {

ArtHandleRegistry& ArtHandleRegistry::current() {
    thread_local ArtHandleRegistry registry;
    return registry;
}

void ArtHandleRegistry::beginRun(HostSuites* suites) {
    suites_ = suites;
    forgottenInRun_.clear();
    sdk::DocumentHandle doc = nullptr;
    const auto* docSuite = suites ? suites->get<sdk::DocumentSuite>(HostSuites::Document) : nullptr;
    // A failed lookup counts as having no document.
    if (!docSuite || !docSuite->GetDocument || docSuite->GetDocument(&doc) != 0) doc = nullptr;
    if (doc == document_ && idToArt_.size() <= kMaxEntries) return;
    idToArt_.clear();
    artToId_.clear();
    document_ = doc;
    // Restarting at 1 is possible here because both maps were just emptied; below the limit the
    // counter runs on, so old numbers are not soon reused for other art.
    if (nextId_ > kResetAbove) nextId_ = 1;
}

void ArtHandleRegistry::endRun() {
    suites_ = nullptr;
}

std::int16_t ArtHandleRegistry::typeOf(const HostSuites& suites, ArtHandle art) {
    const auto* a = suites.get<sdk::ArtSuite>(HostSuites::Art);
    std::int16_t type = kUnknownType;
    if (!a || !a->GetArtType || a->GetArtType(art, &type) != 0) return kUnknownType;
    return type;
}

void ArtHandleRegistry::erase(std::int32_t id, ArtHandle art) {
    idToArt_.erase(id);
    artToId_.erase(art);
}

std::int32_t ArtHandleRegistry::artToId(ArtHandle art) {
    if (!art) return 0;
    const std::int16_t type = typeOf(art);
    const auto it = artToId_.find(art);
    if (it != artToId_.end()) {
        // An unknown type on either side counts as a match, and an entry stored without a type
        // takes the first one learned.
        Entry& e = idToArt_[it->second];
        // Art of another kind at a known address is new art in a freed object's memory: it gets
        // a handle of its own, and the old handle no longer names anything.
        if (e.type == kUnknownType || type == kUnknownType || e.type == type) {
            if (e.type == kUnknownType) e.type = type;
            return it->second;
        }
        erase(it->second, art);
    }
    // The counter never wraps into 0 or negative numbers (scripts take those for "no object"),
    // and a number still in the map is never handed out twice.
    while (idToArt_.count(nextId_))
        nextId_ = nextId_ == INT32_MAX ? 1 : nextId_ + 1;
    const std::int32_t id = nextId_;
    nextId_ = nextId_ == INT32_MAX ? 1 : nextId_ + 1;
    idToArt_[id] = Entry{art, type};
    artToId_[art] = id;
    return id;
}

ArtHandle ArtHandleRegistry::idToArt(std::int32_t id) {
    if (id == 0 || !suites_) return nullptr;
    const auto* art = suites_->get<sdk::ArtSuite>(HostSuites::Art);
    if (!art) return nullptr;
    const auto it = idToArt_.find(id);
    if (it == idToArt_.end() || !it->second.art) return nullptr;
    const Entry e = it->second;
    if (art->ValidArt && art->ValidArt(e.art, true)) {
        const std::int16_t type = typeOf(e.art);
        if (e.type == kUnknownType || type == kUnknownType || type == e.type) return e.art;
    }
    // Dropping both entries makes later lookups of this handle return null without asking the
    // host.
    erase(id, e.art);
    return nullptr;
}

void ArtHandleRegistry::forgetArtId(ArtHandle art) {
    if (!art) return;
    const auto it = artToId_.find(art);
    if (it == artToId_.end()) return;
    const auto entry = idToArt_.find(it->second);
    // Recorded only between beginRun and endRun, and copied before the entry is erased.
    if (suites_ && entry != idToArt_.end()) forgottenInRun_.emplace_back(*entry);
    if (entry != idToArt_.end()) idToArt_.erase(entry);
    artToId_.erase(it);
}

// Takes the suites as an argument, so it does not depend on suites_. The list is emptied up front,
// even if the suite is missing, so a second call restores nothing.
void ArtHandleRegistry::restoreForgottenInRun(const HostSuites& suites) {
    const auto* a = suites.get<sdk::ArtSuite>(HostSuites::Art);
    std::vector<std::pair<std::int32_t, Entry>> forgotten;
    forgotten.swap(forgottenInRun_);
    if (!a || !a->ValidArt) return;
    for (const auto& [id, e] : forgotten) {
        // If handle 5 was forgotten and the same art was then registered as 8, the address is
        // taken and 5 stays gone.
        if (!e.art || idToArt_.count(id) || artToId_.count(e.art) || !a->ValidArt(e.art, true)) continue;
        const std::int16_t type = typeOf(suites, e.art);
        if (e.type != kUnknownType && type != kUnknownType && type != e.type) continue;
        idToArt_[id] = e;
        artToId_[e.art] = id;
    }
}

HostSuites* currentHostSuites() {
    return ArtHandleRegistry::current().suites();
}
std::int32_t artToId(ArtHandle art) {
    return ArtHandleRegistry::current().artToId(art);
}
ArtHandle idToArt(std::int32_t id) {
    return ArtHandleRegistry::current().idToArt(id);
}
void forgetArtId(ArtHandle art) {
    ArtHandleRegistry::current().forgetArtId(art);
}

} // namespace tesk::bridge

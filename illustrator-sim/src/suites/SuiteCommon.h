#pragma once
// Shared by the suite implementations.

#include "../SuiteHost.h"
#include "tesk/sim/Application.h"
#include "tesk/sim/Document.h"

namespace tesk::sim::suites {

namespace err = sdk::err;
using sdk::Err;

inline Document* doc() {
    return app().currentDocument();
}

// The art of a handle in the current document (layers, masks and live sources), or null.
inline const ArtNode* liveArt(Document* d, sdk::ArtHandle h) {
    if (!d || !h) return nullptr;
    return d->validArt(idOf(h), true);
}

inline bool mayChange(const char* what) {
    return app().changesAllowed(what);
}

// Hands out a list of art as a memory handle; the MdMemory suite frees it.
sdk::ArtHandle** newArtList(const std::vector<Id>& ids);

} // namespace tesk::sim::suites

#define TESK_SIM_NEED(cond, code)                                                                            \
    if (!(cond)) return (code)

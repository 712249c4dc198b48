/*
 * Takes back the open transaction when a scope's own temporary edits are all it holds. The
 * constructor records the number of undoable steps, and finish() counts again: one step more means
 * that the transaction was empty before and is not now. The selection is read before the rollback
 * and set again if the rollback changed it.
 */
#include "doc/TemporaryEdits.h"

#include <algorithm>
#include <vector>

#include <tesk/sdk/undo_suite.h>

#include "doc/DocSuites.h"

namespace tesk::bridge {

namespace {

const sdk::UndoSuite* undoSuite(const HostSuites* s) {
    return s ? s->get<sdk::UndoSuite>(HostSuites::Undo) : nullptr;
}

// The undoable steps, counting the open transaction when it holds changes; -1 when unknown.
std::int32_t undoableSteps(const HostSuites* s) {
    const auto* u = undoSuite(s);
    std::int32_t undoable = 0, redoable = 0;
    if (!u || !u->CountTransactions || u->CountTransactions(&undoable, &redoable) != 0) return -1;
    return undoable;
}

std::vector<ArtHandle> selectedObjects(const HostSuites* s) {
    std::vector<ArtHandle> out;
    const auto* m = matchingSuite(s);
    const auto* mem = memorySuite(s);
    if (!m || !m->GetSelectedArt) return out;
    sdk::ArtHandle** list = nullptr;
    std::int32_t count = 0;
    if (m->GetSelectedArt(&list, &count) == 0 && list)
        for (std::int32_t i = 0; i < count; ++i)
            out.push_back((*list)[i]);
    if (list && mem && mem->DisposeHandle) mem->DisposeHandle(list);
    // Sorted so that two selections compare equal whatever order the host lists them in.
    std::sort(out.begin(), out.end());
    return out;
}

void rollBackKeepingSelection(const HostSuites* s) {
    const auto* u = undoSuite(s);
    if (!u || !u->RollbackTransaction) return;
    const std::vector<ArtHandle> selected = selectedObjects(s);
    if (u->RollbackTransaction() != 0) return;
    if (selectedObjects(s) == selected) return;
    const auto* m = matchingSuite(s);
    if (m && m->DeselectAll) m->DeselectAll();
    // A container is selected through its contents: selecting it itself would select all of them.
    for (ArtHandle a : selected)
        if (childrenOf(s, a).empty()) setAttr(s, a, sdk::art_attr::selected, true);
}

} // namespace

TemporaryEditsScope::TemporaryEditsScope(const HostSuites* s) : s_(s), undoableBefore_(undoableSteps(s)) {}

void TemporaryEditsScope::finish() {
    if (!s_) return;
    const HostSuites* s = s_;
    // Cleared first, so the destructor does nothing after an early finish().
    s_ = nullptr;
    // Going from 4 to 5 rolls back; if the script had already made changes, the count stays at 4
    // and they are kept.
    if (undoableBefore_ >= 0 && undoableSteps(s) == undoableBefore_ + 1) rollBackKeepingSelection(s);
}

} // namespace tesk::bridge

#pragma once
// Edits a native makes only to take them back again before it returns (art hidden and shown,
// text outlined and the outlines disposed, a raster or an artboard made and removed) still mark
// the script's open transaction as changed. Were they its only changes, the designer's history
// would gain a step that undoes nothing, and Ctrl+Z would seem to do nothing.

#include <cstdint>

#include "core/HostSuites.h"

namespace tesk::bridge {

// Declared before the edits it covers, so it ends after them. When the open transaction held
// no changes at the start and holds some at the end, they were only the covered edits, now
// taken back: the transaction is put back as it began, with the selection the script has made.
class TemporaryEditsScope {
public:
    explicit TemporaryEditsScope(const HostSuites* s);
    ~TemporaryEditsScope() { finish(); }
    TemporaryEditsScope(const TemporaryEditsScope&) = delete;
    TemporaryEditsScope& operator=(const TemporaryEditsScope&) = delete;

    // Ends the scope early; once only.
    void finish();

private:
    const HostSuites* s_;
    // The undoable steps at the start, the open transaction counted when it already held
    // changes; -1 when the host cannot say (nothing is then put back).
    std::int32_t undoableBefore_ = -1;
};

} // namespace tesk::bridge

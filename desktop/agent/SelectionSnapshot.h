#pragma once
// The selection measured from a document summary, before and after a script.

#include "agent/AgentHarness.h"

#include <QVariantMap>

namespace tesk::desktop {

// The union of the selected scene objects' bounds; valid only when one was selected.
AgentHarness::SelectionSnapshot selectionSnapshotFromSummary(const QVariantMap& summary);

} // namespace tesk::desktop

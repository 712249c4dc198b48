#pragma once
// Which entries of a thread are execution records rather than conversation: the chat's feed
// keeps them out of its rows, the thread's title, preview and count pass over them.

#include <QVariantMap>

namespace tesk::desktop {

// An entry of the execution records rather than of the feed: isExecutionLog, the role "system",
// or a meta line that says the code ran natively without the model.
bool isExecutionRecord(const QVariantMap& message);

} // namespace tesk::desktop

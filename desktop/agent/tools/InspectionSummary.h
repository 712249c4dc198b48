#pragma once
// The one-line summary of an inspection's value, as the loop step shows it on both the
// streamed and the plain path, and the live-text facts the later tools read from it.

#include <QString>
#include <QVariantMap>

namespace tesk::desktop::tools {

struct InspectionSummary {
    QString text;
    // The editable texts the value counted (the document's, else the selection's); -1 when it
    // counted none.
    int textCount = -1;
    bool textsFragmented = false;
};

InspectionSummary summarizeInspection(const QVariantMap& value);

} // namespace tesk::desktop::tools

#pragma once
// The one-line summary of an inspection's value, as the loop step shows it, and the live-text
// facts the later tools read from it. The two paths read different keys of the same value: the
// streamed one the selection, scene tree and topology, the plain one the colour counts, the
// ragged columns and the selection's texts.

#include <QString>
#include <QVariantMap>

namespace tesk::desktop::tools {

struct InspectionSummary {
    QString text;
    // The editable texts the value counted (the document's; on the plain path else the
    // selection's); -1 when it counted none.
    int textCount = -1;
    bool textsFragmented = false;
};

enum class InspectionPath { Streamed, Plain };

InspectionSummary summarizeInspection(const QVariantMap& value, InspectionPath path);

} // namespace tesk::desktop::tools

#pragma once
// Plain geometry the agent judges a script by: the selection measured from a document summary
// before and after the script, and the rectangles a capture reports. Document millimetres with
// Y growing upward throughout (top > bottom).

#include <QImage>
#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

struct SelectionSnapshot {
    bool valid = false;    // the box of every selected object (the summary describes them all)
    int selectedCount = 0; // the summary's own count, kept even when no box was found
    // More objects are selected than the summary describes: the box holds only the described
    // ones, so the selection is at least that large but its size is unknown.
    bool partial = false;
    double leftMm = 0;
    double topMm = 0;
    double rightMm = 0;
    double bottomMm = 0;
    double widthMm = 0;
    double heightMm = 0;
};

struct BoundsMm {
    bool valid = false;
    double leftMm = 0;
    double topMm = 0;
    double rightMm = 0;
    double bottomMm = 0;
};

struct RectMm {
    double leftMm = 0;
    double topMm = 0;
    double rightMm = 0;
    double bottomMm = 0;
};

// The picture taken before a change that the pixel test judges later: the document rectangle it
// shows (roi), the selection at capture time (trim) and the resolution.
struct DiffBaseline {
    bool captured = false;
    QImage image; // 32-bit ARGB, transparent where nothing is drawn
    RectMm roi;
    RectMm trim;
    double dpi = 72;
};

SelectionSnapshot selectionSnapshotFromSummary(const QVariantMap& summary);

BoundsMm boundsFromMap(const QVariantMap& map);

// Compares the selection before and after a script. Returns whether anything looks wrong; when
// message is given it receives the findings joined with "；" (empty when none).
bool geometryAnomalies(const SelectionSnapshot& before, const SelectionSnapshot& after, const QString& prompt,
                       QString* message = nullptr);

// Reads the value of the baseline capture script into a baseline. Returns false (and leaves the
// baseline alone) when the script skipped or its picture does not decode.
bool diffBaselineFromCapture(const QVariantMap& value, DiffBaseline& baseline);

} // namespace tesk::desktop

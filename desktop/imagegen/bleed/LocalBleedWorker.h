#pragma once
// The local bleed: a canvas built around the captured artwork at a bounded resolution, filled
// by the flow-field engine, cut to the bleed outline, with a ring image that overlaps the
// artwork softly; both written as PNG files. It runs on a detached worker thread holding
// copies of its inputs and hands its outcome back to the GUI thread.

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

// What the worker needs of the designer's selection: its pixels and where it sits on the page.
struct CapturedSelection {
    QImage image;
    double origLeftMm = 0, origTopMm = 0, origRightMm = 0, origBottomMm = 0; // y grows upward
    double origWidthMm = 0, origHeightMm = 0;
    QString origLayerName;
    bool fromLinkedFile = false;
    QVariantList origContours, bleedContours, bleedCurves;
};

// The selection as a job of the history records it: its rectangle and layer ("origLeftMm" …
// "origLayerName") and, withOutlines, "origContours", "bleedContours" and "bleedCurves".
QVariantMap selectionJobKeys(const CapturedSelection& selection, bool withOutlines);

struct LocalBleedTask {
    CapturedSelection selection;
    double bleedMm = 0;
    double effectiveBleedMm = 0;
    bool keepOriginal = true;
    bool cropMarks = false;
    bool autoApply = false;
    QString sourceLocalPath;
    double bleedWidthMm = 0, bleedHeightMm = 0;
    QString canvasHint;
    QString assetsDir;
};

struct LocalBleedOutcome {
    LocalBleedTask task;
    QImage fullImage, ringImage;
    double effectiveDpi = 0;
    double leftMm = 0, topMm = 0, widthMm = 0, heightMm = 0; // the canvas in document millimetres
    int maxPx = 0;                                           // the widest band the fill painted
    bool ok = false;                                         // the full image was written
    QString fullPath, ringPath;
    qint64 elapsedMs = 0;
};

// The whole computation and the file writes, on the calling thread.
LocalBleedOutcome computeLocalBleed(const LocalBleedTask& task);

// The worker thread's body: computeLocalBleed, then the outcome handed to deliver as a queued
// call on mailbox's thread (the GUI thread). Returns once the outcome is posted.
void runLocalBleedWorker(LocalBleedTask task, QObject* mailbox,
                         std::function<void(LocalBleedOutcome)> deliver);

// Runs runLocalBleedWorker on a detached thread, so deliver gets the outcome on the GUI
// thread. The outcome is posted to the application object, which outlives every manager, so
// the worker never looks at who asked; deliver decides on the GUI thread whether anyone still
// wants it.
void startLocalBleedWorker(LocalBleedTask task, std::function<void(LocalBleedOutcome)> deliver);

// Outcomes handed back on the GUI thread so far (taken or dropped); tests wait on it.
int localBleedDeliveries();
// Workers started and not yet done with their post.
int runningLocalBleedWorkers();
// Returns once no worker runs: the manager's end waits here, so that no worker outlives the
// application it posts to (a designer who quits during a bleed).
void waitForLocalBleedWorkers();

} // namespace tesk::desktop

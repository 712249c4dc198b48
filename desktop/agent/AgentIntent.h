#pragma once
// Keyword tests on the designer's words and the script's code that decide a run's budget:
// its step limit, its reasoning effort, whether a picture checks the result, whether new
// objects are expected, whether the text checks run and whether the UI API notes go along. Pure functions
// over fixed patterns (compiled once per process); patterns over the prompt ignore case, patterns over script
// code do not.

#include <QString>

namespace tesk::desktop {

class AgentHarness;

// A capsule thread, a prompt over 140 characters, or a prompt naming prepress or tooling work.
bool isComplexDesignTask(const QString& prompt, bool capsuleThread);
bool isLayoutIntent(const QString& prompt);
bool isScaleOrArrayIntent(const QString& prompt);
bool isTextLayoutIntent(const QString& prompt);
// The code calls none of the document-changing natives.
bool isReadOnlyScript(const QString& code);
bool scriptCreatesObjects(const QString& prompt, const QString& code);
// A pure text, data or attribute request that needs no look at the canvas.
bool isNonVisualRequest(const QString& prompt, bool hasPastedImage);
bool needsVisualSelfCheck(const QString& prompt, bool geometryAnomaly, bool visualHint, bool hasPastedImage);
bool isTextEditIntent(const QString& prompt, const QString& code);
bool mentionsNativeUiApis(const QString& first, const QString& second);

// "high", "medium" or "low" for the next streamed step.
QString pickReasoningEffort(const AgentHarness& harness, bool capsuleThread, bool capsuleImages);

} // namespace tesk::desktop

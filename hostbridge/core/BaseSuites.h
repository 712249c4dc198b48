#pragma once
#include "core/SdkTypes.h"

namespace tesk::bridge {

// The two process-wide suites held from start-up to shut-down; the plug-in's string and memory
// helpers reach them through these pointers (null when not held).
extern const sdk::BlocksSuite* g_blocksSuite;
extern const sdk::UnicodeStringSuite* g_unicodeStringSuite;

ErrorCode acquireBaseSuites(BasicSuitePtr basic);
void releaseBaseSuites(BasicSuitePtr basic);

} // namespace tesk::bridge

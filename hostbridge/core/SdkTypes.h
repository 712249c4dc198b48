#pragma once
// The SDK names the core and its components use, gathered in one place.
#include <tesk/sdk/basic_suite.h>
#include <tesk/sdk/errors.h>
#include <tesk/sdk/types.h>

namespace tesk::bridge {

using ErrorCode = sdk::Err;
using PluginRef = sdk::PluginRef;
using BasicSuitePtr = const sdk::BasicSuite*;
using ArtHandle = sdk::ArtHandle;
using Rect = sdk::RealRect;

// Acquires a suite by name and version into `out`; false (and `out` null) when the basic
// suite or its entries are missing, the host refuses or hands back a null table.
bool acquireSuite(BasicSuitePtr basic, const char* name, int version, const void** out);
void releaseSuite(BasicSuitePtr basic, const char* name, int version);

// Whether the host offers the suite in that version (acquired and released again at once).
bool suiteAvailable(BasicSuitePtr basic, const char* name, int version);

} // namespace tesk::bridge

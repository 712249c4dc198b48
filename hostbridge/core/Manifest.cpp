/*
 * Describes this host to its peer as one JSON object: fixed identity texts, versions taken from
 * constants, a count of the script natives and a set of capability flags. Nothing in it depends on
 * an open document or on Illustrator's suites, which is why the dispatcher can answer with it
 * before entering the application context.
 */
#include "core/Manifest.h"

#include "core/BridgeHost.h"
#include "doc/DocApi.h"
#include "doc/UiApi.h"
#include "geom/GeomPdfApi.h"

namespace tesk::bridge {

nlohmann::json buildManifest() {
    nlohmann::json capabilities = nlohmann::json::object();
    // Each name is listed as true without any check at run time, and a name taken off this list is
    // absent from the reply, not false.
    for (const char* name : {"transactionalUndo",
                             "watchdogTimeout",
                             "clipAwareBounds",
                             "clipper2DieCutOffset",
                             "nativeGridClone",
                             "querySelection",
                             "alignment",
                             "artboards",
                             "textOutline",
                             "ateTextReadWrite",
                             "whitelistedMenuCommand",
                             "nativeExport",
                             "visualPreviewProbe",
                             "canvasHighlightIndicator",
                             "overlayEngine",
                             "interactiveToolCursor",
                             "nativeControlBar",
                             "documentViewControl",
                             "oppSeparationPlates",
                             "eventNotifierPush",
                             "nativeMenuShortcuts",
                             "nativeDockPanel",
                             "parametricLiveObjects",
                             "realIllustratorHost"})
        capabilities[name] = true;
    // The braces become a JSON object only because every inner pair starts with a text; one pair
    // that did not would turn the whole reply into an array.
    return {
        {"hostId", "adobe-illustrator"},
        {"hostName", "Adobe Illustrator"},
        {"hostVersion", "sdk-" + std::to_string(kSdkYear)},
        {"adapterVersion", kPluginVersion},
        {"engine", "quickjs-ng-0.9.4 + clipper2 + ate + native-ui"},
        // Counted from the tables the script host installs, so it cannot drift from them.
        {"apiCount", doc::docApiNativeCount() + geom::geomPdfNativeCount() + doc::uiApiNativeCount()},
        {"capabilities", std::move(capabilities)},
    };
}

} // namespace tesk::bridge

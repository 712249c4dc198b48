#pragma once
// Parametric live objects. A live object is plug-in art of our own plugin group: the user's
// objects sit in its edit group, a small parameter record (template id and params) in its
// private data, and what one of the live templates drew from both in its result group, which
// Illustrator shows. The record is all the state there is: the component keeps no list, and
// every regeneration starts from an empty result group.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/HostSuites.h"
#include "core/SdkTypes.h"

namespace tesk::live {

using bridge::ArtHandle;
using bridge::HostSuites;

inline constexpr double kPtPerMm = 2.83464567;
// Answer to a host update whose suites or art are missing, or whose record cannot be drawn.
inline constexpr bridge::ErrorCode kParamError = 0x5041524D; // 'PARM'
inline constexpr std::size_t kMaxRecordBytes = 262144;
// How long Illustrator's own request to rebuild a live object (the user edited its objects) may
// keep Illustrator waiting: as long as a script run may take by default. A die cut's offset
// still running then is left to end on its own thread, and the user's objects show as they are,
// without a die line, until the next edit.
inline constexpr std::chrono::milliseconds kHostUpdateTimeout{3000};
// What the checkpoint of a host update throws once kHostUpdateTimeout has passed.
struct HostUpdateTimedOut {};

class LiveObjects {
public:
    static LiveObjects& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handlePluginGroupMessage(const char* selector, void* message);
    bridge::ErrorCode handleLiveEffectMessage(const char* selector, void* message);

    // The script side (results as the natives return them).
    // `poll` is asked while the result is drawn (the run's deadline; a large die-cut offset
    // leaves its caller at once when it throws).
    nlohmann::json createGroup(const HostSuites& suites, const nlohmann::json& spec,
                               const std::function<void()>& poll = {});
    // `poll` is called now and then while the script's members are merged (the run's deadline).
    nlohmann::json updateParams(const HostSuites& suites, const nlohmann::json& params,
                                const std::function<void()>& poll = {});
    static nlohmann::json listTemplates();

    // The stored record of one live object.
    static bool readParams(const HostSuites& suites, ArtHandle pluginArt, nlohmann::json& out);
    static bool writeParams(const HostSuites& suites, ArtHandle pluginArt, const nlohmann::json& record);

    // Rebuilds the result group from the edit group and the record (LiveTemplates.cpp);
    // `checkpoint`, when given, is asked during a die cut's offset and may throw to stop it. The
    // offset is made before the previous result is removed, so a stopped one leaves it as it was.
    static bridge::ErrorCode regenerate(const HostSuites& suites, ArtHandle pluginArt,
                                        const std::function<void()>& checkpoint = {});
    // The result group as a plain copy of the edit group: what a record no template can draw
    // leaves on view, so that the user's objects never vanish.
    static void showPlainCopy(const HostSuites& suites, ArtHandle pluginArt);

    // Whether the art is plug-in art bound to our own group (other plug-ins' art is never
    // touched, whatever its data holds).
    bool isOwnLiveObject(const HostSuites& suites, ArtHandle art) const;

    sdk::PluginGroupHandle group() const { return group_; }

private:
    LiveObjects() = default;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
    sdk::PluginGroupHandle group_ = nullptr;
    sdk::LiveEffectHandle effect_ = nullptr;
};

// Throws the JSON library's type error when a parameter the template reads has the wrong kind;
// createGroup and updateParams check a record with it before they change the document, so no
// record that fails at every regeneration is ever stored.
void checkTemplateParams(const std::string& templateId, const nlohmann::json& params);

} // namespace tesk::live

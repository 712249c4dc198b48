#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"
#include "platform/Platform.h"

namespace tesk::bridge {

// The table through which the plug-in's UI components reach the core without depending on it.
struct HostHooks {
    using Task = std::function<void()>;
    using RunScript = std::function<nlohmann::json(
        const std::string& code, const nlohmann::json& params, const std::string& transactionName,
        std::uint32_t timeoutMs, const nlohmann::json& controlBarValues)>;

    BasicSuitePtr basic = nullptr;
    PluginRef plugin = nullptr;
    std::function<void(Task)> postTask;
    RunScript runScript;
    std::function<void(const std::string& event, nlohmann::json payload)> emitEvent;
    std::function<void()> focusHost;
    std::function<platform::WindowHandle()> hostWindow;
};

// The published record: null before start-up and after shut-down.
HostHooks* publishedHostHooks();
void publishHostHooks(HostHooks* hooks);

} // namespace tesk::bridge

/*
 * Loads the real plug-in module into a simulated host and talks to it through a named pipe. The
 * order is prepare(), load(), start(), then connect() and sendOn(), with close() taking everything
 * down. prepare() passes the folder and pipe name on through environment variables, so it comes
 * first. startupResult_ and shutDown_ record how far the plug-in got, and restart() and close()
 * read both to decide whether a shutdown is still owed.
 */
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tesk::bridge::test {

namespace fs = std::filesystem;
using nlohmann::json;

std::string uniqueSuffix() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "t";
    // The result goes into a folder path, and a parameterized suite such as
    // Scripts/BuiltinDeadline has a slash that would split it into two folders.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    // The first call in a process, from the BridgeTestHost test, gives the process id, then 0,
    // then BridgeTestHost-HostsOneA. Cutting the name to 24 characters costs no uniqueness,
    // because the id and counter carry it.
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name.substr(0, 24);
}

namespace {
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
} // namespace

void BridgeTestHost::prepare(const std::string& prefix) {
    // The folder is made inside the one TMPDIR named before: left pointing at it once it is
    // removed, the next host of the same process would find no temporary folder at all.
    if (!environmentReplaced_) {
        // Saved on the first call only: a second prepare() before close() would otherwise record
        // this host's own folder as the value to give back.
        previousTmpDir_ = environmentValue("TMPDIR");
        previousPipeName_ = environmentValue("TESK_PIPE_NAME");
        environmentReplaced_ = true;
    }
    const std::string name = prefix + "-" + uniqueSuffix();
    tempDir_ = fs::temp_directory_path() / name;
    std::error_code ignored;
    // Process ids come round again, so a folder of this name may be left from an earlier run.
    fs::remove_all(tempDir_, ignored);
    fs::create_directories(tempDir_);
    ::setenv("TMPDIR", tempDir_.c_str(), 1);
    pipeName_ = "\\\\.\\pipe\\" + name;
    ::setenv("TESK_PIPE_NAME", pipeName_.c_str(), 1);
}

sim::Application& BridgeTestHost::createApp() {
    app_ = std::make_unique<sim::Application>();
    app_->setLogToStderr(false);
    return *app_;
}

bool BridgeTestHost::load(std::string* error, const std::function<void(sim::Application&)>& beforeLoad) {
    if (!app_) createApp();
    if (beforeLoad) beforeLoad(*app_);
    plugin_ = app_->loadPlugin(TESK_BRIDGE_MODULE_PATH, error);
    return plugin_ != nullptr;
}

sdk::Err BridgeTestHost::start() {
    startupResult_ = app_->startPlugin(*plugin_);
    return startupResult_;
}

bool BridgeTestHost::restart(std::string* error) {
    client_.disconnect();
    // A shutdown is owed only if start-up succeeded and shutdownNow() has not already done it.
    if (startupResult_ == 0 && !shutDown_) app_->shutdownPlugin(*plugin_);
    app_->unloadPlugin(*plugin_);
    shutDown_ = false;
    startupResult_ = -1;
    plugin_ = app_->loadPlugin(TESK_BRIDGE_MODULE_PATH, error);
    if (!plugin_) return false;
    start();
    return true;
}

bool BridgeTestHost::connect(ipc::NamedPipeClient& client, int timeoutMs) {
    return client.connect(pipeName_, timeoutMs);
}

json BridgeTestHost::sendOn(ipc::NamedPipeClient& client, const json& request,
                            std::optional<std::chrono::milliseconds> timeout) {
    std::atomic<bool> finished{false};
    json reply;
    // The client call blocks until its reply, so it runs on a second thread while this one keeps
    // the loop turning.
    std::thread caller([&] {
        std::string error;
        auto r = client.call(request, &error, timeout);
        reply = r ? *r : json{{"transportError", error}};
        // Set before the wake-up task is posted. The other way round, the loop could wake, still
        // read false and go back to waiting.
        finished = true;
        app_->loop().postTask([] {}); // wakes the loop that waits for this reply
    });
    app_->loop().runUntil([&] { return finished.load(); });
    caller.join();
    return reply;
}

void BridgeTestHost::shutdownNow() {
    app_->shutdownPlugin(*plugin_);
    shutDown_ = true;
}

void BridgeTestHost::close() {
    client_.disconnect();
    if (app_ && plugin_) {
        if (startupResult_ == 0 && !shutDown_) app_->shutdownPlugin(*plugin_);
        app_->unloadPlugin(*plugin_);
    }
    plugin_ = nullptr;
    app_.reset();
    // Removed only after the unload, as the plug-in's log lives in this folder.
    if (!tempDir_.empty()) {
        std::error_code ignored;
        fs::remove_all(tempDir_, ignored);
        tempDir_.clear();
    }
    if (environmentReplaced_) {
        restoreEnvironment("TMPDIR", previousTmpDir_);
        restoreEnvironment("TESK_PIPE_NAME", previousPipeName_);
        environmentReplaced_ = false;
    }
}

std::string BridgeTestHost::readLog() const {
    std::ifstream in(tempDir_ / "TeskHostBridge.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace tesk::bridge::test

// The harness every pipe test stands on: hosts made one after the other in one process (as a
// test binary run whole makes them) each find the temporary folder and pipe of their own.
#include <gtest/gtest.h>

#include "BridgeTestSupport.h"

#include <tesk/ipc/JsonRpc.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(BridgeTestHost, HostsOneAfterTheOtherInOneProcessEachGetAFolderAndGiveTheEnvironmentBack) {
    const auto tmpDir = environmentValue("TMPDIR");
    const auto pipeName = environmentValue("TESK_PIPE_NAME");
    fs::path previousFolder;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tesk::bridge::test::BridgeTestHost host;
        ASSERT_NO_THROW(host.prepare("tesk-harness"));
        EXPECT_TRUE(fs::is_directory(host.tempDir_));
        EXPECT_NE(host.tempDir_, previousFolder);
        std::string error;
        ASSERT_TRUE(host.load(&error)) << error;
        ASSERT_EQ(host.start(), 0) << host.readLog();
        ASSERT_TRUE(host.connect(host.client_)) << host.pipeName_;
        const json reply = host.sendOn(host.client_, tesk::ipc::makeRpcRequest("1", "host.getManifest", {}));
        EXPECT_TRUE(reply.contains("result")) << reply.dump();
        previousFolder = host.tempDir_;
        host.close();
        EXPECT_FALSE(fs::exists(previousFolder));
        EXPECT_EQ(environmentValue("TMPDIR"), tmpDir);
        EXPECT_EQ(environmentValue("TESK_PIPE_NAME"), pipeName);
    }
}

} // namespace

// The platform's pipes as the client and server use them: opening, the busy wait, and what a
// vanished peer looks like.

#include "IpcTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tesk::ipc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PipeTransport, MissingPipeFailsAtOnceWhateverTheWait) {
    const auto start = Clock::now();
    EXPECT_EQ(openPipeClient(test::uniquePipeName("missing"), 600000), nullptr);
    EXPECT_EQ(openPipeClient("not-a-pipe-name", 600000), nullptr);
    // Had it waited for the pipe, this would take ten minutes per name.
    EXPECT_LT(Clock::now() - start, 60s);
    EXPECT_FALSE(pokePipe(test::uniquePipeName("missing")));
}

TEST(PipeTransport, BusyPipeIsWaitedForUntilAnInstanceIsFree) {
    const std::string name = test::uniquePipeName("busy");
    PipeListener listener(name);
    unsigned long error = 0;
    ASSERT_TRUE(listener.createInstance(error)) << error;

    // The one instance is taken by the first client; the second finds the pipe busy.
    std::unique_ptr<PipeStream> first = openPipeClient(name, 1000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(openPipeClient(name, 100), nullptr);

    // Waiting long enough, the second client gets the next instance once it is made.
    auto second = std::async(std::launch::async, [&] { return openPipeClient(name, 60000); });
    std::unique_ptr<PipeStream> servedFirst = listener.waitForClient();
    ASSERT_NE(servedFirst, nullptr);
    ASSERT_TRUE(listener.createInstance(error)) << error;
    std::unique_ptr<PipeStream> secondClient = second.get();
    ASSERT_NE(secondClient, nullptr);
    std::unique_ptr<PipeStream> servedSecond = listener.waitForClient();
    ASSERT_NE(servedSecond, nullptr);

    // Each connection reaches its own server end.
    ASSERT_TRUE(test::sendJson(*secondClient, "to-second"));
    ASSERT_TRUE(test::sendJson(*first, "to-first"));
    EXPECT_EQ(test::receiveJson(*servedSecond), nlohmann::json("to-second"));
    EXPECT_EQ(test::receiveJson(*servedFirst), nlohmann::json("to-first"));
}

TEST(PipeTransport, PeerVanishingMidFrameEndsTheRead) {
    const std::string name = test::uniquePipeName("vanish");
    std::promise<FrameReadResult> seen;
    test::RawServer server(name, [&](PipeStream& pipe) {
        test::sendJson(pipe, "ready");
        seen.set_value(readFrame(pipe));
    });
    {
        std::unique_ptr<PipeStream> client = test::openRaw(name);
        ASSERT_NE(client, nullptr);
        // Only once the server holds the connection: a client gone before that is no client.
        ASSERT_EQ(test::receiveJson(*client), nlohmann::json("ready"));
        const auto frame = encodeJsonFrame(nlohmann::json(std::string(5000, 'a')));
        ASSERT_TRUE(writeAll(*client, frame.data(), 2000)); // header and part of the payload
        client->close();
    }
    const FrameReadResult r = seen.get_future().get();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.payload.empty());
}

TEST(PipeTransport, WritingToAClosedPeerFailsInsteadOfKillingTheProcess) {
    const std::string name = test::uniquePipeName("closedpeer");
    test::RawServer server(name, [](PipeStream&) {});
    std::unique_ptr<PipeStream> client = test::openRaw(name);
    ASSERT_NE(client, nullptr);
    server.join(); // the server end is closed now
    const std::vector<std::uint8_t> bytes(4096, 1);
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !writeAll(*client, bytes.data(), bytes.size());
    EXPECT_TRUE(failed);
}

TEST(PipeTransport, DeadlineEndsAWaitingRead) {
    const std::string name = test::uniquePipeName("deadline");
    std::promise<void> release;
    test::RawServer server(name, [&](PipeStream&) { release.get_future().wait(); });
    std::unique_ptr<PipeStream> client = test::openRaw(name);
    ASSERT_NE(client, nullptr);
    std::uint8_t byte = 0;
    const PipeIo io = client->readSome(&byte, 1, Clock::now() + 50ms);
    EXPECT_EQ(io.bytes, 0u);
    EXPECT_TRUE(io.timedOut);
    release.set_value();
}

} // namespace
} // namespace tesk::ipc

/*
 * Drives NamedPipeClient over real pipes against two kinds of host. EchoServer wraps the real
 * NamedPipeServer and returns the request as the result, while test::RawServer runs a handler that
 * works on the pipe directly and can send broken frames, stall or leave. The tests check what call
 * returns, the error text and whether the client still counts as connected. A failure in the
 * transport or the framing ends the connection; a well-framed reply that is not JSON does not.
 * Handlers capture promises by reference, so those promises are declared before the server that
 * uses them.
 */
#include "IpcTestSupport.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/ipc/NamedPipeServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace tesk::ipc {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const json kRequest = makeRpcRequest("1", "host.ping", json::object());

// A server that answers every request with its own id and method as the result.
struct EchoServer {
    // Members are initialised in declaration order, so name has to stay above server, which is
    // built from it.
    std::string name = test::uniquePipeName("echo");
    NamedPipeServer server{name};
    EchoServer() {
        // The whole request becomes the result, which lets a test compare the returned result with
        // what it sent; the id is copied so that replies can be told apart.
        server.start([](const json& request) { return makeRpcResult(request.value("id", ""), request); });
    }
};

TEST(NamedPipeClient, NeverConnectedCallFails) {
    NamedPipeClient client;
    EXPECT_FALSE(client.isConnected());
    // Starts with stale text to show that a failing call replaces it rather than appending or
    // leaving it.
    std::string error = "old text";
    EXPECT_FALSE(client.call(kRequest, &error));
    EXPECT_EQ(error, "Not connected to host pipe");
    EXPECT_FALSE(client.call(kRequest)); // no error pointer is fine
    EXPECT_FALSE(client.isConnected());
    client.disconnect(); // nothing held, nothing to do
}

TEST(NamedPipeClient, MissingPipeFailsAtOnce) {
    NamedPipeClient client;
    const auto start = std::chrono::steady_clock::now();
    // The wait of 600000 ms applies to a busy pipe, not a missing one. The 60 s bound below is
    // generous for a slow machine yet far under those ten minutes, so a client that waited would
    // be caught.
    EXPECT_FALSE(client.connect(test::uniquePipeName("nobody"), 600000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_FALSE(client.isConnected());
}

TEST(NamedPipeClient, RoundTripLeavesTheErrorTextAlone) {
    EchoServer echo;
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, echo.name));
    EXPECT_TRUE(client.isConnected());
    std::string error = "untouched";
    const auto reply = client.call(kRequest, &error);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], kRequest);
    EXPECT_EQ(error, "untouched");
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.call(kRequest, &error));
    EXPECT_EQ(error, "Not connected to host pipe");
}

TEST(NamedPipeClient, ConnectWhileConnectedClosesTheOldConnectionFirst) {
    // Runs once with a new connect that fails and once with one that succeeds; the old connection
    // has to end in both.
    for (const bool newOpenSucceeds : {false, true}) {
        const std::string name = test::uniquePipeName("reconnect");
        std::promise<bool> oldClosed;
        test::RawServer raw(name, [&](PipeStream& pipe) {
            readFrame(pipe);
            test::sendJson(pipe, "first");
            // This second read blocks until the client sends a frame or lets go. It yields ok ==
            // false in the latter case, so the promise becomes true when the connection ended
            // without another request.
            oldClosed.set_value(!readFrame(pipe).ok);
        });
        NamedPipeClient client;
        ASSERT_TRUE(test::connectClient(client, name));
        ASSERT_EQ(client.call(kRequest), json("first")); // the host is serving this connection
        if (newOpenSucceeds) {
            EchoServer echo;
            ASSERT_TRUE(test::connectClient(client, echo.name));
            EXPECT_TRUE(client.call(kRequest));
        } else {
            // A failed connect does not fall back to the old connection: the client ends up with
            // none.
            EXPECT_FALSE(client.connect(test::uniquePipeName("absent"), 100));
            EXPECT_FALSE(client.isConnected());
        }
        // The first server sees its connection end without any frame.
        EXPECT_TRUE(oldClosed.get_future().get());
    }
}

// Each case is a host that misbehaves after the client connected; the table says what the
// call reports and whether the client is still connected afterwards.
TEST(NamedPipeClient, EveryFailureHasItsTextAndState) {
    struct Case {
        const char* what;
        std::function<void(PipeStream&)> host;
        bool waitForHostFirst; // let the host finish before the call
        const char* errorPrefix;
        bool connectedAfter;
    };
    // Reads the request before sending the raw bytes, so the client's write has a reader and the
    // failure shows up in its read. The lambda returns nothing because ASSERT_TRUE needs a void
    // function.
    const auto reply = [](PipeStream& pipe, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(readFrame(pipe).ok);
        writeAll(pipe, bytes.data(), bytes.size());
    };
    // Raw replies spell out the 12-byte header: four bytes of magic, the type, three reserved
    // bytes and a little-endian length. In the short payload case the length says 99 but one byte
    // follows, so the client is still reading when the host goes.
    const Case cases[] = {
        {"host gone before the request", [](PipeStream&) {}, true, "Pipe write failed (host disconnected)",
         false},
        {"host closes after reading", [](PipeStream& p) { readFrame(p); }, false,
         "Pipe read failed (host closed connection)", false},
        {"bad magic in the reply",
         [&](PipeStream& p) { reply(p, {'N', 'O', 'P', 'E', 1, 0, 0, 0, 2, 0, 0, 0, '{', '}'}); }, false,
         "Pipe read failed (host closed connection)", false},
        {"reply of type 3",
         [&](PipeStream& p) { reply(p, {'V', 'X', 'B', 'P', 3, 0, 0, 0, 2, 0, 0, 0, '{', '}'}); }, false,
         "Pipe read failed (host closed connection)", false},
        {"short payload, then gone",
         [&](PipeStream& p) { reply(p, {'V', 'X', 'B', 'P', 1, 0, 0, 0, 99, 0, 0, 0, '{'}); }, false,
         "Pipe read failed (host closed connection)", false},
        {"half a header, then gone", [&](PipeStream& p) { reply(p, {'V', 'X', 'B'}); }, false,
         "Pipe read failed (host closed connection)", false},
        {"reply that is not JSON",
         [&](PipeStream& p) {
             // The JSON is cut off but the frame around it is complete. The client has consumed
             // exactly one frame and the next reply starts at a known place, which is why this
             // error can leave the connection open.
             const std::string text = "{\"id\":\"1\",";
             reply(p, encodeFrame(1, text.data(), text.size()));
             // The connection stays usable: the next request is answered normally.
             const auto next = test::receiveJson(p);
             if (next) test::sendJson(p, makeRpcResult("2", "fine"));
         },
         false, "Invalid JSON response: ", true},
        {"reply with invalid UTF-8",
         [&](PipeStream& p) {
             // The bytes 0xFF and 0xFE never occur in UTF-8, so the parser refuses the string
             // although its quotes match.
             const std::string text = "\"\xFF\xFE\"";
             reply(p, encodeFrame(1, text.data(), text.size()));
             const auto next = test::receiveJson(p);
             if (next) test::sendJson(p, makeRpcResult("2", "fine"));
         },
         false, "Invalid JSON response: ", true},
        {"empty reply",
         [&](PipeStream& p) {
             // A length of zero is a valid frame; it fails later, as empty text is not JSON.
             reply(p, encodeFrame(1, nullptr, 0));
             const auto next = test::receiveJson(p);
             if (next) test::sendJson(p, makeRpcResult("2", "fine"));
         },
         false, "Invalid JSON response: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = test::uniquePipeName("fail");
        test::RawServer raw(name, c.host);
        NamedPipeClient client;
        ASSERT_TRUE(test::connectClient(client, name));
        // Without this join the write could succeed before the host closed, and the error would
        // then come from the read instead.
        if (c.waitForHostFirst) raw.join();
        std::string error;
        EXPECT_FALSE(client.call(kRequest, &error));
        // rfind with position 0 can match at the start alone, so this is a starts-with test.
        EXPECT_EQ(error.rfind(c.errorPrefix, 0), 0u) << error;
        EXPECT_EQ(client.isConnected(), c.connectedAfter);
        if (c.connectedAfter) {
            EXPECT_GT(error.size(), std::strlen(c.errorPrefix)); // the parser's message follows
            // The reply to the second request shows that the bad one left no bytes behind in the
            // pipe.
            const auto next = client.call(makeRpcRequest("2", "host.ping", {}), &error);
            ASSERT_TRUE(next);
            EXPECT_EQ((*next)["result"], "fine");
        } else {
            // The second call reports a different text, so the first failure must have dropped the
            // connection rather than left it to fail again.
            EXPECT_FALSE(client.call(kRequest, &error));
            EXPECT_EQ(error, "Not connected to host pipe");
        }
    }
}

TEST(NamedPipeClient, ServerGoingAwayIsNoticedByTheNextCall) {
    EchoServer echo;
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, echo.name));
    ASSERT_TRUE(client.call(kRequest));
    // A client thread already waiting for the next request answers it, then lets go; one
    // that had not got back to waiting yet lets go at once.
    echo.server.stop();
    std::string error;
    int answered = 0;
    // Allows one more answer at most. If the server thread was already waiting, the first call
    // succeeds, answered becomes 1 and the next call ends the loop; a second success would stop
    // the test.
    while (client.call(kRequest, &error))
        ASSERT_LE(++answered, 1);
    // Which text appears depends on whether the pipe closed before the request was written or
    // while the reply was awaited.
    EXPECT_TRUE(error == "Pipe read failed (host closed connection)" ||
                error == "Pipe write failed (host disconnected)")
        << error;
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.call(kRequest, &error));
    EXPECT_EQ(error, "Not connected to host pipe");
}

TEST(NamedPipeClient, StalledHostTimesOutAndDropsTheConnection) {
    const std::string name = test::uniquePipeName("stall");
    std::promise<void> release;
    test::RawServer raw(name, [&](PipeStream& pipe) {
        readFrame(pipe); // read the request, never answer
        // Holds the handler, and with it the pipe, open so that the deadline is what ends the
        // call, not a closing host.
        release.get_future().wait();
    });
    NamedPipeClient client;
    EXPECT_EQ(client.callTimeout(), NamedPipeClient::kDefaultCallTimeout);
    ASSERT_TRUE(test::connectClient(client, name));
    client.setCallTimeout(150ms);
    std::string error;
    EXPECT_FALSE(client.call(kRequest, &error));
    EXPECT_EQ(error, callTimeoutMessage(150ms));
    // A limit of 150 ms is reported in milliseconds, while the 60000 ms checked at the end is
    // reported as 60 seconds.
    EXPECT_NE(error.find("150 毫秒"), std::string::npos);
    // A late reply could be mistaken for the next answer, so the connection is gone.
    EXPECT_FALSE(client.isConnected());
    // The handler blocks until this is set, so it has to come before raw can finish.
    release.set_value();
    EXPECT_EQ(callTimeoutMessage(60000ms).find("设计软件在 60 秒内没有响应"), 0u);
}

TEST(NamedPipeClient, PerCallTimeoutOverridesTheClients) {
    const std::string name = test::uniquePipeName("slow");
    test::RawServer raw(name, [](PipeStream& pipe) {
        readFrame(pipe);
        std::this_thread::sleep_for(300ms);
        test::sendJson(pipe, makeRpcResult("1", "late but fine"));
        readFrame(pipe); // hold the connection until the client is done
    });
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, name));
    // The client's own limit of 1 ms is far below the host's 300 ms delay, so the call can succeed
    // only if its own argument wins.
    client.setCallTimeout(1ms);
    const auto reply = client.call(kRequest, nullptr, 0ms); // 0: no limit for this call
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], "late but fine");
    // Ends the handler's second readFrame, which would otherwise keep waiting for a request.
    client.disconnect();
}

TEST(NamedPipeClient, InvalidUtf8RequestThrowsAndLeavesTheConnection) {
    EchoServer echo;
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, echo.name));
    // 0xC3 opens a two-byte UTF-8 character whose second byte is absent. Serialising the request
    // throws, so this is an exception for the caller and not a false result with an error text.
    EXPECT_THROW(client.call(makeRpcRequest("1", "m", json{{"s", std::string("\xC3")}})), json::type_error);
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(client.call(kRequest)); // the lock was released and nothing half-written
}

TEST(NamedPipeClient, ReplyIsTakenByOrderNotById) {
    const std::string name = test::uniquePipeName("otherid");
    test::RawServer raw(name, [](PipeStream& pipe) {
        readFrame(pipe);
        // The id differs from the request's "1" and there is no result member; the client hands
        // back the whole object as it came.
        test::sendJson(pipe, json{{"id", "999"}, {"weird", true}});
    });
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, name));
    const auto reply = client.call(kRequest);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (json{{"id", "999"}, {"weird", true}}));
}

TEST(NamedPipeClient, RequestTextIsRawUtf8OnTheWire) {
    const std::string name = test::uniquePipeName("utf8");
    std::promise<std::string> seen;
    test::RawServer raw(name, [&](PipeStream& pipe) {
        FrameReadResult frame = readFrame(pipe);
        // Set before the reply goes out, so the text is already there once the client's call has
        // returned.
        seen.set_value(std::string(frame.payload.begin(), frame.payload.end()));
        test::sendJson(pipe, makeRpcResult("1", "好"));
    });
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, name));
    const auto reply = client.call(makeRpcRequest("1", "runtime.eval", json{{"code", "// 岚舟胶囊"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], "好");
    EXPECT_EQ(seen.get_future().get(),
              R"({"id":"1","jsonrpc":"2.0","method":"runtime.eval","params":{"code":"// 岚舟胶囊"}})");
}

TEST(NamedPipeClient, ThreeMiBTravelsBothWays) {
    EchoServer echo;
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, echo.name));
    std::string big(3 * 1024 * 1024, 'a');
    // Every seventh byte gets a letter that depends on its position: 'a' at 0, 'h' at 7, 'o' at
    // 14. The pattern repeats every 182 bytes, which does not divide 1 MiB, so two swapped 1 MiB
    // chunks would not compare equal.
    for (std::size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    const json request = makeRpcRequest("big", "image.place", json{{"data", big}});
    const auto reply = client.call(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], request);
}

TEST(NamedPipeClient, ConcurrentCallersEachGetTheirOwnReply) {
    EchoServer echo;
    auto client = std::make_shared<NamedPipeClient>();
    ASSERT_TRUE(test::connectClient(*client, echo.name));
    constexpr int kThreads = 4, kCalls = 40;
    std::vector<std::thread> threads;
    // The workers count problems in atomics and the main thread checks the totals after joining,
    // over 4 * 40 = 160 calls.
    std::atomic<int> mismatches{0}, failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([client, t, &mismatches, &failures] {
            for (int i = 0; i < kCalls; ++i) {
                // Ids such as "2:17" are unique across threads. Since the client does not match
                // ids itself, a reply handed to the wrong caller shows up here as a mismatch.
                const std::string id = std::to_string(t) + ":" + std::to_string(i);
                // The padding is 0, 9000, 18000 or 27000 bytes depending on the thread, so
                // requests of different sizes compete for the one connection.
                const auto reply =
                    client->call(makeRpcRequest(id, "m", json{{"pad", std::string(t * 9000, 'p')}}));
                if (!reply)
                    ++failures;
                else if ((*reply)["id"] != id)
                    ++mismatches;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(NamedPipeClient, LastHolderOnAnotherThreadDestroysTheClient) {
    EchoServer echo;
    auto client = std::make_shared<NamedPipeClient>();
    ASSERT_TRUE(test::connectClient(*client, echo.name));
    // mutable lets the lambda reset its captured copy, which would otherwise be const.
    std::thread worker([copy = client]() mutable {
        EXPECT_TRUE(copy->call(kRequest));
        copy.reset();
    });
    // Either reset may come last. If this one runs first, the worker's reset destroys the client
    // on that thread right after its call; otherwise it is destroyed here. Both orders must work.
    client.reset(); // the worker may now hold the last reference
    worker.join();
}

} // namespace
} // namespace tesk::ipc

/*
 * Runs NamedPipeServer in the test process and talks to it over real pipes, through raw streams
 * where the exact bytes matter and through NamedPipeClient elsewhere. The tests cover reply order,
 * error replies, malformed frames, threading, and starting, stopping and destroying the server.
 * Two of them call the reply functions in `detail` directly, without a pipe. Handlers run on the
 * server's threads, so state they share with a test body is atomic, locked or passed through
 * promises, and is declared before the server so that it outlives it.
 */
#include "IpcTestSupport.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/ipc/NamedPipeServer.h>

#include "ServerReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace tesk::ipc {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Sends the whole request back as the result. value() throws when the request is not an object or
// its id is not text, so tests that use this handler send text ids.
json echoHandler(const json& request) {
    return makeRpcResult(request.value("id", ""), request);
}

std::unique_ptr<PipeStream> openServed(const std::string& name) {
    auto pipe = test::openRaw(name);
    // ASSERT_ macros only work in functions returning void, so the failure is recorded here and
    // the null pointer is left for the caller to assert on.
    if (!pipe) ADD_FAILURE() << "cannot open " << name;
    return pipe;
}

// Sends the payload exactly as given, so it may be broken JSON or carry another frame type. A
// missing reply is recorded as a failure and becomes a null json.
json exchangeText(PipeStream& pipe, const std::string& payload, std::uint8_t type = 1) {
    const auto frame = encodeFrame(type, payload.data(), payload.size());
    EXPECT_TRUE(writeAll(pipe, frame.data(), frame.size()));
    auto reply = test::receiveJson(pipe);
    EXPECT_TRUE(reply) << "no reply to " << payload;
    return reply.value_or(json());
}

TEST(NamedPipeServer, OneConnectionCarriesRequestsInOrder) {
    NamedPipeServer server(test::uniquePipeName("order"));
    ASSERT_TRUE(server.start(echoHandler));
    auto pipe = openServed(server.pipeName());
    ASSERT_TRUE(pipe);
    // All three requests are written before any reply is read, so the server has to work through a
    // backlog and keep its order.
    for (const char* id : {"a", "b", "c"})
        ASSERT_TRUE(test::sendJson(*pipe, makeRpcRequest(id, "m", {})));
    for (const char* id : {"a", "b", "c"}) {
        const auto reply = test::receiveJson(*pipe);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["id"], id);
    }
}

TEST(NamedPipeServer, TypeTwoRequestIsHandledLikeTypeOne) {
    NamedPipeServer server(test::uniquePipeName("type2"));
    ASSERT_TRUE(server.start(echoHandler));
    auto pipe = openServed(server.pipeName());
    ASSERT_TRUE(pipe);
    // The last argument goes into the frame header as the type. Types 0 and 3, the neighbours of
    // the accepted 1 and 2, are refused in the bad-frame test below.
    EXPECT_EQ(exchangeText(*pipe, R"({"id":"t2","method":"m"})", 2)["id"], "t2");
}

TEST(NamedPipeServer, UnparsableRequestsGetParseErrorsAndTheConnectionStays) {
    NamedPipeServer server(test::uniquePipeName("parse"));
    ASSERT_TRUE(server.start(echoHandler));
    auto pipe = openServed(server.pipeName());
    ASSERT_TRUE(pipe);
    // Among these are an object that is never closed, bytes that are not UTF-8, text after a
    // complete value, and 2000 nested arrays left open. The frames around them are well formed, so
    // only the JSON parser has something to object to.
    for (const std::string& bad :
         {std::string(R"({"id":"1","method":"m")"), std::string(""), std::string("{\"id\":\"\xFF\xFE\"}"),
          std::string("{} trailing"), std::string(2000, '[')}) {
        SCOPED_TRACE(bad.substr(0, 40));
        const json reply = exchangeText(*pipe, bad);
        EXPECT_EQ(reply["id"], "");
        EXPECT_EQ(reply["error"]["code"], -32700);
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // parser's own wording after it is left open.
        EXPECT_EQ(reply["error"]["message"].get<std::string>().rfind("Parse error: ", 0), 0u);
        EXPECT_FALSE(reply["error"].contains("data"));
    }
    // Sent on the same pipe, after all the bad payloads.
    EXPECT_EQ(exchangeText(*pipe, R"({"id":"ok"})")["id"], "ok");
}

TEST(NamedPipeServer, WithoutHandlerEveryRequestGetsAnError) {
    struct Case {
        const char* payload;
        int code;
        nlohmann::json id; // echoed as it came: text or number, null when unreadable
    };
    // Every payload here is valid JSON, which is why the code is -32603 and not the parse error
    // -32700. A text or number id comes back with its type kept, and since json 9 and "9" compare
    // unequal the check covers the type too. A null id, an array id and a request that is itself
    // an array all get null.
    const Case cases[] = {
        {R"({"id":"9","method":"m"})", -32603, "9"},
        {R"({"method":"m"})", -32603, ""},
        {R"([1,2])", -32603, nullptr},
        {R"({"id":9})", -32603, 9},
        {R"({"id":null})", -32603, nullptr},
        {R"({"id":[1]})", -32603, nullptr},
    };
    NamedPipeServer server(test::uniquePipeName("nohandler"));
    // A null handler does not stop the server from starting; the lack of one shows only in the
    // replies.
    ASSERT_TRUE(server.start(nullptr));
    auto pipe = openServed(server.pipeName());
    ASSERT_TRUE(pipe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const json reply = exchangeText(*pipe, c.payload);
        EXPECT_EQ(reply["error"]["code"], c.code);
        EXPECT_EQ(reply["id"], c.id);
        EXPECT_EQ(reply["error"]["message"], "No handler registered");
    }
}

TEST(NamedPipeServer, FrameWithoutIdGetsExactlyOneReply) {
    std::atomic<int> calls{0};
    NamedPipeServer server(test::uniquePipeName("noid"));
    ASSERT_TRUE(server.start([&](const json& request) {
        ++calls;
        // The result tells whether the request carried an id, so the first reply must hold false
        // and the fallback id "none".
        return makeRpcResult(request.value("id", "none"), request.contains("id"));
    }));
    auto pipe = openServed(server.pipeName());
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(test::sendJson(*pipe, makeRpcNotification("event.ping", json::object())));
    // Serves as a marker: a surplus reply to the notification would be read as the second one and
    // would not have id "2".
    ASSERT_TRUE(test::sendJson(*pipe, makeRpcRequest("2", "m", {})));
    const auto first = test::receiveJson(*pipe);
    const auto second = test::receiveJson(*pipe);
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["id"], "none");
    EXPECT_EQ((*first)["result"], false);
    EXPECT_EQ((*second)["id"], "2"); // nothing else came between them
    EXPECT_EQ(calls.load(), 2);
}

TEST(NamedPipeServer, BadFramesCloseTheConnectionWithoutReply) {
    NamedPipeServer server(test::uniquePipeName("badframe"));
    ASSERT_TRUE(server.start(echoHandler));
    // Each row spoils one field of the 12-byte header: four magic bytes, then type and payload
    // length as little-endian 32-bit numbers. The first has a wrong magic, the next two have types
    // 0 and 3, and the last has length bytes 1, 0, 0, 4, which is 4 * 16777216 + 1 = 67108865.
    const std::vector<std::vector<std::uint8_t>> badFrames = {
        {'V', 'X', 'B', 'Q', 1, 0, 0, 0, 2, 0, 0, 0, '{', '}'},
        {'V', 'X', 'B', 'P', 0, 0, 0, 0, 2, 0, 0, 0, '{', '}'},
        {'V', 'X', 'B', 'P', 3, 0, 0, 0, 2, 0, 0, 0, '{', '}'},
        {'V', 'X', 'B', 'P', 1, 0, 0, 0, 1, 0, 0, 4, '{', '}'}, // 64 MiB + 1
    };
    for (const auto& bad : badFrames) {
        // Every round needs a new connection, because the server drops the one that carried a bad
        // frame.
        auto pipe = openServed(server.pipeName());
        ASSERT_TRUE(pipe);
        ASSERT_TRUE(writeAll(*pipe, bad.data(), bad.size()));
        EXPECT_FALSE(readFrame(*pipe).ok);
    }
    // The server itself goes on serving.
    auto pipe = openServed(server.pipeName());
    ASSERT_TRUE(pipe);
    EXPECT_EQ(exchangeText(*pipe, R"({"id":"after"})")["id"], "after");
}

TEST(NamedPipeServer, ClientVanishingMidFrameDoesNotDisturbOthers) {
    NamedPipeServer server(test::uniquePipeName("midframe"));
    ASSERT_TRUE(server.start(echoHandler));
    // Opened first and kept through all the rounds, so it shows whether the broken connections
    // affect one that is already there.
    auto steady = openServed(server.pipeName());
    ASSERT_TRUE(steady);
    for (int i = 0; i < 5; ++i) {
        auto leaving = openServed(server.pipeName());
        ASSERT_TRUE(leaving);
        const auto frame = encodeJsonFrame(makeRpcRequest("x", "m", json{{"pad", std::string(100000, 'z')}}));
        // Even rounds send 12 bytes, the header alone; odd rounds send 50012, which ends inside
        // the 100000-character pad. Both cases leave the server waiting for the rest of a payload
        // when the client goes.
        ASSERT_TRUE(writeAll(*leaving, frame.data(), 12 + 50000 * (i % 2)));
        leaving->close();
    }
    EXPECT_EQ(exchangeText(*steady, R"({"id":"still"})")["id"], "still");
}

TEST(NamedPipeServer, HandlerExceptionsBecomeErrorReplies) {
    NamedPipeServer server(test::uniquePipeName("throw"));
    ASSERT_TRUE(server.start([](const json& request) -> json {
        const std::string method = request.at("method");
        if (method == "std") throw std::runtime_error("handler broke");
        if (method == "other") throw 42;
        // The handler itself succeeds here. The lone 0xFF byte is not valid UTF-8, so the failure
        // comes later, when the reply is turned into text.
        if (method == "badutf8") return makeRpcResult(request.at("id"), std::string("\xFF"));
        return echoHandler(request);
    }));
    auto pipe = openServed(server.pipeName());
    ASSERT_TRUE(pipe);
    json reply = exchangeText(*pipe, R"({"id":"1","method":"std"})");
    // An exception out of the handler is answered with the parse error code, and the request's id
    // "1" is not carried over.
    EXPECT_EQ(reply["error"]["code"], -32700);
    EXPECT_EQ(reply["error"]["message"], "Parse error: handler broke");
    EXPECT_EQ(reply["id"], "");
    reply = exchangeText(*pipe, R"({"id":"2","method":"other"})");
    // Only the code is checked, since a thrown int has no message to quote.
    EXPECT_EQ(reply["error"]["code"], -32700);
    // A reply that cannot be encoded still answers, with the reply's id.
    reply = exchangeText(*pipe, R"({"id":"3","method":"badutf8"})");
    EXPECT_EQ(reply["error"]["code"], -32603);
    EXPECT_EQ(reply["id"], "3");
    EXPECT_EQ(reply["error"]["message"].get<std::string>().rfind("Reply could not be encoded: ", 0), 0u);
    // The same connection still serves a normal request after all three failures.
    EXPECT_EQ(exchangeText(*pipe, R"({"id":"4","method":"echo"})")["id"], "4");
}

TEST(NamedPipeServer, ParseErrorQuotingInvalidUtf8IsStillEncodable) {
    // 0xE5 0xB2 begins a three-byte character that 0xFF cannot finish.
    const std::vector<std::uint8_t> payload = test::bytesOf("{\"a\":\"\xE5\xB2\xFF\"}");
    // Parsing fails before a handler is needed, so the null handler does not turn the code into
    // -32603.
    const json reply = detail::replyForRequest(payload, nullptr);
    EXPECT_EQ(reply["error"]["code"], -32700);
    const auto frame = detail::encodeReplyFrame(reply);
    const json back = parseJsonPayload(frame.data() + 12, frame.size() - 12);
    EXPECT_EQ(back["error"]["code"], -32700);
    // Each byte that cannot be decoded becomes its own U+FFFD, written EF BF BD: the three bytes
    // E5 B2 FF give three of them, while the letters and the complete Chinese character pass
    // through.
    EXPECT_EQ(detail::toValidUtf8("a\xE5\xB2\xFFz岚"), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz岚");
    EXPECT_EQ(detail::toValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
}

TEST(NamedPipeServer, ReplyTooLargeForAFrameStillAnswers) {
    // No reader would take a frame above 64 MiB, so the client gets an error in its place.
    const json reply = makeRpcResult("5", std::string(kMaxFramePayload, 'x'));
    const auto frame = detail::encodeReplyFrame(reply);
    // A small frame shows that the oversized result was dropped rather than cut short.
    ASSERT_LT(frame.size(), 1024u);
    const json back = parseJsonPayload(frame.data() + 12, frame.size() - 12);
    EXPECT_EQ(back["id"], "5");
    EXPECT_EQ(back["error"]["code"], -32603);
    EXPECT_EQ(back["error"]["message"].get<std::string>().rfind("Reply could not be encoded: ", 0), 0u);
}

TEST(NamedPipeServer, EachClientHasItsOwnThread) {
    // The first request is held in the handler until the second client's request has reached
    // the handler too: with one thread for all clients this could never happen.
    std::mutex m;
    std::condition_variable cv;
    bool secondArrived = false;
    std::set<std::thread::id> threads;
    NamedPipeServer server(test::uniquePipeName("perclient"));
    ASSERT_TRUE(server.start([&](const json& request) {
        // Guards both the set and the flag. wait_for gives the mutex up while it waits; otherwise
        // the second request could not get past this line.
        std::unique_lock<std::mutex> lock(m);
        threads.insert(std::this_thread::get_id());
        if (request.at("id") == "first") {
            // Returns at once if the second request came first, because the predicate looks at the
            // flag and does not depend on catching the notification. After 20 s without it, ok is
            // false and the reply carries that to the test.
            const bool ok = cv.wait_for(lock, 20s, [&] { return secondArrived; });
            return makeRpcResult("first", ok);
        }
        secondArrived = true;
        cv.notify_all();
        return makeRpcResult("second", true);
    }));
    NamedPipeClient a, b;
    ASSERT_TRUE(test::connectClient(a, server.pipeName()));
    ASSERT_TRUE(test::connectClient(b, server.pipeName()));
    // call() blocks until its reply arrives, so the first call needs a thread of its own while
    // this one sends the second.
    auto first = std::async(std::launch::async, [&] { return a.call(makeRpcRequest("first", "m", {})); });
    const auto second = b.call(makeRpcRequest("second", "m", {}));
    ASSERT_TRUE(second);
    const auto firstReply = first.get();
    ASSERT_TRUE(firstReply);
    EXPECT_EQ((*firstReply)["result"], true);
    // Read without the lock, which is fine once both replies are in: each handler call added its
    // thread id before it returned.
    EXPECT_EQ(threads.size(), 2u);
}

TEST(NamedPipeServer, StartTwiceKeepsTheFirstHandler) {
    NamedPipeServer server(test::uniquePipeName("twice"));
    // The handlers return bare strings instead of envelopes, so the reply itself names the handler
    // that ran.
    ASSERT_TRUE(server.start([](const json&) { return json("first"); }));
    // The refused start must leave the running server as it was, which the call below confirms.
    EXPECT_FALSE(server.start([](const json&) { return json("second"); }));
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, server.pipeName()));
    EXPECT_EQ(client.call(makeRpcRequest("1", "m", {})), json("first"));
}

TEST(NamedPipeServer, StopAndRestart) {
    NamedPipeServer idle(test::uniquePipeName("idle"));
    idle.stop(); // never started: returns at once

    NamedPipeServer server(test::uniquePipeName("restart"));
    // Later rounds start the same object again under the same pipe name, so stop has to leave
    // nothing behind that blocks a new start.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(server.start(echoHandler));
        NamedPipeClient client;
        ASSERT_TRUE(test::connectClient(client, server.pipeName()));
        EXPECT_TRUE(client.call(makeRpcRequest("1", "m", {})));
        client.disconnect();
        server.stop();
        // The second stop meets a server that is already stopped and must simply return.
        server.stop();
        NamedPipeClient late;
        EXPECT_FALSE(late.connect(server.pipeName(), 100)); // nobody listens any more
    }
}

TEST(NamedPipeServer, PipeIsThereAsSoonAsStartReturns) {
    // The plug-in reports "listening" right after start, and a desktop program that connects
    // at that moment must not be told that the pipe does not exist. One attempt each, without
    // any busy wait that could hide a missing pipe; a restart must behave the same.
    NamedPipeServer restarted(test::uniquePipeName("restarted"));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        NamedPipeServer fresh(test::uniquePipeName("fresh"));
        // The fresh server covers a first start under a new name, the other one repeated starts
        // under an unchanged name.
        for (NamedPipeServer* server : {&fresh, &restarted}) {
            ASSERT_TRUE(server->start(echoHandler));
            NamedPipeClient client;
            // A timeout of 0 together with a plain connect, not connectClient, whose retries would
            // cover up a pipe that appears late.
            ASSERT_TRUE(client.connect(server->pipeName(), 0));
            const auto reply = client.call(makeRpcRequest("1", "m", {}));
            ASSERT_TRUE(reply);
            EXPECT_EQ((*reply)["id"], "1");
            client.disconnect();
            // The restarted server must be stopped here, or its start in the next round would
            // return false.
            server->stop();
        }
    }
}

TEST(NamedPipeServer, StopRightAfterStartNeverHangs) {
    // The accept thread may not have made its first instance yet when stop runs.
    for (int i = 0; i < 30; ++i) {
        // Repeated with a new server each time, so that stop meets the accept thread at varying
        // points of its startup. A hang would show as a test that never ends.
        NamedPipeServer server(test::uniquePipeName("quick"));
        ASSERT_TRUE(server.start(echoHandler));
        server.stop();
    }
}

TEST(NamedPipeServer, DestructionWaitsForTheHandlerAndCutsTheClients) {
    // The server's code may be unloaded once it is destroyed: a request inside the handler is
    // waited for, and connected clients, busy or idle, are cut off.
    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> handlerReturned{false};
    NamedPipeClient busy, idle;
    std::future<std::optional<json>> pending;
    auto server = std::make_unique<NamedPipeServer>(test::uniquePipeName("outlive"));
    // Only request "2" blocks, and it may be sent only once, because a promise can be fulfilled a
    // single time. The flag is set after the wait, just before the handler returns.
    ASSERT_TRUE(server->start([&](const json& request) {
        if (request.at("id") == "2") {
            entered.set_value();
            releaseFuture.wait();
            handlerReturned = true;
        }
        return echoHandler(request);
    }));
    ASSERT_TRUE(test::connectClient(busy, server->pipeName()));
    ASSERT_TRUE(test::connectClient(idle, server->pipeName()));
    // A completed call on each client makes sure that both connections are being served before the
    // server goes away.
    EXPECT_TRUE(busy.call(makeRpcRequest("1", "m", {})));
    EXPECT_TRUE(idle.call(makeRpcRequest("1", "m", {})));
    pending = std::async(std::launch::async, [&] { return busy.call(makeRpcRequest("2", "m", {})); });
    // Destruction begins only once request "2" is inside the handler.
    entered.get_future().wait();

    // Runs on another thread because the destructor waits for the handler, and the handler waits
    // for the release below. The flag is read right after reset() returns, so true means that the
    // handler had finished by then.
    auto destroyed = std::async(std::launch::async, [&] {
        server.reset();
        return handlerReturned.load();
    });
    release.set_value();
    EXPECT_TRUE(destroyed.get()); // the handler had returned before the destructor did
    pending.get();                // answered or cut, depending on whether the reply beat the cut
    // The failed call is what lets a client notice the cut, so the connection state is checked
    // after it.
    for (NamedPipeClient* client : {&busy, &idle}) {
        std::string error;
        EXPECT_FALSE(client->call(makeRpcRequest("3", "m", {}), &error));
        EXPECT_FALSE(client->isConnected()) << error;
    }
}

// The lines of a captured standard-error text, each checked against the creation-failure line.
std::size_t creationFailureLines(const std::string& log) {
    // Used with regex_match, which must cover the whole line, so extra text before or after the
    // number counts as a mismatch.
    const std::regex line("\\[vx-ipc\\] CreateNamedPipeA failed: [0-9]+");
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a newline is taken up to the end of the text.
        if (end == std::string::npos) end = log.size();
        std::string one = log.substr(start, end - start);
        // Standard error in text mode on Windows ends its lines with "\r\n".
        if (!one.empty() && one.back() == '\r') one.pop_back();
        if (!one.empty()) {
            EXPECT_TRUE(std::regex_match(one, line)) << one;
            ++lines;
        }
        // Steps over the newline. For "a\nb" the starts are 0 and 2, and the next value, 4, lies
        // past the end and finishes the loop.
        start = end + 1;
    }
    return lines;
}

TEST(NamedPipeServer, PipeCreationFailuresAreReportedAndRetried) {
    // CreateNamedPipeA accepts only names of the form \\.\pipe\name, so every attempt fails.
    NamedPipeServer server("not a pipe name");
    // Counts newlines, so a line that is still being written is not taken for a finished report.
    const auto completeLines = [](const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    // Set up before start, because the first failure is reported during that call.
    test::StderrTap tap;
    // The first attempt is made by start itself, which still counts as started.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.start(echoHandler));
    EXPECT_GE(completeLines(tap.text()), 1u);
    // Two more attempts, each reported as it fails.
    ASSERT_TRUE(tap.waitFor([&](const std::string& text) { return completeLines(text) >= 3; })) << tap.text();
    // Attempts are at least 200 ms apart, however slow the machine: never a busy loop.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 400ms);
    // Stopped before the log is read for the last time, so the number of lines and the elapsed
    // time belong together.
    server.stop();
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    const std::size_t lines = creationFailureLines(tap.text());
    EXPECT_GE(lines, 3u);
    // The first attempt comes at once and each further one needs another 200 ms. With 650 ms
    // elapsed the division gives 3, so at most 4 lines are allowed.
    EXPECT_LE(lines, 1u + static_cast<std::size_t>(elapsed / 200ms)) << lines;
}

} // namespace
} // namespace tesk::ipc

// The event poll over the real pipe: only on Illustrator, never overlapping, in order, and what a
// batch of events makes the controller do.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <mutex>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Checks how the controller polls for events and what it does with them, against in-process hosts
// that record their requests. A test fills a queue or scripts an answer, calls the poll by hand
// instead of waiting for a timer, settles, and then reads the recorded requests or the
// controller's state. The sequence number links the two sides: the host answers with the latest
// one it delivered, and the next poll is expected to send it back.
class HostLinkPoll : public HostLinkTest {};

// A plug-in event queue: numbered events, returned after afterSeq, at most maxCount per poll.
class EventQueue {
public:
    void push(const std::string& name, json payload = json::object()) {
        std::lock_guard<std::mutex> g(lock_);
        events_.push_back(
            {{"seq", events_.size() + 1}, {"timestampMs", 1000}, {"event", name}, {"payload", payload}});
    }
    TestHost::Answer answer(const json& request) {
        std::lock_guard<std::mutex> g(lock_);
        const auto after = request["params"]["afterSeq"].get<std::uint64_t>();
        const auto max = request["params"]["maxCount"].get<std::int64_t>();
        json out = json::array();
        std::uint64_t latest = after;
        for (const auto& e : events_) {
            if (e["seq"].get<std::uint64_t>() <= after || static_cast<std::int64_t>(out.size()) >= max)
                continue;
            out.push_back(e);
            latest = e["seq"];
        }
        json result = {{"ok", true}, {"latestSeq", latest}, {"events", out}};
        if (!name_.empty()) result["queueId"] = name_;
        return TestHost::Answer::result(request, result);
    }
    // A plug-in that names its queue; an empty name answers as an older plug-in does.
    void name(std::string queueId) {
        std::lock_guard<std::mutex> g(lock_);
        name_ = std::move(queueId);
    }

private:
    std::mutex lock_;
    std::vector<json> events_;
    std::string name_;
};

// Keeps the order of arrival, so an index into the result is the number of the poll.
std::vector<json> polls(const TestHost& host) {
    std::vector<json> out;
    for (const auto& r : host.requests())
        if (r["method"] == "event.poll") out.push_back(r);
    return out;
}

TEST_F(HostLinkPoll, DeliversEventsInOrderWithoutOverlap) {
    EventQueue queue;
    // The handler holds a reference to the queue and is called from the host's threads. The queue
    // is declared first so that it outlives the host, whose destructor joins those threads.
    TestHost host(kPluginPipe, [&](const json& r) {
        if (r["method"] == "event.poll") return queue.answer(r);
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty());
    for (int i = 0; i < 20; ++i)
        queue.push("event.selectionChanged");

    // The first poll stalls in the host: further ticks send nothing while it is in flight.
    host.stallMethod("event.poll");
    c->hostLink()->pollHostEvents();
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));
    for (int i = 0; i < 5; ++i)
        c->hostLink()->pollHostEvents();
    // The host records a request before it stalls it, so the held poll already counts as the one.
    EXPECT_EQ(polls(host).size(), 1u);
    host.release();
    settle(*c);

    // The next ticks carry on where the previous batch ended, 16 at a time.
    c->hostLink()->pollHostEvents();
    settle(*c);
    c->hostLink()->pollHostEvents();
    settle(*c);
    const auto sent = polls(host);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["params"], (json{{"afterSeq", 0}, {"maxCount", 16}}));
    EXPECT_EQ(sent[1]["params"]["afterSeq"], 16);
    EXPECT_EQ(sent[2]["params"]["afterSeq"], 20);
    EXPECT_FALSE(host.stallTimedOut());

    // After a reconnect the first poll starts from 0 again.
    c->connectOrLaunchMockHost();
    settle(*c);
    c->hostLink()->pollHostEvents();
    settle(*c);
    EXPECT_EQ(polls(host).back()["params"]["afterSeq"], 0);
}

// A plug-in that names its queue is read on from the same place after a reconnect; once an older
// plug-in answers instead, its queue is read from the start.
TEST_F(HostLinkPoll, ANamedQueueIsReadOnAfterAReconnect) {
    EventQueue queue;
    queue.name("q1");
    TestHost host(kPluginPipe, [&](const json& r) {
        if (r["method"] == "event.poll") return queue.answer(r);
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    for (int i = 0; i < 3; ++i)
        queue.push("event.selectionChanged");
    const auto pollOnce = [&] {
        c->hostLink()->pollHostEvents();
        settle(*c);
        return polls(host).back()["params"];
    };
    EXPECT_EQ(pollOnce(), (json{{"afterSeq", 0}, {"maxCount", 16}}));
    c->connectOrLaunchMockHost();
    settle(*c);
    EXPECT_EQ(pollOnce(), (json{{"afterSeq", 3}, {"maxCount", 16}, {"queueId", "q1"}}));
    queue.name("");
    EXPECT_EQ(pollOnce(), (json{{"afterSeq", 3}, {"maxCount", 16}, {"queueId", "q1"}}));
    EXPECT_EQ(pollOnce(), (json{{"afterSeq", 0}, {"maxCount", 16}}));
}

// Polls asked for as fast as the GUI thread can ask: each starts where the one before it ended,
// never from an older place that would hand the same notices over again.
TEST_F(HostLinkPoll, BackToBackPollsEachStartWhereTheLastEnded) {
    EventQueue queue;
    queue.name("q1");
    TestHost host(kPluginPipe, [&](const json& r) {
        if (r["method"] == "event.poll") {
            // One new notice before every answer, so each poll has exactly one to hand over.
            queue.push("event.preSaveAudit", {{"issueCount", 0}});
            return queue.answer(r);
        }
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty());
    constexpr int kPolls = 400;
    // A poll that never ends its turn (its flag left set) would keep the count from growing: the
    // loop gives up then and fails instead of waiting for ctest to end it.
    const QDeadlineTimer limit(std::chrono::seconds(120));
    while (host.count("event.poll") < kPolls && c->connected()) {
        ASSERT_FALSE(limit.hasExpired()) << "polls stopped after " << host.count("event.poll");
        c->hostLink()->pollHostEvents();
        QCoreApplication::processEvents();
    }
    settle(*c);
    const auto sent = polls(host);
    ASSERT_GE(sent.size(), static_cast<std::size_t>(kPolls));
    for (std::size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i]["params"]["afterSeq"], i) << "poll " << i;
}

TEST_F(HostLinkPoll, ABatchRefreshesOnceAndShowsItsLastToast) {
    EventQueue queue;
    TestHost host(kPluginPipe, [&](const json& r) {
        if (r["method"] == "event.poll") return queue.answer(r);
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    queue.push("event.selectionChanged");
    queue.push("event.controlBarAction", {{"ok", false}, {"error", "脚本错误"}});
    queue.push("event.selectionChanged");
    queue.push("event.preSaveAudit", {{"issueCount", 2}});
    // Drops the requests made while connecting, so that the snapshot counted below can only come
    // from the batch.
    host.clearRequests();
    c->hostLink()->pollHostEvents();
    settle(*c);
    // Two selection changes in one batch still cost a single snapshot.
    EXPECT_EQ(host.count("context.getSnapshot"), 1);
    // The failed action, second in the queue, has an error text too; the audit comes fourth and
    // its message is the one left standing.
    EXPECT_EQ(c->lastToast(), QStringLiteral("保存前印前体检发现 2 处风险，已在画布标红提示"));
    EXPECT_TRUE(c->lastToastIsError());

    // Nothing new: the poll posts nothing, no refresh, no toast.
    host.clearRequests();
    QSignalSpy toasts(c.get(), &TeskController::toastChanged);
    c->hostLink()->pollHostEvents();
    settle(*c);
    EXPECT_EQ(host.methods(), std::vector<std::string>{"event.poll"});
    EXPECT_EQ(toasts.count(), 0);
}

TEST_F(HostLinkPoll, NeverPollsTheMockHostOrABusyController) {
    // An in-process host on the mock's pipe with a manifest that carries just a name. It answers
    // the connect, and the controller does not take it for the real host.
    TestHost mock(kMockPipe, [](const json& r) {
        if (r["method"] == "host.getManifest")
            return TestHost::Answer::result(r, {{"hostName", "TESK Mock Host"}});
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    ASSERT_TRUE(c->connected());
    c->hostLink()->pollHostEvents();
    settle(*c);
    EXPECT_EQ(mock.count("event.poll"), 0);

    TestHost plugin(kPluginPipe);
    c->connectOrLaunchMockHost();
    settle(*c);
    ASSERT_TRUE(c->connectedToRealHostProperty());
    // Holding the script in the host keeps the controller busy for as long as the test needs,
    // without depending on timing.
    plugin.stallMethod("runtime.eval");
    c->executeScriptAsync("code", {}, "T", 3000, "长脚本", {}, {}, {}, AgentRetryContext{}, "__silent__",
                          false, false);
    ASSERT_TRUE(c->busy());
    c->hostLink()->pollHostEvents();
    // The release has to come before settling, since the script cannot finish while the host holds
    // it.
    plugin.release();
    settle(*c);
    EXPECT_EQ(plugin.count("event.poll"), 0);
}

TEST_F(HostLinkPoll, AFailedPollKeepsTheSequenceOrResets) {
    EventQueue queue;
    std::atomic<bool> fail{true}; // read on the host's thread
    TestHost host(kPluginPipe, [&](const json& r) {
        if (r["method"] == "event.poll") {
            if (fail) return TestHost::Answer::error(r, -32000, "[json.exception.type_error.302]");
            return queue.answer(r);
        }
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    queue.push("event.documentSwitched");
    c->hostLink()->pollHostEvents();
    settle(*c);
    // Switched only after settling, when the first poll has already received its error.
    fail = false;
    c->hostLink()->pollHostEvents();
    settle(*c);
    const auto sent = polls(host);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["params"]["afterSeq"], 0); // the failed poll did not move on
    EXPECT_TRUE(c->connected());

    // A poll on a pipe the host closed resets the state, which stops the polling.
    host.setHandler([](const json& r) {
        if (r["method"] == "event.poll") return TestHost::Answer::close();
        return TestHost::defaultAnswer(r);
    });
    c->hostLink()->pollHostEvents();
    settle(*c);
    EXPECT_FALSE(c->connected());
    // Taken after the closed poll, which is recorded as well; the comparison below then shows that
    // a disconnected controller sends no further one.
    const auto count = polls(host).size();
    c->hostLink()->pollHostEvents();
    settle(*c);
    EXPECT_EQ(polls(host).size(), count);
}

} // namespace

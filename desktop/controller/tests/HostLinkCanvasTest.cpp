// Overlays, the hover highlight, control-bar and menu pins and the font list, over the real pipe.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Runs a TeskController against a scripted TestHost on a pipe and checks both ends: the JSON
// requests the host recorded, and the toasts, signals and state the controller shows. Most tests
// start a host, connect a controller, make calls whose work finishes later on workers, let settle
// wait for that work, and then read the recorded requests. A handler chooses the host's answers,
// while stallMethod holds a reply back until release so that later calls meet a busy client.
// Refusals are proved by a request count that stays at zero.
class HostLinkCanvas : public HostLinkTest {
protected:
    // Filters the host's record by method and keeps its order of arrival. The result is a copy, so
    // it has to be fetched again after further calls.
    std::vector<json> sent(const TestHost& host, const std::string& method) {
        std::vector<json> out;
        for (const auto& r : host.requests())
            if (r["method"] == method) out.push_back(r);
        return out;
    }
};

json mockManifest() {
    return {{"hostName", "TESK Mock Host"}};
}

// Only the manifest differs from the default answers. Tests using it also switch to the mock pipe,
// so they don't show which of the two makes the controller refuse.
TestHost::Handler mockHandler() {
    return [](const json& r) {
        if (r["method"] == "host.getManifest") return TestHost::Answer::result(r, mockManifest());
        return TestHost::defaultAnswer(r);
    };
}

TEST_F(HostLinkCanvas, HighlightsSupersedeEachOther) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    // Set after connecting, so a snapshot requested by the connection itself could not be the one
    // held.
    host.stallMethod("context.getSnapshot");
    c->refreshSnapshot(); // holds the client, so the hover workers below queue behind it
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));
    c->previewCanvasTarget(
        {{"boundsMm", QVariantMap{{"leftMm", 10}, {"topMm", 50}, {"rightMm", 40}, {"bottomMm", 20}}}}, "A",
        "");
    c->previewCanvasTarget({{"layer", "图层 1"}, {"name", "刀线"}}, "B", " #E11D48 ");
    host.release();
    settle(*c);
    // Whichever hover workers got past the generation test before the second request was made,
    // the last request always reaches the host, and it is the second one.
    auto highlights = sent(host, "context.highlightTarget");
    ASSERT_FALSE(highlights.empty());
    EXPECT_LE(highlights.size(), 2u);
    // Comparing the whole object shows that the first target's bounds are gone and that the spaces
    // around the colour were trimmed.
    EXPECT_EQ(highlights.back()["params"], (json{{"active", true},
                                                 {"label", "B"},
                                                 {"colorHex", "#E11D48"},
                                                 {"layer", "图层 1"},
                                                 {"name", "刀线"}}));

    c->clearCanvasPreview();
    settle(*c);
    highlights = sent(host, "context.highlightTarget");
    EXPECT_EQ(highlights.back()["params"], (json{{"active", false}}));
}

TEST_F(HostLinkCanvas, LayerClearingNeedsTheRealPlugin) {
    {
        // The inner block ends the controller first and then the mock, before the plug-in host
        // below is started.
        TestHost mock(kMockPipe, mockHandler());
        auto c = connectedController();
        // Without a live connection the zero counts below would prove nothing.
        ASSERT_TRUE(c->connected());
        c->hostLink()->clearOverlayLayer(QString());
        c->clearAgentPreviewOverlayOnHost();
        c->toggleHostControlBar(false);
        settle(*c);
        EXPECT_EQ(mock.count("ui.overlay.clear"), 0);
        EXPECT_EQ(mock.count("ui.controlBar.show"), 0);
        // Removing every overlay is not refused on the mock; it answers that there are none.
        c->clearHostOverlays();
        settle(*c);
        EXPECT_EQ(mock.count("ui.overlay.clear"), 1);
    }
    TestHost host(kPluginPipe);
    auto c = connectedController();
    c->hostLink()->clearOverlayLayer(QStringLiteral("   "));
    c->hostLink()->clearOverlayLayer(QStringLiteral(" marks "));
    c->clearAgentPreviewOverlayOnHost();
    c->toggleHostControlBar(false);
    settle(*c);
    // Separate workers take the client in any order; the ids give the order of the calls.
    auto clears = sent(host, "ui.overlay.clear");
    // The ids are decimal strings, so they are compared as numbers: as text, "10" would sort
    // before "9".
    std::sort(clears.begin(), clears.end(), [](const json& a, const json& b) {
        return std::stoi(a["id"].get<std::string>()) < std::stoi(b["id"].get<std::string>());
    });
    ASSERT_EQ(clears.size(), 3u);
    EXPECT_EQ(clears[0]["params"], json::object()); // a blank id removes every layer
    EXPECT_EQ(clears[1]["params"], (json{{"layerId", "marks"}}));
    // The same layer id that showAgentPreview falls back to for a blank one, so this clear removes
    // what that call drew.
    EXPECT_EQ(clears[2]["params"], (json{{"layerId", "__tesk_agent_preview"}}));
    EXPECT_EQ(sent(host, "ui.controlBar.show").at(0)["params"], (json{{"visible", false}}));
}

TEST_F(HostLinkCanvas, AgentPreviewOutcomes) {
    struct Case {
        const char* what;
        std::function<TestHost::Answer(const json&)> answer;
        bool ok;
        const char* message;
        bool staysConnected;
    };
    const Case cases[] = {
        {"a result without ok", [](const json& r) { return TestHost::Answer::result(r, json::object()); },
         true, "", true},
        {"ok false without error", [](const json& r) { return TestHost::Answer::result(r, {{"ok", false}}); },
         false, "宿主叠加层渲染失败", true},
        {"an old plug-in",
         [](const json& r) { return TestHost::Answer::error(r, -32601, "Method not found: ui.overlay.set"); },
         false, "Method not found: ui.overlay.set", true},
        {"the pipe breaks", [](const json&) { return TestHost::Answer::close(); }, false, kReadFailedText,
         false},
    };
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "ui.overlay.set") return cs.answer(r);
            return TestHost::defaultAnswer(r);
        });
        host.clearRequests();
        auto c = connectedController();
        int calls = 0;
        bool ok = !cs.ok;
        QString message;
        bool connectedInCallback = true;
        c->hostLink()->showAgentPreview(QStringLiteral("  "), QJsonObject{{"items", QJsonArray{}}},
                                        [&](bool o, const QString& m) {
                                            ++calls;
                                            ok = o;
                                            message = m;
                                            connectedInCallback = c->connected();
                                        });
        settle(*c);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ok, cs.ok);
        EXPECT_EQ(message, QString::fromUtf8(cs.message));
        EXPECT_EQ(connectedInCallback, cs.staysConnected);
        const auto sets = sent(host, "ui.overlay.set");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0]["params"]["layerId"], "__tesk_agent_preview");
    }
}

TEST_F(HostLinkCanvas, PinsAndMenusAreRefusedWithoutTheRealPlugin) {
    TestHost mock(kMockPipe, mockHandler());
    auto c = connectedController();
    ASSERT_TRUE(c->connected());
    // No cap-1 was put on the shelf here, yet the toast asks for a connection to Illustrator: the
    // host is checked before the capsule is looked up.
    c->pinCapsuleToControlBar(QStringLiteral("cap-1"));
    EXPECT_EQ(c->lastToast(), QStringLiteral("请先连接真实 Adobe Illustrator 后再钉到顶部控制条"));
    EXPECT_TRUE(c->lastToastIsError());
    c->registerCapsuleNativeMenu(QStringLiteral("cap-1"));
    EXPECT_EQ(c->lastToast(), QStringLiteral("请先连接真实 Adobe Illustrator"));
    settle(*c);
    EXPECT_EQ(mock.count("ui.controlBar.mount"), 0);
    EXPECT_EQ(mock.count("ui.menu.sync"), 0);
}

TEST_F(HostLinkCanvas, UnknownCapsulesSendNothing) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    host.clearRequests();
    c->pinCapsuleToControlBar(QStringLiteral("no-such"));
    EXPECT_EQ(c->lastToast(), QStringLiteral("未找到对应胶囊"));
    // Created after the pin's toast, so it counts only what the menu call adds. That call ignores
    // an unknown capsule silently, unlike the pin.
    QSignalSpy toasts(c.get(), &TeskController::toastChanged);
    c->registerCapsuleNativeMenu(QStringLiteral("no-such"));
    EXPECT_EQ(toasts.count(), 0);
    QSignalSpy finished(c.get(), &TeskController::capsulePreviewFinished);
    c->previewCapsuleById(QStringLiteral("no-such"), {}, true);
    // Checked before settle: the signal for an unknown capsule comes inside the call. Its
    // arguments are the id, the outcome and the error text.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][1].toBool(), false);
    EXPECT_EQ(finished[0][2].toString(), QStringLiteral("未找到该胶囊"));
    settle(*c);
    EXPECT_TRUE(host.requests().empty());
    // No id was taken by the refusals: the next request continues the sequence.
    c->refreshSnapshot();
    settle(*c);
    // Clearing the record doesn't restart the numbering. Connecting used ids 1 and 2, so 3 shows
    // that the three refused calls took none.
    EXPECT_EQ(host.requests().at(0)["id"], "3");
}

TEST_F(HostLinkCanvas, FontListIsFetchedOnceAndKeptWhenAFetchFails) {
    // Three entries give two fonts: the bare string is skipped, and the empty displayName is
    // replaced by the name.
    json fonts = json::array({{{"name", "MyriadPro-Regular"}, {"displayName", ""}, {"family", "Myriad Pro"}},
                              "not a font",
                              {{"name", "SimHei"}, {"displayName", "黑体"}}});
    // Captures fonts by reference, so the assignment further down changes later replies. It has to
    // wait until settle has seen the earlier fetch through.
    TestHost host(kPluginPipe, [&](const json& r) {
        if (r["method"] == "runtime.eval")
            return TestHost::Answer::result(r, {{"ok", true}, {"value", fonts}, {"logs", json::array()}});
        return TestHost::defaultAnswer(r);
    });
    auto c = makeController();
    c->refreshHostFonts(true); // not connected: nothing
    EXPECT_EQ(host.requests().size(), 0u);
    c->connectOrLaunchMockHost();
    settle(*c);

    QSignalSpy changed(c.get(), &TeskController::hostFontsChanged);
    host.stallMethod("runtime.eval");
    c->refreshHostFonts(false);
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));
    // Dropped, not queued: after the release the count is still 1.
    c->refreshHostFonts(true); // one fetch at a time, forced or not
    host.release();
    settle(*c);
    EXPECT_EQ(host.count("runtime.eval"), 1);
    ASSERT_EQ(changed.count(), 1);
    ASSERT_EQ(c->hostFonts().size(), 2);
    EXPECT_EQ(c->hostFonts()[0].toMap().value("displayName").toString(), "MyriadPro-Regular");
    EXPECT_EQ(host.requests().back()["params"]["transactionName"], "TESK_ListFonts");

    c->refreshHostFonts(false); // filled: nothing sent
    settle(*c);
    EXPECT_EQ(host.count("runtime.eval"), 1);

    // An empty list counts as a failed fetch. The forced request goes out, raising the count to 2,
    // but the two known fonts stay and no change is signalled.
    fonts = json::array(); // a plug-in without doc.listFonts
    c->refreshHostFonts(true);
    settle(*c);
    EXPECT_EQ(host.count("runtime.eval"), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(c->hostFonts().size(), 2);
}

} // namespace

namespace {

TEST_F(HostLinkCanvas, CanvasTargetCardIsBuiltWhateverTheSnapshotGives) {
    {
        auto c = makeController();
        int built = 0;
        c->readCanvasTargetSnapshot([&] { ++built; });
        EXPECT_EQ(built, 1); // not connected: at once
    }
    TestHost host(kPluginPipe);
    auto c = connectedController();
    struct Case {
        const char* what;
        std::function<TestHost::Answer(const json&)> answer;
        const char* documentName; // the summary the card sees
        bool staysConnected;
    };
    // The order matters because one controller serves all the cases. The first sets the document
    // name, and the other two expect that name to survive their failure. The closed pipe comes
    // last so that no case has to start on a broken one.
    const Case cases[] = {
        {"a snapshot",
         [](const json& r) { return TestHost::Answer::result(r, TestHost::snapshot("卡片.ai")); }, "卡片.ai",
         true},
        {"an error reply", [](const json& r) { return TestHost::Answer::error(r, -32010, "x"); }, "卡片.ai",
         true},
        // This step never resets the state, even when the pipe broke under it.
        {"a closed pipe", [](const json&) { return TestHost::Answer::close(); }, "卡片.ai", true},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "context.getSnapshot") return cs.answer(r);
            return TestHost::defaultAnswer(r);
        });
        int built = 0;
        QString seen;
        c->readCanvasTargetSnapshot([&] {
            ++built;
            // Read inside the callback to show that the snapshot was applied before the card is
            // built, not merely by the time everything settled.
            seen = c->docSummary().value("documentName").toString();
        });
        settle(*c);
        // The callback must run exactly once whether the reply is a snapshot, an error or a closed
        // pipe; otherwise the card would be missing or built twice.
        EXPECT_EQ(built, 1);
        EXPECT_EQ(seen, QString::fromUtf8(cs.documentName));
        EXPECT_EQ(c->connected(), cs.staysConnected);
    }
}

} // namespace

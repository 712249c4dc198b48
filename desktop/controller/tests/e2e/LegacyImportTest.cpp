// The legacy import behind the controller, end to end: the AI port through the real LlmClient
// to the real tesk-cloud with a scripted model (every road of the state table, the requests as
// the service received them), the saves read back from the shelf's files, and a converted
// script run from the shelf in the simulated Illustrator with the real plug-in.

#include "AgentE2eFixture.h"

#include "cloud/LlmClient.h"
#include "platform/tests/PlatformTestSupport.h"
#include "shelf/ShelfStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>

#include <sys/stat.h>

namespace tesk::desktop::testing {
namespace {

// The sample serves most tests here as the old script to convert. Its two dialog fields give the
// local analysis a number (2.5) and a spot name (DieCut_Spot) to work with. The variable name
// mmInput doubles as a marker: finding it in a recorded request proves that the source text was
// sent along.
const QString kSample = QStringLiteral(
    "#target illustrator\n// 传统 ExtendScript 刀线外扩脚本（含 ScriptUI 弹窗）\n"
    "var win = new Window('dialog', '外扩专色刀线设置');\nwin.add('statictext', undefined, "
    "'外扩距离(mm):');\n"
    "var mmInput = win.add('edittext', undefined, '2.5');\nwin.add('statictext', undefined, '专色名称:');\n"
    "var spotInput = win.add('edittext', undefined, 'DieCut_Spot');\nif (isAlt || win.show() === 1) {\n"
    "  var doc = app.activeDocument;\n  var sel = doc.selection;\n  var b = VXGetBounds(sel, false);\n"
    "  // 逐对象生成刀线...\n}\n");

// Stands for a good answer from the model: it parses as a script, uses none of the ExtendScript
// globals, and so passes the local pre-check. Tests compare it character by character with the
// generatedCode that comes back.
const char* const kPortedCode = "const offsetMm = Number(params.offsetMm ?? 2.5);\nconst res = "
                                "doc.addDieCutOffset(offsetMm, 'DieCut_Spot');\n"
                                "console.log('刀线 ' + offsetMm);\nreturn res;";

// Builds the match part of a model rule for the transpile endpoint. Without arguments it matches
// whatever request arrives there; the extra keys narrow it down to one stage or one script name.
// Insertion replaces an existing key, so an "endpoint" in more would win over the default.
QJsonObject transpile(const QJsonObject& more = {}) {
    QJsonObject m{{"endpoint", "transpile"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}
// Wraps an object as the model's answer, as opposed to fault below, which makes the service report
// an error with a code and a message.
QJsonObject json(const QJsonObject& answer) {
    return QJsonObject{{"json", answer}};
}
QJsonObject fault(const QString& code, const QString& message) {
    return QJsonObject{{"fault", QJsonObject{{"kind", "error"}, {"code", code}, {"message", message}}}};
}
// A successful port as the model would answer it. The keys in more are inserted last and replace
// the defaults, so ported({{"code", "return (;"}}) keeps the status and summary but carries broken
// code.
QJsonObject ported(const QJsonObject& more = {}) {
    QJsonObject o{{"status", "transpiled"}, {"code", kPortedCode}, {"summary", "外扩刀线"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}
// The three requests as the program phrases them.
const QJsonObject kSingle{{"user", "localPrecheck"}};
// The first stage is recognised by its system prompt, the other two requests by a word in the user
// part. The three patterns have to stay distinct, otherwise a rule would answer the request of
// another stage and the request counts below would lose their meaning.
const QJsonObject kStage1{{"system", "规格提炼器"}};
const QJsonObject kStage2{{"user", "jsxSpec"}};

// Drives ports through the controller's public calls and signals, and leaves two traces for the
// tests: the status texts of the last port and the requests the service recorded.
class LegacyImport : public AgentE2eTest {
protected:
    // One port through the controller: the finished map, with the status texts seen meanwhile.
    QVariantMap port(const QString& code, const QString& name = QStringLiteral("样例"),
                     const QString& file = QStringLiteral("sample.jsx")) {
        TeskController& c = controller();
        // The spy exists before the call, because a refused script can finish inside
        // transpileJsxWithAi itself, before control returns here.
        QSignalSpy finished(&c, &TeskController::aiTranspileFinished);
        statuses_.clear();
        // The signal also fires when a port ends. Recording only while aiTranspiling() is true
        // keeps the emptied closing status out of the list, so it holds just the texts a user
        // would have seen, in order.
        const auto conn = QObject::connect(&c, &TeskController::aiTranspilingChanged, &c, [this, &c] {
            if (c.aiTranspiling()) statuses_.append(c.aiTranspileStatus());
        });
        c.transpileJsxWithAi(code, name, file);
        EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
        QObject::disconnect(conn);
        // Events still under way are let through before the count is checked, so a second finished
        // signal for the same port would be noticed rather than slip in after the test.
        settle(c);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(c.aiTranspiling());
        // A port must leave no status text behind, whichever way it ended; otherwise the dialog
        // would go on showing a step that is over.
        EXPECT_TRUE(c.aiTranspileStatus().isEmpty());
        // The first argument of the first signal is the result map. An empty map is returned after
        // a timeout, so the caller's own checks fail too instead of reading from an empty list.
        return finished.isEmpty() ? QVariantMap() : finished.first().first().toMap();
    }
    // The list grows over the whole life of the test's cloud and is not reset between ports.
    // Counts in tests with several ports are therefore totals, and "nothing was sent" shows as an
    // unchanged number.
    QList<QJsonObject> transpileRequests() const { return cloud_->recordedRequests("/ai/transpile"); }
    // Refilled by each call of port, so it describes the latest port only.
    QStringList statuses_;
};

// The shortest road: one request, one usable answer. The generated code comes from the model,
// while whatever the reply leaves out is kept from the local analysis.
TEST_F(LegacyImport, ASingleShotPortsTheScript) {
    ASSERT_TRUE(startCloud(modelScript({rule(transpile(kSingle), json(ported()))})));
    const QVariantMap r = port(kSample);
    EXPECT_TRUE(r.value("aiTranspiled").toBool());
    EXPECT_TRUE(r.value("eligible").toBool());
    EXPECT_EQ(r.value("tier").toString(), "B"); // no schema in the reply: the local one stays
    EXPECT_EQ(r.value("generatedCode").toString(), kPortedCode);
    EXPECT_EQ(r.value("summary").toString(), "[AI 语义重构] 外扩刀线");
    // The expected schema is computed by running the local analysis again on the same input, so
    // the comparison follows the analyser when its fields change.
    EXPECT_EQ(r.value("paramsSchema"),
              controller().analyzeJsxCode(kSample, "样例", "sample.jsx").value("paramsSchema"));
    // Exactly one status text means that the port never moved on to the two-stage road.
    EXPECT_EQ(statuses_, QStringList{"正在调用岚舟云端引擎深度重构 JSX 与抽取参数..."});
    EXPECT_TRUE(controller().lastToast().startsWith("✨ AI 语义重构完成（"));
    EXPECT_FALSE(controller().lastToastIsError());
    const auto sent = transpileRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(QJsonDocument(sent[0]).toJson().contains("mmInput"));
}

// An empty answer to the single request is worth another attempt, so the port falls back to two
// smaller requests: one draws a specification from the script, the next writes code from that
// specification alone. Three requests in all, and the user is told that the failed one cost
// nothing.
TEST_F(LegacyImport, ARetryableSingleShotGoesThroughSpecAndSynthesis) {
    const QJsonObject spec{{"status", "spec"}, {"suggestedName", "刀线"}, {"algorithm", "外扩"}};
    // Each stage has a rule of its own, so the test proves the order of the requests as well as
    // their number: the fault can only meet the single shot, and the code can only come from the
    // synthesis.
    ASSERT_TRUE(startCloud(modelScript(
        {rule(transpile(kSingle), fault("EMPTY_CONTENT", "no answer")), rule(transpile(kStage1), json(spec)),
         rule(transpile(kStage2), json(ported({{"paramsSchema", QJsonArray{}}})))})));
    const QVariantMap r = port(kSample);
    EXPECT_TRUE(r.value("aiTranspiled").toBool()) << r.value("aiError").toString().toStdString();
    EXPECT_EQ(statuses_, (QStringList{"正在调用岚舟云端引擎深度重构 JSX 与抽取参数...",
                                      "第 1/2 步 · 自动切换分步提炼模式（未扣费）...",
                                      "第 2/2 步 · 正在依据规格生成原生 QuickJS-NG 代码..."}));
    const auto sent = transpileRequests();
    ASSERT_EQ(sent.size(), 3);
    // The synthesis gets the specification, never the source.
    const QByteArray stage2 = QJsonDocument(sent[2]).toJson();
    EXPECT_TRUE(stage2.contains("jsxSpec"));
    EXPECT_FALSE(stage2.contains("mmInput"));
}

// The demo model the program runs with by default ports the dialog's sample, in one request or
// through both stages, and the result runs in Illustrator.
TEST_F(LegacyImport, TheDemoModelPortsTheSampleOnEveryRoad) {
    ASSERT_TRUE(startSim(simpleDocument()));
    ASSERT_TRUE(startDemoCloud());
    TeskController& c = controller();
    // The second script is the same sample with a 5,000-character comment behind it. The comment
    // changes nothing in what the script does, but its length alone sends the port down the
    // two-stage road from the start.
    for (const QString& script :
         {kSample, kSample + QStringLiteral("// ") + QString(5000, QLatin1Char('-'))}) {
        const QVariantMap r =
            port(script, QStringLiteral("智能外扩刀线(JSX转)"), "外扩刀线_ScriptUI示例.jsx");
        ASSERT_TRUE(r.value("aiTranspiled").toBool()) << r.value("aiError").toString().toStdString();
        EXPECT_EQ(r.value("tier").toString(), "B");
        // The result map goes along as the capsule's metadata, and the name, code and schema are
        // taken from the same map, just as the dialog would hand over a finished port.
        const QString id = c.saveTranspiledCapsule({}, r.value("suggestedName").toString(),
                                                   r.value("generatedCode").toString(),
                                                   r.value("paramsSchema").toList(), script, r);
        ASSERT_FALSE(id.isEmpty());
        // Counted anew in each round, because the document keeps the die line of the round before.
        // The check is for growth, not for a fixed number of paths.
        const int before = readDocument("return doc.getStats().totalPaths;").toInt();
        c.runCapsuleById(id, {{"offsetMm", 2}});
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_TRUE(waitUntil([&] {
            return readDocument("return doc.getStats().totalPaths;").toInt() > before;
        })) << c.lastToast().toStdString();
    }
    // The total is read before the next port, which reaches the model as well and would raise it.
    EXPECT_EQ(transpileRequests().size(), 3); // one, then specification and synthesis
    // Other scripts are refused, as the model judges them.
    EXPECT_EQ(port(QStringLiteral("alert('hello');")).value("tier").toString(), "D");
}

// The first stage was answered and paid for, yet gives no code on its own: the failure says
// what the service's ledger took, written as the ledger writes it (¥0.10 for 100 milli-yuan),
// and that starting again pays for it once more.
TEST_F(LegacyImport, LongScriptsStartInTwoStagesAndACompactRetryEndsIt) {
    // Only the answer tokens cost something here: 12,500 / 1,000 × 8 = 100 milli-yuan. That round
    // amount is what the ledger check and the ¥0.10 in the error text rest on.
    QJsonObject spec = json({{"status", "spec"}});
    // 12,500 answer tokens at 8 milli-yuan a thousand.
    spec.insert("usage", QJsonObject{{"promptTokens", 0}, {"completionTokens", 12500}});
    ASSERT_TRUE(startCloud(modelScript(
        {rule(transpile(kStage1), spec), rule(transpile(kStage2), fault("AI_TRUNCATED", "输出被截断"))})));
    TeskController& c = controller();
    // Reads the ledger from the service itself, with the controller's own token and device hash,
    // so the amount in the message is compared with what was really booked and not with the
    // client's idea of it.
    const auto charges = [&] {
        return tesk::cloud::testing::chargesInLedger(cloud_->url("/api/products/tesk/me"),
                                                     c.cloud()->accessToken(), c.cloud()->cachedDeviceHash());
    };
    const QString longScript = kSample + QStringLiteral("// ") + QString(5000, QLatin1Char('x'));
    const QVariantMap r = port(longScript);
    // The key is absent, not false: no model code was accepted, and the map must not look like a
    // port that ended in a verdict.
    EXPECT_FALSE(r.contains("aiTranspiled"));
    const QList<int> taken = charges();
    // One entry shows two things: the specification was charged once, and neither of the two
    // failed synthesis attempts was charged.
    ASSERT_EQ(taken, QList<int>{100}); // the first stage only
    EXPECT_EQ(r.value("aiError").toString(),
              "输出被截断\n第 1/2 步（提炼脚本规格）已完成并已扣费 ¥0.10，但第 2 步未能生成代码，"
              "本次没有得到可用的胶囊；重试会从第 1 步重新开始并再次计费。");
    EXPECT_EQ(c.lastToast(), r.value("aiError").toString());
    EXPECT_EQ(r.value("aiErrorCode").toString(), "AI_TRUNCATED");
    // The first text already names step 1 of 2, which tells this road from the fallback, where a
    // single-shot text comes first.
    EXPECT_EQ(statuses_.first(), "第 1/2 步 · 正在提炼长脚本语义与参数规格...");
    EXPECT_EQ(statuses_.last(), "第 2/2 步 · 输出偏长，正在以极简模式重新生成...");
    // One specification, one synthesis that was cut off, and one more synthesis in compact mode.
    // The compact attempt is the last; a second cut ends the port.
    EXPECT_EQ(transpileRequests().size(), 3);
    EXPECT_TRUE(controller().lastToastIsError());
}

// A long script reaches the model whole or not at all: one whose text without comments and
// indentation is longer than the model's first step carries is refused before anything is sent.
TEST_F(LegacyImport, ALongScriptIsSentWholeOrRefusedUnsent) {
    ASSERT_TRUE(startCloud(modelScript(
        {rule(transpile(kStage1), json({{"status", "spec"}})), rule(transpile(kStage2), json(ported()))})));
    const QString head = QStringLiteral("var s = app.activeDocument.selection;\n");
    // Makes a script whose text is exactly sentLength characters once indentation and comments are
    // gone. For 100: the head is 38 with its newline, the bare assignment 12, so 50 x's are filled
    // in. The script itself has 111 characters, since the four spaces, the comment with the space
    // before it, and the last newline are not counted.
    const auto sized = [&](int sentLength) {
        const int fill = sentLength - int(head.size()) - int(QStringLiteral("s.name = '';").size());
        return head + QStringLiteral("    s.name = '") + QString(fill, QLatin1Char('x')) +
               QStringLiteral("'; // 名称\n");
    };
    // Checks the helper's arithmetic against the function that prepares the text for sending. If
    // the stripping rules change, the test stops here instead of probing the wrong side of the
    // limit.
    ASSERT_EQ(jsxSpecSourceText(sized(kJsxSpecSourceLimit)).size(), kJsxSpecSourceLimit);

    // Exactly at the limit is still accepted, although the raw script is 11 characters longer: the
    // limit applies to the stripped text.
    const QVariantMap whole = port(sized(kJsxSpecSourceLimit));
    EXPECT_TRUE(whole.value("aiTranspiled").toBool()) << whole.value("aiError").toString().toStdString();
    const auto sent = transpileRequests();
    // The script is far too long for a single shot, so the two requests are the specification and
    // the synthesis.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(QJsonDocument(sent[0]).toJson().contains("xxx';")) << "the script's end went along";

    // One character more tips it over. The refusal is a verdict on the script, with a reason and
    // eligible false, and not a failed request, hence neither of the AI keys in the map.
    const QVariantMap refused = port(sized(kJsxSpecSourceLimit + 1));
    EXPECT_FALSE(refused.value("eligible").toBool());
    EXPECT_FALSE(refused.contains("aiTranspiled"));
    EXPECT_FALSE(refused.contains("aiError"));
    EXPECT_TRUE(refused.value("reason").toString().startsWith("脚本过长"));
    EXPECT_EQ(controller().lastToast(), refused.value("reason").toString());
    EXPECT_TRUE(controller().lastToastIsError());
    EXPECT_EQ(transpileRequests().size(), 2) << "nothing sent for the refused script";
}

// Runs the same sample against a table of answers. Two outcomes must stay apart: an answer that
// was understood, even if it says no (aiTranspiled true, tier from the answer), and a failure
// (aiTranspiled false, the local tier B kept, an error text and an error toast).
TEST_F(LegacyImport, RefusalsAndFailures) {
    struct Case {
        const char* name;
        QJsonObject reply;
        bool transpiled;
        const char* tier;
        const char* toast;
        bool loginAsked;
    };
    // A reply without a status counts as a refusal even when it carries code, and a status is read
    // regardless of case and surrounding blanks, so " Partial " gives tier C. Code that still uses
    // app or does not parse is turned down locally. A null toast means that the text is not
    // checked for that row.
    const Case cases[] = {
        {"model refuses", json({{"status", "unsupported"}, {"summary", "需要外部库"}}), true, "D",
         "AI 评估：该脚本暂不支持直接原生转译", false},
        {"no status", json({{"code", kPortedCode}}), true, "D", "AI 评估：该脚本暂不支持直接原生转译", false},
        {"partial", json(ported({{"status", " Partial "}})), true, "C", nullptr, false},
        {"ExtendScript left in the code", json(ported({{"code", "var d = app.activeDocument; return d;"}})),
         false, "B", nullptr, false},
        {"not a script", json(ported({{"code", "return (;"}})), false, "B", nullptr, false},
        {"time-out style failure", fault("AI_UPSTREAM_ERROR", "上游超时"), false, "B", "上游超时", false},
        {"blank message", fault("X", "  "), false, "B", "AI 深度重构请求失败，请稍后重试", false},
        {"signed out on the service", fault("NOT_LOGGED_IN", "请登录"), false, "B", "请登录", true},
    };
    // The name of a case is also the script name passed to port, which ends up in the user part of
    // the request. That is how each port finds its own answer, so the names must differ and none
    // may occur inside another.
    QJsonArray rules;
    for (const Case& c : cases)
        rules.append(rule(transpile({{"user", QString::fromUtf8(c.name)}}), c.reply));
    ASSERT_TRUE(startCloud(modelScript(rules)));
    TeskController& ctl = controller();
    for (const Case& c : cases) {
        // A new spy for each case, so that a login request from one row is not counted for the
        // next.
        QSignalSpy login(&ctl, &TeskController::requestOpenLoginModal);
        const QVariantMap r = port(kSample, QString::fromUtf8(c.name));
        EXPECT_EQ(r.value("aiTranspiled").toBool(), c.transpiled) << c.name;
        EXPECT_EQ(r.value("tier").toString(), QString::fromUtf8(c.tier)) << c.name;
        if (c.toast) {
            EXPECT_EQ(ctl.lastToast(), QString::fromUtf8(c.toast)) << c.name;
        }
        if (!c.transpiled) {
            EXPECT_TRUE(ctl.lastToastIsError()) << c.name;
            EXPECT_FALSE(r.value("aiError").toString().isEmpty()) << c.name;
            EXPECT_FALSE(ctl.lastToast().startsWith("✨")) << c.name;
        }
        // Only the service's "not logged in" opens the login dialog, and only once; the other
        // failures leave the user where they are.
        EXPECT_EQ(login.size(), c.loginAsked ? 1 : 0) << c.name;
    }
    // A port the pre-check refused says so.
    const QVariantMap leftover = port(kSample, QStringLiteral("ExtendScript left in the code"));
    EXPECT_TRUE(leftover.value("aiError").toString().contains("未通过本地预检"));
    EXPECT_EQ(leftover.value("aiErrorCode").toString(), "PRECHECK_FAILED");
}

// Covers two ways in which a start sends nothing: the local analysis refuses the script, or
// another port is still running. The 400 ms delay of the answer keeps the first port open long
// enough for the second call to meet it.
TEST_F(LegacyImport, LocalRefusalsAndASecondStartSendNothing) {
    ASSERT_TRUE(
        startCloud(modelScript({rule(transpile(), QJsonObject{{"json", ported()}, {"delayMs", 400}})})));
    TeskController& c = controller();
    const QVariantMap blocked = port(QStringLiteral("var b = new BridgeTalk();"));
    EXPECT_EQ(blocked.value("tier").toString(), "D");
    // A local refusal carries its reason under "reason"; an aiError would mean that a request had
    // been tried.
    EXPECT_FALSE(blocked.contains("aiError"));
    EXPECT_EQ(c.lastToast(), blocked.value("reason").toString());
    EXPECT_TRUE(transpileRequests().isEmpty());

    // Started by hand and not through port, which would wait for the end and leave no moment for a
    // second call.
    QSignalSpy finished(&c, &TeskController::aiTranspileFinished);
    c.transpileJsxWithAi(kSample, "a", "a.jsx");
    ASSERT_TRUE(c.aiTranspiling());
    c.transpileJsxWithAi(kSample, "b", "b.jsx"); // ignored while one runs
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    settle(c);
    EXPECT_EQ(finished.size(), 1);
    // A single request in the whole test: none for the blocked script, one for "a", none for "b".
    EXPECT_EQ(transpileRequests().size(), 1);
}

// Without a login the port ends within the call itself: the finished signal is checked with no
// waiting in between. The dialog therefore gets its result map on this road too and is not left in
// the running state.
TEST_F(LegacyImport, SignedOutAsksForTheLoginWithoutARequest) {
    auto c = makeController();
    QSignalSpy finished(c.get(), &TeskController::aiTranspileFinished);
    QSignalSpy login(c.get(), &TeskController::requestOpenLoginModal);
    c->transpileJsxWithAi(kSample, "x", "x.jsx");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toMap().value("aiError").toString(),
              "请先微信扫码登录岚舟账号后再使用 AI 深度语义重构");
    EXPECT_EQ(login.size(), 1);
    EXPECT_FALSE(c->aiTranspiling());
}

// ---- Saving -------------------------------------------------------------------------------

QVariantMap manifestOnDisk(TeskController& c, const QString& id) {
    // Reads the capsule's manifest straight from the shelf folder, so the tests see what was
    // stored and not what the controller holds in memory. If the file cannot be opened, the map is
    // empty and its values read as empty text, 0 or false.
    QFile f(c.shelfRootPath() + "/capsules/" + id + "/manifest.json");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

// Follows a local conversion, with no model involved, into the files of the shelf: the group comes
// from the analysis, the texts are stored trimmed, and the untouched source is kept beside the
// manifest.
TEST_F(LegacyImport, SavesTheAnalysedScriptIntoItsSuggestedGroup) {
    auto c = makeController();
    const QVariantMap a =
        c->analyzeJsxCode(kSample, QStringLiteral("智能外扩刀线(JSX转)"), "外扩刀线_ScriptUI示例.jsx");
    ASSERT_TRUE(a.value("eligible").toBool());
    // The blanks around the icon key, and those around the name in the call below, are there to be
    // trimmed: the manifest must hold "palette" and the toast the bare name.
    QVariantMap meta = a;
    meta.insert("iconKey", " palette ");
    const QString id =
        c->saveTranspiledCapsule({}, " 智能外扩刀线(JSX转) ", a.value("generatedCode").toString(),
                                 a.value("paramsSchema").toList(), kSample, meta);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(c->lastToast(), "已存入「印前」：智能外扩刀线(JSX转)"); // signed out: no AI icon
    const QVariantMap m = manifestOnDisk(*c, id);
    EXPECT_EQ(m.value("sourceType").toString(), "jsx-transpiled");
    EXPECT_EQ(m.value("iconKey").toString(), "palette");
    EXPECT_EQ(m.value("tier").toString(), "B");
    EXPECT_EQ(m.value("originalFileName").toString(), "外扩刀线_ScriptUI示例.jsx");
    EXPECT_EQ(m.value("timeoutMs").toInt(), 3000);
    EXPECT_TRUE(m.value("offlineReady").toBool());
    EXPECT_FALSE(m.value("convertedAt").toString().endsWith("Z"));
    // The original must survive unchanged, with its comments and Chinese text, because the
    // generated code no longer contains them.
    QFile original(c->shelfRootPath() + "/capsules/" + id + "/original.jsx");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(original.readAll()), kSample);

    // A blank name and no group: "转换脚本" in "我的本地".
    const QString second = c->saveTranspiledCapsule({}, "  ", "return 1;", {}, {}, {});
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(c->lastToast(), "已存入「我的本地」：转换脚本");
    EXPECT_FALSE(manifestOnDisk(*c, second).value("hasAlt").toBool());
}

// The toast depends on whether an icon will be drawn. Signed in and without markup, the capsule's
// id is listed as generating as soon as the save returns; with usable markup in the metadata it is
// not.
TEST_F(LegacyImport, ASignedInSaveAsksForTheIcon) {
    ASSERT_TRUE(startCloud(modelScript({})));
    TeskController& c = controller();
    const QString id =
        c.saveTranspiledCapsule({}, "刀线", "return 1;", {}, {}, {{"suggestedGroup", "我的本地"}});
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(c.lastToast(), "已存入「我的本地」：刀线，AI 正在绘制专属图标…");
    EXPECT_TRUE(c.iconGeneratingIds().contains(id));
    // Usable markup of its own: no request, the short toast.
    const QString withIcon =
        c.saveTranspiledCapsule({}, "刀线2", "return 1;", {}, {},
                                {{"iconSvg", "<svg viewBox='0 0 24 24'><path d='M4 4L20 20'/></svg>"}});
    EXPECT_EQ(c.lastToast(), "已存入「我的本地」：刀线2");
    EXPECT_FALSE(c.iconGeneratingIds().contains(withIcon));
}

// Imports by index and by number from one file. A bad index and an encrypted entry both return an
// empty id and explain themselves in the toast.
TEST_F(LegacyImport, PoolImportsOneEntryOrABatch) {
    auto c = makeController();
    QJsonArray pool;
    for (int i = 0; i < 20; ++i)
        pool.append(QJsonObject{
            {"name", QStringLiteral("出血 %1").arg(i)}, {"code", "app.selection;"}, {"classify", "印前"}});
    // Placed at index 3, the encrypted entry can be addressed on its own and also lies within the
    // first eight, where the batch has to get past it.
    pool.insert(3, QJsonObject{{"name", "加密"}, {"code", "@JSXBIN@"}});
    const QString path = tempPath("scripts_pool.json");
    writeFile(path, QJsonDocument(pool).toJson());

    EXPECT_TRUE(c->importFromJsonPool(path, 99).isEmpty());
    EXPECT_EQ(c->lastToast(), "索引越界");
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_TRUE(c->importFromJsonPool(path, 3).isEmpty());
    EXPECT_TRUE(c->lastToast().contains("JSXBIN"));
    const QString one = c->importFromJsonPool(path, 0);
    ASSERT_FALSE(one.isEmpty());
    EXPECT_EQ(c->lastToast(), "已存入「印前」：出血 0");

    const int before = c->shelfTotalCount();
    // The limit counts stored capsules, not entries looked at: eight are saved although one of the
    // first eight entries is encrypted.
    EXPECT_EQ(c->batchImportFromJsonPool(path, 8), 8);
    EXPECT_EQ(c->lastToast(), "已批量转换 8 个高兼容胶囊存入离线胶囊库");
    EXPECT_EQ(c->shelfTotalCount(), before + 8);
    // A limit of 0 is valid: nothing is stored, and the toast reports 0 instead of an error.
    EXPECT_EQ(c->batchImportFromJsonPool(path, 0), 0);
    EXPECT_EQ(c->lastToast(), "已批量转换 0 个高兼容胶囊存入离线胶囊库");
    EXPECT_EQ(c->batchImportFromJsonPool(tempPath({}), 8), 0); // a folder: nothing to read by index
    writeFile(tempPath("bad.json"), "{}");
    EXPECT_EQ(c->batchImportFromJsonPool(tempPath("bad.json"), 8), 0);
    EXPECT_EQ(c->lastToast(), "JSON 格式不是脚本数组（支持 scripts_pool.json 格式）");
}

// Whichever way a pool entry is stored, one by one or in a batch, its capsule bears the name
// its scan row showed (a nameless entry's numbered name too), and a blank name is stored alike.
TEST_F(LegacyImport, PoolImportsStoreTheNamesTheScanShows) {
    auto c = makeController();
    const QJsonArray pool{QJsonObject{{"code", "app.selection;"}},
                          QJsonObject{{"name", "   "}, {"code", "app.selection;"}},
                          QJsonObject{{"name", "出血"}, {"code", "app.selection;"}}};
    const QString path = tempPath("named_pool.json");
    writeFile(path, QJsonDocument(pool).toJson());
    const QVariantList rows = c->scanJsxCollection(path).value("items").toList();
    ASSERT_EQ(rows.size(), 3);
    // The number shown is the index plus one. The entry whose name is only blanks is a different
    // case: it gets the general name, as the list below shows.
    EXPECT_EQ(rows[0].toMap().value("name").toString(), "脚本 #1");

    QStringList oneByOne;
    for (int i = 0; i < rows.size(); ++i) {
        const QString id = c->importFromJsonPool(path, i);
        ASSERT_FALSE(id.isEmpty()) << i;
        oneByOne.append(manifestOnDisk(*c, id).value("name").toString());
    }
    EXPECT_EQ(oneByOne, QStringList({"脚本 #1", "转换脚本", "出血"}));

    const QDir capsules(c->shelfRootPath() + "/capsules");
    // The batch returns only a count, so its capsules are found by comparing the folders before
    // and after. All three entries are stored a second time; having been imported one by one does
    // not make them duplicates.
    const QStringList before = capsules.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(c->batchImportFromJsonPool(path, 8), 3);
    QStringList batch;
    for (const QString& id : capsules.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!before.contains(id)) batch.append(manifestOnDisk(*c, id).value("name").toString());
    // Folders are listed by id, which says nothing about the order of import, so both lists are
    // sorted before they are compared.
    batch.sort();
    oneByOne.sort();
    EXPECT_EQ(batch, oneByOne);
}

TEST_F(LegacyImport, ASaveTheDiskRefusesIsAnErrorWithoutAnId) {
    // The refusal below comes from permission bits, which a process running as root passes over.
    // The object lives until the test ends and so covers the save.
    const tesk::testing::PermissionChecksEnforced checks;
    auto c = makeController();
    const QString capsules = c->shelfRootPath() + "/capsules";
    QDir().mkpath(capsules);
    // Mode 0555 lets the folder be listed and entered but not written to, so no capsule folder can
    // be made in it. Writing is allowed again right after the save and before the checks, so the
    // folder can be removed whatever they find.
    ASSERT_EQ(::chmod(QFile::encodeName(capsules).constData(), 0555), 0);
    const QString id = c->saveTranspiledCapsule({}, "刀线", "return 1;", {}, {}, {});
    ::chmod(QFile::encodeName(capsules).constData(), 0755);
    EXPECT_TRUE(id.isEmpty());
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_TRUE(c->lastToast().startsWith("胶囊未能保存"));
}

// The local conversion alone, from analysis to a run from the shelf. No parameters are passed, so
// the capsule has to run on the defaults saved with it.
TEST_F(LegacyImport, AConvertedScriptRunsFromTheShelfInIllustrator) {
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    const QVariantMap a = c.analyzeJsxCode(kSample, QStringLiteral("外扩刀线"), "x.jsx");
    const QString id = c.saveTranspiledCapsule({}, "外扩刀线", a.value("generatedCode").toString(),
                                               a.value("paramsSchema").toList(), kSample, a);
    ASSERT_FALSE(id.isEmpty());
    const int before = readDocument("return doc.getStats().totalPaths;").toInt();
    c.runCapsuleById(id);
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_TRUE(waitUntil([&] { return readDocument("return doc.getStats().totalPaths;").toInt() > before; }))
        << c.lastToast().toStdString();
    // The die line stands on its own layer, in the spot colour the template names.
    const QVariant spots = readDocument("return doc.listSpotColors().map(s => s.name || s).join(',');");
    EXPECT_TRUE(spots.toString().contains("DieCut_Spot")) << spots.toString().toStdString();
}

// Dialogs whose first field is text, as old scripts often open, or whose second field is not
// the spot name: the converted capsule still runs from the shelf with its own defaults, its
// number read from the number field or the template's default, its spot name from a text
// field or the template's default.
TEST_F(LegacyImport, ConvertedDialogsThatOpenWithTextRunWithTheirDefaults) {
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    struct Case {
        const char* name;
        QString script;
        double widthRatio; // of the selection after the run; 0: not a scale
        const char* spot;  // a spot colour the run adds; empty: none
    };
    // Each field in a group of its own, as dialogs lay them out.
    const auto group = [](const char* name) {
        // Both arg and the five %1 places use the one name, so "spot" gives spotGrp throughout.
        // The layout lines also bring in numbers such as 10 and 0 close to each field, which must
        // not be taken for the field's default.
        return QStringLiteral("var %1Grp = win.add('group');\n%1Grp.orientation = 'row';\n"
                              "%1Grp.alignChildren = ['fill', 'center'];\n%1Grp.spacing = 10;\n"
                              "%1Grp.margins = [0, 0, 0, 0];\n")
            .arg(QString::fromUtf8(name));
    };
    // In the first case the field's default is the expression CFG.space and not a number, so the
    // template's 1.2 applies and not the 2 from CFG. In the second the empty name field is passed
    // over and the factor 2 is read from the field after it.
    const Case cases[] = {
        {"Resize selection",
         QStringLiteral("// resize the selected objects\nvar CFG = { units: 'mm', space: 2 };\n"
                        "var win = new Window('dialog', 'Resize');\n") +
             group("space") +
             QStringLiteral("spaceGrp.add('statictext', undefined, 'Space between the objects, units:');\n"
                            "var spaceInp = spaceGrp.add('edittext', undefined, CFG.space);\nwin.show();\n"),
         1.2, ""},
        {"Resize copies",
         QStringLiteral("// resize and rename\nvar win = new Window('dialog', 'Resize');\n") + group("name") +
             QStringLiteral("nameGrp.add('statictext', undefined, 'Name:');\n"
                            "var nameInp = nameGrp.add('edittext', undefined, '');\n") +
             group("factor") +
             QStringLiteral("factorGrp.add('statictext', undefined, 'Factor:');\n"
                            "var factorInp = factorGrp.add('edittext', undefined, '2');\nwin.show();\n"),
         2.0, ""},
        {"专色刀线",
         QStringLiteral("var win = new Window('dialog', '刀线');\n") + group("spot") +
             QStringLiteral("spotGrp.add('statictext', undefined, '专色名称:');\n"
                            "var spotInp = spotGrp.add('edittext', undefined, 'CutContour');\n") +
             group("offset") +
             QStringLiteral("offsetGrp.add('statictext', undefined, '外扩距离(mm):');\n"
                            "var mmInp = offsetGrp.add('edittext', undefined, '3');\nwin.show();\n"),
         0, "CutContour"},
        // A spot name is text: the number after the offset does not name the colour.
        {"刀线 两个数值",
         QStringLiteral("var win = new Window('dialog', '刀线');\n") + group("offset") +
             QStringLiteral("offsetGrp.add('statictext', undefined, '外扩距离(mm):');\n"
                            "var mmInp = offsetGrp.add('edittext', undefined, '3');\n") +
             group("copies") +
             QStringLiteral("copiesGrp.add('statictext', undefined, '份数:');\n"
                            "var copiesInp = copiesGrp.add('edittext', undefined, '2');\nwin.show();\n"),
         0, "DieCut_Spot"},
        // A dialog that asks only for the spot name uses it.
        {"刀线 专色",
         QStringLiteral("var win = new Window('dialog', '刀线');\n") + group("spot") +
             QStringLiteral("spotGrp.add('statictext', undefined, '专色名称:');\n"
                            "var spotInp = spotGrp.add('edittext', undefined, 'Thru-cut');\nwin.show();\n"),
         0, "Thru-cut"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString& source = k.script;
        const QVariantMap a = c.analyzeJsxCode(source, QString::fromUtf8(k.name), "x.jsx");
        const QString id = c.saveTranspiledCapsule({}, a.value("suggestedName").toString(),
                                                   a.value("generatedCode").toString(),
                                                   a.value("paramsSchema").toList(), source, a);
        ASSERT_FALSE(id.isEmpty());
        // Measured before each run, since all cases share one document and the earlier resizes
        // stay: after ×1.2 the next case starts from the wider selection, and only the ratio is
        // comparable.
        const double before = selectionBounds().value("widthMm").toDouble();
        c.runCapsuleById(id);
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_FALSE(c.lastToastIsError()) << c.lastToast().toStdString();
        if (k.widthRatio > 0) {
            EXPECT_NEAR(selectionBounds().value("widthMm").toDouble() / before, k.widthRatio, 1e-6);
        }
        if (*k.spot) {
            // Names are compared whole after splitting, so a longer name that merely contains the
            // expected one does not pass. Colours of earlier cases remain in the document, which
            // is why each case expects a different one.
            const QString spots =
                readDocument("return doc.listSpotColors().map(s => s.name || s).join(',');").toString();
            EXPECT_TRUE(spots.split(',').contains(QString::fromUtf8(k.spot))) << spots.toStdString();
        }
    }
}

// Every converted script of the public corpus runs in Illustrator with the defaults its form
// shows, as a shelf run sends them: a capsule that cannot run with its own defaults is of no use.
TEST_F(LegacyImport, EveryCorpusConversionRunsWithItsOwnDefaults) {
    const QString corpus = qEnvironmentVariable("TESK_SHARED") + QStringLiteral("/corpus/jsx");
    // The variable is tested by itself as well, because an empty one would turn the path into
    // /corpus/jsx at the root of the disk.
    if (qEnvironmentVariable("TESK_SHARED").isEmpty() || !QFileInfo(corpus).isDir())
        GTEST_SKIP() << "the script corpus is absent";
    ASSERT_TRUE(startSim(simpleDocument()));
    TeskController& c = controller();
    int ran = 0;
    QDirIterator it(corpus, {QStringLiteral("*.jsx")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QVariantMap a = c.analyzeJsxFile(path);
        // Scripts the analysis refuses have no conversion to run and are passed over.
        if (!a.value("eligible").toBool()) continue;
        // Built from the schema as the form would do it: each field's key with its default value.
        // A default of the wrong type or a key the code does not know thus shows up as a failed
        // run.
        QVariantMap params;
        for (const QVariant& f : a.value("paramsSchema").toList()) {
            const QVariantMap field = f.toMap();
            params.insert(field.value("key").toString(), field.value("defaultValue"));
        }
        const HostEvalOutcome run = evalIn(c, a.value("generatedCode").toString(), false, params);
        // Both are needed: replied says that the host answered at all, ok that the script ran
        // without an error. The message prints both error texts along with the file name, and the
        // loop goes on to the other scripts.
        EXPECT_TRUE(run.replied && run.ok) << QFileInfo(path).fileName().toStdString() << ": "
                                           << run.ipcError.toStdString() << run.error.toStdString();
        ++ran;
    }
    // Guards against an empty success: with no script found, or none eligible, the loop would
    // otherwise pass without having run anything.
    EXPECT_GT(ran, 0);
}

} // namespace
} // namespace tesk::desktop::testing

namespace tesk::desktop::testing {
namespace {

// A suite name of its own, as googletest does not let TEST and TEST_F share one. The table draws
// the line between answers that arrived without usable content, where asking differently may help,
// and time-outs, gateway errors or a lost login, where it would not.
TEST(LegacyImportRetry, RetryableFailuresAreEmptyCutOrUnparsableReplies) {
    struct Case {
        const char* code;
        const char* message;
        bool retry;
    };
    // Code and message are judged separately, and either is enough. Upper and lower case do not
    // matter ("ai_truncated", "hit MAX_TOKENS"), and a code may match in part, as "x_length_y"
    // does.
    const Case cases[] = {
        {"EMPTY_CONTENT", "", true},        {"ai_truncated", "", true},
        {"x_length_y", "", true},           {"INVALID_JSON", "", true},
        {"json_parse_error", "", true},     {"NO_CONTENT", "", true},
        {"", "模型返回内容为空", true},     {"", "输出被截断了", true},
        {"", "回复无法解析", true},         {"", "Empty Content from model", true},
        {"", "hit MAX_TOKENS", true},       {"", "EMPTY RESPONSE", true},
        {"AI_TIMEOUT", "请求超时", false},  {"HTTP_502", "bad gateway", false},
        {"NOT_LOGGED_IN", "请登录", false},
    };
    for (const Case& c : cases) {
        LlmCompletionResult r;
        r.code = QString::fromUtf8(c.code);
        r.message = QString::fromUtf8(c.message);
        // The full name is needed: inside these namespaces plain LegacyImport means the test
        // fixture above, not the class under test.
        EXPECT_EQ(tesk::desktop::LegacyImport::classifyTranspileFailure(r), c.retry) << c.code << c.message;
    }
}

} // namespace
} // namespace tesk::desktop::testing

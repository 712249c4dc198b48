// The chat's runs on real chat threads over a real shelf, without a host and without the
// cloud: where each prompt goes, in which thread a run's result is to land, and the guards of a
// retry. The host link's side is what the hooks were asked to do.

#include "agent/AgentRuns.h"

#include "chat/ChatMessage.h"
#include "chat/ChatThreads.h"
#include "cloud/CloudAccountClient.h"
#include "cloud/LlmClient.h"
#include "platform/ControllerClock.h"
#include "shelf/ShelfStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tesk::desktop {
namespace {

// Timers never fire: no run here waits on one.
class IdleClock final : public ControllerClock {
public:
    void singleShot(const QString&, int, bool, QObject*, std::function<void()>) override {}
    void repeating(const QString&, int, QObject*, std::function<void()>) override {}
    qint64 nowMs() const override { return 0; }
};

struct ScriptCall {
    QString code;
    QVariantMap params;
    unsigned timeoutMs = 0;
    QString capsuleId;
    QString threadKey;
    bool undoFirst = false;
    bool promptParamsOnClick = false;
};

struct Launch {
    QString prompt;
    QString threadId;
    QString image;
};

class AgentRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<ShelfStore>(dir_.filePath(QStringLiteral("shelf")));
        store_->setBuiltinCatalogue({});
        store_->initialize();
        ChatThreadsHooks chatHooks;
        chatHooks.capsuleDetail = [this](const QString& id) { return store_->capsuleById(id); };
        chat_ = std::make_unique<ChatThreads>(*store_, clock_, std::move(chatHooks));
        cloud_ = std::make_unique<CloudAccountClient>();
        llm_ = std::make_unique<LlmClient>(cloud_.get());

        AgentRunsHooks h;
        h.showToast = [this](const QString& m, bool isError) { toasts_.push_back({m, isError}); };
        h.requestOpenLoginModal = [this] { ++loginRequests_; };
        h.loggedIn = [this] { return loggedIn_; };
        h.busy = [this] { return busy_; };
        h.docSummary = [] { return QVariantMap{{"selectedCount", 2}, {"totalPaths", 9}}; };
        h.executeScript = [this](const QString& code, const QVariantMap& params, const QString&,
                                 unsigned timeoutMs, const QString&, const QString&, const QVariantList&,
                                 const QString& capsuleId, const AgentRetryContext&, const QString& threadKey,
                                 bool undoFirst, bool promptParamsOnClick) {
            scripts_.push_back(
                {code, params, timeoutMs, capsuleId, threadKey, undoFirst, promptParamsOnClick});
        };
        h.launchAgentForPrompt = [this](const QString& prompt, const QString& threadId,
                                        const QString& image) {
            launches_.push_back({prompt, threadId, image});
        };
        h.promptTaken = [this] { taken_.push_back(launches_.size() + scripts_.size()); };
        h.capsuleDetail = [this](const QString& id) { return store_->capsuleById(id); };
        h.capsules = [this] { return store_->capsuleList(); };
        runs_ = std::make_unique<AgentRuns>(*chat_, *store_, *llm_, nullptr, std::move(h));
    }

    QString addCapsule(const QString& id, const QVariant& timeoutMs) {
        QVariantMap record{
            {"id", id},
            {"name", id},
            {"code", "return params;"},
            {"paramsSchema", QVariantList{QVariantMap{{"key", "offsetMm"}, {"defaultValue", 3}}}}};
        if (timeoutMs.isValid()) record.insert("timeoutMs", timeoutMs);
        return store_->upsertCapsule(record, store_->findOrCreateGroupByName(QStringLiteral("我的本地")),
                                     QString());
    }

    struct Toast {
        QString message;
        bool isError;
    };

    QTemporaryDir dir_;
    IdleClock clock_;
    std::unique_ptr<ShelfStore> store_;
    std::unique_ptr<ChatThreads> chat_;
    std::unique_ptr<CloudAccountClient> cloud_;
    std::unique_ptr<LlmClient> llm_;
    std::unique_ptr<AgentRuns> runs_;
    bool loggedIn_ = false;
    bool busy_ = false;
    std::vector<Toast> toasts_;
    int loginRequests_ = 0;
    std::vector<ScriptCall> scripts_;
    std::vector<Launch> launches_;
    // Each prompt told as taken, with the runs asked for before it.
    std::vector<size_t> taken_;
};

// Each prompt is recorded in the thread it was sent from, then takes its road: a demonstration
// runs locally in that thread, a model prompt waits for a login, and is launched once signed in
// with the reference image, which the next prompt no longer carries.
TEST_F(AgentRunsTest, APromptIsRecordedThenTakesItsRoad) {
    const QString thread = chat_->activeThreadId();
    runs_->sendPrompt(QStringLiteral("   "));
    EXPECT_TRUE(chat_->messages().isEmpty()) << "an empty prompt is not sent";

    runs_->sendPrompt(QStringLiteral("测试死循环看门狗"));
    runs_->sendPrompt(QStringLiteral("演示参数胶囊"));
    ASSERT_EQ(scripts_.size(), 2u);
    EXPECT_EQ(scripts_[0].threadKey, thread);
    EXPECT_EQ(scripts_[0].timeoutMs, 800u);
    EXPECT_FALSE(scripts_[0].promptParamsOnClick);
    EXPECT_TRUE(scripts_[1].promptParamsOnClick) << "the form demo asks for its parameters";

    runs_->sendPrompt(QStringLiteral("演示范围确认"));
    const QVariantMap scope = chat_->messages().constLast().toMap();
    EXPECT_TRUE(isAskCardMessage(scope));

    chat_->setPastedImage(QStringLiteral("data:image/jpeg;base64,AAAA"));
    runs_->sendPrompt(QStringLiteral("外扩 3mm 刀线"));
    EXPECT_TRUE(launches_.empty());
    EXPECT_EQ(loginRequests_, 1);
    EXPECT_EQ(chat_->messages().constLast().toMap().value("title").toString(),
              QStringLiteral("请先微信扫码登录"));
    EXPECT_TRUE(chat_->pastedImageDataUrl().isEmpty()) << "the image went with the prompt";

    loggedIn_ = true;
    chat_->setPastedImage(QStringLiteral("data:image/jpeg;base64,BBBB"));
    runs_->sendPrompt(QStringLiteral("  外扩 3mm 刀线 "));
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].prompt, QStringLiteral("外扩 3mm 刀线"));
    EXPECT_EQ(launches_[0].threadId, thread);
    EXPECT_EQ(launches_[0].image, QStringLiteral("data:image/jpeg;base64,BBBB"));

    QStringList users;
    for (const QVariant& m : chat_->loadThreadMessages(thread))
        if (m.toMap().value("role") == "user") users.append(m.toMap().value("body").toString());
    EXPECT_EQ(users.size(), 5) << users.join('|').toStdString();
}

// A capsule's run lands in the shown thread, unless another capsule's thread is shown; its time
// limit is the record's own (3000 ms when the record has none); override values win and are
// remembered only when asked.
TEST_F(AgentRunsTest, CapsuleRunsTakeTheirThreadTimeoutAndParameters) {
    const QString a = addCapsule("cap-a", 7000);
    const QString b = addCapsule("cap-b", "soon");
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());

    runs_->runCapsuleById(a, {{"offsetMm", 5}}, false);
    runs_->runCapsuleById("nope", {}, false);
    ASSERT_EQ(scripts_.size(), 1u);
    EXPECT_TRUE(toasts_.back().isError) << "an unknown capsule is told";
    EXPECT_EQ(scripts_[0].timeoutMs, 7000u);
    EXPECT_EQ(scripts_[0].params.value("offsetMm").toInt(), 5);
    EXPECT_EQ(scripts_[0].threadKey, chat_->activeThreadId());
    EXPECT_EQ(store_->effectiveParams(a).value("offsetMm").toInt(), 3) << "not remembered unasked";

    chat_->enterCapsuleThread(a);
    runs_->runCapsuleById(b, {{"offsetMm", 2}}, true);
    runs_->runCapsuleById(a, {}, false);
    ASSERT_EQ(scripts_.size(), 3u);
    EXPECT_EQ(scripts_[1].timeoutMs, 3000u);
    EXPECT_EQ(scripts_[1].threadKey, kSilentThreadKey) << "another capsule's thread is shown";
    EXPECT_EQ(store_->effectiveParams(b).value("offsetMm").toInt(), 2);
    EXPECT_EQ(scripts_[2].threadKey, a);
}

// A script card runs again silently; a parameter rerun keeps its values on the card; a retry is
// refused while a turn runs, signed out, or without a prompt to send again, and otherwise takes
// the error card away and sends its prompt with its image.
TEST_F(AgentRunsTest, RerunsAndRetries) {
    chat_->appendThreadMessage({{"role", "assistant"},
                                {"title", "外扩"},
                                {"capsuleCode", "return params;"},
                                {"runParams", QVariantMap{{"offsetMm", 3}}}},
                               kActiveThreadKey);
    runs_->rerunMessageCode(0);
    runs_->rerunMessageCodeWithParams(0, {{"offsetMm", 4}}, true);
    runs_->rerunMessageCode(5);
    ASSERT_EQ(scripts_.size(), 2u);
    EXPECT_EQ(scripts_[0].threadKey, kSilentThreadKey);
    EXPECT_EQ(scripts_[1].params.value("offsetMm").toInt(), 4);
    EXPECT_TRUE(scripts_[1].undoFirst);
    EXPECT_EQ(chat_->messages().at(0).toMap().value("runParams").toMap().value("offsetMm").toInt(), 4);

    chat_->appendThreadMessage(makeUserPromptMessage(QStringLiteral("按图替换"), QStringLiteral("data:x")),
                               kActiveThreadKey);
    chat_->appendThreadMessage({{"role", "error"}, {"title", "AI 云端服务提示"}, {"canRetry", true}},
                               kActiveThreadKey);
    const int error = int(chat_->messages().size()) - 1;

    runs_->retryErrorMessage(error, false);
    EXPECT_EQ(loginRequests_, 1);
    loggedIn_ = true;
    busy_ = true;
    runs_->retryErrorMessage(error, false);
    busy_ = false;
    runs_->retryErrorMessage(0, false);
    EXPECT_TRUE(launches_.empty());
    EXPECT_TRUE(toasts_.back().isError) << "no prompt before the first message";

    runs_->retryErrorMessage(error, false);
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].prompt, QStringLiteral("按图替换"));
    EXPECT_EQ(launches_[0].image, QStringLiteral("data:x"));
    EXPECT_EQ(chat_->messages().size(), error) << "the error card is gone";
    EXPECT_EQ(chat_->loadThreadMessages(chat_->activeThreadId()).size(), error);
}

// A prompt is told as taken for a run before its run is asked for, on every road: a
// demonstration, the model once signed in, a retry from the error card. One refused for the login
// and one a retry cannot send are not.
TEST_F(AgentRunsTest, APromptIsToldAsTakenBeforeItsRunAndNotWhenRefused) {
    runs_->sendPrompt(QStringLiteral("外扩 3mm 刀线"));
    EXPECT_EQ(loginRequests_, 1);
    EXPECT_TRUE(taken_.empty()) << "refused for the login";
    runs_->sendPrompt(QStringLiteral("演示参数胶囊"));
    ASSERT_EQ(taken_, std::vector<size_t>{0});
    EXPECT_EQ(scripts_.size(), 1u);

    loggedIn_ = true;
    runs_->sendPrompt(QStringLiteral("外扩 3mm 刀线"));
    ASSERT_EQ(taken_, (std::vector<size_t>{0, 1}));
    ASSERT_EQ(launches_.size(), 1u);

    chat_->appendThreadMessage({{"role", "error"}, {"title", "AI 云端服务提示"}, {"canRetry", true}},
                               chat_->activeThreadId());
    const int error = int(chat_->messages().size()) - 1;
    busy_ = true;
    runs_->retryErrorMessage(error, false);
    EXPECT_EQ(taken_.size(), 2u) << "a retry refused while a turn runs";
    busy_ = false;
    runs_->retryErrorMessage(error, false);
    ASSERT_EQ(taken_, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(launches_.size(), 2u);
}

} // namespace
} // namespace tesk::desktop

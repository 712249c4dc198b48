#pragma once
// The value records that the cloud client hands to its callers: the envelope of authorised
// JSON requests, the answers of the hosted model (plain and streamed) with their callbacks, the
// recharge level and an image sent to the model.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace tesk::desktop {

// The answer of an authorised JSON request (shelf sync, image service).
struct SyncApiResponse {
    bool ok = false;
    int httpStatus = 0; // 0 when no HTTP answer came; 401 when no access token could be had
    QString code;       // the service's code, or "NOT_LOGGED_IN"
    QString message;    // the service's message or a Chinese fallback
    QJsonObject json;   // the whole reply object when ok
};

// The answer of one plain hosted-model request.
struct HostedAiResponse {
    bool ok = false;
    int httpStatus = 0;
    QString code;
    QString message;
    QJsonObject json; // the model's answer object
    QString model;
    int promptTokens = 0;
    int completionTokens = 0;
    int cacheHitTokens = 0;
    int costMilliYuan = 0;
    double costYuan = 0.0;
    int balanceMilliYuan = 0;
    double balanceYuan = 0.0;
    double elapsedMs = 0.0;
};

// One completed tool call of a streamed step.
struct AgentStreamToolCall {
    QString id;
    QString name;
    QJsonObject arguments;
    QString argumentsRaw; // the arguments as JSON text
};

// The final result of a streamed step.
struct HostedAiStreamResult {
    bool ok = false;
    bool aborted = false;
    bool endpointUnavailable = false;
    int httpStatus = 0;
    QString code;
    QString message;
    QString model;
    QString finishReason;
    QString content;
    QString thinking;
    QList<AgentStreamToolCall> toolCalls;
    int promptTokens = 0;
    int completionTokens = 0;
    int cacheHitTokens = 0;
    int reasoningTokens = 0;
    int costMilliYuan = 0;
    double costYuan = 0.0;
    int balanceMilliYuan = 0;
    double balanceYuan = 0.0;
    double elapsedMs = 0.0;
};

// What a streamed step reports while it runs; any member may be empty and is then skipped.
struct HostedAiStreamCallbacks {
    std::function<void(const QString& model)> onMeta;
    std::function<void(const QString& text)> onThinkingDelta;
    std::function<void(const QString& text)> onContentDelta;
    std::function<void(const QString& id, const QString& name)> onToolCallStart;
    std::function<void(const QString& id, const QString& argumentsDelta)> onToolCallDelta;
    std::function<void(const AgentStreamToolCall& call)> onToolCallDone;
    std::function<void(const HostedAiStreamResult& result)> onComplete;
};

// The recharge level of the account, as the profile reports it.
struct RechargeLevel {
    int level = 0;
    QString label = QStringLiteral("V0");
    QString title = QStringLiteral("未充值");
    int totalPaidCents = 0;
    int nextLevel = 1;
    QString nextLabel = QStringLiteral("V1");
    int nextThresholdCents = 1;
    int remainingToNextCents = 1;
    double progress = 0.0;
    bool isMaxLevel = false;
};

// An image handed to a model request.
struct VisionAttachment {
    QString dataUrl; // without one no image is sent
    QString label;   // what the image shows
    QString detail;  // the detail wanted from the model; empty takes the request's default
};

} // namespace tesk::desktop

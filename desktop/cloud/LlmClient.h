#pragma once
// Every hosted-model request of the desktop program: the program's own data (an instruction,
// the document summary, a chat thread, a capsule, screenshots) becomes a conversation with its
// system prompt and budget, sent through the cloud account client; the answers come back as
// one record type. LlmClient.cpp holds the agent steps, LlmReviewRequests.cpp the review, icon
// and transpile requests, AgentPrompts.cpp the prompt texts (kept as resources).

#include "cloud/CloudAccountClient.h"
#include "cloud/CloudRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

// The result of every plain model request: the fields of HostedAiResponse.
struct LlmCompletionResult {
    bool ok = false;
    int httpStatus = 0;
    QString code;
    QString message;
    QJsonObject json;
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

class LlmClient : public QObject {
    Q_OBJECT

public:
    using CompletionCallback = std::function<void(const LlmCompletionResult& result)>;

    LlmClient(CloudAccountClient* cloud, QObject* parent = nullptr);

    CloudAccountClient* cloud() const { return cloud_; }

    void callHostedEndpoint(const QString& path, const QJsonArray& messages, int maxTokens, int timeoutMs,
                            CompletionCallback done);
    // The abort function of the step; empty (never to be called) without a cloud client.
    CloudAccountClient::AbortFunction streamAgentStep(const QJsonArray& messages, const QJsonArray& tools,
                                                      int maxTokens, const QString& reasoningEffort,
                                                      int timeoutMs, HostedAiStreamCallbacks callbacks);

    void requestAgentStep(const QString& instruction, const QVariantMap& documentSummary,
                          const QVariantList& history, const QString& previousCode,
                          const QString& previousError, CompletionCallback done,
                          const QVariantMap& capsuleDetail = {}, const QJsonObject& loopState = {},
                          const QList<VisionAttachment>& attachments = {}, bool compact = false);

    void requestExecutionReview(const QString& originalRequirement, const QJsonObject& executionResult,
                                CompletionCallback done, const QList<VisionAttachment>& attachments = {});
    void requestCapsuleIcon(const QString& name, const QString& desc, const QString& code,
                            CompletionCallback done);
    void requestJsxSpec(const QString& scriptSource, const QString& suggestedName, const QString& fileName,
                        const QVariantMap& analysis, CompletionCallback done);
    void requestJsxSynthesis(const QJsonObject& jsxSpec, const QString& suggestedName,
                             const QString& fileName, const QVariantMap& analysis, CompletionCallback done,
                             bool compactRetry = false);
    void requestJsxTranspile(const QString& scriptSource, const QString& suggestedName,
                             const QString& fileName, const QVariantMap& analysis, CompletionCallback done,
                             bool compact = false);

private:
    CloudAccountClient* cloud_ = nullptr;
};

// One tool description of the streamed agent's "tools" array.
QJsonObject makeFunctionTool(const QString& name, const QString& description, const QJsonObject& parameters);

// Prompt texts of the agent steps.
QString coordinateContractText();
// The streamed agent's system prompt; closingSection (the agent's skills catalogue) ends it.
QString buildAgentSystemPrompt(bool capsuleThread, const QString& closingSection);
QString capsuleAgentStepPrompt(); // capsule thread: introduction + contract + capsule format
QString generalAgentStepPrompt(); // otherwise: introduction + contract + general format
QString compactRetryNotice();
QString repairNotice();
QString executionReviewPrompt();
QString capsuleIconPrompt();
QString jsxSpecPrompt();
// The port's system prompt, with the reference blocks whose topics occur in the hint.
QString buildTranspilePrompt(const QString& hint);

// The code without comments, each line trimmed and runs of blank lines kept as one.
QString stripScriptComments(const QString& code);

// The source text that the first of the two port steps (the model describing the script) sends
// before its cut, and the cut: a source longer than this reaches the model only in part.
QString jsxSpecSourceText(const QString& source);
constexpr int kJsxSpecSourceLimit = 24000;

} // namespace tesk::desktop

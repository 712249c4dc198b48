#pragma once
// The agent loop. So far it keeps the controller's hooks and reports itself idle; a run that
// is asked for while the loop is not built tells the user so instead of pretending to work.

#include "agent/AgentHostHooks.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

class LlmClient;

class AgentHarness : public QObject {
    Q_OBJECT

public:
    AgentHarness(LlmClient* llm, AgentHostHooks hooks, QObject* parent = nullptr);

    bool isRunning() const { return running_; }
    QString progressText() const { return progressText_; }
    const AgentHostHooks& hooks() const { return hooks_; }
    LlmClient* llm() const { return llm_; }

    void startRun(const QString& prompt, const QString& threadId, int maxSteps,
                  const QString& pastedImageDataUrl);
    void stop();

signals:
    void stateChanged();
    void messageReady(const QVariantMap& message, const QString& targetThreadId);
    void askCardReady(const QVariantMap& message, const QString& targetThreadId);
    void toastRequested(const QString& message, bool isError);
    void loginRequired();
    void hostActionExecuted(double engineMs, double roundTripMs);

private:
    LlmClient* llm_ = nullptr;
    AgentHostHooks hooks_;
    bool running_ = false;
    QString progressText_;
};

} // namespace tesk::desktop

#pragma once
// The model behind the hosted endpoints. A backend answers one request by calling its sink:
// reasoning, text and tool calls as they come, then exactly one of finish() or fail(). The
// same sink shape serves the plain endpoints (collected into one reply) and the stream
// (written out as server-sent events as the calls arrive).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace tesk::cloud {

struct ModelRequest {
    QString endpoint; // "chat", "transpile" or "agent-stream"
    QJsonArray messages;
    QJsonArray tools;
    int maxTokens = 0;
    QString reasoningEffort;
};

struct ModelUsage {
    int promptTokens = 0;
    int completionTokens = 0;
    int cacheHitTokens = 0;
    int reasoningTokens = 0;
};

// How a call breaks off instead of finishing.
struct ModelFault {
    enum class Kind {
        Http,       // an HTTP failure status with `body`, before anything was sent
        ErrorEvent, // a failure reported in the reply: an `error` event, or success false
        Cut,        // the reply ends cleanly in the middle of an event (or of the JSON body)
        Drop,       // the connection is reset
        Silence,    // nothing more is sent; the connection stays open until the client leaves
        Flood,      // `bytes` bytes of one line that never ends (no line feed), then a clean end
    };
    Kind kind = Kind::ErrorEvent;
    int status = 0;
    qint64 bytes = 0; // Flood only
    QJsonObject body;
    QString code;
    QString message;
};

class ModelSink {
public:
    virtual ~ModelSink() = default;
    // False once the client has gone: backends stop producing.
    virtual bool alive() const = 0;
    virtual void meta(const QString& model) = 0;
    virtual void thinking(const QString& text) = 0;
    virtual void content(const QString& text) = 0;
    virtual void toolStart(const QString& id, const QString& name) = 0;
    virtual void toolDelta(const QString& id, const QString& fragment) = 0;
    virtual void toolDone(const QString& id, const QString& name, const QJsonObject& arguments,
                          const QString& argumentsRaw) = 0;
    // `answer` is the plain endpoints' answer object when the backend has one as such.
    virtual void finish(const QString& finishReason, const ModelUsage& usage, const QJsonObject& answer) = 0;
    virtual void fail(const ModelFault& fault) = 0;
};

class ModelBackend {
public:
    virtual ~ModelBackend() = default;
    virtual QString label() const = 0;
    virtual void run(const ModelRequest& request, std::shared_ptr<ModelSink> sink) = 0;
    // A backend for another worker thread, made on that thread; it shares what must be shared
    // (a script's rule counts), and owns what must not be (network access).
    virtual std::unique_ptr<ModelBackend> forThread() const = 0;
};

struct ModelSettings {
    QString demoScript = QStringLiteral(":/tesk-cloud/demo.json");
    QString openaiModel = QStringLiteral("gpt-4o-mini");
    QString openaiKeyEnv = QStringLiteral("TESK_CLOUD_OPENAI_KEY"); // the key is read from here, never logged
    int openaiTimeoutMs = 120000;
};

// "script:FILE", "openai:URL" or "demo"; null with `error` set when the spec cannot be used.
std::unique_ptr<ModelBackend> makeModel(const QString& spec, const ModelSettings& settings, QString* error);

} // namespace tesk::cloud

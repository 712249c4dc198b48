#pragma once
// The scripted model: a JSON file of rules, each matching a request and giving its reply
// (text, reasoning, tool calls, chunking, delays, usage, or a fault). Deterministic, so every
// path of the agent loop can be driven from a file. The format is in cloud-service/README.md.

#include "Model.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QRegularExpression>

namespace tesk::cloud {

class ScriptModel final : public ModelBackend {
public:
    explicit ScriptModel(QString path);
    bool load(QString* error);
    QString label() const override;
    void run(const ModelRequest& request, std::shared_ptr<ModelSink> sink) override;
    std::unique_ptr<ModelBackend> forThread() const override;

    // What a rule sees of a request; public for the tests of the matcher.
    struct Facts {
        QString endpoint;
        int step = 1; // of the current run: 1 + its assistant messages (the thread's history aside)
        QString lastUser;
        QString instruction; // the run's opening request: its `instruction` when it is JSON, else its text
        QString toolResults;
        int toolResultCount = 0;
        int toolResultsOk = 0; // of them, JSON objects whose own `ok` is true
        QString system;
        QStringList lastToolCalls;
        QStringList toolsOffered;
        QString effort;
    };
    static Facts factsOf(const ModelRequest& request);

private:
    struct Rule {
        QString name;
        QJsonObject match;
        QJsonObject reply;
        int times = -1; // -1: no limit
        int used = 0;
    };
    // One script's rules and counts, shared by the models of every worker thread.
    struct State {
        QMutex mutex;
        QString path;
        QByteArray loadedBytes;
        QString model = QStringLiteral("tesk-script");
        QList<Rule> rules;
        QJsonObject fallback;
        QHash<QString, QRegularExpression> regexCache;
    };
    explicit ScriptModel(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool loadLocked(QString* error);
    bool matches(const Rule& rule, const Facts& facts) const;
    void reloadIfChanged();

    std::shared_ptr<State> state_;
};

// Plays one reply object of the script format into a sink (shared by the scripted model and
// the tests of the stream writer).
void playReply(const QJsonObject& reply, const ModelRequest& request, const QString& model,
               std::shared_ptr<ModelSink> sink);

} // namespace tesk::cloud

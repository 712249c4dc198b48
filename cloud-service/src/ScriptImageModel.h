#pragma once
// The scripted image model: a JSON file of rules on the prompt, mode, count, input images and
// mask, each giving the submission's answer and every item's outcome (when it shows, done or
// an error, the picture, its content type and asset id, and the faults of its download).
// Deterministic, for the tests; the format is in cloud-service/README.md.

#include "ImageModel.h"

#include <QJsonArray>
#include <QMutex>

namespace tesk::cloud {

class ScriptImageModel final : public ImageBackend {
public:
    explicit ScriptImageModel(QString path);
    bool load(QString* error);
    QString label() const override;
    PolishOutcome polish(const QString& prompt, bool transparent, int referenceCount,
                         const QStringList& palette) override;
    ImageSubmit admit(const ImageRequest& request) override;
    void start(const ImageRequest& request, std::function<void(int, const ImageOutcome&)> done) override;
    std::unique_ptr<ImageBackend> forThread() const override;

private:
    struct Rule {
        QJsonObject match;
        QJsonObject body;
        int times = -1;
        int used = 0;
    };
    struct State {
        QMutex mutex;
        QString path;
        QByteArray loadedBytes;
        QString model = QStringLiteral("tesk-script-image");
        QList<Rule> rules, polish;
        QJsonObject fallback;
    };
    explicit ScriptImageModel(std::shared_ptr<State> s) : state_(std::move(s)) {}
    bool loadLocked(QString* error);
    void reloadIfChanged();
    // The first rule that holds (and has uses left), counted as used; else the fallback.
    QJsonObject pick(QList<Rule>& rules, const ImageRequest& request, bool count);

    std::shared_ptr<State> state_;
    QJsonObject admitted_; // the rule chosen by admit(), used by the start() that follows
};

} // namespace tesk::cloud

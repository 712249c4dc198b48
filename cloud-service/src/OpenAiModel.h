#pragma once
// The model of any OpenAI-compatible chat-completions server: our conversation and tools go
// out as they are (the formats are the same), streamed deltas come back as sink calls.

#include "Model.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace tesk::cloud {

class OpenAiModel final : public ModelBackend {
public:
    OpenAiModel(QUrl url, ModelSettings settings);
    QString label() const override { return settings_.openaiModel; }
    void run(const ModelRequest& request, std::shared_ptr<ModelSink> sink) override;
    std::unique_ptr<ModelBackend> forThread() const override {
        return std::make_unique<OpenAiModel>(url_, settings_);
    }

    // The request body sent upstream for one of our requests (public for the tests).
    QJsonObject upstreamBody(const ModelRequest& request) const;

private:
    QUrl url_;
    ModelSettings settings_;
    QNetworkAccessManager nam_;
};

} // namespace tesk::cloud

#pragma once
// The image model of any OpenAI-compatible images server: "images/generations" for pictures
// from a prompt, "images/edits" (multipart, the input pictures and the mask as PNG files) for
// edits and bleeds. One upstream call answers every item of a job. The key is read from the
// environment variable named in the settings and never logged.

#include "ImageModel.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace tesk::cloud {

class OpenAiImageModel final : public ImageBackend {
public:
    OpenAiImageModel(QUrl url, ImageSettings settings);
    QString label() const override { return settings_.openaiModel; }
    PolishOutcome polish(const QString& prompt, bool transparent, int referenceCount,
                         const QStringList& palette) override;
    ImageSubmit admit(const ImageRequest&) override { return {}; }
    void start(const ImageRequest& request, std::function<void(int, const ImageOutcome&)> done) override;
    std::unique_ptr<ImageBackend> forThread() const override {
        return std::make_unique<OpenAiImageModel>(url_, settings_);
    }

private:
    QUrl url_;
    ImageSettings settings_;
    QNetworkAccessManager nam_;
};

} // namespace tesk::cloud

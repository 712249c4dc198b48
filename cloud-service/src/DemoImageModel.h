#pragma once
// The demo image model: real pictures made here, without any network. Create draws a scene
// from the prompt at the asked ratio (transparent when asked), edit visibly changes the input
// (only the mask's open pixels when a mask comes), bleed fills the mask's open pixels from
// the locked artwork; polish adds print-minded detail to the prompt.

#include "ImageModel.h"

namespace tesk::cloud {

class DemoImageModel final : public ImageBackend {
public:
    QString label() const override { return QStringLiteral("tesk-demo-image"); }
    PolishOutcome polish(const QString& prompt, bool transparent, int referenceCount,
                         const QStringList& palette) override;
    ImageSubmit admit(const ImageRequest&) override { return {}; }
    void start(const ImageRequest& request, std::function<void(int, const ImageOutcome&)> done) override;
    std::unique_ptr<ImageBackend> forThread() const override { return std::make_unique<DemoImageModel>(); }
};

// The demo's polish, also used by backends that have no text model of their own.
QString demoPolish(const QString& prompt, bool transparent, int referenceCount, const QStringList& palette);

} // namespace tesk::cloud

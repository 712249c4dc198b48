#pragma once
// The image models behind the image endpoints. A job asks for `count` pictures; the backend
// reports each item's outcome through a callback (at once or later, from the worker's own
// thread), or never (an item that never ends is closed by the job's time-out). Polishing a
// prompt is answered at once.

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tesk::cloud {

struct ImageRequest {
    QString mode; // "create", "edit" or "bleed" (the request's mode, else edit with images)
    QString prompt;
    int count = 1;
    bool transparent = false;
    double aspectWidth = 0;
    double aspectHeight = 0;
    QStringList palette;
    QString inputFidelity;
    QList<QImage> images;         // decoded and checked input pictures, in their order
    QList<QByteArray> imageBytes; // the same as received (PNG or JPEG)
    QImage mask;                  // opaque pixels are locked, transparent ones open
    QByteArray maskBytes;
    QString requestedSize; // "1024x1024", "1536x1024" or "1024x1536", chosen from the aspect
};

// How a finished asset is served instead of as a sound picture.
enum class AssetFault { None, Status, Empty, Cut, Corrupt, Oversized, Hold };

struct ImageOutcome {
    bool ok = false;
    QString error;       // the item's error text when not ok
    QByteArray bytes;    // the encoded picture
    QString contentType; // of `bytes`
    int width = 0, height = 0;
    QString assetId;         // empty: the service names it
    int readyAfterPolls = 1; // the item shows its outcome from this poll of the job on
    AssetFault fault = AssetFault::None;
    int faultStatus = 500; // for AssetFault::Status
};

// What a submission gets before any item runs: accepted, or refused with an HTTP answer.
struct ImageSubmit {
    bool accepted = true;
    int status = 0;
    QJsonObject body;
    bool jobMissing = false; // every poll of the job answers 404
};

struct PolishOutcome {
    bool ok = true;
    QString prompt;
    int status = 0; // on failure: the HTTP answer
    QJsonObject body;
};

class ImageBackend {
public:
    virtual ~ImageBackend() = default;
    virtual QString label() const = 0;
    virtual PolishOutcome polish(const QString& prompt, bool transparent, int referenceCount,
                                 const QStringList& palette) = 0;
    // Decides the submission (a scripted refusal) before any money is reserved.
    virtual ImageSubmit admit(const ImageRequest& request) = 0;
    // Starts the job's items; `done(index, outcome)` once per item that ends.
    virtual void start(const ImageRequest& request, std::function<void(int, const ImageOutcome&)> done) = 0;
    // A backend for another worker thread, made on that thread.
    virtual std::unique_ptr<ImageBackend> forThread() const = 0;
};

struct ImageSettings {
    QString openaiModel = QStringLiteral("gpt-image-1");
    QString openaiKeyEnv = QStringLiteral("TESK_CLOUD_OPENAI_KEY"); // read at each call, never logged
    int openaiTimeoutMs = 180000;
};

// "demo", "script:FILE" or "openai:URL"; null with `error` set when the spec cannot be used.
std::unique_ptr<ImageBackend> makeImageModel(const QString& spec, const ImageSettings& settings,
                                             QString* error);

} // namespace tesk::cloud

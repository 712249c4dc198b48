#pragma once
// The outlined-text engine: turns lettering that was converted to curves back into text lines
// (with a local OCR program) and builds the host script that replaces them with live text.
// The agent harness owns one as a child object and cancels it whenever a run ends.
//
// This build carries the engine's frame: construction, the request generation that makes late
// results of cancelled requests harmless, cancel(), and the session records the agent keeps.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QVariantMap>

#include <cstdint>
#include <functional>

class QProcess;

namespace tesk::desktop {

class OutlinedTextEngine : public QObject {
    Q_OBJECT

public:
    struct FontMatch {
        QString name; // empty when nothing matched
        double score = 0;
        bool certain = false;
    };

    struct RecognizedLine {
        int lineIndex = 0;
        QString text;
        double ocrScore = 0;
        double leftMm = 0;
        double topMm = 0;
        double rightMm = 0;
        double bottomMm = 0;
        double angleDeg = 0;
        double estimatedFontSizePt = 12;
        FontMatch fontMatch;
        QList<std::uint32_t> glyphUnitIds;
        std::uint32_t anchorId = 0;
        QString layer;
        bool canReplaceCleanly = false;
        bool isRasterOnly = false;
    };

    // One recognition, copied whole by the agent when it succeeds.
    struct RecognitionSession {
        QString sessionId;
        bool valid = false;
        bool selectedOnly = true;
        bool isMixedArtwork = false;
        QString mode;
        double leftMm = 0;
        double topMm = 0;
        double rightMm = 0;
        double bottomMm = 0;
        int totalVectorUnits = 0;
        QStringList fontNames;
        QList<RecognizedLine> lines;

        int lineCount() const { return static_cast<int>(lines.size()); }
    };

    // One replacement asked for by the agent: which recognised line becomes which live text.
    struct Replacement {
        int lineIndex = -1;
        QString newText;
        QString fontName;
        double fontSizePt = 0; // 0: the size follows the outlines
        bool fitWidth = false;
        bool fitWidthGiven = false;
        QString align = QStringLiteral("auto");
        bool replaceOriginal = true;
    };

    // success, error text, the new session, the description for the model.
    using RecognitionCallback = std::function<void(
        bool ok, const QString& error, const RecognitionSession& session, const QJsonObject& result)>;

    explicit OutlinedTextEngine(QObject* parent = nullptr);
    ~OutlinedTextEngine() override;

    // Drops every request in flight: their results arrive to a newer generation and are
    // discarded without a callback. A running OCR process is killed. Safe when idle.
    void cancel();

    std::uint64_t requestGeneration() const { return generation_; }

    // The read-only host script that gathers what a recognition needs of the target region.
    static const QString& outlineExtractionScript();
    // Recognises the lines of a host payload with the OCR program. The program is not part of
    // this build: the answer (once, on the caller's thread, unless cancelled first) is the
    // missing-program failure, {ok: false, ocrRuntimeMissing: true}.
    void recognizeFromHostPayloadAsync(const QVariantMap& payload, const QString& quality,
                                       RecognitionCallback done);
    // The host script of the replacements, or an empty script with the reason in *error.
    QString buildReplacementScript(const RecognitionSession& session, const QList<Replacement>& replacements,
                                   QString* error) const;
    static const QString& ocrRuntimeMissingText();
    bool isRecognizing() const { return process_ != nullptr; }

private:
    std::uint64_t generation_ = 0;
    QProcess* process_ = nullptr;
};

} // namespace tesk::desktop

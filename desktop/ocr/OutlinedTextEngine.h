#pragma once
// The outlined-text engine: turns lettering that was converted to curves back into text lines
// with the local OCR program, and builds the host script that replaces chosen lines with live
// text. The agent harness owns one as a child object and cancels it whenever a run ends.
//
// A recognition: the extraction script's payload is parsed into vector units, rendered as a
// glyph picture (or, for mixed artwork, Illustrator's preview is taken), the OCR program reads
// it, and its lines are matched back to the units. One request at a time: every OCR run kills
// the one before it, and a superseded or cancelled request never calls back.

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

class QProcess;

namespace tesk::desktop {

struct OcrRunContext;

// A parsed fill or stroke paint of the payload.
struct VectorPaint {
    bool painted = false;
    QString kind;
    double c = 0, m = 0, y = 0, k = 100;
    int r = 0, g = 0, b = 0;
    double gray = 100;
    QString spotName;
    double tint = 100;
    bool overprint = false;
};

VectorPaint parsePaint(const QVariantMap& paint);
// Near-equal colours share a key (the votes of line assembly group by it).
QString paintKey(const VectorPaint& paint);
QJsonObject paintToJson(const VectorPaint& paint);

struct FontCandidate {
    QString name;
    double score = 0;
};

struct FontMatch {
    QString name; // empty: no evidence
    double score = 0;
    bool certain = false;
    QList<FontCandidate> candidates;
};

// One line of the OCR program's result, in document millimetres (Y up).
struct OcrLine {
    QString text;
    double score = 0;
    double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0;
    double angleDeg = 0;
    bool unreadable = false;
    FontMatch fontMatch;
};

// Lines of a result's data over the document rectangle the OCR picture shows, in reading order,
// fragments of one visual line joined.
QList<OcrLine> parseOcrResultLines(const QJsonObject& data, double leftMm, double topMm, double rightMm,
                                   double bottomMm);

// The font evidence object of a result line or of a run's suggestion.
FontMatch fontMatchFromJson(const QJsonObject& object, bool withCertain);

// The located OCR program.
struct OcrRuntime {
    bool found = false;
    QString exePath;
    QString workingDir;
    QString fontCacheDir;
    QString source;
};

OcrRuntime resolveOcrRuntime();
bool tryOcrExecutable(OcrRuntime& runtime, const QString& path, const QString& source);
bool findOcrInFolder(OcrRuntime& runtime, const QString& folder, const QString& source);

// One requested replacement of a recognised line.
struct OutlinedTextReplacement {
    int lineIndex = -1;
    QString newText;
    QString fontName;
    double fontSizePt = 0; // 0 or less: the size follows the glyphs
    bool fitWidth = false;
    bool fitWidthSet = false;
    QString align = QStringLiteral("auto");
    bool replaceOriginal = true;
};

class OutlinedTextEngine : public QObject {
    Q_OBJECT

public:
    struct VectorSegment {
        QPointF p, in, out; // mm, Y up
    };
    struct VectorSubpath {
        bool closed = true;
        QList<VectorSegment> segs;
    };
    // One plain path or one compound path with all its member paths.
    struct VectorUnit {
        std::uint32_t unitId = 0;
        std::uint32_t parentId = 0;
        QString type;
        QString layer;
        double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0;
        double areaMm2 = 0;
        VectorPaint fill;
        VectorPaint stroke;
        double strokeWidthPt = 0;
        QList<VectorSubpath> subpaths;
    };

    struct RecognizedLine {
        int lineIndex = 0;
        QString text;
        double ocrScore = 0;
        double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0;
        double angleDeg = 0;
        // A turned line's glyphs measured along and across the turn (0 for a level line): the
        // upright box the outlines stood in, which the turned bounds cannot give back.
        double uprightWidthMm = 0, uprightHeightMm = 0;
        double estimatedFontSizePt = 12;
        FontMatch fontMatch;
        VectorPaint color;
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
        double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0;
        int totalVectorUnits = 0;
        // The placed and embedded pictures the recognition read: they tell, at the replacement,
        // whether a line read from a picture alone is still in the current document.
        QList<std::uint32_t> imageIds;
        QStringList fontNames;
        QList<RecognizedLine> lines;

        int lineCount() const { return static_cast<int>(lines.size()); }
    };

    using Replacement = OutlinedTextReplacement;

    // success, error text, the session, the tool result for the model.
    using RecognitionCallback = std::function<void(
        bool ok, const QString& error, const RecognitionSession& session, const QJsonObject& result)>;
    using RunCallback = std::function<void(bool ok, const QString& error, const QJsonObject& data)>;

    explicit OutlinedTextEngine(QObject* parent = nullptr);
    ~OutlinedTextEngine() override;

    // Ends the current request silently: a running OCR process is killed (waiting at most a
    // second) and no callback follows. Safe when idle.
    void cancel();

    std::uint64_t requestGeneration() const { return requestGeneration_; }
    bool isRecognizing() const { return !ocrProcess_.isNull(); }

    // The read-only host script that gathers the outlines, a preview and the font names.
    static const QString& outlineExtractionScript();
    // Starts one recognition; the callback comes once (synchronously for early failures).
    void recognizeFromHostPayloadAsync(const QVariantMap& payload, const QString& quality,
                                       RecognitionCallback done);
    // The host script of the replacements, or an empty script with the reason in *error.
    static QString buildReplacementScript(const RecognitionSession& session,
                                          const QList<Replacement>& replacements, QString* error = nullptr);

    static QList<VectorUnit> parseVectorUnits(const QVariantMap& payload, bool* isMixedArtwork);
    static QList<QPointF> flattenSubpath(const VectorSubpath& subpath, int samples);
    static QList<RecognizedLine> buildRecognizedLines(const QList<OcrLine>& lines,
                                                      const QList<VectorUnit>& units, bool rasterPass);
    static QList<int> collectLineUnits(const QList<VectorUnit>& units, double left, double top, double right,
                                       double bottom, VectorPaint* dominant);
    static QJsonObject recognitionSessionToJson(const RecognitionSession& session);
    static QJsonObject recognizedLineToJson(const RecognizedLine& line);
    static double hintMatchScore(const QString& text, const QString& hint);
    // The image-mode line whose glyphs the hybrid pass renders: the largest replaceable one, a
    // line matching the hint far ahead of any area; -1 when no line is replaceable.
    static int selectBestImageLine(const QList<RecognizedLine>& lines, const QString& hint);
    static QImage previewImageFromDataUrl(const QString& text);

    // The rendered glyph picture of some units and what the OCR program is told about it.
    struct OcrRasterPayload {
        QImage image;
        double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0;
        double pxPerMm = 1;
        QJsonArray glyphs;
        QJsonArray shapes;
    };
    static OcrRasterPayload renderGlyphOutlineImage(const QList<VectorUnit>& units, int minPx, int maxPx);

private:
    friend struct OcrRunProbe;   // the tests' way to one run with a time-out of their own
    friend struct OcrRunContext; // a run's handlers release the process and read the generation
    using Units = std::shared_ptr<const QList<VectorUnit>>;
    using Session = std::shared_ptr<RecognitionSession>;
    struct Request {
        OcrRuntime runtime;
        Units units;
        Session session;
        QString quality;
        QJsonArray fonts;
        QString hint;
        RecognitionCallback done;
    };

    void runOcrProcess(const OcrRuntime& runtime, const QImage& picture, const QJsonObject& context,
                       int timeoutMs, RunCallback callback);
    void onOutlineRun(const Request& r, const OcrRasterPayload& raster, const QImage& preview, bool ok,
                      const QString& error, const QJsonObject& data);
    void onImageFallbackRun(const Request& r, bool ok, const QString& error, const QJsonObject& data);
    void onImageRun(const Request& r, bool ok, const QString& error, const QJsonObject& data);
    void onHybridRun(const Request& r, const OcrRasterPayload& raster, int bestLine, bool ok,
                     const QJsonObject& data);

    QPointer<QProcess> ocrProcess_;
    std::uint64_t requestGeneration_ = 0;
};

} // namespace tesk::desktop

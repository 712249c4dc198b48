/*
 * Carries one text recognition through a chain of OCR runs, where the callback of a run either
 * starts the next run or gives the final answer. Plain outlines are drawn as a glyph picture and
 * read first, with the preview image as the second try when no line comes out. Mixed artwork, or
 * outlines that yield no picture, is read from the preview, after which the glyphs of the chosen
 * lines may be drawn and read again to refine text and fonts. A Request is copied from callback to
 * callback, but its units and session sit behind shared pointers, so what one step writes to the
 * session the next one sees.
 */
#include "ocr/OutlinedTextEngine.h"

#include <QByteArray>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

namespace {

QJsonObject failureObject(const QString& error) {
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// Four decimals for scores: 0.123456 becomes 1234.56, rounds to 1235 and comes back as 0.1235.
double round4(double v) {
    return std::round(v * 10000) / 10000;
}

double round2(double v) {
    return std::round(v * 100) / 100;
}

// What the recogniser is told about a picture of drawn glyph outlines: the glyph boxes and shapes
// let it read each outline as the letter it was made from.
QJsonObject outlineContext(const QString& quality, const QJsonArray& fonts, const QJsonArray& glyphs,
                           const QJsonArray& shapes) {
    return {{QStringLiteral("mode"), QStringLiteral("outline")},
            {QStringLiteral("quality"), quality},
            {QStringLiteral("fonts"), fonts},
            {QStringLiteral("glyphs"), glyphs},
            {QStringLiteral("shapes"), shapes},
            {QStringLiteral("fontDirectories"), QJsonArray{}}};
}

} // namespace

OutlinedTextEngine::OutlinedTextEngine(QObject* parent) : QObject(parent) {}

// Cancelling here keeps a running OCR process from outliving the engine that its callbacks point
// to.
OutlinedTextEngine::~OutlinedTextEngine() {
    cancel();
}

void OutlinedTextEngine::cancel() {
    // Raised before the process is touched, because waitForFinished can run the process's handlers
    // inside this call, and they must already see a new generation.
    ++requestGeneration_;
    if (!ocrProcess_) return;
    QPointer<QProcess> process = ocrProcess_;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    // The wait may have let a handler release the process. The guarded pointer is then null, or
    // ocrProcess_ no longer matches, and a second release is skipped. deleteLater is used since
    // this can be reached from one of the process's own signals.
    if (process && ocrProcess_ == process) process->deleteLater();
    ocrProcess_ = nullptr;
}

QImage OutlinedTextEngine::previewImageFromDataUrl(const QString& text) {
    if (text.isEmpty()) return {};
    // A data URL such as "data:image/png;base64,iVBO" keeps only what follows the first comma;
    // text without a comma is taken as bare base64. Empty or undecodable input ends as a null
    // image, which the callers test for.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString body = comma >= 0 ? text.mid(comma + 1) : text;
    const QByteArray bytes = QByteArray::fromBase64(body.toLatin1());
    if (bytes.isEmpty()) return {};
    return QImage::fromData(bytes);
}

void OutlinedTextEngine::recognizeFromHostPayloadAsync(const QVariantMap& payload, const QString& quality,
                                                       RecognitionCallback done) {
    Request r;
    r.runtime = resolveOcrRuntime();
    if (!r.runtime.found) {
        // Answers before the function returns, through the parameter itself, since r.done is not
        // filled until later. The ocrRuntimeMissing flag lets the receiver tell this failure from
        // the others.
        done(false,
             QStringLiteral("未找到本地转曲文字识别引擎（meko-ocr.exe）。请确认已安装翎澜助手 OCR 组件，或将 "
                            "meko-ocr.exe "
                            "放置于程序 ocr/ 目录后重试。"),
             RecognitionSession{},
             QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("ocrRuntimeMissing"), true}});
        return;
    }
    // Any other value, an empty one included, falls back to "balanced".
    r.quality = quality == QLatin1String("accurate") || quality == QLatin1String("fast")
                    ? quality
                    : QStringLiteral("balanced");
    r.hint = payload.value(QStringLiteral("targetTextHint")).toString().trimmed();
    bool mixed = false;
    // Shared, so the copies of the request captured by the callbacks don't copy the outlines, and
    // the list lives as long as the last of them.
    auto units = std::make_shared<QList<VectorUnit>>(parseVectorUnits(payload, &mixed));
    r.units = units;
    r.session = std::make_shared<RecognitionSession>();
    RecognitionSession& s = *r.session;
    s.sessionId = QStringLiteral("vxocr-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // A payload without this key counts as selection only.
    s.selectedOnly = payload.contains(QStringLiteral("selectedOnly"))
                         ? payload.value(QStringLiteral("selectedOnly")).toBool()
                         : true;
    s.isMixedArtwork = mixed;
    const QVariantMap bounds = payload.value(QStringLiteral("bounds")).toMap();
    s.leftMm = bounds.value(QStringLiteral("leftMm")).toDouble();
    s.topMm = bounds.value(QStringLiteral("topMm")).toDouble();
    s.rightMm = bounds.value(QStringLiteral("rightMm")).toDouble();
    s.bottomMm = bounds.value(QStringLiteral("bottomMm")).toDouble();
    s.totalVectorUnits = static_cast<int>(units->size());
    for (const QVariant& v : payload.value(QStringLiteral("imageIds")).toList()) {
        bool ok = false;
        const qlonglong id = v.toLongLong(&ok);
        // Only 1 to 4294967295 is accepted. Without the upper limit the cast would wrap, turning
        // 4294967296 into 0.
        if (ok && id > 0 && id <= 0xFFFFFFFFLL) s.imageIds.append(static_cast<std::uint32_t>(id));
    }
    for (const QVariant& v : payload.value(QStringLiteral("fontNames")).toList()) {
        const QString name = v.toString().trimmed();
        if (name.isEmpty()) continue;
        s.fontNames.append(name);
        r.fonts.append(name);
    }
    r.done = std::move(done);
    const QImage preview =
        previewImageFromDataUrl(payload.value(QStringLiteral("previewDataUrl")).toString());
    // Only unmixed outlines are read from a glyph picture straight away. If the picture comes out
    // null, control drops to the preview below, just as for mixed artwork.
    if (!mixed && !units->isEmpty()) {
        OcrRasterPayload raster = renderGlyphOutlineImage(*units, 128, 3072);
        if (!raster.image.isNull()) {
            // Both made before the call: its callback takes the raster by move.
            const QImage picture = raster.image;
            const QJsonObject context = outlineContext(r.quality, r.fonts, raster.glyphs, raster.shapes);
            runOcrProcess(r.runtime, picture, context, 90000,
                          [this, r, raster = std::move(raster), preview](bool ok, const QString& error,
                                                                         const QJsonObject& data) {
                              onOutlineRun(r, raster, preview, ok, error, data);
                          });
            return;
        }
    }
    if (preview.isNull()) {
        r.done(false, QStringLiteral("未能截取选区预览图，无法执行混合图稿转曲识别"), RecognitionSession{},
               QJsonObject{{QStringLiteral("ok"), false}});
        return;
    }
    const QJsonObject context{{QStringLiteral("mode"), QStringLiteral("image")},
                              {QStringLiteral("quality"), r.quality},
                              {QStringLiteral("fonts"), QJsonArray{}}};
    runOcrProcess(r.runtime, preview, context, 60000,
                  [this, r](bool ok, const QString& error, const QJsonObject& data) {
                      onImageRun(r, ok, error, data);
                  });
}

// A failed run ends the request at once; only a run that succeeded but gave no lines goes on to
// the preview.
void OutlinedTextEngine::onOutlineRun(const Request& r, const OcrRasterPayload& raster, const QImage& preview,
                                      bool ok, const QString& error, const QJsonObject& data) {
    if (!ok) return r.done(false, error, RecognitionSession{}, failureObject(error));
    // The raster has its own rectangle around the drawn glyphs, so positions are mapped over that
    // and not over the session's bounds, which belong to the preview.
    const QList<OcrLine> ocr =
        parseOcrResultLines(data, raster.leftMm, raster.topMm, raster.rightMm, raster.bottomMm);
    QList<RecognizedLine> lines = buildRecognizedLines(ocr, *r.units, false);
    if (lines.isEmpty() && !preview.isNull()) {
        const QJsonObject context{{QStringLiteral("mode"), QStringLiteral("image")},
                                  {QStringLiteral("quality"), r.quality},
                                  {QStringLiteral("fonts"), QJsonArray{}}};
        runOcrProcess(r.runtime, preview, context, 60000,
                      [this, r](bool ok, const QString& error, const QJsonObject& data) {
                          onImageFallbackRun(r, ok, error, data);
                      });
        return;
    }
    RecognitionSession& s = *r.session;
    s.mode = QStringLiteral("outline");
    s.lines = lines;
    s.valid = !lines.isEmpty();
    if (s.valid) return r.done(true, QString(), s, recognitionSessionToJson(s));
    const QString text = QStringLiteral("未在选中轮廓中识别到清晰文字，请确认选中了转曲文字或缩小选区范围。");
    r.done(false, text, s, failureObject(text));
}

void OutlinedTextEngine::onImageFallbackRun(const Request& r, bool ok, const QString& error,
                                            const QJsonObject& data) {
    RecognitionSession& s = *r.session;
    if (!ok) return r.done(false, error, s, failureObject(error));
    s.mode = QStringLiteral("image_fallback");
    // The picture read here was the preview, hence the session's bounds. The units still take
    // part, so that lines found in the picture can be tied to glyph outlines.
    s.lines = buildRecognizedLines(parseOcrResultLines(data, s.leftMm, s.topMm, s.rightMm, s.bottomMm),
                                   *r.units, true);
    s.valid = !s.lines.isEmpty();
    if (s.valid) return r.done(true, QString(), s, recognitionSessionToJson(s));
    const QString text = QStringLiteral("未在当前选区识别到清晰文字。");
    r.done(false, text, s, failureObject(text));
}

void OutlinedTextEngine::onImageRun(const Request& r, bool ok, const QString& error,
                                    const QJsonObject& data) {
    RecognitionSession& s = *r.session;
    if (!ok) return r.done(false, error, s, failureObject(error));
    QList<RecognizedLine> lines = buildRecognizedLines(
        parseOcrResultLines(data, s.leftMm, s.topMm, s.rightMm, s.bottomMm), *r.units, true);
    if (lines.isEmpty()) {
        const QString text = QStringLiteral("未在选中图稿中检测到可识别的文字区域。");
        return r.done(false, text, s, failureObject(text));
    }
    const int best = selectBestImageLine(lines, r.hint);
    // Stored before the second run starts: onHybridRun edits these lines in place, and they remain
    // the answer if that run fails.
    s.lines = lines;
    // The second run needs a replaceable line to draw and font names to compare with. Without
    // either, the image lines are the final result.
    if (best >= 0 && !r.fonts.isEmpty()) {
        const double H = lines[best].topMm - lines[best].bottomMm;
        QList<std::uint32_t> ids;
        for (int i = 0; i < lines.size(); ++i) {
            const RecognizedLine& l = lines[i];
            if (!l.canReplaceCleanly) continue;
            const double h = l.topMm - l.bottomMm;
            // The best line is in regardless. Others join only when there is no hint and their
            // height is less than 45% off the best one: beside a 10 mm line, one of 8 mm is drawn
            // (0.2) and one of 15 mm is not (0.5). The H > 0 test also guards the division.
            if (i != best && !(r.hint.isEmpty() && H > 0 && std::abs(h - H) / H < 0.45)) continue;
            for (std::uint32_t id : l.glyphUnitIds)
                if (!ids.contains(id)) ids.append(id);
        }
        QList<VectorUnit> subset;
        // Walking the units instead of the ids keeps the payload's order in the subset.
        for (const VectorUnit& u : *r.units)
            if (ids.contains(u.unitId)) subset.append(u);
        OcrRasterPayload raster = renderGlyphOutlineImage(subset, 136, 3072);
        if (!raster.image.isNull()) {
            // Both made before the call: its callback takes the raster by move.
            const QImage picture = raster.image;
            const QJsonObject context = outlineContext(r.quality, r.fonts, raster.glyphs, raster.shapes);
            // The error text is dropped on purpose of the signature: onHybridRun takes no error,
            // since the request already has lines to return.
            runOcrProcess(r.runtime, picture, context, 90000,
                          [this, r, raster = std::move(raster), best](bool ok, const QString&,
                                                                      const QJsonObject& data) {
                              onHybridRun(r, raster, best, ok, data);
                          });
            return;
        }
    }
    s.mode = QStringLiteral("image_only");
    s.valid = true;
    r.done(true, QString(), s, recognitionSessionToJson(s));
}

// Refines the image lines with what was read from their outlines. It reports success even when
// this run failed, in which case the lines stay as the image pass left them.
void OutlinedTextEngine::onHybridRun(const Request& r, const OcrRasterPayload& raster, int best, bool ok,
                                     const QJsonObject& data) {
    RecognitionSession& s = *r.session;
    if (ok) {
        // These boxes are in document millimetres, as the session's lines are, which is what makes
        // the overlap test below meaningful.
        const QList<OcrLine> found =
            parseOcrResultLines(data, raster.leftMm, raster.topMm, raster.rightMm, raster.bottomMm);
        const QJsonObject suggestion = data.value(QStringLiteral("fontInfo"))
                                           .toObject()
                                           .value(QStringLiteral("fontSuggestion"))
                                           .toObject();
        for (const OcrLine& p : found) {
            if (s.lines.isEmpty()) break;
            int match = -1;
            double bestIou = 0;
            for (int i = 0; i < s.lines.size(); ++i) {
                const RecognizedLine& l = s.lines[i];
                const double ow = std::min(l.rightMm, p.rightMm) - std::max(l.leftMm, p.leftMm);
                const double oh = std::min(l.topMm, p.topMm) - std::max(l.bottomMm, p.bottomMm);
                const double inter = ow > 0 && oh > 0 ? ow * oh : 0;
                const double uni = (l.rightMm - l.leftMm) * (l.topMm - l.bottomMm) +
                                   (p.rightMm - p.leftMm) * (p.topMm - p.bottomMm) - inter;
                // Shared area over joint area. Two 10 by 4 mm boxes shifted by 2 mm share 32 of 48
                // square millimetres, about 0.67; boxes that don't overlap give 0.
                const double iou = inter > 0 && uni > 0 ? inter / uni : 0;
                if (iou > bestIou) {
                    bestIou = iou;
                    match = i;
                }
            }
            // Below a quarter of overlap the reading is not taken to be the same line and is
            // dropped, so this pass adds no new lines.
            if (match < 0 || bestIou < 0.25) continue;
            RecognizedLine& l = s.lines[match];
            // The new text must score at least 0.9 and be at most one character shorter: a
            // five-character line accepts four characters but not three. This keeps a partial
            // reading from cutting the text.
            if (p.score >= 0.9 && p.text.size() >= l.text.size() - 1) {
                l.text = p.text;
                l.ocrScore = std::max(l.ocrScore, p.score);
            }
            // The font evidence is taken even when the text was turned down, as it is judged
            // separately.
            if (!p.fontMatch.name.isEmpty()) l.fontMatch = p.fontMatch;
        }
        // The run's overall suggestion is only a stopgap for the best line when no matched reading
        // gave it a font, and it is marked uncertain for that reason.
        if (best >= 0 && best < s.lines.size() && s.lines[best].fontMatch.name.isEmpty() &&
            !suggestion.isEmpty()) {
            const FontMatch f = fontMatchFromJson(suggestion, false);
            FontMatch& m = s.lines[best].fontMatch;
            m.name = f.name;
            m.score = f.score;
            m.certain = false;
            m.candidates.append(f.candidates);
        }
    }
    s.mode = QStringLiteral("hybrid_outline");
    s.valid = true;
    r.done(true, QString(), s, recognitionSessionToJson(s));
}

int OutlinedTextEngine::selectBestImageLine(const QList<RecognizedLine>& lines, const QString& hint) {
    int best = -1;
    double bestValue = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const RecognizedLine& l = lines[i];
        if (!l.canReplaceCleanly || l.glyphUnitIds.isEmpty()) continue;
        const double area = (l.rightMm - l.leftMm) * (l.topMm - l.bottomMm);
        // The hint's weight puts a match ahead of size: a score of 0.5 adds 500000, more than the
        // square millimetres of ordinary lettering. Among equal matches the area decides, and the
        // 0.1 floor keeps a flat box above the starting value of -1.
        const double value =
            std::max(area, 0.1) + 1000000 * (hint.isEmpty() ? 0 : hintMatchScore(l.text, hint));
        if (value > bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

// Returns 0 to 1, ignoring case and outer spaces. Equal texts give 1 and containment either way
// gives 0.85; otherwise it is the share of the hint's characters found in the text, in any order.
double OutlinedTextEngine::hintMatchScore(const QString& text, const QString& hint) {
    const QString a = text.trimmed().toLower(), b = hint.trimmed().toLower();
    if (a.isEmpty() || b.isEmpty()) return 0;
    if (a == b) return 1.0;
    if (a.contains(b) || b.contains(a)) return 0.85;
    QString copy = a;
    int count = 0;
    for (QChar c : b) {
        if (c.isSpace()) continue;
        const qsizetype at = copy.indexOf(c);
        if (at >= 0) {
            ++count;
            // Each character of the text can be used once. For text "cab" and hint "bba" the
            // second b finds nothing, so the score is 2/3.
            copy.remove(at, 1);
        }
    }
    return double(count) / std::max<qsizetype>(1, b.size());
}

QJsonObject OutlinedTextEngine::recognizedLineToJson(const RecognizedLine& l) {
    QJsonArray candidates;
    for (qsizetype i = 0; i < l.fontMatch.candidates.size() && i < 5; ++i)
        candidates.append(QJsonObject{{QStringLiteral("name"), l.fontMatch.candidates[i].name},
                                      {QStringLiteral("score"), round4(l.fontMatch.candidates[i].score)}});
    return {
        {QStringLiteral("lineIndex"), l.lineIndex},
        {QStringLiteral("text"), l.text},
        {QStringLiteral("ocrScore"), round4(l.ocrScore)},
        {QStringLiteral("boundsMm"), QJsonObject{{QStringLiteral("leftMm"), round2(l.leftMm)},
                                                 {QStringLiteral("topMm"), round2(l.topMm)},
                                                 {QStringLiteral("rightMm"), round2(l.rightMm)},
                                                 {QStringLiteral("bottomMm"), round2(l.bottomMm)},
                                                 {QStringLiteral("widthMm"), round2(l.rightMm - l.leftMm)},
                                                 {QStringLiteral("heightMm"), round2(l.topMm - l.bottomMm)}}},
        {QStringLiteral("angleDeg"), round2(l.angleDeg)},
        {QStringLiteral("estimatedFontSizePt"), round2(l.estimatedFontSizePt)},
        {QStringLiteral("fontMatch"), QJsonObject{{QStringLiteral("name"), l.fontMatch.name},
                                                  {QStringLiteral("score"), round4(l.fontMatch.score)},
                                                  {QStringLiteral("certain"), l.fontMatch.certain},
                                                  {QStringLiteral("candidates"), candidates}}},
        {QStringLiteral("color"), paintToJson(l.color)},
        {QStringLiteral("glyphPathCount"), static_cast<int>(l.glyphUnitIds.size())},
        {QStringLiteral("layer"), l.layer},
        {QStringLiteral("canReplaceCleanly"), l.canReplaceCleanly},
        {QStringLiteral("isRasterOnly"), l.isRasterOnly}};
}

// Writes "ok" as true without looking at the valid flag, so it is for sessions that succeeded;
// failures go through failureObject. The closing hint tells the model which tool to call next and
// with which arguments.
QJsonObject OutlinedTextEngine::recognitionSessionToJson(const RecognitionSession& s) {
    QJsonArray lines;
    for (const RecognizedLine& l : s.lines)
        lines.append(recognizedLineToJson(l));
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("sessionId"), s.sessionId},
            {QStringLiteral("mode"), s.mode},
            {QStringLiteral("isMixedArtwork"), s.isMixedArtwork},
            {QStringLiteral("totalVectorUnits"), s.totalVectorUnits},
            {QStringLiteral("lineCount"), s.lineCount()},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("nextActionHint"),
             QStringLiteral(
                 "请直接调用 replace_outlined_text 工具传入 lineIndex 与 newText（可选 "
                 "fontName/fitWidth/align），系统会自动"
                 "按原字形精确还原字号、基线、色彩与图层层级，并仅删除对应文字曲线而不影响背景插画。")}};
}

} // namespace tesk::desktop

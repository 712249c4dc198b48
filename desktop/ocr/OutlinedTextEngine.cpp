#include "ocr/OutlinedTextEngine.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace tesk::desktop {

OutlinedTextEngine::OutlinedTextEngine(QObject* parent) : QObject(parent) {}

OutlinedTextEngine::~OutlinedTextEngine() {
    cancel();
}

void OutlinedTextEngine::cancel() {
    ++generation_;
    if (!process_) return;
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

const QString& OutlinedTextEngine::ocrRuntimeMissingText() {
    static const QString text = QStringLiteral(
        "本机未找到转曲文字识别所需的 OCR 程序，暂时无法识别转曲文字，请改用其他方式处理或告知设计师。");
    return text;
}

const QString& OutlinedTextEngine::outlineExtractionScript() {
    // Without the OCR program only the target region is reported; nothing is read further.
    static const QString text = QStringLiteral(R"JS(
const sel = params.selectedOnly !== false;
const b = doc.getSelectionBounds();
const has = !!(b && b.count > 0 && b.widthMm > 0.05 && b.heightMm > 0.05);
return { selectedOnly: sel && has,
         bounds: has ? { leftMm: b.leftMm, topMm: b.topMm, rightMm: b.rightMm, bottomMm: b.bottomMm } : null,
         hasRasterOrPlaced: false, hasClippingMasks: false, liveTextCount: 0, units: [], fontNames: [],
         previewDataUrl: '', previewW: 0, previewH: 0 };
)JS");
    return text;
}

void OutlinedTextEngine::recognizeFromHostPayloadAsync(const QVariantMap&, const QString&,
                                                       RecognitionCallback done) {
    const std::uint64_t generation = generation_;
    QPointer<OutlinedTextEngine> self(this);
    QTimer::singleShot(0, this, [self, generation, done = std::move(done)] {
        if (!self || self->generation_ != generation || !done) return;
        done(false, ocrRuntimeMissingText(), RecognitionSession{},
             QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("ocrRuntimeMissing"), true}});
    });
}

QString OutlinedTextEngine::buildReplacementScript(const RecognitionSession& session,
                                                   const QList<Replacement>& replacements,
                                                   QString* error) const {
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QString();
    };
    if (!session.valid || session.lines.isEmpty())
        return fail(QStringLiteral("尚未识别转曲文字，请先调用 recognize_outlined_text。"));
    if (replacements.isEmpty())
        return fail(QStringLiteral("replacements 不能为空，请指定要替换或反转曲的 lineIndex。"));
    for (const Replacement& r : replacements) {
        if (r.lineIndex < 0 || r.lineIndex >= session.lineCount())
            return fail(QStringLiteral("无效的 lineIndex：%1（有效范围 0..%2）")
                            .arg(r.lineIndex)
                            .arg(session.lineCount() - 1));
        if (r.newText.trimmed().isEmpty() && session.lines.at(r.lineIndex).text.trimmed().isEmpty())
            return fail(QStringLiteral("第 %1 行替换文本不能为空").arg(r.lineIndex));
    }
    // A session can only come from the OCR program, which this build does not carry.
    return fail(ocrRuntimeMissingText());
}

} // namespace tesk::desktop

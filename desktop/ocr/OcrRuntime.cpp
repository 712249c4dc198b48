// Finding the OCR program and running it once: files in a fresh temporary folder, a time-out,
// and exactly one answer per run (none for a run that was superseded or cancelled).

#include "ocr/OutlinedTextEngine.h"
#include "platform/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace tesk::desktop {

namespace {

QString localAppData() {
    const QString env = qEnvironmentVariable("LOCALAPPDATA");
    return env.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : env;
}

} // namespace

// One run's state, copied into each of its handlers (time-out, error, end).
struct OcrRunContext {
    QPointer<OutlinedTextEngine> engine;
    std::uint64_t generation = 0;
    QPointer<QProcess> process;
    QPointer<QTimer> timer;
    std::shared_ptr<QTemporaryDir> folder;
    std::shared_ptr<bool> finished;
    OutlinedTextEngine::RunCallback callback;

    // The single end of a run: the first of time-out, error and exit finishes it; a stale
    // generation finishes silently.
    void finishRun(bool ok, const QString& error, const QJsonObject& data) const {
        if (*finished) return;
        *finished = true;
        if (timer) timer->stop();
        if (engine && engine->ocrProcess_ == process) engine->ocrProcess_ = nullptr;
        if (process) process->deleteLater();
        if (!engine || generation != engine->requestGeneration_) return;
        callback(ok, error, data);
    }
};

namespace {

void readOcrResultFile(const QString& path, int exitCode, QProcess::ExitStatus status,
                       const OcrRunContext& c) {
    if (status == QProcess::CrashExit)
        return c.finishRun(false, QStringLiteral("本地 OCR 识别进程异常中止"), {});
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return c.finishRun(false, QStringLiteral("本地 OCR 未生成结果文件（exit=%1）").arg(exitCode), {});
    const QJsonObject result = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonValue code = result.value(QStringLiteral("code"));
    if (exitCode != 0 || result.value(QStringLiteral("ok")) != QJsonValue(true))
        return c.finishRun(false,
                           QStringLiteral("本地 OCR 识别失败（%1）")
                               .arg(code.isString() ? code.toString() : QStringLiteral("OCR_FAILED")),
                           {});
    c.finishRun(true, QString(), result.value(QStringLiteral("data")).toObject());
}

} // namespace

bool tryOcrExecutable(OcrRuntime& runtime, const QString& path, const QString& source) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    runtime.found = true;
    runtime.exePath = QDir::toNativeSeparators(info.absoluteFilePath());
    runtime.workingDir = QDir::toNativeSeparators(info.absolutePath());
    runtime.source = source;
    return true;
}

bool findOcrInFolder(OcrRuntime& runtime, const QString& folder, const QString& source) {
    const QDir dir(folder);
    if (!dir.exists()) return false;
    QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(subs.begin(), subs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta > tb : a.fileName() < b.fileName();
    });
    for (int pass = 0; pass < 2; ++pass)
        for (const QFileInfo& sub : subs) {
            if (sub.fileName().startsWith(QLatin1Char('.'))) continue;
            const QDir d(sub.absoluteFilePath());
            if (pass == 0 && !QFileInfo::exists(d.filePath(QStringLiteral(".ready")))) continue;
            if (tryOcrExecutable(runtime, d.filePath(QStringLiteral("meko-ocr.exe")), source)) return true;
        }
    return false;
}

OcrRuntime resolveOcrRuntime() {
    OcrRuntime rt;
    const QDir local(localAppData());
    const QString meko = local.filePath(QStringLiteral("MekoSoft/ocr/font-cache"));
    rt.fontCacheDir = QFileInfo(meko).isDir() ? meko : local.filePath(QStringLiteral("TESK/ocr/font-cache"));
    const QString env = qEnvironmentVariable("TESK_OCR_EXE").trimmed();
    if (!env.isEmpty() && tryOcrExecutable(rt, env, QStringLiteral("env:TESK_OCR_EXE"))) return rt;
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty()) {
        const QDir app(appDir);
        if (tryOcrExecutable(rt, app.filePath(QStringLiteral("ocr/meko-ocr.exe")),
                             QStringLiteral("bundled:ocr")))
            return rt;
        if (tryOcrExecutable(rt, app.filePath(QStringLiteral("meko-ocr/meko-ocr.exe")),
                             QStringLiteral("bundled:meko-ocr")))
            return rt;
    }
    if (findOcrInFolder(rt, local.filePath(QStringLiteral("TESK/ocr")), QStringLiteral("localappdata:TESK")))
        return rt;
    findOcrInFolder(rt, local.filePath(QStringLiteral("MekoSoft/ocr")),
                    QStringLiteral("localappdata:MekoSoft"));
    return rt;
}

void OutlinedTextEngine::runOcrProcess(const OcrRuntime& runtime, const QImage& picture,
                                       const QJsonObject& context, int timeoutMs, RunCallback callback) {
    if (!runtime.found)
        return callback(false, QStringLiteral("未检测到本地转曲文字识别引擎（meko-ocr.exe）"), {});
    if (picture.isNull()) return callback(false, QStringLiteral("OCR 输入图像为空"), {});
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tesk_ocr_XXXXXX"));
    if (!folder->isValid()) return callback(false, QStringLiteral("无法创建本地 OCR 临时工作目录"), {});
    const QString input = folder->filePath(QStringLiteral("selection.png"));
    const QString output = folder->filePath(QStringLiteral("result.json"));
    const QString contextPath = folder->filePath(QStringLiteral("context.json"));
    // The program reads the picture as grey levels, and the file lives only until it has read it:
    // a grey picture goes as one (a quarter of the bytes to encode and decode), at the quality Qt's
    // PNG writer turns into zlib's fastest level. At the default, writing cost a third of the reading.
    const QImage written =
        picture.isGrayscale() ? picture.convertToFormat(QImage::Format_Grayscale8) : picture;
    // Written whole: a cut-off picture would be read as the selection.
    if (!saveImageWhole(input, written, "PNG", 80))
        return callback(false, QStringLiteral("无法写入 OCR 临时图像文件"), {});
    if (!saveFileWhole(contextPath, QJsonDocument(context).toJson(QJsonDocument::Compact)))
        return callback(false, QStringLiteral("无法写入 OCR 上下文文件"), {});
    if (!runtime.fontCacheDir.isEmpty()) QDir().mkpath(runtime.fontCacheDir);
    cancel();
    const std::uint64_t generation = ++requestGeneration_;
    auto* process = new QProcess(this);
    ocrProcess_ = process;
    process->setProgram(runtime.exePath);
    process->setWorkingDirectory(runtime.workingDir);
    QStringList args{QStringLiteral("--input"),   QDir::fromNativeSeparators(input),
                     QStringLiteral("--output"),  QDir::fromNativeSeparators(output),
                     QStringLiteral("--context"), QDir::fromNativeSeparators(contextPath)};
    if (!runtime.fontCacheDir.isEmpty())
        args << QStringLiteral("--font-cache") << QDir::fromNativeSeparators(runtime.fontCacheDir);
    process->setArguments(args);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    OcrRunContext c{
        this, generation, process, timer, folder, std::make_shared<bool>(false), std::move(callback)};
    connect(timer, &QTimer::timeout, process, [c] {
        if (c.process && c.process->state() != QProcess::NotRunning) c.process->kill();
        c.finishRun(false, QStringLiteral("本地 OCR 识别超时，请缩小选区后重试"), {});
    });
    // A crash is reported by the process's end with its crash status; the error signal that
    // comes first would otherwise call it a failure to start.
    connect(process, &QProcess::errorOccurred, this, [c](QProcess::ProcessError error) {
        if (error == QProcess::Crashed) return;
        c.finishRun(false, QStringLiteral("无法启动本地 OCR 识别程序（meko-ocr.exe）"), {});
    });
    connect(process, &QProcess::finished, this, [c, output](int exitCode, QProcess::ExitStatus status) {
        readOcrResultFile(output, exitCode, status, c);
    });
    timer->start(std::clamp(timeoutMs, 15000, 300000));
    process->start(QIODevice::ReadWrite);
}

} // namespace tesk::desktop

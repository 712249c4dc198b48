#include "jsx/JsxAnalysis.h"

#include "jsx/JsxParams.h"
#include "jsx/JsxPatterns.h"
#include "jsx/JsxSuggestions.h"
#include "jsx/JsxTemplates.h"
#include "jsx/ScriptPrecheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

namespace tesk::desktop {

namespace {

using RX = QRegularExpression;

// Each refusal and probe is a plain alternation of words or a run bounded by its next
// character, so the engine matches them in time linear in the text.
const RX& encryptedPattern() {
    static const RX rx(QStringLiteral(R"(@JSXBIN@|JSXBIN|_0x[a-f\d]{4,}|\\x[\da-f]{2}(?:\\x[\da-f]{2}){15})"),
                       RX::CaseInsensitiveOption);
    return rx;
}
const RX& palettePattern() {
    static const RX rx(QStringLiteral(R"(new\s+Window\s*\(\s*["']palette["'])"), RX::CaseInsensitiveOption);
    return rx;
}
// A line may also end in a lone carriage return (scripts saved by old Mac editors), where the
// script engine still reads the directive; the matcher's own line ends are line feeds only. The
// engine reads the directive written as a comment ("//@include") just as it reads "#include".
const RX& includePattern() {
    static const RX rx(QStringLiteral(R"((*ANYCRLF)^[ \t]*(?:#|//@)(targetengine|include|includepath)\b)"),
                       RX::CaseInsensitiveOption | RX::MultilineOption);
    return rx;
}
const RX& externalPattern() {
    static const RX rx(QStringLiteral(R"(\b(Socket|BridgeTalk|ExternalObject)\b)"));
    return rx;
}

// `text` is a jsxPatternText.
bool hits(const QString& text, const RX& rx) {
    return jsxMatch(rx, text).hasMatch();
}

QVariantMap refusal(QVariantMap m, const QString& label, const QString& reason, const QString& api) {
    m.insert(QStringLiteral("eligible"), false);
    m.insert(QStringLiteral("tier"), QStringLiteral("D"));
    m.insert(QStringLiteral("tierLabel"), label);
    m.insert(QStringLiteral("executionMode"), QStringLiteral("unsupported"));
    m.insert(QStringLiteral("reason"), reason);
    if (!api.isEmpty()) m.insert(QStringLiteral("detectedApis"), QStringList{api});
    return m;
}

QVariantMap unreadable(const QString& label, const QString& reason) {
    return {{QStringLiteral("eligible"), false},
            {QStringLiteral("tier"), QStringLiteral("D")},
            {QStringLiteral("tierLabel"), label},
            {QStringLiteral("reason"), reason}};
}

void appendOnce(QStringList& list, const QString& item) {
    if (!list.contains(item)) list.append(item);
}

// The characters that Windows-1252 puts at 0x80 to 0x9F (0 where it has none); every other
// byte is the character of the same number.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString fromCp1252(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* at = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        const char16_t high = u >= 0x80 && u < 0xA0 ? kCp1252High[u - 0x80] : 0;
        *at++ = QChar(high != 0 ? high : char16_t(u));
    }
    return out;
}

// A script saved without a byte-order mark in the code page of the computer it was written on:
// read as UTF-8, every accented or Chinese letter would become a replacement character, in the
// source the designer sees and in what is stored. Text that is not valid UTF-8 is read as
// GB18030 (which the Chinese GBK files are) when it is valid there, else as Windows-1252.
QString decodeScriptBytes(const QByteArray& bytes) {
    for (const char* name : {"UTF-8", "GB18030"}) {
        QStringDecoder decoder(name, QStringDecoder::Flag::Stateless);
        if (!decoder.isValid()) continue;
        const QString text = decoder(bytes);
        if (!decoder.hasError()) return text;
    }
    return fromCp1252(bytes);
}

constexpr qsizetype kScriptCheckMaxChars = 256 * 1024;

} // namespace

QString toLocalFilePath(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("file:///"), Qt::CaseInsensitive))
        return QUrl(t, QUrl::TolerantMode).toLocalFile();
    return t;
}

QVariantMap analyzeJsxSource(const QString& source, const QString& name, const QString& fileName,
                             const QString& classifyHint) {
    const QString suggestedName = suggestJsxName(name, fileName);
    QVariantMap m;
    m.insert(QStringLiteral("suggestedName"), suggestedName);
    m.insert(QStringLiteral("fileName"), fileName);
    m.insert(QStringLiteral("sourceLength"), qint64(source.size()));
    m.insert(
        QStringLiteral("sourceSha256"),
        QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex()));
    m.insert(QStringLiteral("originalJsx"), source);

    // A byte-order mark left at the start of pasted text would keep a first-line directive
    // from standing at a line start; the probes read past it. Everything after (patterns,
    // parameters, suggestions, the template) reads the text as received made valid UTF-16
    // (JsxPatterns.h); the stored original and its hash stay as received.
    const QString probe = jsxPatternText(source.startsWith(QChar(0xFEFF)) ? source.mid(1) : source);

    if (probe.trimmed().isEmpty())
        return refusal(m, QStringLiteral("源码为空"),
                       QStringLiteral("脚本内容为空，请导入有效的明文 .jsx 文件。"), {});
    if (hits(probe, encryptedPattern())) {
        m = refusal(
            m, QStringLiteral("暂不支持 (加密/混淆)"),
            QStringLiteral(
                "检测到 @JSXBIN@ 二进制加密或重度混淆代码，不可直接反编译转换，请提供明文 .jsx 源码。"),
            QStringLiteral("JSXBIN / 加密"));
        m.insert(QStringLiteral("isEncrypted"), true);
        return m;
    }
    if (hits(probe, palettePattern()))
        return refusal(
            m, QStringLiteral("暂不支持 (常驻浮窗)"),
            QStringLiteral("包含常驻非模态 Window(\"palette\") 浮窗，MVP 暂支持模态参数弹窗与批处理脚本。"),
            QStringLiteral("Window(palette)"));
    if (hits(probe, includePattern()))
        return refusal(
            m, QStringLiteral("暂不支持 (外部依赖)"),
            QStringLiteral("包含 #targetengine 或 #include 外部依赖指令，请先合并为单文件明文脚本。"),
            QStringLiteral("#targetengine / #include"));
    if (hits(probe, externalPattern()))
        return refusal(m, QStringLiteral("暂不支持 (外部通信)"),
                       QStringLiteral("包含 Socket / BridgeTalk / ExternalObject 等受限外部进程调用。"),
                       QStringLiteral("Socket / BridgeTalk"));

    const bool selection = probe.contains(QStringLiteral("selection"), Qt::CaseInsensitive);
    static const RX pathsRx(QStringLiteral(R"(\b(pathItems|pathPoints|compoundPathItems)\b)"));
    const bool paths = hits(probe, pathsRx);
    static const RX textRx(QStringLiteral(R"(\b(textFrames|textRange|createOutline)\b)"));
    const bool text = hits(probe, textRx);
    const bool artboards = probe.contains(QStringLiteral("artboards"), Qt::CaseInsensitive);
    static const RX colourRx(QStringLiteral(R"(\b(CMYKColor|RGBColor|SpotColor|swatches|spots)\b)"));
    const bool colour = hits(probe, colourRx);
    static const RX helperRx(QStringLiteral(R"(\b(VXGetBounds|VXCO|VXCloneBatchAIP|VXTransformBatchAIP)\b)"));
    const bool helper = hits(probe, helperRx);
    static const RX dialogRx(QStringLiteral(R"(new\s+Window\s*\()"), RX::CaseInsensitiveOption);
    const bool dialog = hits(probe, dialogRx);
    static const RX promptRx(QStringLiteral(R"(\bprompt\s*\()"));
    const bool prompt = hits(probe, promptRx);
    static const RX filesRx(QStringLiteral(R"(\b(File|Folder)\s*\()"));
    const bool files = hits(probe, filesRx);
    static const RX exportsRx(QStringLiteral(R"(\b(exportFile|saveAs|ExportOptions)\b)"));
    const bool exports = hits(probe, exportsRx);
    const bool menu = probe.contains(QStringLiteral("executeMenuCommand"));
    static const RX altRx(QStringLiteral(R"(\bisAlt\b)"));
    const bool alt = hits(probe, altRx);

    QStringList capabilities{QStringLiteral("doc:read"), QStringLiteral("doc:write")};
    QStringList apis;
    QStringList warnings;
    if (selection) {
        apis << QStringLiteral("selection");
        capabilities << QStringLiteral("geom:bounds");
    }
    if (paths) apis << QStringLiteral("pathItems");
    if (text) apis << QStringLiteral("textFrames");
    if (artboards) apis << QStringLiteral("artboards");
    if (colour) apis << QStringLiteral("Color / Spot");
    if (helper) apis << QStringLiteral("VX 辅助库");
    if (dialog) apis << QStringLiteral("ScriptUI Dialog");
    if (prompt) apis << QStringLiteral("prompt()");
    if (files || exports) {
        apis << QStringLiteral("File / Export");
        capabilities << QStringLiteral("fs:export");
        warnings << QStringLiteral("包含本地文件/导出操作，已自动声明 fs:export 沙箱权限。");
    }
    if (menu) {
        apis << QStringLiteral("executeMenuCommand");
        capabilities << QStringLiteral("doc:menuCommand");
        warnings << QStringLiteral("包含宿主菜单命令调用，将在核心加速后通过受控原生桥接执行。");
    }
    if (apis.isEmpty()) apis << QStringLiteral("General JSX");
    QStringList uniqueCapabilities;
    for (const QString& c : capabilities)
        appendOnce(uniqueCapabilities, c);

    QVariantList params = extractJsxParams(probe);
    // Text that touches nothing of Illustrator is checked to be a script at all: a licence or a
    // note picked by mistake would otherwise pass as a fast native script. Compiling is the
    // costliest step of an analysis, so only texts of a note's size are checked.
    if (apis == QStringList{QStringLiteral("General JSX")} && params.isEmpty() && !alt &&
        probe.size() <= kScriptCheckMaxChars) {
        if (const int line = legacyScriptSyntaxErrorLine(probe); line != 0)
            return refusal(
                m, QStringLiteral("暂不支持 (不是脚本)"),
                QStringLiteral("这段内容不是可识别的 JavaScript / ExtendScript 脚本%1，请确认选择的是 "
                               "Illustrator 的 .jsx 脚本源码。")
                    .arg(line > 0 ? QStringLiteral("（第 %1 行无法解析）").arg(line) : QString()),
                {});
    }
    QString tier, tierLabel, mode, summary;
    if (files || exports || menu) {
        tier = QStringLiteral("C");
        tierLabel = QStringLiteral("混合授权模式");
        mode = QStringLiteral("hybrid");
        summary = QStringLiteral(
            "核心文档遍历与几何计算已升级为 QuickJS-NG 原生执行，文件导出或菜单命令将走受控桥接权限。");
    } else if (dialog || prompt || !params.isEmpty()) {
        tier = QStringLiteral("B");
        tierLabel = QStringLiteral("UI 自动升级");
        mode = QStringLiteral("native");
        summary = QStringLiteral(
            "已将原 ExtendScript 弹窗自动升级为 Qt 原生参数表单，支持单击静默直跑与 Alt 调参。");
    } else {
        tier = QStringLiteral("A");
        tierLabel = QStringLiteral("纯原生极速");
        mode = QStringLiteral("native");
        summary =
            QStringLiteral("纯明文高性能可转译脚本，已重构为 0 联网、带原子 Undo 的 QuickJS-NG 离线胶囊。");
    }
    const QString code = transpileJsxTemplate(suggestedName, probe, tier, params, apis);

    m.insert(QStringLiteral("eligible"), true);
    m.insert(QStringLiteral("tier"), tier);
    m.insert(QStringLiteral("tierLabel"), tierLabel);
    m.insert(QStringLiteral("executionMode"), mode);
    m.insert(QStringLiteral("summary"), summary);
    m.insert(QStringLiteral("reason"), QString());
    m.insert(QStringLiteral("detectedApis"), apis);
    m.insert(QStringLiteral("capabilities"), uniqueCapabilities);
    m.insert(QStringLiteral("warnings"), warnings);
    m.insert(QStringLiteral("hasScriptUI"), dialog);
    m.insert(QStringLiteral("hasAlt"), dialog || prompt || alt || !params.isEmpty());
    m.insert(QStringLiteral("paramsSchema"), params);
    m.insert(QStringLiteral("generatedCode"), code);
    m.insert(QStringLiteral("iconKey"), suggestJsxIconKey(suggestedName, probe));
    m.insert(QStringLiteral("suggestedGroup"), suggestJsxGroupName(suggestedName, classifyHint, probe));
    return m;
}

LegacyScriptText readLegacyScriptFile(const QString& localPath) {
    LegacyScriptText r;
    const QFileInfo info(localPath);
    if (info.exists() && !info.isFile()) {
        r.tierLabel = QStringLiteral("读取失败");
        r.reason = QStringLiteral("不是普通文件，无法作为脚本读取：%1").arg(localPath);
        return r;
    }
    QFile file(localPath);
    if (!info.exists() || !file.open(QIODevice::ReadOnly)) {
        r.tierLabel = QStringLiteral("读取失败");
        r.reason = QStringLiteral("无法打开文件：%1").arg(localPath);
        return r;
    }
    // Read one byte past the limit: a file that grew after the size check is still caught.
    const QByteArray bytes = file.read(kMaxLegacyScriptBytes + 1);
    if (bytes.size() > kMaxLegacyScriptBytes) {
        r.tierLabel = QStringLiteral("文件过大");
        r.reason = QStringLiteral("文件超过 %1 MB，不像单个明文脚本，未导入：%2")
                       .arg(kMaxLegacyScriptBytes / (1024 * 1024))
                       .arg(localPath);
        return r;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decode =
            QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
        r.text = decode(bytes.mid(2));
        r.ok = true;
        return r;
    }
    if (bytes.contains('\0')) {
        r.tierLabel = QStringLiteral("暂不支持 (二进制)");
        r.reason = QStringLiteral("文件含有二进制内容（可能是编译后的 .jsxbin 或 UTF-16 编码），请提供 UTF-8 "
                                  "明文 .jsx 源码：%1")
                       .arg(localPath);
        return r;
    }
    // A file marked as UTF-8 is UTF-8 whatever stray byte it holds: read in a code page, every
    // letter of it would be lost for the one.
    r.text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : decodeScriptBytes(bytes);
    r.ok = true;
    return r;
}

QVariantMap analyzeJsxSourceFile(const QString& pathOrUrl) {
    const QString path = toLocalFilePath(pathOrUrl);
    const LegacyScriptText read = readLegacyScriptFile(path);
    if (!read.ok) return unreadable(read.tierLabel, read.reason);
    const QString fileName = QFileInfo(path).fileName();
    return analyzeJsxSource(read.text, completeBaseName(fileName), fileName, QString());
}

} // namespace tesk::desktop

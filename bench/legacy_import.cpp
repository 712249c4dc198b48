// The legacy script import on large inputs. legacy-analysis: the whole analysis of a generated
// 2 MB ExtendScript file against reading the same file and compiling it with QuickJS-NG
// (compile only). legacy-hostile: the cost per megabyte of the slowest of the hostile inputs at
// 4 MB against that of a realistic script at 1 MB.

#include "BenchSupport.h"

#include "jsx/JsxAnalysis.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <quickjs.h>

#include <cstdio>
#include <iterator>
#include <vector>

using namespace tesk::desktop;

namespace {

// Functions, ScriptUI dialogs with label and field pairs, prompts, path loops, strings and
// Chinese comments; all of it valid JavaScript.
QString realisticScript(qsizetype bytes) {
    // The text grows in UTF-8, each step encoded once, and is decoded once at the end: measuring
    // the whole string after every step made building 2 MB take minutes.
    QByteArray s = QByteArrayLiteral("// Illustrator\n");
    s.reserve(bytes + 1024);
    for (int n = 0; s.size() < bytes; ++n) {
        s += QStringLiteral("// 第 %1 段：给选中的对象做外扩刀线并统计路径\n"
                            "function step%1(doc) {\n"
                            "  var win = new Window('dialog', '设置 %1');\n"
                            "  win.add('statictext', undefined, '外扩距离(mm):');\n"
                            "  var e%1 = win.add('edittext', undefined, '2.5');\n"
                            "  var count = 0;\n"
                            "  for (var i = 0; i < doc.pathItems.length; i++) { count += "
                            "doc.pathItems[i].pathPoints.length; }\n"
                            "  var name = prompt('专色名称', 'DieCut_%1');\n"
                            "  var label = \"路径 \" + count + ' 个，名称 ' + name;\n"
                            "  return label;\n"
                            "}\n")
                 .arg(n)
                 .toUtf8();
    }
    return QString::fromUtf8(s);
}

// As many copies of `unit` as reach `bytes` of UTF-8, counted from the unit's own length.
QString repeatTo(const QString& unit, qsizetype bytes) {
    const qsizetype unitBytes = unit.toUtf8().size();
    return unit.repeated(bytes > 0 ? (bytes + unitBytes - 1) / unitBytes : 0);
}

void compileOnly(const QByteArray& source) {
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);
    JSValue v = JS_Eval(ctx, source.constData(), size_t(source.size()), "<bench>",
                        JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    if (JS_IsException(v)) {
        std::fprintf(stderr, "the generated script does not compile\n");
        std::exit(1);
    }
    JS_FreeValue(ctx, v);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.jsx");
    const QString script = realisticScript(2 * 1024 * 1024);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(script.toUtf8());
    }
    const auto analyse = [&] {
        const QVariantMap a = analyzeJsxSourceFile(path);
        if (!a.value("eligible").toBool()) std::exit(1);
    };
    const auto readAndCompile = [&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) std::exit(1);
        compileOnly(f.readAll());
    };
    // Each side takes over a hundred milliseconds on the file: one call of each a round.
    const std::vector<double> t =
        tesk::bench::medianTimesInTurns<std::milli>(7, {{1, analyse}, {1, readAndCompile}});
    const double analysis = t[0], baseline = t[1];
    std::printf("legacy-analysis: ratio %.2f (analysis of a 2 MB script %.1f ms, read and compile %.1f ms, "
                "goal <= 1.0)\n",
                analysis / baseline, analysis, baseline);

    const double mb = 1024.0 * 1024.0;
    const QString realistic = realisticScript(1024 * 1024);
    struct Hostile {
        const char* name;
        QString text;
    };
    const qsizetype four = 4 * 1024 * 1024;
    QString binary;
    for (int i = 0; binary.size() < four; ++i)
        binary += QChar(ushort(1 + (i * 7919) % 0xD7FF));
    const Hostile hostile[] = {
        {"labels without add(", repeatTo(QStringLiteral("w.add('statictext', undefined, 'label');\n"), four)},
        {"add( without edittext", repeatTo(QStringLiteral("w.add('button', undefined, 'x'); add( "), four)},
        {"one 4 MB line",
         QStringLiteral("var s = '") + QString(four, QLatin1Char('x')) + QStringLiteral("';")},
        {"fifteen escaped bytes",
         repeatTo(
             QStringLiteral("'\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41' "),
             four)},
        {"nested quotes",
         repeatTo(QStringLiteral("statictext \"'\"'\"' add('edittext', \"'\"'\" , '"), four)},
        {"fields and spaces",
         repeatTo(QStringLiteral("add('edittext',x,") + QString(40, QLatin1Char(' ')), four)},
        {"binary", binary},
    };
    // The realistic script, then each hostile input, one analysis of each a round: each takes
    // tens of milliseconds or more.
    std::vector<tesk::bench::Side> sides{{1, [&] { analyzeJsxSource(realistic, "x", "x.jsx", {}); }}};
    for (const Hostile& h : hostile)
        sides.push_back({1, [&h] { analyzeJsxSource(h.text, "x", "x.jsx", {}); }});
    const std::vector<double> perCall = tesk::bench::medianTimesInTurns<std::milli>(5, sides);
    const double realisticPerMb = perCall[0] / (realistic.toUtf8().size() / mb);
    double worst = 0;
    const char* worstName = "";
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        const double perMb = perCall[i + 1] / (hostile[i].text.toUtf8().size() / mb);
        if (perMb > worst) {
            worst = perMb;
            worstName = hostile[i].name;
        }
    }
    std::printf("legacy-hostile: ratio %.2f (slowest hostile input \"%s\" %.1f ms/MB at 4 MB, realistic "
                "script %.1f ms/MB, goal <= 3)\n",
                worst / realisticPerMb, worstName, worst, realisticPerMb);
    return 0;
}

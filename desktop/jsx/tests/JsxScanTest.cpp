// Script files, folders and pools on disk, hostile ones included, and every script of the
// public corpus beside the checkout.

#include "jsx/JsxScan.h"
#include "jsx/JsxAnalysis.h"
#include "jsx/ScriptPrecheck.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tesk::desktop;

namespace {

// Missing parent folders are made first, so a test can write "sub/deep/c.js" straight into an
// empty directory. A failed open ends just this helper, because ASSERT_TRUE returns from the
// function it stands in; the calling test goes on. The file is closed when f goes out of scope, so
// the bytes are on disk for the next call.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray pool(const QJsonArray& a) {
    return QJsonDocument(a).toJson();
}

} // namespace

// Each row of the table is written to disk and then read back by path, so decoding, the refusals
// and the analysis are exercised together. The temporary directory outlives the loop, which lets
// the URL check below reuse crlf.jsx.
TEST(JsxFiles, ReadsWhatAScriptFileCanBe) {
    QTemporaryDir dir;
    const QString d = dir.path();
    struct Case {
        const char* name;
        QByteArray bytes;
        // Decides which checks a row gets: when set, tier D and this exact label are expected and
        // text stays null; when null, the file must be eligible and text must be set.
        const char* tierLabel; // of the refusal, or null when analysed
        const char* text;      // a text the analysed source must hold
    };
    // The length is given because every ASCII letter in UTF-16 carries a zero byte, at which a
    // plain C string would end. There are 11 code units, hence 22 bytes. The FF FE mark matches
    // the memory layout of a little-endian host.
    const QByteArray utf16 =
        QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"alert('中');"), 22);
    // Some literals are split, as in "\x93" "Don", because a hex escape takes in every hex digit
    // that follows: unsplit, the D would join the escape. The ELF row passes its length of 7,
    // since the bytes include zeros.
    const Case cases[] = {
        {"bom.jsx", QByteArray("\xEF\xBB\xBF#include 'x'\n"), "暂不支持 (外部依赖)", nullptr},
        {"crlf.jsx", QByteArray("var a = 1;\r\nalert(a);\r\n"), nullptr, "alert(a)"},
        // Marked as UTF-8: a stray byte costs that byte, not every letter.
        {"bom-stray.jsx", QByteArray("\xEF\xBB\xBF// \xE5\xA4\x96\xE6\x89\xA9\nvar s = '\xA9';\nalert(1);"),
         nullptr, "// 外扩\nvar s = '\uFFFD'"},
        // Without a byte-order mark, in the code page the script was written in.
        {"latin1.jsx", QByteArray("// caf\xE9\nalert(1);"), nullptr, "// café\nalert(1)"},
        {"cp1252.jsx",
         QByteArray("alert('\x93"
                    "Don\x92t\x94 \x80 5');"),
         nullptr, "alert('“Don’t” € 5')"},
        {"gbk.jsx", QByteArray("// \xCD\xE2\xC0\xA9\xB5\xB6\xCF\xDF\nalert(1);"), nullptr,
         "// 外扩刀线\nalert(1)"},
        {"utf16.jsx", utf16, nullptr, "alert('中')"},
        {"utf16-nobom.jsx", QByteArray(reinterpret_cast<const char*>(u"alert(1);"), 18), "暂不支持 (二进制)",
         nullptr},
        // Picked by mistake: a note that is no script at all is refused, not taken for a fast one.
        {"notes.jsx", QByteArray("Permission is hereby granted, free of charge, to any person.\n"),
         "暂不支持 (不是脚本)", nullptr},
        {"directive.jsx", QByteArray("#target illustrator\n#strict on\nvar n = 1;\n$.writeln(n);\n"), nullptr,
         "$.writeln(n)"},
        {"directive-cr.jsx", QByteArray("#target illustrator\r#strict on\rvar n = 1;\r$.writeln(n);\r"),
         nullptr, "$.writeln(n)"},
        {"binary.jsx",
         QByteArray("\x7F"
                    "ELF\0\0\1",
                    7),
         "暂不支持 (二进制)", nullptr},
        {"renamed.jsx", QByteArray("@JSXBIN@ES@2.0@MyBbyBn0ABJAnAEjzFjBjMjFjSjUBfRBFeFjIjFjMjMjPff0DzACByB"),
         "暂不支持 (加密/混淆)", nullptr},
    };
    for (const Case& c : cases) {
        write(d + "/" + c.name, c.bytes);
        const QVariantMap a = analyzeJsxSourceFile(d + "/" + c.name);
        if (c.tierLabel) {
            EXPECT_EQ(a.value("tier").toString(), "D") << c.name;
            EXPECT_EQ(a.value("tierLabel").toString(), QString::fromUtf8(c.tierLabel)) << c.name;
        } else {
            EXPECT_TRUE(a.value("eligible").toBool()) << c.name << a.value("reason").toString().toStdString();
            EXPECT_TRUE(a.value("originalJsx").toString().contains(QString::fromUtf8(c.text))) << c.name;
            EXPECT_EQ(a.value("fileName").toString(), QString::fromUtf8(c.name));
        }
    }
    // A file URL is accepted in place of a path, and the suggested name is the file name without
    // its extension.
    EXPECT_EQ(analyzeJsxSourceFile(QUrl::fromLocalFile(d + "/crlf.jsx").toString()).value("suggestedName"),
              "crlf");

    // Eight mebibytes are refused unread; a four-mebibyte single line is analysed.
    write(d + "/big.jsx", QByteArray(8 * 1024 * 1024, 'a'));
    EXPECT_EQ(analyzeJsxSourceFile(d + "/big.jsx").value("tierLabel").toString(), "文件过大");
    // The one API call stands after the 4 MiB string, so finding "selection" shows that the
    // analysis got past the long literal to the end of the line.
    write(d + "/line.jsx", "var s = '" + QByteArray(4 * 1024 * 1024, 'x') + "'; app.selection;");
    const QVariantMap line = analyzeJsxSourceFile(d + "/line.jsx");
    EXPECT_TRUE(line.value("eligible").toBool());
    EXPECT_EQ(line.value("detectedApis").toStringList(), QStringList{"selection"});

    // Neither a FIFO nor a device behind a .jsx name is read (either would block or never end).
    ASSERT_EQ(mkfifo(QFile::encodeName(d + "/fifo.jsx").constData(), 0600), 0);
    EXPECT_EQ(analyzeJsxSourceFile(d + "/fifo.jsx").value("tierLabel").toString(), "读取失败");
    ASSERT_TRUE(QFile::link("/dev/zero", d + "/zero.jsx"));
    EXPECT_EQ(analyzeJsxSourceFile(d + "/zero.jsx").value("tierLabel").toString(), "读取失败");
}

// The tree mixes scripts with entries that must not become rows. The tier counts are the real
// check: a hidden script read by mistake, or a.jsx met again through the loop, would add to them.
TEST(JsxFiles, ScansAFolderTree) {
    QTemporaryDir dir;
    const QString d = dir.path();
    write(d + "/a.jsx", "alert(1);");
    write(d + "/sub/B.JSX", "var w = new Window('dialog');");
    write(d + "/sub/deep/c.js", "doc.exportFile(f);");
    write(d + "/sub/d.jsxbin", "@JSXBIN@");
    write(d + "/.hidden.jsx", "alert(2);");
    write(d + "/.hid/e.jsx", "alert(3);");
    write(d + "/x.json.d/f.jsx", "var _0xabcd;");
    // Following this link would reach a.jsx again as sub/loop/a.jsx, and then again one level
    // deeper each time round.
    ASSERT_TRUE(QFile::link(d, d + "/sub/loop"));        // a link back up
    ASSERT_TRUE(QFile::link("/dev/zero", d + "/z.jsx")); // a device
    ASSERT_EQ(mkfifo(QFile::encodeName(d + "/p.jsx").constData(), 0600), 0);

    // Blanks around the path, as a pasted one may have, are dropped before it is looked up.
    const QVariantMap r = scanJsxSources(QStringLiteral("  ") + d + QStringLiteral(" "));
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_EQ(r.value("sourceType").toString(), "folder");
    QStringList listed;
    for (const QVariant& v : r.value("items").toList())
        listed << v.toMap().value("filePath").toString();
    // One row for each tier makes four. The eligible three and the encrypted one add up to the
    // same four.
    EXPECT_EQ(r.value("total").toInt(), 4) << listed.join(" ").toStdString();
    EXPECT_EQ(r.value("tierA").toInt(), 1);
    EXPECT_EQ(r.value("tierB").toInt(), 1);
    EXPECT_EQ(r.value("tierC").toInt(), 1);
    EXPECT_EQ(r.value("tierD").toInt(), 1);
    EXPECT_EQ(r.value("encryptedCount").toInt(), 1);
    EXPECT_EQ(r.value("eligibleCount").toInt(), 3);
    for (const QVariant& v : r.value("items").toList()) {
        const QVariantMap row = v.toMap();
        // The number of keys in a row is fixed here, so a field added to or taken from the scan
        // rows must change this figure too. A poolIndex of -1 marks a row that came from a file of
        // its own, not from a pool entry.
        EXPECT_EQ(row.size(), 13);
        EXPECT_EQ(row.value("poolIndex").toInt(), -1);
        // Catches hidden files and anything inside hidden folders alike. It relies on the
        // temporary directory itself having no dot-led folder in its path.
        EXPECT_FALSE(row.value("filePath").toString().contains("/."));
    }

    QTemporaryDir many;
    for (int i = 0; i < 600; ++i)
        write(many.path() + QStringLiteral("/s%1.jsx").arg(i), "alert(1);");
    // The total counts the rows kept, not the files found: with 600 scripts on disk it stops at
    // the limit. The limit must stay at or below 600 for this to hold.
    EXPECT_EQ(scanJsxSources(many.path()).value("total").toInt(), kMaxScannedScriptFiles);
}

TEST(JsxFiles, ScansPoolsAndReadsEntries) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // The upper-case extension here and the upper-case scheme below show that neither is compared
    // by case.
    const QString p = d + "/scripts_pool.JSON";
    // The number and the bare string are no script entries, yet each keeps its row. Dropping them
    // would shift later rows away from the array positions that readJsonPoolEntry takes.
    write(p, pool({QJsonObject{{"name", "刀线"}, {"code", "alert(1)"}, {"classify", "包装,盒"}},
                   QJsonObject{{"code", "var w = new Window('dialog');"}}, 7, QStringLiteral("x")}));
    const QVariantMap r = scanJsxSources(QStringLiteral("FILE://") + p);
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    const QVariantList items = r.value("items").toList();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].toMap().value("classify").toString(), "包装,盒");
    // A classify value with several parts gives its first as the group: "包装,盒" becomes "包装".
    EXPECT_EQ(items[0].toMap().value("suggestedGroup").toString(), "包装");
    EXPECT_EQ(items[1].toMap().value("name").toString(), "脚本 #2");
    EXPECT_EQ(items[1].toMap().value("classify").toString(), "我的本地");
    EXPECT_EQ(items[2].toMap().value("tier").toString(), "D");
    EXPECT_EQ(items[3].toMap().value("poolIndex").toInt(), 3);
    EXPECT_EQ(items[3].toMap().value("filePath").toString(), "");
    // An entry read again to be stored bears the name its row showed, a nameless one too.
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(readJsonPoolEntry(p, i).value("suggestedName").toString(),
                  items[i].toMap().value("name").toString())
            << i;
    // A pool entry must convert exactly as the same code does when analysed directly under the
    // name its row showed.
    EXPECT_EQ(readJsonPoolEntry(p, 1).value("generatedCode").toString(),
              analyzeJsxSource("var w = new Window('dialog');", "脚本 #2", "脚本 #2.jsx", QString())
                  .value("generatedCode")
                  .toString());
    EXPECT_EQ(readJsonPoolEntry(p, -1).value("reason").toString(), "索引越界");
    // Four entries make 3 the last valid index, so 4 is the first one past the end.
    EXPECT_EQ(readJsonPoolEntry(p, 4).value("reason").toString(), "索引越界");

    struct Failure {
        const char* file;
        QByteArray bytes;
        const char* scanError;
        // Null skips the entry check for that row. The two functions word the same failure
        // differently, hence two columns.
        const char* entryReason;
    };
    // notes.txt holds a valid empty array and is still refused, so the file name decides before
    // the content does. Broken JSON and JSON that is not an array share one message.
    const Failure failures[] = {
        {"obj.json", "{\"name\": 1}", "JSON 格式不是脚本数组（支持 scripts_pool.json 格式）",
         "JSON 不是脚本数组"},
        {"bad.json", "[{", "JSON 格式不是脚本数组（支持 scripts_pool.json 格式）", "JSON 不是脚本数组"},
        {"notes.txt", "[]", "请选择脚本目录或 scripts_pool.json 文件", nullptr},
    };
    for (const Failure& f : failures) {
        write(d + "/" + f.file, f.bytes);
        const QVariantMap s = scanJsxSources(d + "/" + f.file);
        EXPECT_FALSE(s.value("ok").toBool());
        EXPECT_EQ(s.value("error").toString(), QString::fromUtf8(f.scanError)) << f.file;
        // A failed scan carries no items key at all, so callers have to look at ok first.
        EXPECT_FALSE(s.contains("items"));
        if (f.entryReason) {
            EXPECT_EQ(readJsonPoolEntry(d + "/" + f.file, 0).value("reason").toString(),
                      QString::fromUtf8(f.entryReason));
        }
    }
    EXPECT_EQ(scanJsxSources(d + "/missing").value("error").toString(), "路径不存在：" + d + "/missing");
    write(d + "/empty.json", "[]");
    EXPECT_EQ(scanJsxSources(d + "/empty.json").value("total").toInt(), 0);

    // The limit on scripts from a folder does not apply to pools: all 10000 entries come back,
    // each with its tier.
    QJsonArray big;
    for (int i = 0; i < 10000; ++i)
        big.append(QJsonObject{{"name", QStringLiteral("s%1").arg(i)}, {"code", "app.selection; alert(1);"}});
    write(d + "/big.json", pool(big));
    const QVariantMap b = scanJsxSources(d + "/big.json");
    EXPECT_EQ(b.value("total").toInt(), 10000);
    EXPECT_EQ(b.value("tierA").toInt(), 10000);
}

TEST(JsxCorpus, EveryPublicScriptIsAnalysedAndEveryConversionCompiles) {
    // The environment variable wins over the default, which is joined at compile time and so needs
    // TESK_SOURCE_DIR to be a string literal.
    const QString shared = qEnvironmentVariable("TESK_SHARED", QStringLiteral(TESK_SOURCE_DIR "/../shared"));
    const QString corpus = shared + "/corpus/jsx";
    // A missing corpus fails the test at once instead of letting the loop pass over nothing.
    ASSERT_TRUE(QFileInfo(corpus).isDir()) << "the script corpus is missing: " << corpus.toStdString();
    int files = 0, eligible = 0;
    QDirIterator it(corpus, {"*.jsx"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        const QVariantMap a = analyzeJsxSourceFile(path);
        const QString source = a.value("originalJsx").toString();
        ASSERT_TRUE(a.contains("tier")) << path.toStdString();
        EXPECT_NE(a.value("tierLabel").toString(), "暂不支持 (不是脚本)") << path.toStdString();
        // Whatever its encoding, no letter of the file is lost in reading it.
        EXPECT_FALSE(source.contains(QChar::ReplacementCharacter)) << path.toStdString();
        // Refused scripts have had their checks by now; what follows concerns the generated code
        // and its form.
        if (!a.value("eligible").toBool()) continue;
        ++eligible;
        // Tiers follow from what the file calls.
        const bool bridged = source.contains("executeMenuCommand") || source.contains("exportFile") ||
                             source.contains("saveAs") || source.contains("ExportOptions");
        if (bridged) {
            EXPECT_EQ(a.value("tier").toString(), "C") << path.toStdString();
        }
        // The pre-check compiles without running. It also refuses empty code, forbidden names and
        // old calls such as app.selection, so a conversion that leaves one of those behind fails
        // here as well.
        const ScriptPrecheckResult r = precheckScript(a.value("generatedCode").toString());
        EXPECT_TRUE(r.ok) << path.toStdString() << ": " << r.message.toStdString();
        // The form shows labels and defaults as the old dialog did, never as escapes.
        static const QRegularExpression escape(QStringLiteral("\\\\u[0-9A-Fa-f{]"));
        for (const QVariant& field : a.value("paramsSchema").toList()) {
            const QVariantMap f = field.toMap();
            for (const char* key : {"label", "defaultValue"})
                EXPECT_FALSE(escape.match(f.value(key).toString()).hasMatch())
                    << path.toStdString() << ": " << f.value(key).toString().toStdString();
        }
    }
    // Keeps the loop from passing on a corpus that has shrunk or gone empty; the check on eligible
    // below does the same for the conversions.
    EXPECT_GT(files, 150);
    // The licence beside the scripts is no script.
    const QVariantMap licence = analyzeJsxSourceFile(corpus + "/creold/LICENSE");
    EXPECT_EQ(licence.value("tierLabel").toString(), "暂不支持 (不是脚本)");
    EXPECT_TRUE(licence.value("reason").toString().startsWith(
        "这段内容不是可识别的 JavaScript / ExtendScript 脚本（第 "))
        << licence.value("reason").toString().toStdString();
    // One written in Windows-1252 keeps its curly apostrophes and accented names.
    const QString cp1252 = analyzeJsxSourceFile(corpus + "/creold/jsx/BeautifySwatchNames-Lite.jsx")
                               .value("originalJsx")
                               .toString();
    // The curly apostrophe is byte 0x92 in Windows-1252 but a control character in Latin-1, so
    // this line tells the two apart. The é of the next check is 0xE9 in both.
    EXPECT_TRUE(cp1252.contains(QStringLiteral("{name: 'Blackn’t', hex: '#020f03'}")));
    EXPECT_TRUE(cp1252.contains(QStringLiteral("{name: 'Cloisonné', hex: '#0773af'}")));
    EXPECT_GT(eligible, 0);
    const QVariantMap scan = scanJsxSources(corpus);
    ASSERT_TRUE(scan.value("ok").toBool());
    EXPECT_EQ(scan.value("total").toInt(), std::min(files, kMaxScannedScriptFiles));
}

// The agent's local file tools on real files: what they read, list and parse, and every way a
// path could reach outside the designer's folders — dot-dot, links planted inside the allowed
// folder, absolute paths elsewhere, device names — refused with the tools' own messages.

#include "agent/LocalFileTools.h"

#include "platform/AppPaths.h"
#include "platform/tests/PlatformTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tesk::desktop {
namespace {

// Builds real folder trees in temporary directories and checks the JSON that readLocalFile and
// listLocalDir return, success and refusal alike. The LocalFiles fixture passes a scope built by
// hand, with one allowed folder and a denied one inside it, while the last tests let
// LocalFileScope::forCurrentUser derive the scope from environment variables that they set first
// and put back afterwards. Path checks, line splitting, table parsing and drive roots are also
// tested alone, without files. The exact refusal texts matter: they tell a path stopped by the
// scope from one that doesn't exist.
const QString kReadRefused = "安全策略拦截：禁止读取系统目录文件";
const QString kListRefused = "安全策略拦截：禁止枚举系统目录";

// GoogleTest makes a new fixture object for each test, so each has its own tree, and links or
// files left by one test can't reach another. The tree is removed when root is destroyed.
class LocalFiles : public ::testing::Test {
protected:
    QTemporaryDir root;
    LocalFileScope scope;

    // A failed assertion here keeps the test body from running. Folders come before files because
    // write() doesn't create missing parents.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* d : {"home", "home/TESK-data", "home/.config", "home/sub", "outside"})
            ASSERT_TRUE(QDir().mkpath(at(d)));
        // The denied folder lies inside the allowed one, so a denial has to win over the
        // allowance. home/.config is not listed as denied: its refusal rests on the folder being
        // hidden.
        scope.allowedRoots = {at("home")};
        scope.deniedRoots = {at("home/TESK-data")};
        write("home/data.csv", "name,phone\n张三,123\n");
        write("home/TESK-data/cloud_session.json", R"({"refreshToken":"secret"})");
        write("home/.config/keys.txt", "secret");
        write("outside/secret.csv", "k,v\ntoken,secret\n");
    }
    // Joins without cleaning, so dot-dot parts reach the tools as written.
    QString at(const QString& rel) const { return root.filePath(rel); }
    // A failed assertion leaves only this helper, and the calling test goes on. The file closes as
    // f goes out of scope, so its bytes are there for the next read.
    void write(const QString& rel, const QByteArray& bytes) {
        QFile f(at(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void link(const QString& target, const QString& rel) { ASSERT_TRUE(QFile::link(target, at(rel))); }
    QJsonObject read(const QString& p, int rows = 200, int chars = 16000) {
        return readLocalFile(p, rows, chars, scope);
    }
    QJsonObject list(const QString& p, const QString& ext = {}, int max = 120) {
        return listLocalDir(p, ext, max, scope);
    }
    static QString error(const QJsonObject& o) { return o.value("error").toString(); }
    static QStringList names(const QJsonObject& listing) {
        QStringList out;
        for (const QJsonValue& e : listing.value("entries").toArray())
            out.append(e.toObject().value("name").toString());
        return out;
    }
};

// The Windows prefixes match as plain text on drive C, without a folder boundary, so
// c:/WindowsBackup is blocked too. The Unix ones end at a boundary and count only at the start of
// the path: /etcetera/a and /home/u/usr/a pass.
TEST(LocalFilePaths, SystemPrefixesAreBlockedAfterLowerCasingAndSlashes) {
    struct Case {
        const char* path;
        bool blocked;
    };
    for (const Case& c :
         {Case{"C:\\Windows\\System32\\drivers\\etc\\hosts", true}, Case{"c:/WindowsBackup/a.csv", true},
          Case{"C:\\Program Files2\\x.txt", true}, Case{"C:\\Program Files (x86)\\y", true},
          Case{"c:/ProgramData/Microsoft/z", true}, Case{"D:\\Windows\\a.csv", false},
          Case{"/etc/passwd", true}, Case{"/usr/share/x", true}, Case{"/System/Library", true},
          Case{"/etcetera/a", false}, Case{"/home/u/usr/a", false}})
        EXPECT_EQ(isBlockedSystemPath(c.path), c.blocked) << c.path;
}

TEST(LocalFilePaths, ReadableSuffixes) {
    for (const char* s : {"csv", "tsv", "txt", "json", "jsonl", "md", "xml", "yaml", "yml", "ini", "log"})
        EXPECT_TRUE(isReadableTextSuffix(s)) << s;
    // The check expects a lower-case suffix and refuses CSV, so a caller has to lower-case first.
    // js isn't taken for the start of json.
    for (const char* s : {"xlsx", "docx", "CSV", "", "pdf", "js"})
        EXPECT_FALSE(isReadableTextSuffix(s)) << s;
}

TEST_F(LocalFiles, QuotedPathsReadTheSameFile) {
    const QJsonObject plain = read(at("home/data.csv"));
    ASSERT_TRUE(plain.value("ok").toBool()) << error(plain).toStdString();
    EXPECT_EQ(read("  \"" + at("home/data.csv") + "\"  "), plain);
    EXPECT_EQ(read(at("home/da\"ta.csv")), plain) << "quotes inside are removed too";
    EXPECT_EQ(plain.value("fileName").toString(), "data.csv");
    // 11 bytes for the header line and 11 for the row, where the two Chinese characters take 3
    // bytes each: 6 + 1 + 3 + 1.
    EXPECT_EQ(plain.value("fileBytes").toDouble(), 22);
}

TEST_F(LocalFiles, EmptyAndMissingPaths) {
    EXPECT_EQ(error(read("  \"\" ")), "文件路径不能为空");
    EXPECT_EQ(error(list("  ")), "目录路径不能为空");
    EXPECT_EQ(error(read(at("home/none.csv"))), "文件不存在：" + at("home/none.csv"));
    EXPECT_EQ(error(read(at("home/sub"))), "文件不存在：" + at("home/sub")) << "a folder is not a file";
    EXPECT_EQ(error(list(at("home/none"))), "目录不存在：" + at("home/none"));
    EXPECT_EQ(error(list(at("home/data.csv"))), "目录不存在：" + at("home/data.csv"));
    const QJsonObject failed = read(at("home/none.csv"));
    EXPECT_EQ(failed.keys(), (QStringList{"error", "ok"})) << "a failure carries ok and error only";
}

// Everything below reaches, or tries to reach, what lies outside the designer's folders.
TEST_F(LocalFiles, PathsThatLandOutsideTheScopeAreRefused) {
    // These links show that a path is judged by where it ends up. Their own names sit in the
    // allowed folder, so a check of the text alone would let them through.
    link(at("outside/secret.csv"), "home/planted.csv");
    link(at("outside"), "home/planted-dir");
    link(at("home/TESK-data/cloud_session.json"), "home/session.json");
    link(at("home/TESK-data"), "home/data-dir");
    link(at("home/.config/keys.txt"), "home/keys.txt");
    link("/etc/hostname", "home/hostname.txt");
    link(at("home/planted.csv"), "home/chain.csv"); // a link to a link out

    const QStringList refusedReads = {
        at("outside/secret.csv"),         // an absolute path elsewhere
        at("home/../outside/secret.csv"), // dot-dot out of the folder
        at("home/sub/../../outside/secret.csv"),
        at("home/planted.csv"), // links planted inside the folder
        at("home/planted-dir/secret.csv"),
        at("home/chain.csv"),
        at("home/hostname.txt"),
        at("home/session.json"), // the program's own secrets, directly and by link
        at("home/TESK-data/cloud_session.json"),
        at("home/data-dir/cloud_session.json"),
        at("home/.config/keys.txt"), // hidden folders hold other programs' keys
        at("home/keys.txt"),
    };
    for (const QString& p : refusedReads)
        EXPECT_EQ(error(read(p)), kReadRefused) << p.toStdString();

    for (const QString& p : {at("outside"), at("home/.."), at("home/planted-dir"), at("home/data-dir"),
                             at("home/TESK-data"), at("home/.config"), QString("/etc")})
        EXPECT_EQ(error(list(p)), kListRefused) << p.toStdString();

    // Inside the folder, dot-dot and links that stay inside are fine.
    link(at("home/data.csv"), "home/sub/alias.csv");
    EXPECT_TRUE(read(at("home/sub/../data.csv")).value("ok").toBool());
    EXPECT_TRUE(read(at("home/sub/alias.csv")).value("ok").toBool());
    EXPECT_TRUE(list(at("home/sub/..")).value("ok").toBool());
}

TEST_F(LocalFiles, DeviceNamesStreamsAndNetworkPathsAreRefusedUnseen) {
    // The fixture creates none of these paths, yet the answer is the refusal and not the
    // missing-file text, so the name is judged before the disk is asked. Device names count in
    // upper and lower case, with a suffix, and with a blank before the suffix, as in aux .txt.
    for (const QString& p :
         {at("home/con.csv"), at("home/NUL"), at("home/sub/com1.txt"), at("home/lpt9.log"),
          at("home/aux .txt"), QString("\\\\.\\PhysicalDrive0"), QString("\\\\?\\C:\\Windows\\win.ini"),
          QString("//server/share/a.csv"), QString("\\\\server\\share\\a.csv"), at("home/data.csv:secret"),
          QString("C:data.csv:x")})
        EXPECT_EQ(error(read(p)), kReadRefused) << p.toStdString();
    EXPECT_EQ(error(list("\\\\server\\share")), kListRefused);
    EXPECT_EQ(error(list(at("home/CON"))), kListRefused);

    // A named pipe would block the reader for ever; it is no regular file.
    ASSERT_EQ(mkfifo(at("home/pipe.csv").toUtf8().constData(), 0600), 0);
    EXPECT_EQ(error(read(at("home/pipe.csv"))), "文件不存在：" + at("home/pipe.csv"));
}

TEST_F(LocalFiles, ListingsFilterSortAndLimit) {
    for (const char* f : {"b.PNG", "a.png", "C.jpg", "d.pdf", "e.csv", "Z.txt", ".hidden.png"})
        write(QString("home/sub/") + f, "x");
    ASSERT_TRUE(QDir().mkpath(at("home/sub/folder.png")));
    link(at("outside/secret.csv"), "home/sub/out.csv");
    link(at("home/data.csv"), "home/sub/in.csv");

    const QJsonObject all = list(at("home/sub"));
    ASSERT_TRUE(all.value("ok").toBool()) << error(all).toStdString();
    EXPECT_EQ(names(all),
              (QStringList{"C.jpg", "Z.txt", "a.png", "b.PNG", "d.pdf", "e.csv", "folder.png", "in.csv"}))
        << "sorted by code unit, folders mixed in, hidden entries and links out left out";
    EXPECT_EQ(all.value("totalCount").toDouble(), 8);
    EXPECT_FALSE(all.value("truncated").toBool());
    // The temporary folder may itself be reached through a link, so the expected path is resolved
    // first.
    EXPECT_EQ(all.value("dirPath").toString(),
              QDir::toNativeSeparators(QFileInfo(at("home/sub")).canonicalFilePath()));
    const QJsonObject folder = all.value("entries").toArray().at(6).toObject();
    EXPECT_TRUE(folder.value("isDir").toBool());
    EXPECT_EQ(folder.value("ext").toString(), "png");
    const QJsonObject upper = all.value("entries").toArray().at(3).toObject();
    EXPECT_EQ(upper.value("ext").toString(), "png");
    EXPECT_EQ(upper.value("bytes").toDouble(), 1);
    EXPECT_EQ(upper.value("path").toString(),
              QDir::toNativeSeparators(QFileInfo(at("home/sub")).canonicalFilePath() + "/b.PNG"));

    // Pieces are trimmed, lose a leading dot or star and dot, and are compared without case; empty
    // pieces are skipped. folder.png drops out once a filter is given.
    EXPECT_EQ(names(list(at("home/sub"), " .PNG, jpg ,, *.PDF ")),
              (QStringList{"C.jpg", "a.png", "b.PNG", "d.pdf"}))
        << "dotted, bare and starred pieces in any case, files only";
    // A limit below one is raised to one, so the caller still sees an entry and the truncated
    // flag.
    for (int limit : {0, -5}) {
        const QJsonObject one = list(at("home/sub"), {}, limit);
        EXPECT_EQ(one.value("entries").toArray().size(), 1);
        EXPECT_TRUE(one.value("truncated").toBool());
    }
    // 210 new files and the 8 entries from before make 218. The limit of 1000 is lowered to 200,
    // while totalCount is taken before the cut and still tells how many there are.
    for (int i = 0; i < 210; ++i)
        write(QStringLiteral("home/sub/n%1.txt").arg(i, 3, 10, QChar('0')), "");
    const QJsonObject capped = list(at("home/sub"), {}, 1000);
    EXPECT_EQ(capped.value("entries").toArray().size(), 200);
    EXPECT_EQ(capped.value("totalCount").toDouble(), 218);
    EXPECT_TRUE(capped.value("truncated").toBool());

    ASSERT_TRUE(QDir().mkpath(at("home/empty")));
    const QJsonObject empty = list(at("home/empty"));
    EXPECT_TRUE(empty.value("ok").toBool());
    EXPECT_EQ(empty.value("totalCount").toDouble(), 0);
}

TEST(DelimitedLines, QuotesSeparatorsAndBlanks) {
    struct Case {
        QString line;
        QStringList fields;
    };
    // A quote opens a quoted field only as its first character: where a blank comes before it, the
    // quotes stay as text. Inside quotes a doubled quote stands for one and the separator is plain
    // text; an unclosed quote runs to the end of the line, and text after the closing quote is
    // appended. Fields are trimmed afterwards, quoted ones too. An empty line gives one empty
    // field.
    const Case cases[] = {
        {"a,\"b,c\",d", {"a", "b,c", "d"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"a,b,", {"a", "b", ""}},
        {"a, \"b\",c", {"a", "\"b\"", "c"}},
        {"\"  padded  \" , y", {"padded", "y"}},
        {"\"open,never closed", {"open,never closed"}},
        {"\"q\"tail,z", {"qtail", "z"}},
        {"", {""}},
        {"ab\"c", {"ab\"c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitDelimitedLine(c.line, ','), c.fields) << c.line.toStdString();
    EXPECT_EQ(splitDelimitedLine("a\tb,c\t", '\t'), (QStringList{"a", "b,c", ""}));
}

TEST(DelimitedTables, HeadersRowsAndLimits) {
    const QJsonObject t = parseDelimitedTable("名称,,价格\r\n\r\n苹果\n梨,2,3,4,5\r  \n桃,1,9\n", ',', 200);
    // Rows are fitted to the three headers: 苹果 is short and gets empty strings, and the 4 and 5 of
    // the second row have no column and are dropped. The nameless header stays empty in headers,
    // but its key in the rows is col_2, counted from one.
    EXPECT_EQ(t.value("headers").toArray(), (QJsonArray{"名称", "", "价格"}));
    EXPECT_EQ(t.value("totalRows").toDouble(), 3) << "blank lines do not count";
    EXPECT_EQ(t.value("returnedRows").toDouble(), 3);
    EXPECT_FALSE(t.value("truncated").toBool());
    const QJsonArray rows = t.value("rows").toArray();
    EXPECT_EQ(rows.at(0).toObject(), (QJsonObject{{"名称", "苹果"}, {"col_2", ""}, {"价格", ""}}));
    EXPECT_EQ(rows.at(1).toObject(), (QJsonObject{{"名称", "梨"}, {"col_2", "2"}, {"价格", "3"}}));

    const QJsonObject headerOnly = parseDelimitedTable("a,b\n", ',', 10);
    EXPECT_EQ(headerOnly.value("totalRows").toDouble(), 0);
    EXPECT_EQ(headerOnly.value("returnedRows").toDouble(), 0);
    EXPECT_FALSE(headerOnly.value("truncated").toBool());
    EXPECT_TRUE(headerOnly.value("rows").toArray().isEmpty());

    // With only blank lines there is no header, and the result comes without returnedRows and
    // truncated, so a caller can't count on those keys. The format follows from the separator.
    const QJsonObject blank = parseDelimitedTable(" \n\t\n", '\t', 10);
    EXPECT_EQ(blank.keys(), (QStringList{"format", "headers", "ok", "rows", "totalRows"}));
    EXPECT_EQ(blank.value("format").toString(), "tsv");

    QString many = "k\n";
    for (int i = 0; i < 600; ++i)
        many += QString::number(i) + "\n";
    // The row limit is held within 1 to 500: 0 gives one row, and 800 gives 500 of the 600.
    EXPECT_EQ(parseDelimitedTable(many, ',', 0).value("rows").toArray().size(), 1);
    EXPECT_EQ(parseDelimitedTable(many, ',', 800).value("rows").toArray().size(), 500);
    EXPECT_TRUE(parseDelimitedTable(many, ',', 800).value("truncated").toBool());

    const QJsonObject dup = parseDelimitedTable("x,x\n1,2\n", ',', 5);
    EXPECT_EQ(dup.value("rows").toArray().at(0).toObject(), (QJsonObject{{"x", "2"}}))
        << "the later column wins";
}

TEST_F(LocalFiles, EncodingsDecodeToTheSameText) {
    const QString text = QStringLiteral("品名,数量\n岚舟胶囊,12\n");
    write("home/utf8.csv", text.toUtf8());
    write("home/bom.csv", "\xEF\xBB\xBF" + text.toUtf8());
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    write("home/utf16.csv", "\xFF\xFE" + QByteArray(utf16.encode(text)));
    QStringEncoder gbk("GB18030");
    // Whether Qt can encode GB18030 depends on how it was built, so the test stops here rather
    // than go on with a file that holds no usable text.
    ASSERT_TRUE(gbk.isValid());
    write("home/gbk.csv", gbk.encode(text));
    const QJsonObject expected = read(at("home/utf8.csv"));
    // The reference is checked first; otherwise two results that both lack rows would compare as
    // equal. Only rows are compared below, since the file sizes differ with the encoding.
    ASSERT_EQ(expected.value("rows").toArray().at(0).toObject().value("品名").toString(), "岚舟胶囊");
    for (const char* f : {"home/bom.csv", "home/utf16.csv", "home/gbk.csv"})
        EXPECT_EQ(read(at(f)).value("rows"), expected.value("rows")) << f;
}

TEST_F(LocalFiles, JsonFilesAreParsedOrFallBackToText) {
    QJsonArray items;
    for (int i = 0; i < 1200; ++i)
        items.append(i);
    write("home/list.json", QJsonDocument(items).toJson());
    const QJsonObject arr = read(at("home/list.json"));
    EXPECT_EQ(arr.value("format").toString(), "json");
    EXPECT_EQ(arr.value("data").toArray().size(), 200);
    EXPECT_EQ(arr.value("totalItems").toDouble(), 1200);
    EXPECT_TRUE(arr.value("truncated").toBool());

    write("home/obj.json", R"({"sku": "A-01", "rows": [1, 2]})");
    const QJsonObject obj = read(at("home/obj.json"));
    EXPECT_EQ(obj.value("data").toObject().value("sku").toString(), "A-01");
    EXPECT_FALSE(obj.contains("totalItems"));
    EXPECT_FALSE(obj.contains("truncated"));

    write("home/broken.json", "{ not json");
    // A parse failure is no error for the caller: the format stays json and the raw text comes in
    // content in place of data.
    const QJsonObject broken = read(at("home/broken.json"));
    EXPECT_EQ(broken.value("format").toString(), "json");
    EXPECT_EQ(broken.value("content").toString(), "{ not json");
    EXPECT_FALSE(broken.value("truncated").toBool());
}

// A JSON file reaches the model within the character limit as any text does: an array keeps the
// items that fit, an object too large goes out as cut text.
TEST_F(LocalFiles, JsonFilesAreCutToTheCharacterLimit) {
    QJsonArray rows;
    for (int i = 0; i < 300; ++i)
        rows.append(QJsonObject{{"sku", QString("A-%1").arg(i)}, {"note", QString(90, QChar(u'字'))}});
    write("home/rows.json", QJsonDocument(rows).toJson());
    // 500 rows would let all 300 items through, so only the 2000 characters cut. An item takes 113
    // to 115 characters in compact form, plus a comma between items, so at most 17 fit: 17 make
    // 1946 characters and 18 would make 2061.
    const QJsonObject arr = read(at("home/rows.json"), 500, 2000);
    const QJsonArray kept = arr.value("data").toArray();
    EXPECT_GE(kept.size(), 1);
    EXPECT_LT(kept.size(), 300);
    EXPECT_LE(QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)).size(), 2000);
    EXPECT_EQ(kept.at(0).toObject().value("sku").toString(), "A-0");
    EXPECT_EQ(arr.value("totalItems").toDouble(), 300);
    EXPECT_TRUE(arr.value("truncated").toBool());
    // One item larger than the limit still comes back alone, never an empty array.
    const QJsonObject wideItem{{"note", QString(400, QChar(u'字'))}};
    // An item is 411 characters long in compact form, above even the 256 to which a smaller limit
    // is raised for text files, so it is too long whichever of the two applies.
    write("home/wide.json", QJsonDocument(QJsonArray{wideItem, wideItem}).toJson());
    EXPECT_EQ(read(at("home/wide.json"), 500, 10).value("data").toArray(), QJsonArray{wideItem});

    QJsonObject big;
    big.insert("rows", rows);
    write("home/big.json", QJsonDocument(big).toJson(QJsonDocument::Compact));
    const QJsonObject obj = read(at("home/big.json"), 200, 3000);
    EXPECT_EQ(obj.value("format").toString(), "json");
    EXPECT_FALSE(obj.contains("data"));
    EXPECT_EQ(obj.value("content").toString().size(), 3000);
    EXPECT_TRUE(obj.value("content").toString().startsWith(R"({"rows":[{"note":")"));
    EXPECT_TRUE(obj.value("truncated").toBool());
}

TEST_F(LocalFiles, TextFilesAreCutToTheCharacterLimit) {
    // 40000 characters exceed both ends of the range: a limit of 100 is raised to 256 and one of
    // 50000 is lowered to 32000. A jsonl file is read as text and isn't parsed.
    write("home/a.jsonl", QByteArray(40000, 'x'));
    write("home/b.yaml", "k: v\n");
    EXPECT_EQ(read(at("home/a.jsonl"), 200, 100).value("content").toString().size(), 256);
    const QJsonObject big = read(at("home/a.jsonl"), 200, 50000);
    EXPECT_EQ(big.value("content").toString().size(), 32000);
    EXPECT_TRUE(big.value("truncated").toBool());
    EXPECT_EQ(big.value("format").toString(), "jsonl");
    EXPECT_EQ(read(at("home/b.yaml")).value("content").toString(), "k: v\n");
}

TEST_F(LocalFiles, UnsupportedSuffixesAndTheSizeLimit) {
    write("home/sheet.XLSX", "PK");
    write("home/README", "x");
    EXPECT_EQ(error(read(at("home/sheet.XLSX"))),
              "暂不支持直接读取 .xlsx 文件（支持 csv / tsv / json / txt / md 等纯文本数据文件）");
    EXPECT_EQ(error(read(at("home/README"))),
              "暂不支持直接读取 . 文件（支持 csv / tsv / json / txt / md 等纯文本数据文件）");
    // A link may not dress a file up as another kind.
    link(at("home/sheet.XLSX"), "home/sheet.csv");
    EXPECT_EQ(error(read(at("home/sheet.csv"))),
              "暂不支持直接读取 .xlsx 文件（支持 csv / tsv / json / txt / md 等纯文本数据文件）");

    // 8 * 1024 * 1024 bytes: the limit itself is still accepted and one byte more is refused.
    // fileBytes gives the size on disk, although the content is cut to the 16000 characters that
    // read() passes.
    write("home/limit.txt", QByteArray(8388608, 'a'));
    const QJsonObject atLimit = read(at("home/limit.txt"));
    EXPECT_TRUE(atLimit.value("ok").toBool());
    EXPECT_EQ(atLimit.value("fileBytes").toDouble(), 8388608);
    write("home/over.txt", QByteArray(8388609, 'a'));
    EXPECT_EQ(error(read(at("home/over.txt"))), "文件超过 8MB 限制，请拆分后再读取");
}

TEST_F(LocalFiles, UnreadableFilesReportTheSystemsReason) {
    const tesk::testing::PermissionChecksEnforced checks;
    write("home/locked.txt", "x");
    // With write permission alone, opening for reading fails. Root would get past the mode bits,
    // so the outcome depends on the rights of the process. Only the start of the message is
    // compared, as the system's own wording follows.
    QFile::setPermissions(at("home/locked.txt"), QFileDevice::WriteOwner);
    EXPECT_TRUE(error(read(at("home/locked.txt"))).startsWith("无法打开文件："));
}

// A folder the system will not open is a failure the model is told of, never an empty listing
// it would act on; an empty folder it can open still lists as empty.
TEST_F(LocalFiles, FoldersThatCannotBeOpenedAreReportedNotListedAsEmpty) {
    const tesk::testing::PermissionChecksEnforced checks;
    struct Case {
        const char* folder;
        QFileDevice::Permissions permissions;
        bool listed;
    };
    const QFileDevice::Permissions all =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // On a folder, read permission allows listing the names and execute permission allows passing
    // through: the first case has neither, the second can be entered but not listed. Both must
    // fail.
    for (const Case& c : {Case{"home/locked", QFileDevice::WriteOwner, false},
                          Case{"home/passOnly", QFileDevice::WriteOwner | QFileDevice::ExeOwner, false},
                          Case{"home/empty", all, true}}) {
        ASSERT_TRUE(QDir().mkpath(at(c.folder)));
        if (!c.listed) write(QString::fromLatin1(c.folder) + "/客户名单.csv", "name\n张三\n");
        QFile::setPermissions(at(c.folder), c.permissions);
        const QJsonObject listing = list(at(c.folder));
        // Permissions come back right after the call and before the checks, so the temporary
        // folder can be emptied at the end whatever the checks say.
        QFile::setPermissions(at(c.folder), all);
        EXPECT_EQ(listing.value("ok").toBool(), c.listed) << c.folder;
        if (c.listed)
            EXPECT_EQ(listing.value("totalCount").toInt(-1), 0) << c.folder;
        else
            EXPECT_EQ(error(listing), "无法读取目录：" + at(c.folder) + "，请检查该文件夹的访问权限后重试")
                << c.folder;
    }
}

// A designer's folder at the root of the system drive (C:\设计资料) is as open as one on drive D.
TEST(LocalFileScopeOfTheUser, EveryDriveLetterRootIsOpen) {
    const struct {
        QStringList drives;
        QStringList open;
    } cases[] = {
        {{"C:/", "D:/", "E:/"}, {"C:/", "D:/", "E:/"}},
        {{"c:/", "d:\\"}, {"C:/", "D:/"}},
        {{"/"}, {}}, // a Unix root is the whole machine, never a drive
        {{"C:/", "//server/share/", "D:"}, {"C:/", "D:/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driveLetterRoots(c.drives), c.open) << c.drives.join(' ').toStdString();
}

// The scope the program really uses: the user's own folders, without the data folder (login
// session, tokens) and the temporary folder (diagnostics staging, plug-in log).
TEST(LocalFileScopeOfTheUser, HomeIsOpenTheProgramsDataAndTempAreNot) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath("home"), temp = root.filePath("tmp"),
                  data = root.filePath("home/TESK");
    for (const QString& d : {home, temp, data, temp + "/tesk-diag-20260101-000000"})
        ASSERT_TRUE(QDir().mkpath(d));
    for (const QString& f :
         {home + "/名片.csv", data + "/cloud_session.json", data + "/user_preferences.json",
          temp + "/tesk-diag-20260101-000000/tesk-desktop.log", temp + "/TeskHostBridge.log"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a,b\n1,2\n");
    }
    QFile::link(data + "/cloud_session.json", home + "/session.json");

    // The old values are read before the first change. The checks that follow are expectations,
    // which don't leave the test on failure, so the restoring lines at the end are still reached.
    const QByteArray oldHome = qgetenv("HOME"), oldTmp = qgetenv("TMPDIR"), oldData = qgetenv(kDataDirEnv);
    qputenv("HOME", home.toUtf8());
    qputenv("TMPDIR", temp.toUtf8());
    qputenv(kDataDirEnv, data.toUtf8());
    // The scope is derived from the environment, so this call has to come after the three
    // variables are set.
    const LocalFileScope scope = LocalFileScope::forCurrentUser();
    EXPECT_TRUE(readLocalFile(home + "/名片.csv", 200, 16000, scope).value("ok").toBool());
    for (const QString& f :
         {data + "/cloud_session.json", data + "/user_preferences.json", home + "/session.json",
          temp + "/tesk-diag-20260101-000000/tesk-desktop.log", temp + "/TeskHostBridge.log"})
        EXPECT_EQ(readLocalFile(f, 200, 16000, scope).value("error").toString(), kReadRefused)
            << f.toStdString();
    EXPECT_EQ(listLocalDir(data, {}, 10, scope).value("error").toString(), kListRefused);
    EXPECT_EQ(listLocalDir(temp, {}, 10, scope).value("error").toString(), kListRefused);
    // home holds three entries, and two must be missing here: the TESK folder and session.json,
    // whose link leads into it.
    QStringList listed;
    for (const QJsonValue& e : listLocalDir(home, {}, 10, scope).value("entries").toArray())
        listed.append(e.toObject().value("name").toString());
    EXPECT_EQ(listed, QStringList{"名片.csv"}) << "the data folder shows as a name at most, never its link";
    qputenv("HOME", oldHome);
    qputenv("TMPDIR", oldTmp);
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so a variable that was unset becomes unset again.
    oldData.isNull() ? qunsetenv(kDataDirEnv) : qputenv(kDataDirEnv, oldData);
}

// The system drive need not be C, nor its folders carry their usual names: with every drive's root
// open, the operating system's and the installed programs' folders stay closed wherever the
// environment says they are, while a designer's folder beside them stays open.
TEST(LocalFileScopeOfTheUser, TheSystemsFoldersStayClosedWhereverTheyAre) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath("home");
    // Each folder lies inside the open home, so it is the variable that has to close it. The
    // secrets file sits at least one level below the variable's folder, which shows that the
    // closing covers subfolders too.
    const struct {
        const char* variable;
        QString folder;    // the variable's value
        QString closedDir; // a folder below it that must stay closed
    } cases[] = {
        {"SystemRoot", home + "/WINNT", home + "/WINNT/System32/config"},
        {"windir", home + "/OS", home + "/OS/Temp"},
        {"ProgramFiles", home + "/Apps", home + "/Apps/Vendor"},
        {"ProgramFiles(x86)", home + "/Apps32", home + "/Apps32/Vendor"},
        {"ProgramW6432", home + "/Apps64", home + "/Apps64/Vendor"},
        {"ProgramData", home + "/Shared", home + "/Shared/Microsoft/Crypto"},
    };
    ASSERT_TRUE(QDir().mkpath(home + "/设计资料"));
    for (const auto& c : cases)
        ASSERT_TRUE(QDir().mkpath(c.closedDir));
    const auto write = [](const QString& f) {
        QFile file(f);
        return file.open(QIODevice::WriteOnly) && file.write("a,b\n1,2\n") == 8;
    };
    ASSERT_TRUE(write(home + "/设计资料/名片.csv"));
    for (const auto& c : cases)
        ASSERT_TRUE(write(c.closedDir + "/secrets.csv"));

    const QByteArray oldHome = qgetenv("HOME"), oldTmp = qgetenv("TMPDIR");
    qputenv("HOME", home.toUtf8());
    // root was created under the temporary folder in force until now; left as it was, that folder
    // would be closed, and home with it.
    qputenv("TMPDIR", root.filePath("tmp").toUtf8()); // the test's own folder is not the temporary one
    // Filled in the order of cases, so the index alone pairs an old value with its variable in the
    // restoring loop.
    QList<QByteArray> oldValues;
    for (const auto& c : cases) {
        oldValues.append(qgetenv(c.variable));
        qputenv(c.variable, c.folder.toUtf8());
    }
    const LocalFileScope scope = LocalFileScope::forCurrentUser();
    EXPECT_TRUE(readLocalFile(home + "/设计资料/名片.csv", 200, 16000, scope).value("ok").toBool());
    for (const auto& c : cases) {
        EXPECT_EQ(readLocalFile(c.closedDir + "/secrets.csv", 200, 16000, scope).value("error").toString(),
                  kReadRefused)
            << c.variable;
        EXPECT_EQ(listLocalDir(c.closedDir, {}, 10, scope).value("error").toString(), kListRefused)
            << c.variable;
    }
    qputenv("HOME", oldHome);
    qputenv("TMPDIR", oldTmp);
    for (qsizetype i = 0; i < oldValues.size(); ++i)
        oldValues.at(i).isNull() ? qunsetenv(cases[i].variable) : qputenv(cases[i].variable, oldValues.at(i));
}

} // namespace
} // namespace tesk::desktop

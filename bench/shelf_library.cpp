// The capsule library: loading a library of 1,000 capsules (chat threads of 20 messages, three
// revisions each) against reading and parsing the same files with bare QFile and
// QJsonDocument, and saving one capsule edit in that library against the same edit in a
// library of 10 capsules; and one sort step there as the shelf tab makes it (the move, the
// publication and the thread list the chat shows after it) against the move and the shelf rows
// alone, which read no thread file.

#include "BenchSupport.h"

#include "shelf/ShelfFront.h"
#include "shelf/ShelfStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace tesk::desktop;

namespace {

QString sampleCode(int n) {
    QString code = QStringLiteral("// capsule %1\n").arg(n);
    for (int line = 0; line < 40; ++line)
        code += QStringLiteral("const v%1 = doc.getSelectionBounds().widthMm * %2;\n").arg(line).arg(n);
    return code + QStringLiteral("return v0;");
}

QVariantList sampleSchema() {
    QVariantList schema;
    for (const char* key : {"width", "height", "bleed"})
        schema.append(QVariantMap{{"key", key}, {"label", key}, {"type", "number"}, {"defaultValue", 3}});
    return schema;
}

QVariantList sampleChat(int n) {
    QVariantList chat;
    for (int m = 0; m < 20; ++m)
        chat.append(QVariantMap{
            {"role", m % 2 ? "assistant" : "user"},
            {"title", m % 2 ? "结果" : "我"},
            {"body", QStringLiteral("第 %1 个胶囊的第 %2 条消息：把选中对象外扩 3mm 刀线").arg(n).arg(m)},
            {"meta", "耗时 12 ms · 2 步"},
            {"canSolidify", false}});
    return chat;
}

// A library of count capsules in root, built through the store itself.
void buildLibrary(const QString& root, int count) {
    ShelfStore store(root);
    store.initialize();
    const QStringList groups{"grp-prepress", "grp-object", "grp-artboard", "grp-creative", "grp-local"};
    for (int n = 0; n < count; ++n) {
        const QString id = store.upsertCapsule({{"name", QStringLiteral("胶囊 %1").arg(n)},
                                                {"desc", "基准"},
                                                {"code", sampleCode(n)},
                                                {"paramsSchema", sampleSchema()},
                                                {"sourceType", "ai-chat"}},
                                               groups[n % groups.size()], QString());
        store.saveCapsuleChat(id, sampleChat(n));
        for (int r = 0; r < 3; ++r)
            store.updateCapsuleCode(id, sampleCode(n) + QStringLiteral("\n// r%1").arg(r), sampleSchema(), {},
                                    true);
        store.rememberParams(id, {{"width", n}});
    }
}

// A copy of the tree at `from` made at `to`, file by file.
void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(entry.filePath());
        const bool copied =
            entry.isDir() ? QDir().mkpath(target)
                          : QDir().mkpath(QFileInfo(target).path()) && QFile::copy(entry.filePath(), target);
        if (!copied) {
            std::fprintf(stderr, "shelf bench: cannot copy %s\n", qPrintable(entry.filePath()));
            std::exit(1);
        }
    }
}

// The library built through the store in memory, then copied to `root`: the store syncs every
// file it saves to the disk, and the thousands of saves of a large library took minutes on a busy
// disk before the first timed call. The timed calls then read and save the copy on the disk.
void buildLibraryAt(const QString& root, int count) {
    QTemporaryDir memory(QStringLiteral("/dev/shm/tesk-bench-shelf-XXXXXX"));
    if (!memory.isValid()) {
        buildLibrary(root, count);
        return;
    }
    buildLibrary(memory.filePath("shelf"), count);
    copyTree(memory.filePath("shelf"), root);
}

QJsonDocument parseFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll());
}

// The same files the store reads at start and for the first publication, bare.
std::size_t bareLoad(const QString& root) {
    std::size_t touched = 0;
    const QJsonObject index = parseFile(root + "/shelf.index.json").object();
    touched += parseFile(root + "/last_params.json").object().size();
    const QJsonObject chats = parseFile(root + "/free_chats/index.json").object();
    touched += parseFile(root + "/free_chats/" + chats.value("activeSessionId").toString() + ".json")
                   .object()
                   .size();
    for (const QJsonValue& g : index.value("groups").toArray()) {
        for (const QJsonValue& idv : g.toObject().value("capsuleIds").toArray()) {
            const QString dir = root + "/capsules/" + idv.toString();
            touched += parseFile(dir + "/manifest.json").object().size();
            touched += parseFile(dir + "/schema.params.json").array().size();
            QFile code(dir + "/entry.js");
            if (code.open(QIODevice::ReadOnly | QIODevice::Text))
                touched += QString::fromUtf8(code.readAll()).size();
            touched += parseFile(dir + "/chat.json").object().value("messages").toArray().size();
        }
    }
    return touched;
}

std::size_t storeLoad(const QString& root) {
    ShelfStore store(root);
    store.initialize();
    return static_cast<std::size_t>(store.capsuleThreadRows().size() +
                                    store.loadActiveFreeChatMessages().size());
}

double millis(const std::function<void()>& f) {
    const auto t0 = tesk::bench::Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(tesk::bench::Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir big, small;
    const QString bigRoot = big.filePath("shelf");
    const QString smallRoot = small.filePath("shelf");
    buildLibraryAt(bigRoot, 1000);
    buildLibraryAt(smallRoot, 10);

    std::vector<double> storeMs, bareMs;
    std::size_t sink = 0;
    for (int round = 0; round < 7; ++round) {
        bareMs.push_back(millis([&] { sink += bareLoad(bigRoot); }));
        storeMs.push_back(millis([&] { sink += storeLoad(bigRoot); }));
    }
    const double loadStore = tesk::bench::median(storeMs);
    const double loadBare = tesk::bench::median(bareMs);
    std::printf("shelf-load: ratio %.2f (store %.1f ms, bare QFile+QJsonDocument %.1f ms, 1000 capsules, "
                "median of 7)\n",
                loadStore / loadBare, loadStore, loadBare);

    ShelfStore bigStore(bigRoot);
    bigStore.initialize();
    ShelfStore smallStore(smallRoot);
    smallStore.initialize();
    const QString bigId = bigStore.groups().first().capsuleIds.first();
    const QString smallId = smallStore.groups().first().capsuleIds.first();
    std::vector<double> bigMs, smallMs;
    for (int edit = 0; edit < 60; ++edit) {
        const QString code = sampleCode(edit) + QStringLiteral("\n// edit %1").arg(edit);
        smallMs.push_back(
            millis([&] { smallStore.updateCapsuleCode(smallId, code, sampleSchema(), {}, true); }));
        bigMs.push_back(millis([&] { bigStore.updateCapsuleCode(bigId, code, sampleSchema(), {}, true); }));
    }
    const double saveBig = tesk::bench::median(bigMs);
    const double saveSmall = tesk::bench::median(smallMs);
    std::printf(
        "shelf-save: ratio %.2f (one edit in 1000 capsules %.3f ms, in 10 capsules %.3f ms, median of 60)\n",
        saveBig / saveSmall, saveBig, saveSmall);

    // Sort steps: the thread counts are known after the first publication, so a step pays for
    // the rows, not for a thousand thread files.
    std::size_t rows = 0;
    ShelfFront::Hooks hooks;
    hooks.published = [&] { rows += static_cast<std::size_t>(bigStore.capsuleThreadRows().size()); };
    ShelfFront front(&bigStore, hooks);
    front.publish();
    const QString stepId = bigStore.groups().first().capsuleIds.at(1);
    std::vector<double> stepMs, rowsMs;
    for (int step = 0; step < 40; ++step) {
        const int delta = step % 2 ? -1 : 1;
        stepMs.push_back(millis([&] { front.moveCapsuleStep(stepId, delta, true); }));
        rowsMs.push_back(millis([&] {
            bigStore.moveCapsuleStep(stepId, -delta);
            rows +=
                static_cast<std::size_t>(bigStore.shelfGroupRows().size() + bigStore.capsuleList().size());
        }));
    }
    const double stepFull = tesk::bench::median(stepMs);
    const double stepRows = tesk::bench::median(rowsMs);
    std::printf(
        "shelf-sort-step: ratio %.2f (step with publication and thread list %.2f ms, move and shelf rows "
        "%.2f ms, 1000 capsules with threads, median of 40)\n",
        stepFull / stepRows, stepFull, stepRows);
    return sink == 0 || rows == 0 ? 1 : 0;
}

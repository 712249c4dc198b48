// A child program for the kill test: opens the shelf in the given folder and saves in a loop
// (capsule code, chat thread, free chat, index, last parameters) until it is killed. Every
// generation writes texts that say which generation they belong to and end with a marker, so a
// reader can tell a whole file from a cut one. Prints "ready" once every file exists.

#include "shelf/ShelfStore.h"

#include <cstdio>

using namespace tesk::desktop;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    ShelfStore store(QString::fromLocal8Bit(argv[1]));
    store.setBuiltinCatalogue({});
    store.initialize();
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("cap-loop-%1").arg(i);
        if (!store.hasCapsule(id))
            store.upsertCapsule({{"id", id}, {"name", id}, {"code", "// gen 0\n// end"}}, "grp-local", "");
        ids.append(id);
    }
    bool announced = false;
    for (int gen = 1;; ++gen) {
        const QString id = ids[gen % ids.size()];
        // Large enough that a write takes a while: a kill lands inside one.
        QString code = QStringLiteral("// gen %1\n").arg(gen);
        for (int line = 0; line < 400; ++line)
            code += QStringLiteral("doc.log('line %1 of generation %2');\n").arg(line).arg(gen);
        code += QStringLiteral("// end");
        store.updateCapsuleCode(id, code, {QVariantMap{{"key", "gen"}, {"defaultValue", gen}}}, QString(),
                                false);
        QVariantList chat;
        for (int m = 0; m < 20; ++m)
            chat.append(
                QVariantMap{{"role", m % 2 ? "assistant" : "user"}, {"body", QString(200, QChar('a' + m))}});
        store.saveCapsuleChat(id, chat);
        store.saveActiveFreeChatMessages(chat);
        store.renameGroup("grp-local", QStringLiteral("本地 %1").arg(gen));
        store.rememberParams(id, {{"gen", gen}});
        if (!announced) {
            std::puts("ready");
            std::fflush(stdout);
            announced = true;
        }
    }
}

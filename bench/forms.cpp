// The import dialog's source area under typing: 100 characters typed at the end of a
// 3,000-line script, each keystroke timed to the frame that shows it, against the same typing
// into a bare text area holding the same text in the same window. The dialog only restarts its
// pause timer per key, so it should cost little more than the bare editor.

#include "BenchSupport.h"
#include "app/DesktopShell.h"

#include "ControllerTestSupport.h"
#include "MainWindowDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

class Scratch : public ControllerTest {
public:
    void start() { SetUp(); }
    void stop() { TearDown(); }
    std::unique_ptr<TeskController> controller() { return makeController(); }
    void TestBody() override {}
};

QString longScript() {
    QString s;
    for (int i = 0; i < 3000; ++i)
        s += QStringLiteral("var item%1 = app.activeDocument.selection[%2]; // 第 %1 行\n").arg(i).arg(i % 9);
    return s;
}

// Milliseconds per keystroke, from the key to the end of the frame drawn after it.
std::vector<double> typeInto(QQuickWindow* w, QQuickItem* editor) {
    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", editor->property("length"));
    std::vector<double> out;
    for (int i = 0; i < 100; ++i) {
        QEventLoop loop;
        bool drawn = false;
        auto conn = QObject::connect(w, &QQuickWindow::frameSwapped, &loop, [&] {
            drawn = true;
            loop.quit();
        });
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w, static_cast<char>('a' + i % 26));
        w->update();
        if (!drawn) loop.exec();
        out.push_back(t.nsecsElapsed() / 1e6);
        QObject::disconnect(conn);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QString::fromLatin1(kQuickStyle));
    Scratch env;
    env.start();
    {
        auto controller = env.controller();
        MainWindowDriver ui(*controller);
        const QByteArray qml =
            "import QtQuick\nimport QtQuick.Controls\nimport TeskDesktop\n"
            "ApplicationWindow { width: 404; height: 740; visible: true\n"
            "JsxImportDialog { objectName: 'dialog' }\n"
            "ScrollView { objectName: 'bareBox'; visible: false; x: 24; y: 150; width: 348; height: 340\n"
            "TextArea { objectName: 'bare'; font.family: Theme.fontMono; font.pixelSize: 11;"
            " wrapMode: TextEdit.Wrap } } }\n";
        if (!ui.loadQml(qml)) {
            std::fprintf(stderr, "%s\n", qPrintable(ui.warnings().join('\n')));
            return 1;
        }
        const QString script = longScript();
        QObject* dialog = ui.object(QStringLiteral("dialog"));
        QMetaObject::invokeMethod(dialog, "openForGroup", Q_ARG(QVariant, QVariant(QString())));
        QQuickItem* source = ui.waitShown(QStringLiteral("jsxInput"));
        QQuickItem* bare = ui.item(QStringLiteral("bare"));
        if (!source || !bare) {
            std::fprintf(stderr, "editors not found\n");
            return 1;
        }
        source->setProperty("text", script);
        bare->setProperty("text", script);

        std::vector<double> dialogMs, bareMs;
        for (int round = 0; round < 3; ++round) {
            QMetaObject::invokeMethod(dialog, "open");
            MainWindowDriver::waitFor([&] { return dialog->property("opened").toBool(); });
            for (double ms : typeInto(ui.window(), source))
                dialogMs.push_back(ms);
            QMetaObject::invokeMethod(dialog, "close");
            MainWindowDriver::waitFor([&] { return !dialog->property("visible").toBool(); });
            ui.item(QStringLiteral("bareBox"))->setVisible(true);
            for (double ms : typeInto(ui.window(), bare))
                bareMs.push_back(ms);
            ui.item(QStringLiteral("bareBox"))->setVisible(false);
        }
        const double a = tesk::bench::median(dialogMs);
        const double b = tesk::bench::median(bareMs);
        std::printf("jsx typing: ratio %.2f (a keystroke at the end of 3,000 lines to its frame: dialog "
                    "%.2f ms, bare text area %.2f ms; goal <= 1.5)\n",
                    a / b, a, b);
    }
    env.stop();
    return 0;
}

// The two views of capsule parameters and script import, each against the bare controls it
// is made of, in the same window:
// - param form: a form of 80 fields, ten per editor, from its creation to its first frame,
//   against 80 rows of bare text fields, sliders, switches and combo boxes;
// - jsx typing: 300 characters typed at the end of a 3,000-line script in the import dialog's
//   source area, each keystroke timed to the frame that shows it, against the same typing into
//   a bare text area holding the same text, the two in turns twenty keys at a time. The dialog only restarts
//   its pause timer per key, so it should cost little more than the bare editor.

#include "ViewBenchSupport.h"
#include "app/DesktopShell.h"

#include "MainWindowDriver.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

QString longScript() {
    QString s;
    for (int i = 0; i < 3000; ++i)
        s += QStringLiteral("var item%1 = app.activeDocument.selection[%2]; // 第 %1 行\n").arg(i).arg(i % 9);
    return s;
}

// Milliseconds per keystroke for `count` keystrokes, from the key to the end of the frame drawn
// after it.
std::vector<double> typeInto(QQuickWindow* w, QQuickItem* editor, int count) {
    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", editor->property("length"));
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(
            tesk::bench::msToNextFrame(w, [&] { QTest::keyClick(w, static_cast<char>('a' + i % 26)); }));
    }
    return out;
}

QByteArray formSchema() {
    const char* const fields[] = {
        "{type: 'number', min: 0, max: 20, step: 0.5, unit: 'mm', defaultValue: 3}",
        "{type: 'boolean', defaultValue: true}",
        "{type: 'select', options: [{value: 'a', label: '甲'}, {value: 'b', label: '乙'}], defaultValue: "
        "'a'}",
        "{type: 'color', defaultValue: [0, 100, 0, 0]}",
        "{type: 'font'}",
        "{type: 'folder'}",
        "{type: 'text', defaultValue: '出血'}",
        "{type: 'text', multiline: true, defaultValue: '说明'}",
    };
    QByteArray out = "[";
    for (int i = 0; i < 80; ++i) {
        QByteArray f = fields[i % 8];
        f.insert(1, "key: 'f" + QByteArray::number(i) + "', label: '参数 " + QByteArray::number(i) + "', ");
        out += (i ? "," : "") + f;
    }
    return out + "]";
}

QByteArray bareRows() {
    const char* const controls[] = {
        "TextField { width: 180; text: '出血' }", "Slider { width: 180; from: 0; to: 20; value: 3 }",
        "Switch { checked: true }", "ComboBox { width: 180; model: ['甲', '乙'] }"};
    QByteArray out = "import QtQuick\nimport QtQuick.Controls\nColumn { width: 380; spacing: 6\n";
    for (int i = 0; i < 80; ++i)
        out += "Row { spacing: 8; Text { width: 120; text: '参数 " + QByteArray::number(i) + "' } " +
               controls[i % 4] + " }\n";
    return out + "}\n";
}

} // namespace

int main(int argc, char** argv) {
    tesk::bench::WindowBench bench(argc, argv);
    {
        auto controller = bench.controller();
        MainWindowDriver ui(*controller);
        const QByteArray qml =
            "import QtQuick\nimport QtQuick.Controls\nimport TeskDesktop\n"
            "ApplicationWindow { width: 404; height: 740; visible: true\n"
            "Item { objectName: 'holder'; anchors.fill: parent }\n"
            "JsxImportDialog { objectName: 'dialog' }\n"
            "ScrollView { objectName: 'bareBox'; visible: false; x: 24; y: 150; width: 348; height: 340\n"
            "TextArea { objectName: 'bare'; font.family: Theme.fontMono; font.pixelSize: 11;"
            " wrapMode: TextEdit.Wrap } } }\n";
        if (!ui.loadQml(qml)) {
            std::fprintf(stderr, "%s\n", qPrintable(ui.warnings().join('\n')));
            return 1;
        }
        QQuickItem* holder = ui.item(QStringLiteral("holder"));
        QQmlComponent form(&ui.engine());
        form.setData("import QtQuick\nimport TeskDesktop\nCapsuleParamForm { width: 380; schema: " +
                         formSchema() + " }\n",
                     QUrl(QStringLiteral("qrc:/tesk-test/BenchForm.qml")));
        QQmlComponent rows(&ui.engine());
        rows.setData(bareRows(), QUrl(QStringLiteral("qrc:/tesk-test/BenchRows.qml")));
        std::vector<double> formMs, rowsMs;
        for (int round = 0; round < 9; ++round) {
            // Each side starts from a window that has drawn the other's removal: the frame
            // after a creation would otherwise also take down the previous side's nodes.
            formMs.push_back(tesk::bench::msToCreateInHolder(ui.window(), form, holder, false));
            tesk::bench::msToNextFrame(ui.window(), [] {});
            rowsMs.push_back(tesk::bench::msToCreateInHolder(ui.window(), rows, holder, false));
            tesk::bench::msToNextFrame(ui.window(), [] {});
        }
        const double f = tesk::bench::median(formMs);
        const double r = tesk::bench::median(rowsMs);
        std::printf("param form: ratio %.2f (80 fields, ten per editor, to first frame %.1f ms; 80 rows of "
                    "bare controls %.1f ms; goal <= 2)\n",
                    f / r, f, r);
        std::fflush(stdout);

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

        // Short blocks in many rounds: the load of a shared machine swings over seconds, and
        // a few long blocks let a swing fall on one side's block alone.
        std::vector<double> dialogMs, bareMs;
        for (int round = 0; round < 15; ++round) {
            QMetaObject::invokeMethod(dialog, "open");
            MainWindowDriver::waitFor([&] { return dialog->property("opened").toBool(); });
            for (double ms : typeInto(ui.window(), source, 20))
                dialogMs.push_back(ms);
            QMetaObject::invokeMethod(dialog, "close");
            MainWindowDriver::waitFor([&] { return !dialog->property("visible").toBool(); });
            ui.item(QStringLiteral("bareBox"))->setVisible(true);
            for (double ms : typeInto(ui.window(), bare, 20))
                bareMs.push_back(ms);
            ui.item(QStringLiteral("bareBox"))->setVisible(false);
        }
        const double a = tesk::bench::median(dialogMs);
        const double b = tesk::bench::median(bareMs);
        std::printf("jsx typing: ratio %.2f (a keystroke at the end of 3,000 lines to its frame: dialog "
                    "%.2f ms, bare text area %.2f ms; goal <= 1.5)\n",
                    a / b, a, b);
    }
    return 0;
}

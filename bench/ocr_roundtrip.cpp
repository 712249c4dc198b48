// Outlined-text recognition on label-like pages, in the simulated Illustrator with the real
// plug-in and the real OCR program: every page of bench/fixtures/ocr_pages.json is written with
// real fonts, outlined, recognised by the engine and replaced, then read back.
//  - ocr misses: the share of lines not read exactly, or whose replaced live text is more than
//    0.5 pt off the original size (goal <= 0.05); the font hit rate beside it, Chinese and Latin apart.
//  - ocr overhead: the engine from the payload to its finished session (rendering, files,
//    tesk-ocr, parsing, assembly) against the tesseract program on the same rendered pictures
//    with the same languages, one process per picture (goal <= 1.3).
// TESK_BENCH_OCR_VERBOSE=1 prints every page's readings, live texts and wanted lines.

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include "SimProcess.h"
#include "ocr/OutlinedTextEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

using nlohmann::json;
using tesk::desktop::OutlinedTextEngine;

namespace {

// Puts each fixture page through a full cycle in the simulated host: this script clears the
// document, writes the page's lines as live text and outlines them, a second script extracts the
// outlines, the engine recognises them, and a generated script replaces them with live text that
// is read back. The tesseract program is timed on a picture rendered from the same payload. Pages
// run one after another over a single pipe connection, and their counts and times add up to the
// two ratios printed at the end.
const char* const kWrite = R"JS(
const old = doc.queryItems({ selectedOnly: false, recursive: false, includeLocked: true, includeHidden: true, limit: 20000 });
if (old.length) doc.deleteByIds(old.map(i => i.id));
const ids = [];
for (const l of params.lines) {
  const t = doc.addText(l.text, l.x, l.y, { fontSizePt: l.size, fontName: l.font, fill: l.fill, select: false });
  if (l.angle) doc.transformItems([{ id: t.id, rotateDeg: l.angle }]);
  ids.push(t.id);
}
doc.selectByIds(ids);
return doc.outlineTextSelected();
)JS";

// One ideograph from U+4E00 to U+9FFF is enough: "刀线 3mm" counts as Chinese, "3mm" as Latin. An
// empty string or one with only full-width punctuation gives false, so main tallies it as Latin.
bool isChinese(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir work;
    qputenv("XDG_RUNTIME_DIR", work.path().toLocal8Bit());
    qputenv("TESK_OCR_EXE", TESK_OCR_PROGRAM_FILE);
    qputenv("LOCALAPPDATA", work.filePath("appdata").toLocal8Bit());
    std::ifstream in(TESK_OCR_PAGES);
    // With exceptions off, a missing or malformed fixture gives a discarded value, which is not an
    // object, and the run stops here.
    const json fixture = json::parse(in, nullptr, false);
    if (!fixture.is_object()) return 1;
    tesk::e2e::SimProcess sim;
    if (!sim.start(json::object(), work.path())) {
        std::fprintf(stderr, "ocr bench: the simulated Illustrator did not start\n%s\n",
                     sim.output().toUtf8().constData());
        return 1;
    }
    tesk::ipc::NamedPipeClient client;
    if (!client.connect("\\\\.\\pipe\\tesk-host-default", 5000)) return 1;
    int next = 1;
    // Runs one script in the host and blocks until its reply. Params are copied, so the read-only
    // flag never reaches the caller's JSON. A missing reply, a reply without a result and a result
    // whose ok is false or absent all give nullopt, after up to 400 characters of the reply are
    // printed.
    const auto eval = [&](const std::string& code, const json& params, bool readOnly) -> std::optional<json> {
        json p = params;
        if (readOnly) p["__teskReadOnly"] = true;
        const json request = tesk::ipc::makeRpcRequest(
            std::to_string(next++), "runtime.eval",
            json{{"code", code}, {"params", p}, {"timeoutMs", 120000}, {"transactionName", "bench"}});
        // The client waits longer than the 120,000 ms granted to the script, so that a script's
        // own timeout can still come back as a reply.
        const auto reply = client.call(request, nullptr, std::chrono::milliseconds(300000));
        if (!reply || !reply->contains("result") || !(*reply)["result"].value("ok", false)) {
            std::fprintf(stderr, "ocr bench: script failed: %s\n",
                         reply ? reply->dump().substr(0, 400).c_str() : "-");
            return std::nullopt;
        }
        // A script that returns nothing gives an optional holding JSON null, which still tests as
        // true; callers checking with ! see only failures.
        return (*reply)["result"].value("value", json());
    };

    int lines = 0, misses = 0, zhLines = 0, zhHits = 0, latLines = 0, latHits = 0;
    double oursMs = 0, theirsMs = 0;
    QStringList missed;
    OutlinedTextEngine engine;
    for (std::size_t p = 0; p < fixture["pages"].size(); ++p) {
        const json& page = fixture["pages"][p];
        // Each page starts by deleting what the previous one left, so leftovers can't enter the
        // extraction below, which takes in the whole document rather than the selection. A failure
        // here ends the run, since there would be nothing to measure.
        if (!eval(kWrite, json{{"lines", page["lines"]}}, false)) return 1;
        const auto payloadJson = eval(OutlinedTextEngine::outlineExtractionScript().toStdString(),
                                      json{{"selectedOnly", false}, {"includeFonts", true}}, true);
        if (!payloadJson) return 1;
        const QVariantMap payload =
            QJsonDocument::fromJson(QByteArray::fromStdString(payloadJson->dump())).object().toVariantMap();

        // Ours: payload in, finished session out.
        std::optional<OutlinedTextEngine::RecognitionSession> session;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        engine.recognizeFromHostPayloadAsync(
            payload, QStringLiteral("balanced"),
            [&](bool ok, const QString& error, const OutlinedTextEngine::RecognitionSession& s,
                const QJsonObject&) {
                if (!ok) std::fprintf(stderr, "page %zu: %s\n", p, error.toUtf8().constData());
                // Stored on failure too: it tells the code below that the callback has run, and a
                // failed page is then scored by whatever lines its session holds.
                session = s;
                loop.quit();
            });
        // The callback may run before the call above returns. Its quit() would then have had no
        // effect, and entering the loop would wait forever.
        if (!session) loop.exec();
        oursMs += double(clock.nsecsElapsed()) / 1e6;

        // Theirs: the tesseract program on the same rendered picture.
        bool mixed = false;
        const auto raster = OutlinedTextEngine::renderGlyphOutlineImage(
            OutlinedTextEngine::parseVectorUnits(payload, &mixed), 128, 3072);
        const QString png = work.filePath(QStringLiteral("page.png"));
        raster.image.save(png, "PNG");
        QProcess tesseract;
        // One thread, as tesk-ocr runs it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        tesseract.setProcessEnvironment(env);
        // The restart comes after rendering and saving the picture, so this side is charged only
        // for the tesseract process, start-up included. The engine's time above covers its own
        // rendering as well.
        clock.restart();
        tesseract.start(QStringLiteral("tesseract"),
                        {png, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("chi_sim+eng")});
        tesseract.waitForFinished(120000);
        theirsMs += double(clock.nsecsElapsed()) / 1e6;

        // Replace every recognised line and read the live text back.
        QList<OutlinedTextEngine::Replacement> all;
        for (int i = 0; session && i < session->lineCount(); ++i) {
            OutlinedTextEngine::Replacement r;
            r.lineIndex = i;
            all.append(r);
        }
        // Stays empty when no line was recognised or the replacement fails. No wanted line can
        // then match in size, so the page's lines all count as misses and the run goes on.
        json texts = json::array();
        if (!all.isEmpty()) {
            const QString script = OutlinedTextEngine::buildReplacementScript(*session, all);
            if (!script.isEmpty() && eval(script.toStdString(), json::object(), false)) {
                if (auto t = eval("return doc.listTexts({})", json::object(), true)) texts = *t;
            }
        }
        const bool verbose = qEnvironmentVariableIsSet("TESK_BENCH_OCR_VERBOSE");
        if (verbose && session)
            std::fprintf(stderr, "page %zu mode %s mixed %d units %d\n", p,
                         session->mode.toUtf8().constData(), int(session->isMixedArtwork),
                         session->totalVectorUnits);
        for (int i = 0; verbose && session && i < session->lineCount(); ++i)
            std::fprintf(stderr, "page %zu read [%s] %.2f font %s\n", p,
                         session->lines[i].text.toUtf8().constData(), session->lines[i].ocrScore,
                         session->lines[i].fontMatch.name.toUtf8().constData());
        for (const json& t : texts)
            if (verbose)
                std::fprintf(stderr, "page %zu live [%s] %.2f pt\n", p, t.value("text", "").c_str(),
                             t.value("fontSizePt", 0.0));
        for (const json& want : page["lines"]) {
            if (verbose)
                std::fprintf(stderr, "page %zu want [%s] %s %.0f pt\n", p,
                             want["text"].get<std::string>().c_str(), want["font"].get<std::string>().c_str(),
                             want["size"].get<double>());
            ++lines;
            const QString text = QString::fromStdString(want["text"].get<std::string>());
            const double size = want["size"].get<double>();
            bool read = false, sized = false;
            QString font;
            // The text must match exactly, spaces and punctuation included. If several readings
            // match, the last one supplies the font; with none, font stays empty.
            for (int i = 0; session && i < session->lineCount(); ++i)
                if (session->lines[i].text == text) {
                    read = true;
                    font = session->lines[i].fontMatch.name;
                }
            // For a wanted 12 pt, live text at 12.4 passes and at 11.4 fails. The size is checked
            // on the replaced text in the document, not on the engine's own estimate.
            for (const json& t : texts)
                if (QString::fromStdString(t.value("text", "")) == text &&
                    std::abs(t.value("fontSizePt", 0.0) - size) <= 0.5)
                    sized = true;
            // A line that fails both tests is still one miss. The "(size)" mark means it was read
            // correctly but no live text had the right size. The font has no part in this and only
            // feeds the hit rates below.
            if (!read || !sized) {
                ++misses;
                missed << QStringLiteral("%1%2").arg(text, read ? QStringLiteral("(size)") : QString());
            }
            const bool hit = font == QString::fromStdString(want["font"].get<std::string>());
            if (isChinese(text)) {
                ++zhLines;
                zhHits += hit;
            } else {
                ++latLines;
                latHits += hit;
            }
        }
    }
    client.disconnect();
    sim.stop();
    // The max calls keep the divisions defined when a group has no lines. One miss in 20 lines
    // gives 0.050, just within the goal.
    std::printf(
        "ocr misses: ratio %.3f (%d of %d lines on %zu pages not read exactly or replaced more than 0.5 pt "
        "off their size; font hit rate Chinese %.2f of %d, Latin %.2f of %d; goal <= 0.05)\n",
        double(misses) / std::max(lines, 1), misses, lines, fixture["pages"].size(),
        double(zhHits) / std::max(zhLines, 1), zhLines, double(latHits) / std::max(latLines, 1), latLines);
    if (!missed.isEmpty())
        std::printf("  missed: %s\n", missed.join(QStringLiteral(" | ")).toUtf8().constData());
    // A ratio of totals, so slow pages weigh more: pages of 100 against 50 ms and 300 against 300
    // ms give 400 / 350 = 1.14, not the average of 2 and 1.
    std::printf(
        "ocr overhead: ratio %.2f (the engine from payload to finished session %.0f ms, the tesseract "
        "program on the same rendered pictures with chi_sim+eng %.0f ms, %zu pages one process each, one "
        "thread each; "
        "goal <= 1.3)\n",
        oursMs / std::max(theirsMs, 1.0), oursMs, theirsMs, fixture["pages"].size());
    return 0;
}

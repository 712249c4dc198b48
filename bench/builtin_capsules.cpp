// The built-in capsules on large documents, through the real pipe into the real plug-in in the
// simulated Illustrator, each capsule's code taken from the shipped catalogue and sent with its
// schema's defaults, as the desktop sends it.
//  - builtins: cap-prepress-check, cap-color-audit and cap-dedupe-paths on a generated document
//    of 6,000 paths (20 layers, groups, 300 text frames, 12 spots, mixed paints, 10 % duplicates),
//    against bare scripts making the same native calls with the same arguments and returning the
//    same values: what the capsules' own script work costs (1.0: nothing). Every run gets a fresh
//    copy of the document, and the two sides take turns going first.
//  - builtins-growth: time per item at 8,000 items against 1,000 for those three and for
//    cap-smart-query-select and cap-matrix-arrange with every item selected; the worst of the
//    five (1.0: linear; a walk that is quadratic in the items shows as 8).

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>

#include "PluginBenchSupport.h"
#include "shelf/BuiltinCatalogue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using nlohmann::json;
using namespace tesk::bench;

constexpr int kRounds = 5;

// Fills the current document: `n` small closed paths in chunks of 50 over 20 layers, every other
// chunk a named group, paints cycling through CMYK blacks, dark RGB, 12 spots, hairline strokes
// and gray, every tenth path a copy of the one before; then `texts` point texts.
const char* const kGenerate = R"JS(
const n = params.n, texts = params.texts;
for (let c = 0; c * 50 < n; ++c) {
  const specs = [];
  for (let i = c * 50; i < Math.min(n, c * 50 + 50); ++i) {
    const k = i % 10 === 9 ? i - 1 : i;
    const x = (k % 100) * 4, y = Math.floor(k / 100) * 4;
    const s = { points: [[x, y], [x + 3, y], [x + 3, y + 3], [x, y + 3]], closed: true };
    switch (k % 5) {
      case 0: s.fillCmyk = [k % 60, 30, 30, 90]; break;
      case 1: s.fillRgb = [20, 20, 20]; break;
      case 2: s.fillSpot = "Spot " + (k % 12); break;
      case 3: s.strokeCmyk = [0, 0, 0, 100]; s.strokeWidthPt = 0.1; break;
      default: s.fillGray = 50;
    }
    specs.push(s);
  }
  const opts = { layer: "L" + (c % 20) };
  if (c % 2 === 0) opts.groupName = "G" + c;
  doc.drawPaths(specs, opts);
}
for (let t = 0; t < texts; ++t) doc.addText("文字 " + t, (t % 30) * 10, -20 - Math.floor(t / 30) * 5, { layer: "L" + (t % 20) });
return doc.count();
)JS";

json toJson(const QVariantMap& map) {
    return json::parse(
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact).toStdString());
}

struct Capsule {
    std::string code;
    json params;
};

std::map<std::string, Capsule> catalogueCapsules() {
    std::map<std::string, Capsule> out;
    for (const auto& e : tesk::desktop::shippedBuiltinCatalogue().entries) {
        QVariantMap params;
        for (const QVariant& f : e.manifest.value(QStringLiteral("paramsSchema")).toList())
            params.insert(f.toMap().value(QStringLiteral("key")).toString(),
                          f.toMap().value(QStringLiteral("defaultValue")));
        out[e.manifest.value(QStringLiteral("id")).toString().toStdString()] = {
            e.manifest.value(QStringLiteral("code")).toString().toStdString(), toJson(params)};
    }
    return out;
}

// The same native calls with the same arguments as the capsules, returning what they return.
const std::map<std::string, std::string> kBare = {
    {"cap-prepress-check",
     "const stats = doc.getStats(); const spots = doc.listSpotColors(); const layers = doc.listLayers();"
     "const texts = doc.listTexts(false); const colors = doc.scanColors({selectedOnly: false});"
     "const cleaned = doc.removeEmptyLayers();"
     "return {stats: stats, colors: colors, spotsCount: spots.length, textsBefore: texts.length, outlined: 0,"
     " cleanedLayers: cleaned};"},
    {"cap-color-audit", "return doc.scanColors({selectedOnly: false, hairlinePt: 0.25});"},
    {"cap-dedupe-paths", "return doc.removeDuplicatePaths({selectedOnly: false, toleranceMm: 0.05});"}};

} // namespace

int main(int argc, char** argv) {
    const char* modulePath = argc > 1 ? argv[1] : TESK_BRIDGE_MODULE_PATH;
    const std::string pipeName = tesk::bench::isolatePluginRun("builtins");

    const auto capsules = catalogueCapsules();
    tesk::sim::Application app;
    app.setLogToStderr(false);
    app.newDocument("warm-up.ai");
    tesk::sim::LoadedPlugin& plugin = tesk::bench::loadPluginOrExit(app, modulePath, "builtins");
    tesk::bench::startPluginOrExit(app, plugin, "builtins");

    const std::vector<std::string> ratioIds{"cap-prepress-check", "cap-color-audit", "cap-dedupe-paths"};
    // In this order on each fresh document: the clean-up first, the query then selects every
    // item for the arrangement.
    const std::vector<std::string> growthIds{"cap-dedupe-paths", "cap-color-audit", "cap-prepress-check",
                                             "cap-smart-query-select", "cap-matrix-arrange"};
    std::vector<double> ratios, capsuleMs, bareMs;
    std::map<std::string, std::vector<double>> growth, smallMs, largeMs;
    bool failed = false;
    callFromThread(app, pipeName, std::chrono::minutes(30), [&](tesk::ipc::NamedPipeClient& client) {
        int next = 1;
        const auto eval = [&](const std::string& code, const json& params) {
            const json request = tesk::ipc::makeRpcRequest(
                std::to_string(next++), "runtime.eval",
                json{
                    {"code", code}, {"params", params}, {"timeoutMs", 120000}, {"transactionName", "bench"}});
            const auto t0 = Clock::now();
            const auto reply = client.call(request, nullptr, std::chrono::milliseconds(300000));
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (!reply || !reply->contains("result") || !(*reply)["result"].value("ok", false)) {
                std::fprintf(stderr, "builtins bench: run failed: %s\n",
                             reply ? reply->dump().substr(0, 400).c_str() : "(no reply)");
                failed = true;
            }
            return ms;
        };
        // A fresh document of the given size, made current on the main thread.
        const auto fresh = [&](int n, int texts) {
            std::atomic<bool> done{false};
            app.loop().postTask([&] {
                while (!app.documents().empty())
                    app.closeDocument(*app.documents().back());
                app.newDocument("generated.ai");
                done = true;
            });
            while (!done)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            eval(kGenerate, json{{"n", n}, {"texts", texts}});
        };
        for (int r = 0; r < kRounds + 1 && !failed; ++r) {
            // builtins: both sides on fresh copies, taking turns going first.
            double sides[2] = {0, 0};
            for (int turn = 0; turn < 2; ++turn) {
                const bool bare = (turn + r) % 2 == 1;
                fresh(6000, 300);
                for (const std::string& id : ratioIds)
                    sides[bare ? 1 : 0] += bare ? eval(kBare.at(id), json::object())
                                                : eval(capsules.at(id).code, capsules.at(id).params);
            }
            // builtins-growth.
            std::map<std::string, double> at[2];
            for (int size = 0; size < 2; ++size) {
                const int n = size == 0 ? 1000 : 8000;
                fresh(n, n / 20);
                for (const std::string& id : growthIds)
                    at[size][id] = eval(capsules.at(id).code, capsules.at(id).params);
            }
            if (r == 0) continue; // warm-up round
            capsuleMs.push_back(sides[0]);
            bareMs.push_back(sides[1]);
            ratios.push_back(sides[0] / sides[1]);
            for (const std::string& id : growthIds) {
                smallMs[id].push_back(at[0][id]);
                largeMs[id].push_back(at[1][id]);
                growth[id].push_back((at[1][id] / 8000) / (at[0][id] / 1000));
            }
        }
    });
    if (failed) return 1;
    std::printf("builtins: ratio %.2f (cap-prepress-check, cap-color-audit and cap-dedupe-paths from their "
                "manifests: %.1f ms, bare scripts with the same native calls: %.1f ms, on fresh copies of a "
                "6,000-path document through the pipe; median of %d rounds; goal <= 1.1)\n",
                median(ratios), median(capsuleMs), median(bareMs), kRounds);
    std::string worst;
    double worstRatio = 0;
    std::string detail;
    for (const std::string& id : growthIds) {
        const double g = median(growth[id]);
        char part[160];
        std::snprintf(part, sizeof part, "%s%s %.2f (%.1f ms at 1,000, %.1f ms at 8,000)",
                      detail.empty() ? "" : "; ", id.c_str(), g, median(smallMs[id]), median(largeMs[id]));
        detail += part;
        if (g > worstRatio) {
            worstRatio = g;
            worst = id;
        }
    }
    std::printf(
        "builtins-growth: ratio %.2f (worst: %s; time per item at 8,000 items against 1,000, median of "
        "%d rounds: %s; goal <= 1.5)\n",
        worstRatio, worst.c_str(), kRounds, detail.c_str());
    std::fflush(stdout);
    app.shutdownPlugin(plugin);
    app.unloadPlugin(plugin);
    return 0;
}

/*
 * Runs capsules for the tests the way the desktop would: it looks up a capsule's code and default
 * parameters, lays the test's values over them, sends a runtime.eval request through DocBridge and
 * wraps the result in a CapsuleRun. run does this work, while succeed and fail add the checks on
 * the outcome. The shelf with the capsules is created once per process and shared by the tests.
 * The remaining helpers read layers, styles and colours back from the current document.
 */
#include "BuiltinTestSupport.h"

#include "controller/HostLinkMessages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

namespace tesk::builtintest {

namespace {

// Converts by way of JSON text, which both libraries understand. Anything but an object, such as
// null, gives an empty map and so overrides nothing.
QVariantMap toVariant(const Json& j) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(j.dump())).object().toVariantMap();
}

} // namespace

desktop::ShelfStore& seededShelf() {
    // The folder is declared before the store, so at exit it is removed only after the store is
    // gone. The store is set up on the first call, and a change one test makes to it is seen by
    // the later ones.
    static QTemporaryDir dir;
    static desktop::ShelfStore store = [] {
        desktop::ShelfStore s(dir.filePath(QStringLiteral("shelf")));
        s.initialize();
        return s;
    }();
    return store;
}

std::vector<std::string> CapsuleRun::logs() const {
    std::vector<std::string> out;
    for (const Json& l : reply.value("logs", Json::array()))
        out.push_back(l.get<std::string>());
    return out;
}

std::string CapsuleRun::log() const {
    const auto l = logs();
    // Only a run with exactly one line returns it. None or several give an empty string, so a
    // comparison with the expected line also fails on extra output.
    return l.size() == 1 ? l[0] : std::string();
}

CapsuleRun CapsuleTest::run(const std::string& id, const Json& values) {
    QVariantMap capsule;
    QVariantMap params;
    const QString qid = QString::fromStdString(id);
    // An id such as "starter:abc" is looked up as "abc" in the shipped catalogue, where the prefix
    // takes up 8 characters. Its defaults come from the parameter schema, whereas the shelf works
    // them out itself for other ids.
    if (qid.startsWith(QStringLiteral("starter:"))) {
        for (const desktop::BuiltinStarter& s : desktop::shippedBuiltinCatalogue().starters)
            if (s.manifest.value(QStringLiteral("id")).toString() == qid.mid(8)) capsule = s.manifest;
        capsule.insert(QStringLiteral("displayName"), capsule.value(QStringLiteral("name")));
        for (const QVariant& f : capsule.value(QStringLiteral("paramsSchema")).toList())
            params.insert(f.toMap().value(QStringLiteral("key")).toString(),
                          f.toMap().value(QStringLiteral("defaultValue")));
    } else {
        capsule = seededShelf().capsuleById(qid);
        params = seededShelf().effectiveParams(qid);
    }
    EXPECT_FALSE(capsule.isEmpty()) << id;
    // The test's values go in last and win over the defaults. Parameters the test does not name
    // keep theirs.
    const QVariantMap over = toVariant(values);
    for (auto it = over.begin(); it != over.end(); ++it)
        params.insert(it.key(), it.value());
    const Json request = desktop::buildEvalParams(capsule.value(QStringLiteral("code")).toString(), params,
                                                  capsule.value(QStringLiteral("displayName")).toString(),
                                                  capsule.value(QStringLiteral("timeoutMs")).toUInt(), false);
    // A reply without a result is reported here and becomes an empty object, so the callers can
    // still query it.
    const Json reply = DocBridge::instance().request("runtime.eval", request);
    EXPECT_TRUE(reply.contains("result")) << reply.dump();
    return CapsuleRun{reply.value("result", Json::object())};
}

CapsuleRun CapsuleTest::succeed(const std::string& id, const Json& values) {
    CapsuleRun r = run(id, values);
    EXPECT_TRUE(r.ok()) << id << ": " << r.reply.dump();
    return r;
}

std::string CapsuleTest::fail(const std::string& id, const Json& values) {
    // The content is dumped before the run, because a failed capsule must report a rollback and
    // also leave the document exactly as it was. A reply without rolledBack counts as not rolled
    // back.
    const Json before = contentDump();
    CapsuleRun r = run(id, values);
    EXPECT_FALSE(r.ok()) << id << ": " << r.reply.dump();
    EXPECT_TRUE(r.reply.value("rolledBack", false)) << r.reply.dump();
    EXPECT_EQ(contentDump(), before) << id;
    return r.error();
}

std::vector<Id> CapsuleTest::layerArt(const std::string& title) {
    const Id layer = doc().findLayerByTitle(title);
    // An unknown title gives no layer id and thus an empty list, which keeps findLayer from being
    // asked for a layer that is not there.
    if (!layer) return {};
    return childrenOf(doc().findLayer(layer)->artGroup);
}

const sdk::PathStyle& CapsuleTest::style(Id art) const {
    // The art must exist in the current document and have a style, as the pointer is used without
    // a check.
    return *DocBridge::instance().app().currentDocument()->styleOf(art);
}

std::string CapsuleTest::spotName(const sdk::Color& color) const {
    // Only custom colours have a name to look up. Their handle is the document's colour id in the
    // form of a pointer, so it is cast back to a number. An id the document does not know gives an
    // empty name.
    if (color.kind != sdk::color_kind::custom) return {};
    const Id id = static_cast<Id>(reinterpret_cast<std::uintptr_t>(color.value.custom.color));
    const auto* c = DocBridge::instance().app().currentDocument()->findColor(id);
    return c ? c->name : std::string();
}

::testing::AssertionResult near(const Json& value, double want, double tolerance) {
    // Checked first so that a missing or null value prints what it holds, instead of get throwing
    // an exception.
    if (!value.is_number()) return ::testing::AssertionFailure() << value.dump() << " is no number";
    const double v = value.get<double>();
    // The limit itself still passes, and NaN fails because no comparison with it is true.
    if (std::fabs(v - want) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << v << " is not within " << tolerance << " of " << want;
}

} // namespace tesk::builtintest

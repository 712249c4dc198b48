// The cloud shelf: pull and push round trips, conflicts when the cloud holds a newer
// revision, soft deletes, rows scoped to their user.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// The hash is "h-" plus the code, so a test can predict it: code "return 1;" gives "h-return 1;".
// Name and id vary together, while the manifest's source type, the empty parameter list and the
// one-message chat stay the same.
QJsonObject capsule(const QString& id, int revision, const QString& code) {
    return {{"id", id},
            {"revision", revision},
            {"contentHash", "h-" + code},
            {"manifest", QJsonObject{{"name", "胶囊 " + id}, {"sourceType", "ai-chat"}}},
            {"code", code},
            {"paramsSchema", QJsonArray{}},
            {"chat", QJsonArray{QJsonObject{{"role", "user"}, {"body", "做个刀线"}}}}};
}

// A push carries the whole shelf, so a capsule left out of the list counts as removed. Only the
// reply body is returned; callers judge the outcome by acceptedCount and conflicts. Without a
// state argument an empty shelfState object is sent.
QJsonObject push(Running& r, const QString& token, const QJsonArray& capsules,
                 const QJsonObject& state = {}) {
    return postJson(r.api("/sync/push"), {{"shelfState", state}, {"capsules", capsules}}, token).json;
}

// Indexes the pulled capsules by id, soft-deleted ones included.
QHash<QString, QJsonObject> pulled(Running& r, const QString& token) {
    const HttpReply reply = postJson(r.api("/sync/pull"), {}, token);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    EXPECT_EQ(reply.status, 200);
    QHash<QString, QJsonObject> out;
    for (const QJsonValue& v : reply.json.value("capsules").toArray())
        out.insert(v.toObject().value("id").toString(), v.toObject());
    return out;
}

} // namespace

TEST(CloudSync, PushedCapsulesComeBackWholeWithTheShelfState) {
    auto r = startLoggedIn();
    const QString t = r->login.accessToken;
    // An account that has never pushed gets a successful, empty pull rather than an error.
    const HttpReply empty = postJson(r->api("/sync/pull"), {}, t);
    EXPECT_TRUE(empty.json.value("success").toBool());
    EXPECT_TRUE(empty.json.value("capsules").toArray().isEmpty());
    const QJsonObject state{{"groups", QJsonArray{}},
                            {"shortcuts", QJsonObject{{"c1", "Ctrl+1"}}},
                            {"aliases", QJsonObject{{"c1", "刀线"}}},
                            {"lastParams", QJsonObject{}}};
    const QJsonObject reply =
        push(*r, t, {capsule("c1", 2, "return 1;"), capsule("c2", 1, "return 2;")}, state);
    EXPECT_TRUE(reply.value("success").toBool());
    EXPECT_EQ(reply.value("acceptedCount").toInt(), 2);
    EXPECT_TRUE(reply.value("conflicts").toArray().isEmpty());

    const HttpReply pull = postJson(r->api("/sync/pull"), {}, t);
    // Comparing the whole object means the empty groups and lastParams must survive the round trip
    // too, not just the filled keys.
    EXPECT_EQ(pull.json.value("shelfState").toObject(), state);
    const auto caps = pulled(*r, t);
    ASSERT_EQ(caps.size(), 2);
    const QJsonObject c1 = caps.value("c1");
    EXPECT_EQ(c1.value("revision").toInt(), 2);
    EXPECT_EQ(c1.value("contentHash").toString(), "h-return 1;");
    EXPECT_EQ(c1.value("code").toString(), "return 1;");
    EXPECT_EQ(c1.value("manifest").toObject().value("name").toString(), "胶囊 c1");
    EXPECT_EQ(c1.value("chat").toArray().size(), 1);
    EXPECT_FALSE(c1.value("deleted").toBool());
    // capsule() sends no updatedAt, so this value has to come from the service.
    EXPECT_FALSE(c1.value("updatedAt").toString().isEmpty());
}

TEST(CloudSync, TheCloudKeepsAStrictlyNewerRevisionAndReportsTheConflict) {
    auto r = startLoggedIn();
    const QString t = r->login.accessToken;
    // Revision 5 is the baseline: 3 is refused, a second 5 replaces the stored code, and 6 moves
    // the revision on.
    push(*r, t, {capsule("c1", 5, "v5")});
    // An older revision loses; an equal or newer one wins.
    const QJsonObject older = push(*r, t, {capsule("c1", 3, "v3")});
    EXPECT_EQ(older.value("acceptedCount").toInt(), 0);
    ASSERT_EQ(older.value("conflicts").toArray().size(), 1);
    EXPECT_EQ(older.value("conflicts").toArray()[0].toObject().value("id").toString(), "c1");
    // The conflict names the revision the cloud holds, 5, not the pushed 3.
    EXPECT_EQ(older.value("conflicts").toArray()[0].toObject().value("revision").toInt(), 5);
    EXPECT_EQ(pulled(*r, t).value("c1").value("code").toString(), "v5");
    // The code differs although the revision is equal, so the next pull can tell an overwrite from
    // a push that was accepted but ignored.
    EXPECT_EQ(push(*r, t, {capsule("c1", 5, "v5b")}).value("acceptedCount").toInt(), 1);
    EXPECT_EQ(pulled(*r, t).value("c1").value("code").toString(), "v5b");
    EXPECT_EQ(push(*r, t, {capsule("c1", 6, "v6")}).value("acceptedCount").toInt(), 1);
    EXPECT_EQ(pulled(*r, t).value("c1").value("revision").toInt(), 6);
}

TEST(CloudSync, CapsulesMissingFromAPushAreSoftDeletedAndRevived) {
    auto r = startLoggedIn();
    const QString t = r->login.accessToken;
    push(*r, t, {capsule("c1", 1, "a"), capsule("c2", 1, "b")});
    // Leaving c2 out is the deletion; there is no separate delete request.
    push(*r, t, {capsule("c1", 1, "a")});
    auto caps = pulled(*r, t);
    ASSERT_EQ(caps.size(), 2);
    EXPECT_TRUE(caps.value("c2").value("deleted").toBool());
    EXPECT_EQ(caps.value("c2").value("code").toString(), "b"); // kept, only marked
    // c2 returns at its old revision 1: an equal revision wins, so reviving needs no higher
    // number.
    push(*r, t, {capsule("c1", 1, "a"), capsule("c2", 1, "b")});
    EXPECT_FALSE(pulled(*r, t).value("c2").value("deleted").toBool());
}

TEST(CloudSync, EachUserSeesOnlyTheirOwnShelf) {
    auto r = startLoggedIn();
    // Bob logs in to the same running service, so both shelves live side by side in one store.
    const Login bob = r->cloud->login("bob");
    ASSERT_TRUE(bob.ok);
    push(*r, r->login.accessToken, {capsule("mine", 1, "a")});
    push(*r, bob.accessToken, {capsule("his", 1, "b")});
    // The ids differ per user, so a leak would show as an extra key. With one key expected on each
    // side, the unspecified order of QHash keys does not matter.
    EXPECT_EQ(pulled(*r, r->login.accessToken).keys(), QList<QString>{"mine"});
    EXPECT_EQ(pulled(*r, bob.accessToken).keys(), QList<QString>{"his"});
}

TEST(CloudSync, MalformedPushesAreRefusedWhole) {
    auto r = startLoggedIn();
    const QString t = r->login.accessToken;
    // This capsule is the witness: the bodies below do not list c1, so a refused push that was
    // still applied would mark it deleted.
    push(*r, t, {capsule("c1", 1, "a")});
    // In order: capsules that are not an array, an entry without an id, the same id twice in one
    // push, and a shelfState that is not an object.
    const QJsonObject bodies[] = {
        {{"capsules", "x"}},
        {{"capsules", QJsonArray{QJsonObject{{"revision", 1}}}}},
        {{"capsules", QJsonArray{capsule("d", 1, "x"), capsule("d", 2, "y")}}},
        {{"shelfState", QJsonArray{}}},
    };
    for (const QJsonObject& b : bodies) {
        const HttpReply reply = postJson(r->api("/sync/push"), b, t);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json.value("code").toString(), "INVALID_SYNC_PAYLOAD");
    }
    EXPECT_FALSE(pulled(*r, t).value("c1").value("deleted").toBool()); // nothing of them applied
}

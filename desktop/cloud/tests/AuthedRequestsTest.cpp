// The generic authorised requests against the real service: the shelf sync envelope, JSON
// requests of other parts, downloads, and the answers without a login.

#include "CloudTestSupport.h"

#include <QJsonArray>

namespace tesk::desktop::testing {
namespace {

// Sends generic authorised requests through the account client and checks the status, code,
// message and payload its callback reports. With a login the answer comes later: a test starts a
// request, runs waitUntil until the callback has set a flag or counter, and then reads the values
// the callback copied. A signed-out client calls back before the call returns, so nothing is
// waited for there. The requests recorded by the service show separately what was really sent.
class AuthedRequestsTest : public CloudServiceTest {
protected:
    // Turns the callback into a return value. The callback writes to locals by reference, so the
    // wait has to come before the return. The checks are EXPECT because a fatal ASSERT cannot be
    // used in a function that returns a value; after a timeout the caller gets a default-built
    // response.
    SyncApiResponse sync(CloudAccountClient& c, const QString& method, const QString& path,
                         const QJsonObject& body = {}) {
        SyncApiResponse out;
        int calls = 0;
        c.postSyncEndpoint(method, path, body, [&](const SyncApiResponse& r) {
            out = r;
            ++calls;
        });
        EXPECT_TRUE(waitUntil([&] { return calls > 0; }));
        EXPECT_EQ(calls, 1);
        return out;
    }
};

TEST_F(AuthedRequestsTest, SyncPullAndPushThroughTheEnvelope) {
    auto client = signedInClient("uma");
    const SyncApiResponse pull = sync(*client, "POST", "/api/products/tesk/sync/pull");
    ASSERT_TRUE(pull.ok) << pull.message.toStdString();
    EXPECT_EQ(pull.httpStatus, 200);
    EXPECT_TRUE(pull.json.value("capsules").isArray());
    EXPECT_TRUE(pull.json.value("success").toBool());
    // Read before the second sync call, which goes to the same path and would add to this count.
    const auto sent = cloud_->recordedRequests("/sync/pull");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).value("method").toString(), "POST");

    // "get" in any case is sent as GET without a body: the service refuses GET here (a POST would pass).
    const SyncApiResponse get = sync(*client, "get", "/api/products/tesk/sync/pull");
    EXPECT_FALSE(get.ok);
    EXPECT_EQ(get.httpStatus, 405);
    EXPECT_EQ(get.code, "METHOD_NOT_ALLOWED");
    EXPECT_FALSE(get.message.isEmpty());
    EXPECT_TRUE(client->isLoggedIn());
}

TEST_F(AuthedRequestsTest, JsonRequestOfAMissingEndpointCarriesTheServiceAnswer) {
    auto client = signedInClient("vic");
    SyncApiResponse r;
    bool done = false;
    client->requestAuthedJson("POST", "/api/products/tesk/no-such-endpoint", {{"prompt", "猫"}}, 1000,
                              [&](const SyncApiResponse& res) {
                                  r = res;
                                  done = true;
                              });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.httpStatus, 404);
    EXPECT_EQ(r.code, "NOT_FOUND");
    EXPECT_FALSE(r.message.isEmpty());
    // On this failed answer the details arrive in code and message, while json stays empty.
    EXPECT_TRUE(r.json.isEmpty());
}

TEST_F(AuthedRequestsTest, DownloadGivesBytesAndContentType) {
    auto client = signedInClient("wes");
    bool done = false, ok = false;
    int status = 0;
    QByteArray bytes;
    QString type, error;
    client->downloadAuthedBinary(
        "/tesk/pricing", 0, [&](bool good, int s, const QByteArray& b, const QString& t, const QString& e) {
            ok = good;
            status = s;
            bytes = b;
            type = t;
            error = e;
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(type.startsWith("text/html")) << type.toStdString();

    // Without this reset the next wait would end at once on the first download's flag. The other
    // variables still hold the first download's values, so the empty bytes and type below show
    // that the second callback delivered empty ones.
    done = false;
    client->downloadAuthedBinary(
        "/api/products/tesk/image/assets/none.png", 0,
        [&](bool good, int s, const QByteArray& b, const QString& t, const QString& e) {
            ok = good;
            status = s;
            bytes = b;
            type = t;
            error = e;
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(status, 404);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(type.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AuthedRequestsTest, SignedOutEveryOperationAnswersAtOnce) {
    CloudAccountClient client;
    int calls = 0;
    client.postSyncEndpoint("POST", "/api/products/tesk/sync/pull", {}, [&](const SyncApiResponse& r) {
        ++calls;
        EXPECT_EQ(r.httpStatus, 401);
        EXPECT_EQ(r.code, "NOT_LOGGED_IN");
        EXPECT_EQ(r.message, "请先微信扫码登录岚舟账号");
    });
    client.requestAuthedJson("GET", "/api/products/tesk/image/jobs/1", {}, 1, [&](const SyncApiResponse& r) {
        ++calls;
        EXPECT_EQ(r.code, "NOT_LOGGED_IN");
    });
    client.downloadAuthedBinary(
        "/x.png", 1, [&](bool ok, int status, const QByteArray&, const QString&, const QString& e) {
            ++calls;
            EXPECT_FALSE(ok);
            EXPECT_EQ(status, 401);
            EXPECT_EQ(e, "请先微信扫码登录岚舟账号");
        });
    // The expectations inside the callbacks would be skipped if a callback never ran; the count of
    // three, taken without waiting, proves that they all ran during the calls.
    EXPECT_EQ(calls, 3);
    // Gives queued work a turn, so that a request merely scheduled by the client has a chance to
    // start before the record is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cloud_->recordedRequests().isEmpty());
}

TEST_F(AuthedRequestsTest, UnauthorizedSyncSignsOut) {
    auto client = signedInClient("xia");
    // Ends the session by a direct HTTP call, so the client does not learn of it and still holds
    // its tokens. The 401 to the push below is then what signs it out; a logout through the client
    // would have cleared its state beforehand.
    ASSERT_EQ(tesk::cloud::testing::postJson(
                  cloud_->url("/api/platform/desktop/logout"),
                  {{"client_id", "tesk-desktop"}, {"refresh_token", login_.refreshToken}})
                  .status,
              200);
    const SyncApiResponse r =
        sync(*client, "POST", "/api/products/tesk/sync/push", {{"capsules", QJsonArray()}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.httpStatus, 401);
    EXPECT_FALSE(client->isLoggedIn());
}

} // namespace
} // namespace tesk::desktop::testing

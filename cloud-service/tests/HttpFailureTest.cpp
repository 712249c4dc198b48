// Failures of the HTTP front: every one a JSON object with a code and a Chinese message.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

TEST(CloudHttp, UnknownPathsWrongMethodsBadJsonAndBigBodies) {
    CloudServiceProcess cloud({.extraArgs = {"--max-body", "4096"}});
    ASSERT_TRUE(cloud.start());
    struct Case {
        QString method;
        QString path;
        QByteArray body;
        int status;
        QString code;
    } cases[] = {
        {"GET", "/api/products/tesk/nothing", {}, 404, "NOT_FOUND"},
        {"POST", "/", "{}", 404, "NOT_FOUND"},
        {"POST", "/api/products/tesk/me", "{}", 405, "METHOD_NOT_ALLOWED"},
        {"GET", "/api/platform/desktop/refresh", {}, 405, "METHOD_NOT_ALLOWED"},
        {"DELETE", "/api/products/tesk/sync/pull", {}, 405, "METHOD_NOT_ALLOWED"},
        {"POST", "/api/platform/desktop/refresh", "{not json", 400, "INVALID_JSON"},
        {"POST", "/api/platform/desktop/refresh", "[1,2]", 400, "INVALID_JSON"},
        {"POST", "/api/platform/desktop/refresh", QByteArray(8192, ' '), 413, "PAYLOAD_TOO_LARGE"},
    };
    for (const Case& c : cases) {
        const HttpReply r =
            httpRequest(c.method, cloud.url(c.path), c.body, {{"Content-Type", "application/json"}});
        EXPECT_EQ(r.status, c.status) << c.method.toStdString() << " " << c.path.toStdString();
        EXPECT_EQ(r.json.value("success").toBool(true), false);
        EXPECT_EQ(r.json.value("code").toString(), c.code);
        EXPECT_FALSE(r.json.value("message").toString().isEmpty());
    }
    EXPECT_EQ(httpRequest("POST", cloud.url("/api/products/tesk/me")).header("Allow"), "GET");
}

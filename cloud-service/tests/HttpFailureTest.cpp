// Failures of the HTTP front: every one a JSON object with a code and a Chinese message.
#include "TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

// Checks the service from outside, as a running process: first its answers to requests it cannot
// serve, then its exit code and its refusal to start on a database with a higher schema version.
// Each test starts its own CloudServiceProcess, so the schema number changed in the second test
// reaches no other test.
TEST(CloudHttp, UnknownPathsWrongMethodsBadJsonAndBigBodies) {
    // The limit is lowered to 4096 bytes so that the 8192 spaces in the last case exceed it; the
    // other bodies are a few bytes long and fail for their own reasons.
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
        // The default of true makes a missing or non-boolean "success" fail the check as well.
        EXPECT_EQ(r.json.value("success").toBool(true), false);
        EXPECT_EQ(r.json.value("code").toString(), c.code);
        EXPECT_FALSE(r.json.value("message").toString().isEmpty());
    }
    // A 405 must also name the method that the path does accept.
    EXPECT_EQ(httpRequest("POST", cloud.url("/api/products/tesk/me")).header("Allow"), "GET");
}

TEST(CloudHttp, SigtermStopsCleanlyAndANewerSchemaIsRefused) {
    CloudServiceProcess cloud;
    ASSERT_TRUE(cloud.start());
    cloud.stop();
    EXPECT_EQ(cloud.lastExitCode(), 0);
    {
        // The inner block destroys the query and the connection object before removeDatabase,
        // which Qt requires: a connection must not be in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schema-test");
        db.setDatabaseName(cloud.dataDir() + "/tesk-cloud.sqlite");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The version is changed while the service is stopped, and the same object is started
        // again afterwards so that it meets the edited database.
        ASSERT_TRUE(q.exec("UPDATE schema_version SET version = 99"));
        db.close();
    }
    QSqlDatabase::removeDatabase("schema-test");
    QString error;
    EXPECT_FALSE(cloud.start(&error));
    EXPECT_TRUE(error.contains("比本程序新")) << error.toStdString();
}

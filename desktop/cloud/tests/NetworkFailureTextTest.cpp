// What the designer reads when the cloud service cannot be reached: every cloud request keeps
// its own Chinese prefix and follows it with a Chinese text that says what went wrong and what
// to do, never the network layer's English error string.

#include "CloudTestSupport.h"
#include "platform/NetworkErrorText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace tesk::desktop::testing {
namespace {

const QString kRefused = QStringLiteral("无法连接到云服务（连接被拒绝），请检查网络连接后稍后重试");

// No Latin word in the text besides the few the designer knows as they are.
bool readsAsChinese(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\b(AI|HTTPS?|DNS)\\b")));
    return !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

QJsonArray conversation() {
    return {QJsonObject{{"role", "system"}, {"content", "测试"}},
            QJsonObject{{"role", "user"}, {"content", "好"}}};
}

// One cloud request, started on a client and answered with the text the designer is shown.
struct Operation {
    const char* name;
    const char* prefix;
    // Signed in (through the running service) before the service goes away; else a client with
    // only a stored refresh token.
    bool signedIn;
    std::function<void(CloudAccountClient&, std::function<void(QString)>)> run;
};

void PrintTo(const Operation& o, std::ostream* os) {
    *os << o.name;
}

const Operation kOperations[] = {
    {"qr_login", "获取微信二维码失败：", false,
     [](CloudAccountClient& c, std::function<void(QString)> done) {
         QObject::connect(&c, &CloudAccountClient::loginError, &c, [done](const QString& m) { done(m); });
         c.startWechatLogin();
     }},
    {"token_refresh", "连接岚舟云服务失败：", false,
     [](CloudAccountClient& c, std::function<void(QString)> done) {
         c.ensureAccessToken([done](bool, const QString& m) { done(m); });
     }},
    {"model_plain", "连接岚舟胶囊云端 AI 服务失败：", true,
     [](CloudAccountClient& c, std::function<void(QString)> done) {
         c.postHostedAi(QStringLiteral("/api/products/tesk/ai/chat"), conversation(), 64, 15000,
                        [done](const HostedAiResponse& r) { done(r.message); });
     }},
    {"model_stream", "连接岚舟胶囊云端 AI 服务失败：", true,
     [](CloudAccountClient& c, std::function<void(QString)> done) {
         HostedAiStreamCallbacks cb;
         cb.onComplete = [done](const HostedAiStreamResult& r) { done(r.message); };
         c.postHostedAiStream(QStringLiteral("/api/products/tesk/ai/agent-stream"), conversation(), {}, 64,
                              {}, 15000, std::move(cb));
     }},
    {"image_service", "连接云端生图服务失败：", true,
     [](CloudAccountClient& c, std::function<void(QString)> done) {
         c.requestAuthedJson(QStringLiteral("POST"), QStringLiteral("/api/products/tesk/image/polish"),
                             QJsonObject{{"prompt", "海报"}}, 15000,
                             [done](const SyncApiResponse& r) { done(r.message); });
     }},
};

class NetworkFailureTextTest : public CloudServiceTest, public ::testing::WithParamInterface<Operation> {
protected:
    QString answer(CloudAccountClient& client) {
        QString message;
        bool done = false;
        GetParam().run(client, [&](const QString& m) {
            message = m;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return message;
    }
    std::unique_ptr<CloudAccountClient> client(const QString& baseUrl) {
        if (GetParam().signedIn) {
            login_ = cloud_->login(QStringLiteral("designer"));
            EXPECT_TRUE(login_.ok);
            qputenv("TESK_CLOUD_BASE_URL", baseUrl.toUtf8());
            auto c = std::make_unique<CloudAccountClient>();
            c->applyTokenResponse(login_.reply);
            return c;
        }
        writeSessionFile(R"({"refreshToken": "stored-refresh-token", "userId": "u1"})");
        qputenv("TESK_CLOUD_BASE_URL", baseUrl.toUtf8());
        return std::make_unique<CloudAccountClient>();
    }
};

TEST_P(NetworkFailureTextTest, ARefusedConnectionIsToldInChinese) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    auto c = client(refused);
    const QString message = answer(*c);
    EXPECT_EQ(message, QString::fromUtf8(GetParam().prefix) + kRefused);
}

TEST_P(NetworkFailureTextTest, AFailedSecureConnectionIsToldInChinese) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    // Something on the way answers an HTTPS client in plain text (a captive portal, a broken
    // proxy): the secure connection cannot be set up.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket* s = plain.nextPendingConnection())
            s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    });
    auto c = client(QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort()));
    const QString message = answer(*c);
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(GetParam().prefix))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("安全连接"))) << message.toStdString();
    EXPECT_TRUE(readsAsChinese(message)) << message.toStdString();
}

// The kinds a request ends with and what each tells. A transfer that goes quiet past its
// time-out is ended by the network layer as cancelled (the QR login and the token refresh have
// no text of their own for it), so a cancelled transfer reads as a time-out, not as a request
// someone broke off.
TEST(NetworkErrorText, EachKindSaysWhatToDo) {
    struct Case {
        QNetworkReply::NetworkError error;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {QNetworkReply::OperationCanceledError, 0, "连接云服务超时，请检查网络后重试"},
        {QNetworkReply::TimeoutError, 0, "连接云服务超时，请检查网络后重试"},
        {QNetworkReply::RemoteHostClosedError, 0, "与云服务的连接被意外断开，请检查网络后重试"},
        {QNetworkReply::HostNotFoundError, 0, "找不到云服务器地址，请检查网络连接或 DNS 设置后重试"},
        {QNetworkReply::ServiceUnavailableError, 503, "云服务暂时出现故障（HTTP 503），请稍后重试"},
        {QNetworkReply::UnknownNetworkError, 0, "网络请求失败，请检查网络连接后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = networkErrorText(c.error, c.status);
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_TRUE(readsAsChinese(text));
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, NetworkFailureTextTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tesk::desktop::testing

// tesk-cloud: the hosted cloud service of TESK, runnable on one machine.
#include "ImageModel.h"
#include "Model.h"
#include "Service.h"
#include "SqlStore.h"
#include "Store.h"
#include "Workers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

using namespace tesk::cloud;

namespace {

// The two ends of a socket pair: onSignal writes to [1] and the notifier in main reads from [0].
// They are global because a signal handler gets no context argument, and main installs the
// handlers only after both ends are open.
int signalFd[2] = {-1, -1};

// Write is async-signal-safe while QCoreApplication::quit is not, so the handler just passes a
// byte to the event loop, which does the quitting. A failed write could not be handled here, hence
// the ignored result.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalFd[1], &c, 1);
}

// Returns the exit code instead of exiting, so that `return fail(...)` in main still destroys the
// locals. It writes to stderr because stdout carries lines that CloudServiceProcess parses.
int fail(const QString& message) {
    std::fprintf(stderr, "tesk-cloud: %s\n", message.toUtf8().constData());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    prepareSqliteLibrary();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tesk-cloud");

    QCommandLineParser p;
    p.setApplicationDescription("岚舟胶囊云服务（账号、钱包、云同步与托管模型）");
    p.addHelpOption();
    // With port 0 the system picks a free port, so the real address is known only after the
    // workers have started and is then printed from workers.baseUrl().
    const QCommandLineOption listen("listen", "监听地址 HOST:PORT（端口 0 自动选择）", "addr", "127.0.0.1:0");
    const QCommandLineOption data("data", "数据目录（SQLite 数据库在此）", "dir", "tesk-cloud-data");
    const QCommandLineOption releases(
        "releases", "桌面程序的发布目录（每个版本一个子目录，默认数据目录中的 releases）", "dir");
    const QCommandLineOption releaseTransfer(
        "release-transfer", "测试用：安装包传到一半断开（cut），或限速发送（slow:每秒字节数）", "mode");
    const QCommandLineOption db("db", "数据库：postgresql://… 或 sqlite:文件（默认数据目录中的 SQLite）",
                                "url");
    const QCommandLineOption model("model", "模型：demo、script:文件、openai:地址", "spec", "demo");
    const QCommandLineOption publicUrl("public-url", "二维码与链接中使用的对外地址", "url");
    const QCommandLineOption record("record", "把收到的请求逐行记录到文件（测试用，不含令牌）", "file");
    const QCommandLineOption announce("announce-logins", "每个新的扫码登录在标准输出打印确认地址");
    const QCommandLineOption bonus("welcome-bonus", "新用户体验金（毫元）", "milli-yuan", "2000");
    const QCommandLineOption reward("referral-reward", "邀请奖励（毫元）", "milli-yuan", "2000");
    const QCommandLineOption accessTtl("access-ttl", "访问令牌有效期（秒）", "seconds", "900");
    const QCommandLineOption grace("refresh-grace", "刷新令牌轮换后的宽限期（秒）", "seconds", "30");
    const QCommandLineOption qrTtl("qr-ttl", "二维码有效期（秒）", "seconds", "300");
    const QCommandLineOption qrInterval("qr-interval", "建议的轮询间隔（秒）", "seconds", "2");
    const QCommandLineOption loginClosed("login-closed", "拒绝新的扫码登录并回复此消息（维护中）", "message");
    const QCommandLineOption maxBody("max-body", "请求体上限（字节）", "bytes",
                                     QString::number(16 * 1024 * 1024));
    const QCommandLineOption maxPrompt("max-prompt-tokens", "模型一次最多读取的输入 token 数", "tokens",
                                       "131072");
    const QCommandLineOption pricePrompt("price-prompt", "每千输入 token 价格（毫元）", "milli-yuan", "2");
    const QCommandLineOption priceCompletion("price-completion", "每千输出 token 价格（毫元）", "milli-yuan",
                                             "8");
    const QCommandLineOption openaiModel("openai-model", "openai 后端使用的模型名", "name", "gpt-4o-mini");
    const QCommandLineOption threads("threads", "工作线程数（每个线程一个事件循环与数据库连接）", "n", "4");
    const QCommandLineOption refreshAnswer(
        "refresh-answer",
        "测试用：刷新令牌一律回答 forbidden（403）、no-token（无令牌的 200）或 numeric-id（用户 id 为数字）",
        "mode");
    const QCommandLineOption numericLoginId("numeric-login-id",
                                            "测试用：扫码登录成功的回答以数字给出用户 id");
    const QCommandLineOption openaiKeyEnv("openai-key-env", "存放 openai 密钥的环境变量名", "name",
                                          "TESK_CLOUD_OPENAI_KEY");
    const QCommandLineOption imageModel("image-model", "图像模型：demo、script:文件、openai:地址", "spec",
                                        "demo");
    const QCommandLineOption imagePrice("image-price", "每张图片价格（毫元）", "milli-yuan", "80");
    const QCommandLineOption imageListPrice("image-list-price", "每张图片原价（毫元，默认同价格）",
                                            "milli-yuan");
    const QCommandLineOption polishPrice("polish-price", "每次提示词美化价格（毫元）", "milli-yuan", "5");
    const QCommandLineOption imageTimeout("image-job-timeout", "生图任务超时（秒，至多 600）", "seconds",
                                          "300");
    const QCommandLineOption imageOpenaiModel("image-openai-model", "openai 图像后端使用的模型名", "name",
                                              "gpt-image-1");
    // An option must be in one of these two lists or in the two calls between them. One that is
    // merely declared is unknown to the parser, and using it on the command line would end the
    // program with an error.
    for (const auto* o :
         {&imageModel, &imagePrice, &imageListPrice, &polishPrice, &imageTimeout, &imageOpenaiModel})
        p.addOption(*o);
    p.addOption(releases);
    p.addOption(releaseTransfer);
    for (const auto* o : {&listen,          &data,        &db,           &model,   &publicUrl,
                          &record,          &announce,    &bonus,        &reward,  &accessTtl,
                          &grace,           &qrTtl,       &qrInterval,   &maxBody, &pricePrompt,
                          &priceCompletion, &openaiModel, &openaiKeyEnv, &threads, &refreshAnswer,
                          &numericLoginId,  &loginClosed, &maxPrompt})
        p.addOption(*o);
    // For --help or an unknown option this call prints its text and exits the process itself, so
    // the code below sees only command lines that parsed.
    p.process(app);

    ServiceOptions opts;
    const QString addr = p.value(listen);
    // The last colon splits host and port, so "[::1]:8080" gives "[::1]" and 8080. Without a colon
    // the whole text is the host and the port is 0.
    const qsizetype colon = addr.lastIndexOf(':');
    bool portOk = false;
    opts.listenHost = colon > 0 ? addr.left(colon) : addr;
    const int port = colon > 0 ? addr.mid(colon + 1).toInt(&portOk) : 0;
    // The range is checked before the cast to quint16, which would turn 65536 into 0. "host:" is
    // refused too, as an empty port does not parse.
    if (colon > 0 && (!portOk || port < 0 || port > 65535)) return fail("--listen 需要 HOST:PORT");
    opts.listenPort = quint16(port);
    opts.publicUrl = p.value(publicUrl);
    opts.recordPath = p.value(record);
    opts.announceLogins = p.isSet(announce);
    opts.refreshAnswer = p.value(refreshAnswer);
    opts.numericLoginId = p.isSet(numericLoginId);
    if (!opts.refreshAnswer.isEmpty() && opts.refreshAnswer != QLatin1String("forbidden") &&
        opts.refreshAnswer != QLatin1String("no-token") && opts.refreshAnswer != QLatin1String("numeric-id"))
        return fail("--refresh-answer 只接受 forbidden、no-token 或 numeric-id");
    // Reads a whole number that is at least `min`. "2.5", "abc" or a value below the minimum ends
    // the program with code 2. It uses std::exit because a lambda cannot return from main; that
    // skips main's destructors, so it must be called before the workers start.
    auto number = [&](const QCommandLineOption& o, qint64 min) {
        bool ok = false;
        const qint64 v = p.value(o).toLongLong(&ok);
        if (!ok || v < min) {
            std::fprintf(stderr, "tesk-cloud: --%s 的值无效\n", o.names().first().toUtf8().constData());
            std::exit(2);
        }
        return v;
    };
    opts.welcomeBonusMilliYuan = number(bonus, 0);
    opts.referralRewardMilliYuan = number(reward, 0);
    opts.accessTtlSeconds = int(number(accessTtl, 1));
    // Zero is accepted for the grace period and the poll interval, while the token and QR
    // lifetimes must be at least one second.
    opts.refreshGraceSeconds = int(number(grace, 0));
    opts.qrTtlSeconds = int(number(qrTtl, 1));
    opts.qrIntervalSeconds = int(number(qrInterval, 0));
    opts.loginClosedMessage = p.value(loginClosed).trimmed();
    opts.maxBodyBytes = number(maxBody, 1024);
    // The limit is applied before narrowing: 3000000000 becomes 2147483647 instead of turning
    // negative.
    opts.maxPromptTokens = int(std::min<qint64>(std::numeric_limits<int>::max(), number(maxPrompt, 1)));
    opts.pricePromptPer1k = int(number(pricePrompt, 0));
    opts.priceCompletionPer1k = int(number(priceCompletion, 0));

    opts.imagePriceMilliYuan = number(imagePrice, 0);
    // With --image-price 100 alone both prices are 100; a list price that is given goes through
    // the same check.
    opts.imageListPriceMilliYuan =
        p.isSet(imageListPrice) ? number(imageListPrice, 0) : opts.imagePriceMilliYuan;
    opts.polishPriceMilliYuan = number(polishPrice, 0);
    // Reservations left by a stopped instance go back after 15 minutes; a job must end first.
    opts.imageJobTimeoutSeconds = int(std::min<qint64>(600, number(imageTimeout, 1)));

    // Zero is refused by number(), and 100 becomes 64.
    const int workerCount = int(std::min<qint64>(64, number(threads, 1)));

    QString error;
    ModelSettings ms;
    ms.openaiModel = p.value(openaiModel);
    ms.openaiKeyEnv = p.value(openaiKeyEnv);
    // The models are made before the workers, so a bad spec is reported before any listening
    // socket is opened.
    auto backend = makeModel(p.value(model), ms, &error);
    if (!backend) return fail(error);

    ImageSettings is;
    is.openaiModel = p.value(imageOpenaiModel);
    is.openaiKeyEnv = p.value(openaiKeyEnv);
    auto imageBackend = makeImageModel(p.value(imageModel), is, &error);
    if (!imageBackend) return fail(error);

    // WorkerSetup holds plain pointers to the two models and does not own them; backend and
    // imageBackend in main keep them alive.
    WorkerSetup setup;
    setup.imageModel = imageBackend.get();
    // This is a copy. The release settings below go into setup.options, and a change to opts after
    // this line would not reach the workers.
    setup.options = opts;
    setup.dataDir = QDir(p.value(data)).absolutePath();
    // The default folder is built from setup.dataDir, so that must be set first.
    setup.options.releasesDir =
        QDir(p.isSet(releases) ? p.value(releases) : QDir(setup.dataDir).filePath("releases")).absolutePath();
    setup.options.releaseTransfer = p.value(releaseTransfer);
    {
        // toLongLong stores its success in rateOk before the right side of && reads it.
        // "slow:1024" passes, while "slow:0", "slow:-5" and "slow:x" are refused.
        const QString t = setup.options.releaseTransfer;
        bool rateOk = false;
        if (t.startsWith(QLatin1String("slow:"))) rateOk = t.mid(5).toLongLong(&rateOk) > 0 && rateOk;
        if (!t.isEmpty() && t != QLatin1String("cut") && !rateOk)
            return fail("--release-transfer 只接受 cut 或 slow:每秒字节数（正整数）");
    }
    setup.dbUrl = p.value(db);
    setup.model = backend.get();
    // Declared after the two models, so on any return it is destroyed before them and the pointers
    // in setup stay valid for as long as it exists.
    Workers workers;
    if (!workers.start(setup, workerCount, &error)) return fail(error);

    // SIGTERM and SIGINT end the event loop from the loop itself, so the store closes cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFd) != 0) return fail("socketpair failed");
    // A byte written before app.exec() stays in the socket, so a signal that arrives early still
    // ends the loop once it runs.
    QSocketNotifier notifier(signalFd[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        // The byte has to be taken out, or the socket would stay readable and the notifier would
        // fire again.
        [[maybe_unused]] const ssize_t n = ::read(signalFd[0], &c, 1);
        app.quit();
    });
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls that the signal interrupts are restarted where possible instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    // Printed once the workers have started and the handlers are in place, so whoever reads it may
    // connect or send SIGTERM at once. CloudServiceProcess::readOutput matches this wording, so
    // both must change together.
    std::printf("tesk-cloud listening on %s\n", workers.baseUrl().toUtf8().constData());
    // Standard output is fully buffered when it goes to a pipe; without the flush a waiting parent
    // process would not see the line while the loop runs.
    std::fflush(stdout);
    const int rc = app.exec();
    // The workers end here, while the application object and the models still exist.
    workers.stop();
    return rc;
}

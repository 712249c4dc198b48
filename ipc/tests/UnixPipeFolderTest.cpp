// Where the Unix transport keeps its sockets, and why it refuses folders others could reach.

#include "IpcTestSupport.h"
#include "platform/linux/UnixPipePath.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeServer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk::ipc {
namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a fresh private folder for the test and puts it back afterwards.
class UnixPipeFolder : public testing::Test {
protected:
    // The old value is copied into saved_ before setenv runs, because the pointer getenv returns
    // may not survive a change to the environment. A failed ASSERT in here makes gtest skip the
    // test body.
    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/tesk-ipc-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        runtime_ = tmpl;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset is unset again instead of being set to an empty value, so
        // later tests in the process see the environment they started with.
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        // Sockets, links and folders a test left behind go with it. remove_all deletes a symbolic
        // link itself without following it, and with ec a failure does not throw.
        fs::remove_all(runtime_, ec);
    }
    // The folder the code under test is expected to derive from XDG_RUNTIME_DIR. SetUp does not
    // create it, so each test decides whether and how it exists.
    std::string folder() const { return runtime_ + "/tesk-pipes"; }

    std::string runtime_;
    // Has no value when XDG_RUNTIME_DIR was not set at all.
    std::optional<std::string> saved_;
};

// Goes from the name mapping alone to a real server and client, so the path that is computed and
// the socket that appears on disk are checked against each other.
TEST_F(UnixPipeFolder, NameMapsToASocketInAPrivateFolder) {
    std::string path;
    int error = 0;
    ASSERT_TRUE(detail::socketPathForPipe("\\\\.\\pipe\\tesk-host-default", path, error)) << error;
    EXPECT_EQ(path, folder() + "/tesk-host-default");
    struct stat st{};
    ASSERT_EQ(lstat(folder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder was made by socketPathForPipe itself, as no server has run yet. The mode must be
    // exactly 0700, with nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The prefix matches whatever its letter case, while the case of the name after it is kept:
    // PIPE is accepted and Other stays Other.
    EXPECT_TRUE(detail::socketPathForPipe("\\\\.\\PIPE\\Other", path, error));
    EXPECT_EQ(path, folder() + "/Other");

    NamedPipeServer server("\\\\.\\pipe\\tesk-host-default");
    ASSERT_TRUE(server.start([](const nlohmann::json&) { return nlohmann::json("ok"); }));
    NamedPipeClient client;
    ASSERT_TRUE(test::connectClient(client, "\\\\.\\pipe\\tesk-host-default"));
    ASSERT_EQ(lstat((folder() + "/tesk-host-default").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    client.disconnect();
    server.stop();
    EXPECT_NE(lstat((folder() + "/tesk-host-default").c_str(), &st), 0); // removed on stop
}

// The part after the prefix becomes a file name, so an empty name, the dot entries and anything
// with a slash must fail. The last three entries have a missing or different prefix.
TEST_F(UnixPipeFolder, NamesThatCouldLeaveTheFolderAreRefused) {
    std::string path;
    int error = 0;
    for (const char* bad :
         {"\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\.", "\\\\.\\pipe\\a/b",
          "\\\\.\\pipe\\../../etc/x", "tesk-host-default", "\\\\?\\pipe\\x", "\\\\.\\pipes\\x"}) {
        EXPECT_FALSE(detail::socketPathForPipe(bad, path, error)) << bad;
    }
    // The runtime path takes 25 characters, /tesk-pipes 11, the slash 1 and the name 200, which
    // makes 237. A Linux socket address holds 108 bytes, so the name must be refused and not cut
    // short.
    EXPECT_FALSE(detail::socketPathForPipe("\\\\.\\pipe\\" + std::string(200, 'n'), path, error));
    EXPECT_EQ(error, ENAMETOOLONG);
}

// Puts one wrong thing after another where the folder belongs and removes each before the next, so
// every refusal has a single cause.
TEST_F(UnixPipeFolder, LooseOrForeignFoldersAreRefused) {
    NamedPipeClient client;
    NamedPipeServer probe("\\\\.\\pipe\\x");
    int error = 0;

    ASSERT_EQ(mkdir(folder().c_str(), 0755), 0);
    // mkdir's mode is narrowed by the umask. Under umask 077 the folder would come out as 0700 and
    // be accepted, so chmod sets the loose mode explicitly.
    ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
    EXPECT_FALSE(detail::ensurePipeFolder(folder(), error));
    EXPECT_EQ(error, EACCES);
    EXPECT_FALSE(client.connect("\\\\.\\pipe\\x", 100));
    // A single search bit for the group is already too much; tightening the same folder to 0700
    // makes it acceptable again.
    ASSERT_EQ(chmod(folder().c_str(), 0710), 0);
    EXPECT_FALSE(detail::ensurePipeFolder(folder(), error));
    ASSERT_EQ(chmod(folder().c_str(), 0700), 0);
    EXPECT_TRUE(detail::ensurePipeFolder(folder(), error));
    ASSERT_EQ(rmdir(folder().c_str()), 0);

    // A link in place of the folder, even to a private folder of ours.
    const std::string target = runtime_ + "/elsewhere";
    // The target is private and ours, so the link itself is the only thing left to refuse.
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), folder().c_str()), 0);
    EXPECT_FALSE(detail::ensurePipeFolder(folder(), error));
    ASSERT_EQ(unlink(folder().c_str()), 0);

    // A plain file in place of the folder.
    {
        FILE* f = fopen(folder().c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    EXPECT_FALSE(detail::ensurePipeFolder(folder(), error));
    EXPECT_EQ(error, ENOTDIR);
    ASSERT_EQ(unlink(folder().c_str()), 0);

    // Someone else's folder: only root can make one here.
    ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
    // Without the right to change owners the last case can't be set up, so the test is skipped at
    // this point; the checks above have already run.
    if (chown(folder().c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder away without root";
    EXPECT_FALSE(detail::ensurePipeFolder(folder(), error));
    EXPECT_EQ(error, EACCES);
}

TEST_F(UnixPipeFolder, WithoutRuntimeFolderTheTempFolderOfTheUserIsUsed) {
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(detail::pipeFolderPath(), "/tmp/tesk-pipes-" + std::to_string(geteuid()));
    // A relative value is treated like an unset one; otherwise the folder would depend on the
    // working directory of each process.
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(detail::pipeFolderPath(), "/tmp/tesk-pipes-" + std::to_string(geteuid()));
}

TEST_F(UnixPipeFolder, LeftoverSocketOfAGoneServerIsReplaced) {
    const std::string name = "\\\\.\\pipe\\leftover";
    std::string path;
    int error = 0;
    // Besides giving the path, this call creates the folder, without which the bind below would
    // fail.
    ASSERT_TRUE(detail::socketPathForPipe(name, path, error));
    {
        // Made with plain system calls, because a NamedPipeServer removes its socket file when it
        // stops and so would leave nothing behind.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd); // the file stays, nobody listens
    }
    NamedPipeClient client;
    EXPECT_FALSE(client.connect(name, 60000)); // refused at once: nobody there
    NamedPipeServer server(name);
    ASSERT_TRUE(server.start([](const nlohmann::json&) { return nlohmann::json("fresh"); }));
    ASSERT_TRUE(test::connectClient(client, name));
    EXPECT_EQ(client.call(makeRpcRequest("1", "m", {})), nlohmann::json("fresh"));
}

TEST_F(UnixPipeFolder, SecondLiveServerDoesNotTakeTheName) {
    const std::string name = "\\\\.\\pipe\\taken";
    NamedPipeServer first(name);
    ASSERT_TRUE(first.start([](const nlohmann::json&) { return nlohmann::json("first"); }));
    NamedPipeClient client;
    // Proves that the first server is reachable before the second one tries for the same name.
    ASSERT_TRUE(test::connectClient(client, name));
    client.disconnect();

    // The second server's first attempt, made by start, finds the name taken.
    testing::internal::CaptureStderr();
    NamedPipeServer second(name);
    // start succeeds although the name is taken; the failure shows up only in the log, and the
    // server goes on trying in the background.
    ASSERT_TRUE(second.start([](const nlohmann::json&) { return nlohmann::json("second"); }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[vx-ipc] CreateNamedPipeA failed: " + std::to_string(EADDRINUSE)), std::string::npos)
        << log;
    ASSERT_TRUE(test::connectClient(client, name));
    EXPECT_EQ(client.call(makeRpcRequest("1", "m", {})), nlohmann::json("first"));
    // Stopped while the first server still runs, so the reconnect below would fail if stopping
    // removed a socket the second server never owned.
    second.stop();
    // The second server leaves the first one's socket alone when it stops.
    client.disconnect();
    ASSERT_TRUE(test::connectClient(client, name));
    EXPECT_EQ(client.call(makeRpcRequest("2", "m", {})), nlohmann::json("first"));
}

TEST_F(UnixPipeFolder, NameOfABusyServerIsReportedAsInUse) {
    // A live server whose one waiting place is taken answers the stale-socket probe with
    // "busy"; the error reported must still be why the name could not be taken.
    const std::string name = "\\\\.\\pipe\\busyname";
    // A bare listener that is not accepting keeps the connection waiting for as long as the test
    // needs, which a running server would not.
    PipeListener holder(name);
    unsigned long error = 0;
    ASSERT_TRUE(holder.createInstance(error)) << error;
    const std::unique_ptr<PipeStream> queued = openPipeClient(name, 0);
    ASSERT_NE(queued, nullptr);
    ASSERT_EQ(openPipeClient(name, 0), nullptr); // busy now

    PipeListener second(name);
    EXPECT_FALSE(second.createInstance(error));
    EXPECT_EQ(error, static_cast<unsigned long>(EADDRINUSE));
    // The holder's name survives the failed attempt.
    EXPECT_NE(holder.waitForClient(), nullptr);
    // After the queued client has been accepted its waiting place is free again, so the name can
    // be reached once more.
    EXPECT_TRUE(pokePipe(name));
}

TEST_F(UnixPipeFolder, WaitingServerTakesTheNameOnceItIsFree) {
    // A server that could not make its pipe keeps trying, and serves once the name is free.
    const std::string name = "\\\\.\\pipe\\handover";
    // Held by pointer so that the first server can be destroyed in the middle of the test, which
    // frees the name.
    auto first = std::make_unique<NamedPipeServer>(name);
    ASSERT_TRUE(first->start([](const nlohmann::json&) { return nlohmann::json("first"); }));
    // The capture only keeps the expected failure message out of the test output; its text is
    // thrown away.
    testing::internal::CaptureStderr();
    NamedPipeServer second(name);
    ASSERT_TRUE(second.start([](const nlohmann::json&) { return nlohmann::json("second"); }));
    testing::internal::GetCapturedStderr();
    first.reset();

    NamedPipeClient client;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<nlohmann::json> reply;
    // The second server takes the name at its next attempt, so early connects may fail and are
    // repeated for up to 20 seconds. If no call is answered, reply stays without a value and the
    // comparison below fails.
    while (std::chrono::steady_clock::now() < until) {
        if (client.connect(name, 1000) && (reply = client.call(makeRpcRequest("1", "m", {})))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(reply, nlohmann::json("second"));
}

} // namespace
} // namespace tesk::ipc

// The program as a process: it opens a described document, loads a plug-in, tells it the pipe,
// serves until SIGTERM and shuts the plug-in down cleanly.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SimTestSupport.h"

namespace tesk::sim::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing log fails the searches below
// instead of stopping here.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Program, ServesUntilTerminatedAndShutsThePluginDown) {
    // The process id keeps test runs going on at the same time apart; leftovers under a reused id
    // are removed first.
    const fs::path dir = fs::temp_directory_path() / ("tesk-sim-program-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner block closes the stream, so the file is completely written before the child
        // opens it.
        std::ofstream doc(dir / "doc.json");
        doc << R"({"fileName": "p.ai", "layers": [{"title": "DieCut", "art": [{"type": "path", "rect": [0, 10, 10, 0]}]}]})";
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's standard output becomes the pipe's write end, and this survives the exec.
        dup2(out[1], 1);
        close(out[0]);
        setenv("TESK_TEST_PLUGIN_LOG", (dir / "plugin.log").c_str(), 1);
        const std::string tmp = dir.string(), docPath = (dir / "doc.json").string(),
                          dump = (dir / "dump.json").string();
        // The argument list is variadic, so its end must be a null of pointer type; a plain 0
        // could be passed with the wrong width.
        execl(TESK_SIM_PROGRAM, TESK_SIM_PROGRAM, "--document", docPath.c_str(), "--plugin",
              TESK_SIM_TEST_PLUGIN, "--pipe", "\\\\.\\pipe\\tesk-sim-program-test", "--tmpdir", tmp.c_str(),
              "--dump-on-exit", dump.c_str(), "--quiet", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves without running the exit handlers and stream
        // flushes copied from the test process.
        _exit(127);
    }
    // While the parent holds a write end, read would never report end of file, and a crashed child
    // would hang the test.
    close(out[1]);
    // Wait for the ready line (the read blocks; a crash closes the pipe and ends it).
    std::string got;
    char buf[256];
    // One read may return only part of a line, so the pieces are joined and the whole is searched.
    while (got.find("ready") == std::string::npos) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(got.find("tesk-illustrator-sim ready"), std::string::npos) << got;
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(out[0]);
    // False if the signal itself killed the process, so the program must have turned SIGTERM into
    // an ordinary exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = slurp(dir / "plugin.log");
    EXPECT_NE(log.find("startup pipe=\\\\.\\pipe\\tesk-sim-program-test"), std::string::npos) << log;
    EXPECT_NE(log.find("shutdown"), std::string::npos) << log;
    // Read only after waitpid, because the dump is written on exit.
    const json dump = json::parse(slurp(dir / "dump.json"));
    EXPECT_EQ(dump["fileName"], "p.ai");
    EXPECT_EQ(dump["layers"][0]["title"], "DieCut");
    fs::remove_all(dir);
}

TEST(Program, RefusesAMissingPluginWithAClearMessage) {
    // popen captures standard output alone, so the error stream is joined to it.
    const std::string cmd =
        std::string(TESK_SIM_PROGRAM) + " --plugin /nonexistent/TeskHostBridge.so --quiet 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    // The shell would report 127 if the program itself were not found, so 2 is the program's own
    // refusal.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(out.find("无法加载插件"), std::string::npos) << out;
}

} // namespace
} // namespace tesk::sim::test

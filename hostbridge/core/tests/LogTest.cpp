// The plug-in log: one line per call in the fixed format, appended to the file in the
// temporary folder, and silence (no crash, no stray file) when that folder is unusable.
#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and points TMPDIR at it, so the log file read back holds
// only what that test wrote.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is worked out before TMPDIR is replaced below; afterwards temp_directory_path()
        // would name the new folder itself.
        dir_ = fs::temp_directory_path() / ("tesk-log-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const char* old = std::getenv("TMPDIR");
        if (old) oldTmp_ = old;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        // TMPDIR is put back first, so it does not name a removed folder when the next test asks
        // for the temporary path.
        fs::remove_all(dir_);
    }
    std::string readLog() {
        std::ifstream in(dir_ / "TeskHostBridge.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
    std::string oldTmp_;
};

TEST_F(LogTest, LinesAreTimeStampedAndEndInCrLf) {
    tesk::bridge::logLine("STARTED: one");
    tesk::bridge::logLine("ERROR: 二");
    const std::string text = readLog();
    // regex_match must cover the whole text, so an extra line, a bare line feed or a missing
    // millisecond digit fails.
    const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] STARTED: one\r\n)"
                          R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] ERROR: 二\r\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LogTest, AppendsToWhatIsThere) {
    {
        // The unnamed stream closes at the end of this statement, so the old line is on disk
        // before logLine opens the file.
        std::ofstream(dir_ / "TeskHostBridge.log", std::ios::binary) << "old\r\n";
    }
    tesk::bridge::logLine("new");
    const std::string text = readLog();
    EXPECT_EQ(text.rfind("old\r\n", 0), 0u);
    EXPECT_NE(text.find("] new\r\n"), std::string::npos);
}

TEST_F(LogTest, MissingFolderWritesNothing) {
    ::setenv("TMPDIR", (dir_ / "does-not-exist").c_str(), 1);
    tesk::bridge::logLine("lost");
    // Checking the folder, not just the file, shows that logging does not create the missing
    // directory either.
    EXPECT_FALSE(fs::exists(dir_ / "does-not-exist"));
}

} // namespace

// The plug-in's whole-file writer on the real Windows calls (under Wine): the new bytes replace
// the old file in one step, nothing is left beside it, and a write that cannot happen keeps the
// old file as it was.
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/Win32Ui.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace platform = tesk::bridge::platform;

class WholeFile : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = std::wstring(temp) + L"tesk-files-" + std::to_wstring(GetCurrentProcessId()) + L"-数据";
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    void TearDown() override {
        for (const wchar_t* name : {L"\\menus.json", L"\\menus.json.tmp"}) {
            DeleteFileW((folder_ + name).c_str());
            RemoveDirectoryW((folder_ + name).c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }
    std::string path(const wchar_t* name) const { return platform::wideToUtf8(folder_ + name); }
    std::string read(const wchar_t* name) const {
        std::ifstream in(platform::nativePath(path(name)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const wchar_t* name) const {
        return GetFileAttributesW((folder_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::wstring folder_;
};

TEST_F(WholeFile, ReplacesTheOldFileAndLeavesNothingBeside) {
    ASSERT_TRUE(platform::writeFileWhole(path(L"\\menus.json"), "{\"version\": 1}"));
    ASSERT_TRUE(platform::writeFileWhole(path(L"\\menus.json"), "{\"version\": 2, \"标题\": \"出血\"}"));
    EXPECT_EQ(read(L"\\menus.json"), "{\"version\": 2, \"标题\": \"出血\"}");
    EXPECT_FALSE(exists(L"\\menus.json.tmp"));
}

TEST_F(WholeFile, AWriteThatCannotHappenKeepsTheOldFile) {
    ASSERT_TRUE(platform::writeFileWhole(path(L"\\menus.json"), "old"));
    // A folder where the temporary file would go: the write cannot even start.
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\menus.json.tmp").c_str(), nullptr));
    EXPECT_FALSE(platform::writeFileWhole(path(L"\\menus.json"), "new"));
    EXPECT_EQ(read(L"\\menus.json"), "old");
    EXPECT_FALSE(platform::writeFileWhole(path(L"\\missing\\menus.json"), "new"));
}

// The temporary folder of a user whose name is Chinese is given as UTF-8, as every path of the
// plug-in is, and the log still lands in it.
TEST_F(WholeFile, TheTemporaryFolderIsUtf8AndTheLogLandsInIt) {
    wchar_t saved[MAX_PATH] = {};
    const DWORD had = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", folder_.c_str()));
    const std::string temp = platform::tempFolder();
    tesk::bridge::logLine("临时文件夹");
    SetEnvironmentVariableW(L"TMP", had ? saved : nullptr);
    EXPECT_EQ(temp, path(L"\\"));
    EXPECT_NE(read(L"\\TeskHostBridge.log").find("临时文件夹"), std::string::npos);
    DeleteFileW((folder_ + L"\\TeskHostBridge.log").c_str());
}

} // namespace

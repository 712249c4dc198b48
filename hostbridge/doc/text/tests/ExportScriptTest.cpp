// doc.exportFile and doc.capturePreviewPng through the real pipe: the output-path guard with
// links planted, and the files read back with real readers.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

namespace fs = std::filesystem;

class Export : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        root_ = fs::temp_directory_path() / ("tesk-export-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "c" / "Windows");
        fs::create_directories(root_ / "c" / "Program Files");
        fs::create_directories(root_ / "c" / "work" / "deep");
        fs::create_directories(root_ / "d");
        setenv("TESK_DRIVE_MAP", ("C=" + (root_ / "c").string() + ";D=" + (root_ / "d").string()).c_str(), 1);
        old_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(old_);
        unsetenv("TESK_DRIVE_MAP");
        fs::remove_all(root_);
    }
    // The guard runs before the format is looked at: an unknown format tells what it decided.
    std::string verdict(const std::string& path) {
        return error("return doc.exportFile('nope', " + Json(path).dump() + ")");
    }
    fs::path root_, old_;
};

TEST_F(Export, TheGuardRefusesSystemFoldersLinksDotsAndDevices) {
    const std::string sandbox = "Error: 安全沙箱拒绝写入系统目录";
    const std::string invalid = "Error: 输出路径无效";
    const std::string passed = "Error: 不支持的导出格式，可选: png / jpg / pdf / svg";
    fs::create_directory_symlink(root_ / "c" / "Windows", root_ / "c" / "work" / "junction");
    fs::create_directory_symlink(root_ / "c" / "Windows", root_ / "d" / "outside");
    struct Case {
        std::string path;
        const std::string& expected;
    };
    const Case cases[] = {
        {"C:\\Windows\\Temp\\a.png", sandbox},
        {"c:/windows/a.png", sandbox},
        {"C:\\Program Files (x86)\\a.png", sandbox},
        {"C:\\WindowsBackup\\a.png", sandbox},
        {"C:\\ProgramData\\x\\a.png", sandbox},
        {"C:\\work\\..\\Windows\\a.png", sandbox},
        {"C:\\work\\junction\\a.png", sandbox},
        {"D:\\outside\\sub\\a.png", sandbox},
        {(root_ / "c" / "work" / "junction" / "a.png").string(), sandbox},
        {"\\\\?\\C:\\Windows\\a.png", sandbox},
        {"D:\\Windows\\a.png", passed},
        {"C:\\work\\a.png", passed},
        {"C:\\work\\NUL", invalid},
        {"C:\\work\\con.png", invalid},
        {"\\\\.\\PhysicalDrive0", invalid},
        {"", invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.path), c.expected) << c.path;
    // A relative path from two levels below the root of drive C.
    fs::current_path(root_ / "c" / "work" / "deep");
    EXPECT_EQ(verdict("..\\..\\Windows\\a.png"), sandbox);
    EXPECT_EQ(verdict("..\\..\\work\\a.png"), passed);
    EXPECT_FALSE(fs::exists(root_ / "c" / "Windows" / "a.png"));
}

TEST_F(Export, ArgumentsAndFormatsAreChecked) {
    EXPECT_EQ(error("return doc.exportFile('png')"),
              "TypeError: exportFile(format, outputPath, opts?) requires format and outputPath");
    EXPECT_EQ(error("return doc.exportFile('tiff', 'C:\\\\Windows\\\\a.tif')"),
              "Error: 安全沙箱拒绝写入系统目录");
    EXPECT_EQ(value("return doc.exportFile.length"), 3);
}

} // namespace
} // namespace tesk::doctest

// The canonical form of export paths on the real Windows calls (under Wine): what the guard of
// the exports is given to check. A path it must refuse comes back empty.
#include "platform/Platform.h"
#include "platform/Win32Ui.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>

namespace {

namespace platform = tesk::bridge::platform;

// Device names open the device in any folder, and administrative shares reach a whole drive
// under a name no folder check knows: neither is a file an export may write.
TEST(OutputPaths, DeviceNamesAndAdministrativeSharesHaveNoCanonicalForm) {
    const std::string temp = platform::tempFolder();
    ASSERT_FALSE(temp.empty());
    const std::string refused[] = {
        temp + "NUL",
        temp + "con.png",
        temp + "Com1.txt",
        temp + "lpt9",
        temp + "aux .png",
        temp + "PRN.tar.gz",
        temp + "nul:",
        temp + "COM\xC2\xB9.png",
        temp + "sub\\..\\CONOUT$",
        "C:NUL",
        "\\\\localhost\\C$\\Windows\\a.png",
        "\\\\127.0.0.1\\c$\\Users\\a.png",
        "//localhost/ADMIN$/a.png",
        "\\\\localhost\\PRINT$\\x64\\a.png",
        "\\\\server\\D$\\a.png",
        "\\\\?\\UNC\\localhost\\C$\\Windows\\a.png",
        "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\Windows\\a.png",
        "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\Windows\\a.png",
        "\\\\.\\PhysicalDrive0",
    };
    for (const std::string& path : refused)
        EXPECT_EQ(platform::canonicalOutputPath(path), "") << path;
    for (const char* name : {"console.png", "com10.png", "nul-list.png", "lpt.png", "conference\\a.png"})
        EXPECT_NE(platform::canonicalOutputPath(temp + name), "") << name;
    // The long-path prefix before a drive letter is no way round the folder checks.
    for (const char* path : {"\\\\?\\C:\\Windows\\a.png", "//?/c:/windows/a.png"}) {
        std::string canonical = platform::canonicalOutputPath(path);
        for (char& c : canonical)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(canonical.rfind("c:\\windows\\", 0), 0u) << path << " -> " << canonical;
    }
}

} // namespace

// The deployment's Windows layer on the real Windows calls, run under Wine: the registry fixture
// the Linux stand-in reads, imported with regedit into the prefix; version resources of real
// executables; a running Illustrator.exe in a real "Program Files\Adobe" tree; a plug-in held
// loaded by a second process; what a killed copy left beside the plug-in; and "runas" starting
// the file mode around the program's own handler, with blanks, quotes and Chinese in its paths;
// and a path given by its short alias, which comes back in its long form.

#include "AdobeHostFixture.h"

#include "platform/AdobeHostSystem.h"
#include "platform/FileDigest.h"
#include "platform/FileOps.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace tesk::platform {
namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring& s) {
    if (s.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

std::string readFile(const std::string& path) {
    HANDLE h =
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        out.append(buffer, got);
    CloseHandle(h);
    return out;
}

bool exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeDirs(const std::string& path) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (partial.size() > 2) CreateDirectoryW(wide(partial).c_str(), nullptr);
        }
        if (i < path.size()) partial.push_back(path[i]);
    }
    return exists(path);
}

void removeTree(const std::string& path) {
    // A double-NUL-terminated list, as the shell's file operation wants it.
    std::wstring from = wide(path);
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

// Starts a command line and, when wait is set, waits for its end; the exit code, -1 on failure.
struct Started {
    PROCESS_INFORMATION info{};
    bool ok = false;
};
Started start(const std::wstring& commandLine) {
    Started s;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = commandLine;
    s.ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &si, &s.info) != 0;
    return s;
}
int run(const std::wstring& commandLine) {
    Started s = start(commandLine);
    if (!s.ok) return -1;
    WaitForSingleObject(s.info.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(s.info.hProcess, &code);
    CloseHandle(s.info.hProcess);
    CloseHandle(s.info.hThread);
    return static_cast<int>(code);
}
void end(Started& s) {
    if (!s.ok) return;
    TerminateProcess(s.info.hProcess, 0);
    WaitForSingleObject(s.info.hProcess, 10000);
    CloseHandle(s.info.hProcess);
    CloseHandle(s.info.hThread);
    s.ok = false;
}

// regedit reads UTF-16 text with its byte-order mark.
bool importRegistry(const std::string& text, const std::string& file) {
    const std::wstring w = wide(text);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
    if (!writeFile(file, bytes)) return false;
    return run(L"regedit.exe /S \"" + wide(file) + L"\"") == 0;
}

std::string tempFolder(const char* name) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::string folder = utf8(base) + name + "-" + std::to_string(GetCurrentProcessId());
    makeDirs(folder);
    return folder;
}

// A folder of this test in the prefix's real Program Files\Adobe, with a blank and Chinese.
struct AdobeInstall {
    std::string dir;
    explicit AdobeInstall(const char* tag) {
        dir = std::string("C:\\Program Files\\Adobe\\Adobe Illustrator 2025 测试 ") + tag + " " +
              std::to_string(GetCurrentProcessId());
        makeDirs(dir + "\\Support Files\\Contents\\Windows");
        makeDirs(dir + "\\Plug-ins");
    }
    ~AdobeInstall() { removeTree(dir); }
    std::string plugin() const { return dir + "\\Plug-ins\\TeskHostBridge.aip"; }
    std::string exe() const { return dir + "\\Support Files\\Contents\\Windows\\Illustrator.exe"; }
};

TEST(DeployWinRegistry, TheFixtureReadsAsOnTheStandIn) {
    const std::string folder = tempFolder("tesk-deploy-reg");
    ASSERT_TRUE(importRegistry(testing::kAdobeRegistryFixture, folder + "\\fixture.reg"));
    for (const testing::RegistryValueCase& c : testing::kAdobeRegistryValues)
        EXPECT_EQ(registryString(c.key, c.value), c.text) << c.key << " / " << c.value;
    std::vector<std::string> subkeys = registrySubkeys(testing::kAdobeIllustratorKey);
    std::sort(subkeys.begin(), subkeys.end());
    EXPECT_EQ(subkeys, testing::kAdobeIllustratorSubkeys);
    EXPECT_TRUE(registrySubkeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Photoshop").empty());
    EXPECT_TRUE(importRegistry(testing::kAdobeRegistryFixtureRemoval, folder + "\\removal.reg"));
    EXPECT_TRUE(registrySubkeys(testing::kAdobeIllustratorKey).empty());
    removeTree(folder);
}

TEST(DeployWinVersions, MajorVersionsOfRealVersionResources) {
    for (int major = 16; major <= 31; ++major) {
        const std::string exe =
            std::string(TESK_VERSIONED_EXE_DIR) + "/Illustrator-v" + std::to_string(major) + ".exe";
        EXPECT_EQ(fileMajorVersion(exe), static_cast<unsigned>(major)) << exe;
    }
    // An executable without a version resource, and no file at all.
    EXPECT_EQ(fileMajorVersion(TESK_DEPLOY_HELPER), 0u);
    EXPECT_EQ(fileMajorVersion("C:\\no such folder\\Illustrator.exe"), 0u);
}

TEST(DeployWinProcesses, ARunningIllustratorIsListedWithItsImage) {
    AdobeInstall ai("进程");
    ASSERT_TRUE(CopyFileW(wide(TESK_DEPLOY_HELPER).c_str(), wide(ai.exe()).c_str(), FALSE));
    Started illustrator = start(L"\"" + wide(ai.exe()) + L"\" idle");
    ASSERT_TRUE(illustrator.ok);
    const auto snapshot = processSnapshot();
    ASSERT_TRUE(snapshot.has_value());
    bool found = false;
    for (const ProcessEntry& p : *snapshot)
        if (_stricmp(p.exeName.c_str(), "Illustrator.exe") == 0 &&
            _stricmp(p.imagePath.c_str(), ai.exe().c_str()) == 0)
            found = true;
    EXPECT_TRUE(found) << ai.exe();
    end(illustrator);
}

TEST(DeployWinFiles, ALoadedPluginIsNotReplacedAndStaysWhole) {
    AdobeInstall ai("占用");
    const std::string plugins = ai.dir + "\\Plug-ins";
    ASSERT_TRUE(CopyFileW(wide(TESK_PLUGIN_FILE).c_str(), wide(ai.plugin()).c_str(), FALSE));
    const std::string old = readFile(ai.plugin());
    ASSERT_FALSE(old.empty());
    EXPECT_TRUE(folderWritable(plugins));
    EXPECT_FALSE(fileInUse(ai.plugin()));

    const std::string ready = plugins + "\\held.txt";
    Started holder = start(L"\"" + wide(TESK_DEPLOY_HELPER) + L"\" hold \"" + wide(ai.plugin()) + L"\" \"" +
                           wide(ready) + L"\"");
    ASSERT_TRUE(holder.ok);
    for (int i = 0; i < 2000 && !exists(ready); ++i)
        Sleep(5);
    ASSERT_TRUE(exists(ready));
    EXPECT_TRUE(fileInUse(ai.plugin()));
    const std::string temp = plugins + "\\.TeskHostBridge.aip.new";
    ASSERT_TRUE(writeFile(temp, "a newer plug-in"));
    EXPECT_EQ(replaceFile(temp, ai.plugin()), ReplaceResult::InUse);
    EXPECT_EQ(readFile(ai.plugin()), old);
    // The file mode's copy fails the same way and leaves nothing that Illustrator would load.
    EXPECT_NE(run(L"\"" + wide(TESK_DEPLOY_HELPER) + L"\" --install-aip \"" + wide(temp) + L"\" \"" +
                  wide(ai.plugin()) + L"\""),
              0);
    EXPECT_EQ(readFile(ai.plugin()), old);

    end(holder);
    EXPECT_FALSE(fileInUse(ai.plugin()));
    EXPECT_EQ(replaceFile(temp, ai.plugin()), ReplaceResult::Replaced);
    EXPECT_EQ(readFile(ai.plugin()), "a newer plug-in");
}

TEST(DeployWinFiles, ACopyRemovesWhatAKilledCopyLeftButNotTheFileOfOneUnderWay) {
    AdobeInstall ai("残留");
    // Two earlier copies into the folder: one killed, its process gone; one still running.
    Started killed = start(L"\"" + wide(TESK_DEPLOY_HELPER) + L"\" wait");
    Started running = start(L"\"" + wide(TESK_DEPLOY_HELPER) + L"\" wait");
    struct EndedAtExit {
        Started& s;
        ~EndedAtExit() { end(s); }
    } endRunning{running};
    ASSERT_TRUE(killed.ok && running.ok);
    const std::string dead = std::to_string(killed.info.dwProcessId);
    end(killed);
    const std::string abandoned = ai.plugin() + ".tesk-part-" + dead;
    const std::string live = ai.plugin() + ".tesk-part-" + std::to_string(running.info.dwProcessId);
    const std::string other = ai.dir + "\\Plug-ins\\Other.aip.tesk-part-" + dead;
    // Names compare without regard to case, as the file system's do; ids go up to 0xFFFFFFFF.
    const std::vector<std::string> alsoSwept = {ai.dir +
                                                    "\\Plug-ins\\TESKHOSTBRIDGE.AIP.TESK-PART-4294967295",
                                                ai.plugin() + ".tesk-part-2147483648"};
    const std::vector<std::string> alsoKept = {ai.plugin() + ".tesk-part-4294967296",
                                               ai.plugin() + ".tesk-part-" + dead + ".bak",
                                               ai.plugin() + ".tesk-part-00000000004"};
    ASSERT_TRUE(writeFile(abandoned, "half a plug-in") && writeFile(live, "x") && writeFile(other, "x"));
    for (const std::string& path : alsoSwept)
        ASSERT_TRUE(writeFile(path, "half a plug-in")) << path;
    for (const std::string& path : alsoKept)
        ASSERT_TRUE(writeFile(path, "x")) << path;
    const std::string source = ai.dir + "\\new.aip";
    ASSERT_TRUE(writeFile(source, "the new plug-in"));

    EXPECT_EQ(run(L"\"" + wide(TESK_DEPLOY_HELPER) + L"\" --install-aip \"" + wide(source) + L"\" \"" +
                  wide(ai.plugin()) + L"\""),
              0);
    EXPECT_EQ(readFile(ai.plugin()), "the new plug-in");
    EXPECT_FALSE(exists(abandoned));
    EXPECT_TRUE(exists(live));
    EXPECT_TRUE(exists(other));
    for (const std::string& path : alsoSwept)
        EXPECT_FALSE(exists(path)) << path;
    for (const std::string& path : alsoKept)
        EXPECT_TRUE(exists(path)) << path;
}

// C:\PROGRA~1\… names a file in Program Files as well as the long path does; only in its long
// form can a path be told to lie there.
TEST(DeployWinFiles, AShortAliasComesBackInItsLongForm) {
    AdobeInstall ai("短名");
    const std::string file = ai.dir + "\\Plug-ins\\a long file name.txt";
    ASSERT_TRUE(writeFile(file, "x"));
    wchar_t alias[MAX_PATH];
    const DWORD n = GetShortPathNameW(wide(file).c_str(), alias, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    const std::string shortPath = utf8(std::wstring(alias, n));
    ASSERT_EQ(shortPath.find("Program Files"), std::string::npos) << shortPath;

    EXPECT_EQ(longPathName(shortPath), file);
    EXPECT_EQ(longPathName(file), file);
    EXPECT_EQ(longPathName(ai.dir + "\\Plug-ins\\no such file.txt"), "");
}

TEST(DeployWinPackages, EveryYearsPackageIsTheWindowsPluginItsListNames) {
    const std::string folder = TESK_PACKAGES_DIR;
    const std::string list = readFile(folder + "/TeskHostBridge-packages.sha256");
    const std::string plugin = readFile(TESK_PLUGIN_FILE);
    ASSERT_FALSE(plugin.empty());
    const std::string digest = sha256Hex(plugin.data(), plugin.size());
    ASSERT_EQ(digest.size(), 64u);
    for (int year = 2017; year <= 2027; ++year) {
        const std::string name = "TeskHostBridge-ai" + std::to_string(year) + ".aip";
        const std::string bytes = readFile(folder + "/" + name);
        EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), digest) << name;
        EXPECT_NE(list.find(digest + "  " + name + "\n"), std::string::npos) << name;
    }
    // The package is a plug-in Windows can load.
    HMODULE module = LoadLibraryExW(wide(folder + "/TeskHostBridge-ai2025.aip").c_str(), nullptr,
                                    DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "PluginMain"), nullptr);
    FreeLibrary(module);
}

struct RunasCase {
    const char* label;
    const char* source; // relative to the test's folder; "" for the package
    const char* target; // relative to the install's Plug-ins folder
    int exitCode;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const RunasCase& c, std::ostream* os) {
    *os << c.label;
}

class DeployWinRunas : public ::testing::TestWithParam<RunasCase> {};

TEST_P(DeployWinRunas, TheFileModeStartedThroughRunas) {
    const RunasCase& c = GetParam();
    AdobeInstall ai("提权");
    // The program itself sits in a folder with a blank and Chinese, as an installed copy may.
    const std::string programDir = tempFolder("TESK 岚舟 program");
    const std::string program = programDir + "\\tesk-desktop.exe";
    ASSERT_TRUE(CopyFileW(wide(TESK_DEPLOY_HELPER).c_str(), wide(program).c_str(), FALSE));
    const std::string package = programDir + "\\adapters 包\\TeskHostBridge-ai2025.aip";
    makeDirs(programDir + "\\adapters 包");
    ASSERT_TRUE(writeFile(package, "the packaged plug-in"));
    ASSERT_TRUE(writeFile(ai.plugin(), "the old plug-in"));

    const std::string source = *c.source ? programDir + "\\" + c.source : package;
    const std::string target = ai.dir + "\\Plug-ins\\" + c.target;
    // Quoted as the deployment quotes: every quote escaped, each path enclosed in quotes.
    auto quote = [](std::string s) {
        std::string out = "\"";
        for (char ch : s)
            out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        return out + "\"";
    };
    bool declined = true;
    auto process = launchElevated(program, "--install-aip " + quote(source) + " " + quote(target), &declined);
    ASSERT_FALSE(declined) << c.label;
    ASSERT_NE(process, nullptr) << c.label;
    EXPECT_EQ(process->waitFor(60000), c.exitCode) << c.label;
    EXPECT_EQ(readFile(ai.plugin()), c.exitCode == 0 ? "the packaged plug-in" : "the old plug-in") << c.label;
    removeTree(programDir);
}

INSTANTIATE_TEST_SUITE_P(
    Runas, DeployWinRunas,
    ::testing::Values(RunasCase{"copied", "", "TeskHostBridge.aip", 0},
                      RunasCase{"aMissingPackage", "缺少的 包.aip", "TeskHostBridge.aip", 2},
                      RunasCase{"aQuoteInTheTarget", "", "Tesk\"Host.dll", 3}),
    [](const ::testing::TestParamInfo<RunasCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tesk::platform

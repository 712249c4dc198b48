// The plug-in file as Illustrator loads it on Windows: a DLL that loads on a bare system (no
// mingw runtime DLLs beside it), exports PluginMain and nothing else, and carries the
// property list, the version block and the manifest the host and the installers read.
#include <tesk/sdk/errors.h>
#include <tesk/sdk/types.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using PluginMainFn = tesk::sdk::Err (*)(const char*, const char*, void*);

// Wine maps the Unix file system to drive Z:.
std::string modulePath() {
    // The build gives a Unix path, and LoadLibrary gets the Windows form of it: "/build/a.dll"
    // becomes "Z:\build\a.dll".
    std::string path = TESK_BRIDGE_MODULE_PATH;
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// Loads the plug-in afresh for each test and reads its tables from the mapped image, where an
// address in a header is an offset from the module's base.
class PluginModule : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(modulePath().c_str());
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed with error " << GetLastError();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    const BYTE* base() const { return reinterpret_cast<const BYTE*>(module_); }
    const IMAGE_NT_HEADERS64* headers() const {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base());
        // e_lfanew is the distance from the start of the image to the NT headers. The 64-bit
        // layout fits because a 64-bit process can only load a 64-bit DLL as code.
        return reinterpret_cast<const IMAGE_NT_HEADERS64*>(base() + dos->e_lfanew);
    }
    const IMAGE_DATA_DIRECTORY& directory(int which) const {
        return headers()->OptionalHeader.DataDirectory[which];
    }

    // The bytes of a resource of the module; empty when it has none of that name and type.
    std::string_view resource(const char* name, const char* type) const {
        HRSRC found = FindResourceA(module_, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        if (!loaded) return {};
        // The view points into the mapped module and copies nothing, so it must not be used after
        // TearDown() has freed the library.
        return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
    }

    HMODULE module_ = nullptr;
};

TEST_F(PluginModule, ExportsPluginMainAndNothingElse) {
    const IMAGE_DATA_DIRECTORY& dir = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // An address of zero means that the module has no such table; going on would read the start of
    // the image as one.
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base() + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base() + exports->AddressOfNames);
    std::vector<std::string> exported;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        exported.emplace_back(reinterpret_cast<const char*>(base() + names[i]));
    EXPECT_EQ(exported, std::vector<std::string>{"PluginMain"});
    // The name list leaves out functions exported by number alone. This count has them too, so one
    // name and one function together prove that nothing else is exported.
    EXPECT_EQ(exports->NumberOfFunctions, 1u);
    EXPECT_NE(GetProcAddress(module_, "PluginMain"), nullptr);
}

TEST_F(PluginModule, NeedsOnlyDllsOfWindowsItself) {
    // Illustrator's folder has no mingw runtime: the C++ runtime, libgcc and the thread library
    // must be inside the plug-in.
    const IMAGE_DATA_DIRECTORY& dir = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    std::set<std::string> imported;
    // The import table carries no count: it ends with an entry whose fields are zero, so the loop
    // stops at the first one without a name.
    for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base() + dir.VirtualAddress);
         entry->Name != 0; ++entry) {
        std::string name = reinterpret_cast<const char*>(base() + entry->Name);
        // DLL names differ in case from one linker to another, so "KERNEL32.dll" is lowered to
        // match "kernel32.dll" in the list.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        imported.insert(name);
    }
    const std::set<std::string> windows = {"kernel32.dll", "user32.dll",  "msvcrt.dll",
                                           "advapi32.dll", "shell32.dll", "ole32.dll",
                                           "gdi32.dll",    "ws2_32.dll",  "comctl32.dll"};
    // rfind with position 0 can only match at the start, so it tests for the prefix of the API set
    // names, which are too many to list.
    for (const std::string& name : imported)
        EXPECT_TRUE(windows.count(name) || name.rfind("api-ms-win-", 0) == 0)
            << name << " is not part of Windows";
}

TEST_F(PluginModule, PropertyListNamesKindEntryPointAndName) {
    const std::string_view pipl = resource("PLUGIN", "PIPL");
    ASSERT_FALSE(pipl.empty());
    // Four-character codes are stored with their characters reversed (little-endian words).
    EXPECT_NE(pipl.find("EBDAdnik"), std::string_view::npos);
    EXPECT_NE(pipl.find("AEPS"), std::string_view::npos);
    EXPECT_NE(pipl.find("68xw"), std::string_view::npos);
    // The explicit length keeps the closing zero in the search: 10 letters and the zero make 11,
    // so a longer name that merely begins with PluginMain does not pass.
    EXPECT_NE(pipl.find(std::string_view("PluginMain\0", 11)), std::string_view::npos);
    EXPECT_NE(pipl.find(std::string_view("TeskHostBridge\0", 15)), std::string_view::npos);
}

TEST_F(PluginModule, VersionBlockAndManifest) {
    const std::string_view version = resource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)); // RT_VERSION
    ASSERT_FALSE(version.empty());
    const DWORD signature = 0xFEEF04BD;
    // The fixed block starts with this signature, so searching for its four bytes, in memory
    // order, finds the block without parsing the variable-length header before it.
    const std::size_t at = version.find(std::string_view(reinterpret_cast<const char*>(&signature), 4));
    ASSERT_NE(at, std::string_view::npos);
    VS_FIXEDFILEINFO fixed{};
    // The whole structure has to lie inside the resource before it is copied out. The copy also
    // avoids reading it in place at an offset that may not be aligned.
    ASSERT_LE(at + sizeof fixed, version.size());
    std::memcpy(&fixed, version.data() + at, sizeof fixed);
    // Each half of the version packs two 16-bit numbers, high word first: 0x00000009 is 0 and 9,
    // 0x00040000 is 4 and 0.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00000009u); // 0.9
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00040000u); // .4.0
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));

    const std::string_view manifest = resource(MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24)); // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("asInvoker"), std::string_view::npos);
}

TEST_F(PluginModule, FileCarriesTheVersionMarkerTheDesktopProgramSearchesFor) {
    std::ifstream in(TESK_BRIDGE_MODULE_PATH, std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses around the first argument keep this line from being read as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("TeskHostBridgeVersion=0.9.4"), std::string::npos);
}

TEST_F(PluginModule, PluginMainRefusesMissingArgumentsAndIgnoresUnknownCallers) {
    const auto entry =
        reinterpret_cast<PluginMainFn>(reinterpret_cast<void*>(GetProcAddress(module_, "PluginMain")));
    ASSERT_NE(entry, nullptr);
    // The fixture's address serves only as a pointer that is not null, so in each of the three
    // calls exactly one argument is missing.
    EXPECT_EQ(entry(nullptr, "x", this), tesk::sdk::err::bad_parameter);
    EXPECT_EQ(entry("x", nullptr, this), tesk::sdk::err::bad_parameter);
    EXPECT_EQ(entry("x", "y", nullptr), tesk::sdk::err::bad_parameter);
    int message = 0;
    // An unknown caller is no error: the answer must be 0. One int is enough as the message,
    // because no known caller is named that would give it a layout.
    EXPECT_EQ(entry("No Such Caller", "No Such Selector", &message), 0);
}

} // namespace

// The deployment's view of the real Windows machine: the registry's 64-bit view, the process
// list, the version API and the "runas" verb.

#include "platform/AdobeHostSystem.h"
#include "platform/win/WideText.h"

#include <shellapi.h>
#include <tlhelp32.h>
#include <windows.h>

namespace tesk::platform {

using win_impl::narrow;
using win_impl::widen;

namespace {

// Accepts either slash and the long or short name of two root keys, compared without regard to
// case. "HKLM/Software/X" yields HKEY_LOCAL_MACHINE and "Software\X"; a bare "HKLM" yields an
// empty subkey, which opens the root itself. Any other root returns false and leaves both outputs
// untouched.
bool splitKey(const std::string& key, HKEY* rootKey, std::wstring* subKey) {
    std::string k = key;
    for (char& c : k)
        if (c == '/') c = '\\';
    const auto slash = k.find('\\');
    const std::string head = k.substr(0, slash);
    if (_stricmp(head.c_str(), "HKEY_LOCAL_MACHINE") == 0 || _stricmp(head.c_str(), "HKLM") == 0)
        *rootKey = HKEY_LOCAL_MACHINE;
    else if (_stricmp(head.c_str(), "HKEY_CURRENT_USER") == 0 || _stricmp(head.c_str(), "HKCU") == 0)
        *rootKey = HKEY_CURRENT_USER;
    else
        return false;
    *subKey = slash == std::string::npos ? std::wstring() : widen(k.substr(slash + 1));
    return true;
}

// Owns the process handle that launchElevated hands over and closes it exactly once, on
// destruction. Closing the handle does not end the process.
class WindowsProcess : public ElevatedProcess {
public:
    explicit WindowsProcess(HANDLE handle) : handle_(handle) {}
    ~WindowsProcess() override { CloseHandle(handle_); }
    int waitFor(int ms) override {
        // A negative time becomes 0, a mere poll; passed through the cast it would turn into a
        // huge unsigned wait, and -1 into INFINITE.
        WaitForSingleObject(handle_, static_cast<DWORD>(ms < 0 ? 0 : ms));
        DWORD code = 1;
        // The wait's own result is not looked at. A process still running when the time is up
        // yields Windows' STILL_ACTIVE, 259, as its code, and a failed query yields 1.
        if (!GetExitCodeProcess(handle_, &code)) code = 1;
        return static_cast<int>(code);
    }

private:
    HANDLE handle_;
};

} // namespace

bool adobeHostSystemAvailable(std::string*) {
    return true;
}

std::string localPathOf(const std::string& windowsPath) {
    return windowsPath;
}

// An unknown root, a missing key or value, and a value that is not text all come back as an empty
// string, so callers cannot tell them from an empty value.
std::string registryString(const std::string& key, const std::string& valueName) {
    HKEY rootKey = nullptr;
    std::wstring subKey;
    if (!splitKey(key, &rootKey, &subKey)) return {};
    HKEY opened = nullptr;
    // KEY_WOW64_64KEY picks the 64-bit view even for a 32-bit build, which would otherwise be
    // redirected to its own branch.
    if (RegOpenKeyExW(rootKey, subKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return {};
    // The registry addresses a key's default value by an empty name, so "Default" is translated
    // here.
    const std::wstring name = valueName == "Default" ? std::wstring() : widen(valueName);
    DWORD type = 0, size = 0;
    std::string out;
    // The first query only asks for type and size in bytes; the second fetches the data.
    // REG_EXPAND_SZ text is returned with its %VARIABLES% unexpanded.
    if (RegQueryValueExW(opened, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = size;
        if (RegQueryValueExW(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &got) == ERROR_SUCCESS) {
            // Stored strings may or may not carry terminating nulls, so the buffer is cut to the
            // bytes received and trailing nulls are dropped. For "abc" with its null, got is 8,
            // giving 4 characters and then 3.
            buffer.resize(got / sizeof(wchar_t));
            while (!buffer.empty() && buffer.back() == L'\0')
                buffer.pop_back();
            out = narrow(buffer.c_str(), static_cast<int>(buffer.size()));
        }
    }
    RegCloseKey(opened);
    return out;
}

std::vector<std::string> registrySubkeys(const std::string& key) {
    std::vector<std::string> out;
    HKEY rootKey = nullptr;
    std::wstring subKey;
    if (!splitKey(key, &rootKey, &subKey)) return out;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(rootKey, subKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        // Registry key names have at most 255 characters, so 256 leaves room for the null. The
        // length is reset in each round because the call overwrites it with the name's length.
        wchar_t name[256];
        DWORD length = 256;
        const LONG r = RegEnumKeyExW(opened, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) continue;
        out.push_back(narrow(name, static_cast<int>(length)));
    }
    RegCloseKey(opened);
    return out;
}

// No snapshot gives nullopt, which keeps "could not look" apart from a list of processes.
std::optional<std::vector<ProcessEntry>> processSnapshot() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<ProcessEntry> out;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        ProcessEntry e;
        e.exeName = narrow(entry.szExeFile);
        // Some processes cannot be opened, such as protected ones or those that have just ended.
        // They stay in the list with their executable name and an empty imagePath.
        if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            wchar_t path[520];
            DWORD length = 520;
            if (QueryFullProcessImageNameW(process, 0, path, &length) && length > 0)
                e.imagePath = narrow(path, static_cast<int>(length));
            CloseHandle(process);
        }
        out.push_back(std::move(e));
    }
    CloseHandle(snapshot);
    return out;
}

// Zero stands for every failure: empty path, no version resource or an unreadable one.
unsigned fileMajorVersion(const std::string& path) {
    if (path.empty()) return 0;
    const std::wstring wide = widen(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) return 0;
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO))
        return 0;
    // The high word of dwFileVersionMS is the major number and the low word the minor: 0x001C0003
    // is 28.3 and returns 28. The info pointer points into block, so it is read while block still
    // lives.
    return HIWORD(info->dwFileVersionMS);
}

bool folderWritable(const std::string& folder) {
    const std::wstring wide = widen(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Asking the access rights would miss virtualisation and policies; a real probe file tells.
    const std::wstring probe = wide + L"\\.tesk-write-probe-" + std::to_wstring(GetCurrentProcessId());
    // CREATE_NEW never touches an existing file, and the process id in the name keeps two running
    // programs apart. Delete-on-close removes the probe as soon as its handle is closed.
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool fileInUse(const std::string& path) {
    const std::wstring wide = widen(path);
    // A loaded image refuses any open that could write or delete it.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    // Read before folderWritable below, whose own calls would overwrite the last error. Access
    // denied counts as in use only if the file's folder accepts a new file; otherwise missing
    // rights explain the refusal. A missing file is not in use.
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_USER_MAPPED_FILE ||
           (error == ERROR_ACCESS_DENIED && folderWritable(path.substr(0, path.find_last_of("\\/"))));
}

// The rename replaces the target in one call. MOVEFILE_COPY_ALLOWED is not given, so temp has to
// lie on the target's volume.
ReplaceResult replaceFile(const std::string& temp, const std::string& target) {
    if (MoveFileExW(widen(temp).c_str(), widen(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ReplaceResult::Replaced;
    // Saved before fileInUse makes further system calls. That check covers refusals, such as
    // access denied, whose code alone does not show that the target is held open.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_USER_MAPPED_FILE || fileInUse(target))
        return ReplaceResult::InUse;
    return ReplaceResult::Refused;
}

std::unique_ptr<ElevatedProcess> launchElevated(const std::string& program, const std::string& parameters,
                                                bool* declined) {
    *declined = false;
    const std::wstring file = widen(program);
    const std::wstring params = widen(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Without this flag hProcess stays empty and there would be nothing to wait on.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    // The structure only borrows these pointers, so file and params must outlive the
    // ShellExecuteExW call.
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) {
        *declined = true;
        return nullptr;
    }
    // A launch can succeed without giving a process handle; the caller then gets nullptr with
    // declined still false.
    if (info.hProcess == nullptr) return nullptr;
    return std::make_unique<WindowsProcess>(info.hProcess);
}

} // namespace tesk::platform

// Process-level suites: plug-in registration, memory blocks, Unicode strings, the application
// context and memory handles.

#include <cstdlib>
#include <map>
#include <set>

#include "SuiteCommon.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {

namespace {
// Live strings and lists, so a stale or foreign handle is refused instead of followed.
std::set<HostString*>& strings() {
    // Created on first use and kept for the process. fromUtf8 and copyString add to it,
    // disposeString removes, and hostString looks handles up in it.
    static std::set<HostString*> s;
    return s;
}
struct ArtList {
    sdk::ArtHandle* data = nullptr;
};
std::set<sdk::ArtHandle**>& lists() {
    static std::set<sdk::ArtHandle**> s;
    return s;
}
// Maps the address of each live block to the size asked for. An address absent here is refused by
// freeBlock and reallocateBlock.
std::map<void*, std::size_t>& blocks() {
    static std::map<void*, std::size_t> b;
    return b;
}

// Decodes one sequence per pass and rejects malformed ones. For E2 82 AC the lead byte gives
// length 3 and the value 2, the next bytes make it 130 and then 8364, or 0x20AC, which is in
// range. An empty input is valid.
bool validUtf8(const char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the sequence length. A stray continuation byte such
        // as 0x80 matches no pattern and gets 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Also catches a sequence cut off by the end of the input, before its missing bytes are
        // read.
        if (len == 0 || i + len > n) return false;
        std::uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms, values above 0x10FFFF and surrogates. C0 80 decodes to 0 in two
        // bytes, below the 0x80 minimum, and ED A0 80 decodes to 0xD800.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}
} // namespace

// The address is compared with the live set before anything reads through it, so an unknown or
// disposed handle gives null.
HostString* hostString(sdk::UnicodeStringHandle h) {
    auto* p = reinterpret_cast<HostString*>(h);
    return strings().count(p) ? p : nullptr;
}

// Returns a copy of the text. An unknown handle gives nullopt, which callers can tell apart from
// an empty string.
std::optional<std::string> stringValue(sdk::UnicodeStringHandle h) {
    HostString* s = hostString(h);
    if (!s) return std::nullopt;
    return s->utf8;
}

bool setStringValue(sdk::UnicodeStringHandle h, const std::string& value) {
    HostString* s = hostString(h);
    if (!s) return false;
    s->utf8 = value;
    return true;
}

namespace suites {

// Builds the double-pointer list returned by the matching-art calls: an outer cell pointing at an
// array of handles. Both allocations belong to the caller until disposeHandle frees them. An empty
// input still gets an array of one element, so the outer cell is not null.
sdk::ArtHandle** newArtList(const std::vector<Id>& ids) {
    auto** list = new sdk::ArtHandle*;
    *list = new sdk::ArtHandle[ids.empty() ? 1 : ids.size()];
    for (std::size_t i = 0; i < ids.size(); ++i)
        (*list)[i] = handleOf<sdk::ArtHandle>(ids[i]);
    lists().insert(list);
    app().mutableCounters().liveMemoryHandles++;
    return list;
}

} // namespace suites

namespace {
using namespace suites;

int kPlugins = -1, kBlocks = -1, kStrings = -1, kContext = -1, kMemory = -1;

Err setPluginName(sdk::PluginRef plugin, const char* name) {
    TESK_SIM_ENTRY(kPlugins, 23);
    LoadedPlugin* p = app().pluginByRef(plugin);
    if (!p || !name) return err::bad_parameter;
    // The name goes to the log and is not stored here.
    app().log(std::string("plug-in name set: ") + name);
    return err::none;
}

// A size of 0 is allocated as 1 byte, because malloc(0) may return null and would look like a
// failure. The table keeps the size that was asked for.
Err allocateBlock(std::size_t size, void** block) {
    TESK_SIM_ENTRY(kBlocks, 0);
    if (!block) return err::bad_parameter;
    *block = std::malloc(size ? size : 1);
    if (!*block) return err::cant_happen;
    blocks()[*block] = size;
    app().mutableCounters().liveBlocks++;
    return err::none;
}

Err freeBlock(void* block) {
    TESK_SIM_ENTRY(kBlocks, 1);
    // The erase tests the address, so a foreign block or a second free is refused before std::free
    // sees it.
    if (!blocks().erase(block)) return err::bad_parameter;
    std::free(block);
    app().mutableCounters().liveBlocks--;
    return err::none;
}

Err reallocateBlock(void* block, std::size_t size, void** out) {
    TESK_SIM_ENTRY(kBlocks, 2);
    if (!out || !blocks().count(block)) return err::bad_parameter;
    // Forget the old address before it may be freed.
    blocks().erase(block);
    void* n = std::realloc(block, size ? size : 1);
    if (!n) {
        // A failed realloc leaves the old block allocated, so its address goes back into the table
        // and can still be freed.
        blocks()[block] = 0;
        return err::cant_happen;
    }
    blocks()[n] = size;
    *out = n;
    return err::none;
}

Err fromUtf8(const char* bytes, std::size_t length, sdk::UnicodeStringHandle* out) {
    TESK_SIM_ENTRY(kStrings, 0);
    // Null bytes are accepted with length 0, which produces an empty string. Text is validated
    // before it is stored, and stringLength relies on that when it reads lead bytes.
    if (!out || (!bytes && length)) return err::bad_parameter;
    *out = nullptr;
    if (length && !validUtf8(bytes, length)) return err::bad_parameter;
    auto* s = new HostString{std::string(bytes ? bytes : "", length)};
    strings().insert(s);
    app().mutableCounters().liveStrings++;
    *out = reinterpret_cast<sdk::UnicodeStringHandle>(s);
    return err::none;
}

// *needed is the full byte count, whatever was copied. For a 5-byte string and capacity 3, it is 5
// and 3 bytes are written. No terminator is added, and capacity 0 with a null buffer asks for the
// size alone.
Err toUtf8(sdk::UnicodeStringHandle h, char* buffer, std::size_t capacity, std::size_t* needed) {
    TESK_SIM_ENTRY(kStrings, 1);
    HostString* s = hostString(h);
    if (!s || !needed || (capacity && !buffer)) return err::bad_parameter;
    *needed = s->utf8.size();
    if (capacity) std::memcpy(buffer, s->utf8.data(), std::min(capacity, s->utf8.size()));
    return err::none;
}

// The copy is a separate host object with its own entry in the live set, so it needs its own
// dispose.
Err copyString(sdk::UnicodeStringHandle h, sdk::UnicodeStringHandle* out) {
    TESK_SIM_ENTRY(kStrings, 2);
    HostString* s = hostString(h);
    if (!s || !out) return err::bad_parameter;
    auto* c = new HostString{s->utf8};
    strings().insert(c);
    app().mutableCounters().liveStrings++;
    *out = reinterpret_cast<sdk::UnicodeStringHandle>(c);
    return err::none;
}

Err disposeString(sdk::UnicodeStringHandle h) {
    TESK_SIM_ENTRY(kStrings, 3);
    HostString* s = hostString(h);
    if (!s) return err::bad_parameter;
    strings().erase(s);
    delete s;
    app().mutableCounters().liveStrings--;
    return err::none;
}

// Counts UTF-16 units, not bytes or characters. Sequences of one to three bytes count 1, and
// four-byte ones count 2 for their surrogate pair. A text with sequences of 1, 3 and 4 bytes has 8
// bytes and gives 4 units.
Err stringLength(sdk::UnicodeStringHandle h, std::size_t* units) {
    TESK_SIM_ENTRY(kStrings, 4);
    HostString* s = hostString(h);
    if (!s || !units) return err::bad_parameter;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s->utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(s->utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        n += len == 4 ? 2 : 1;
        i += len;
    }
    *units = n;
    return err::none;
}

// Context handles: the depth they were pushed at, so pops must match.
struct ContextToken {
    int depth;
};
std::vector<ContextToken*>& contextStack() {
    static std::vector<ContextToken*> s;
    return s;
}

// The noMainWindow fault yields a null window with a result of none, so a caller has to test the
// window as well as the result.
Err mainWindow(sdk::PlatformWindow* window) {
    TESK_SIM_ENTRY(kContext, 0);
    if (!window) return err::bad_parameter;
    *window = app().faults().noMainWindow
                  ? nullptr
                  : reinterpret_cast<sdk::PlatformWindow>(WindowSystem::handle(app().windows().mainWindow()));
    return err::none;
}

// Pushes a token and opens a transaction scope, which popContext closes. The depth is the stack
// size before the push, so the first token gets 0 and the second 1.
Err pushContext(sdk::PluginRef plugin, sdk::ContextHandle* context) {
    TESK_SIM_ENTRY(kContext, 1);
    if (!context || !app().pluginByRef(plugin)) return err::bad_parameter;
    auto* t = new ContextToken{static_cast<int>(contextStack().size())};
    contextStack().push_back(t);
    app().mutableCounters().contextPushes++;
    app().enterTransactionScope();
    *context = reinterpret_cast<sdk::ContextHandle>(t);
    return err::none;
}

Err popContext(sdk::ContextHandle context) {
    TESK_SIM_ENTRY(kContext, 2);
    auto* t = reinterpret_cast<ContextToken*>(context);
    // The empty test must come first, since back() on an empty vector is undefined. The handle is
    // just compared, so a stale one is refused without being followed, and the scope stays open.
    if (contextStack().empty() || contextStack().back() != t) {
        app().log("ERROR: PopAppContext with a context that is not the innermost one");
        return err::bad_parameter;
    }
    contextStack().pop_back();
    delete t;
    app().mutableCounters().contextPops++;
    app().leaveTransactionScope();
    return err::none;
}

Err disposeHandle(sdk::MemoryHandle h) {
    TESK_SIM_ENTRY(kMemory, 0);
    auto** list = static_cast<sdk::ArtHandle**>(h);
    // Erasing first refuses an unknown or already disposed list before it is dereferenced. The
    // inner array is then freed ahead of the outer cell that points to it.
    if (!lists().erase(list)) return err::bad_parameter;
    delete[] *list;
    delete list;
    app().mutableCounters().liveMemoryHandles--;
    return err::none;
}

} // namespace

void registerBaseSuites(SuiteHost& host) {
    // Contexts left pushed by an earlier application in this process must not pair with this one.
    for (ContextToken* t : contextStack())
        delete t;
    // Dropped right after the deletes, so popContext cannot match a freed token.
    contextStack().clear();
    sdk::PluginsSuite plugins{};
    plugins.SetPluginName = &setPluginName;
    kPlugins = host.add(sdk::kPluginsSuiteName, {sdk::kPluginsSuiteVersion}, plugins);

    sdk::BlocksSuite blocksSuite{};
    blocksSuite.AllocateBlock = &allocateBlock;
    blocksSuite.FreeBlock = &freeBlock;
    blocksSuite.ReallocateBlock = &reallocateBlock;
    kBlocks = host.add(sdk::kBlocksSuiteName, {sdk::kBlocksSuiteVersion}, blocksSuite);

    sdk::UnicodeStringSuite str{};
    str.FromUtf8 = &fromUtf8;
    str.ToUtf8 = &toUtf8;
    str.Copy = &copyString;
    str.Dispose = &disposeString;
    str.GetLength = &stringLength;
    kStrings = host.add(sdk::kUnicodeStringSuiteName, {sdk::kUnicodeStringSuiteVersion}, str);

    sdk::ContextSuite ctx{};
    ctx.GetPlatformAppWindow = &mainWindow;
    ctx.PushAppContext = &pushContext;
    ctx.PopAppContext = &popContext;
    // One table is registered under three versions, so a request for an older context suite
    // reaches the same functions.
    kContext = host.add(
        sdk::kContextSuiteName,
        {sdk::kContextSuiteVersion, sdk::kContextSuiteVersionOlder, sdk::kContextSuiteVersionOldest}, ctx);

    sdk::MdMemorySuite mem{};
    mem.DisposeHandle = &disposeHandle;
    kMemory = host.add(sdk::kMdMemorySuiteName, {sdk::kMdMemorySuiteVersion}, mem);
}

} // namespace tesk::sim

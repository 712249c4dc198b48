// The plug-in's JSON helpers on real files and a real script engine.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

#include "ui/JsonHelpers.h"

namespace tesk::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own folder and its own script runtime. TMPDIR points at that folder, so the
// fallback to the temporary folder also lands inside root_ and can be checked there.
class JsonHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tesk-json-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers under the same process id and test name would spoil the checks that a file
        // does not exist.
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("TMPDIR", root_.c_str(), 1);
        rt_ = JS_NewRuntime();
        ctx_ = JS_NewContext(rt_);
    }
    void TearDown() override {
        // The context goes first because it lives inside the runtime, which must outlast it.
        JS_FreeContext(ctx_);
        JS_FreeRuntime(rt_);
        ::unsetenv("APPDATA");
        fs::remove_all(root_);
    }
    // A file that cannot be opened reads as an empty string, so a comparison fails instead of
    // throwing.
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test loads it.
    void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    // Evaluates an expression and converts its value.
    json toJson(const char* expr) {
        JSValue v = JS_Eval(ctx_, expr, std::strlen(expr), "<test>", JS_EVAL_TYPE_GLOBAL);
        json out = jsValueToJson(ctx_, v);
        JS_FreeValue(ctx_, v);
        // A conversion that gives null, as for a cycle or a BigInt, must also leave no exception
        // pending in the context.
        EXPECT_FALSE(JS_HasException(ctx_)) << expr;
        return out;
    }

    fs::path root_;
    JSRuntime* rt_ = nullptr;
    JSContext* ctx_ = nullptr;
};

TEST_F(JsonHelpers, DataFolderUnderAppDataUpTo259Characters) {
    // Neither folder exists yet, so dataFolderPath() has to create the whole chain, non-ASCII name
    // included.
    const fs::path chinese = root_ / "用户" / "AppData";
    ::setenv("APPDATA", chinese.c_str(), 1);
    EXPECT_EQ(dataFolderPath(), (chinese / "TESK").string());
    EXPECT_TRUE(fs::is_directory(chinese / "TESK"));
    ASSERT_TRUE(saveJsonFile(dataFolderPath() + "\\controlbars.json", {{"version", 1}}));
    EXPECT_TRUE(fs::exists(chinese / "TESK" / "controlbars.json")) << "the backslash separates folders";
    json back;
    EXPECT_TRUE(loadJsonFile(dataFolderPath() + "\\controlbars.json", back));
    EXPECT_EQ(back, json({{"version", 1}}));

    std::string long259 = root_.string() + "/";
    // Pads to exactly 259 bytes: a 40-byte prefix gets 219 letters. The limit applies to APPDATA
    // itself, since the result with "/TESK" is 264 long.
    long259 += std::string(259 - long259.size(), 'a');
    ::setenv("APPDATA", long259.c_str(), 1);
    EXPECT_EQ(dataFolderPath(), long259 + "/TESK");
    const std::string long260 = long259 + "b";
    ::setenv("APPDATA", long260.c_str(), 1);
    EXPECT_EQ(dataFolderPath(), (root_ / "TESK").string()) << "too long: the temporary folder";
    ::unsetenv("APPDATA");
    EXPECT_EQ(dataFolderPath(), (root_ / "TESK").string());
    EXPECT_TRUE(fs::is_directory(root_ / "TESK"));
}

TEST_F(JsonHelpers, LoadsTheFirstValueOrNothing) {
    // Starts as a number, so the final comparison with an empty object proves that the load
    // replaced it.
    json out = 5;
    EXPECT_FALSE(loadJsonFile((root_ / "missing.json").string(), out));
    write(root_ / "empty.json", "");
    EXPECT_FALSE(loadJsonFile((root_ / "empty.json").string(), out));
    write(root_ / "bad.json", "{\"a\": ");
    EXPECT_FALSE(loadJsonFile((root_ / "bad.json").string(), out));
    // A UTF-8 byte order mark and spaces before the value are skipped, and the text after it is
    // ignored.
    write(root_ / "trailing.json", "\xEF\xBB\xBF  {} and more");
    EXPECT_TRUE(loadJsonFile((root_ / "trailing.json").string(), out));
    EXPECT_EQ(out, json::object());
}

TEST_F(JsonHelpers, SavesSortedIndentedReadableUtf8) {
    json value = json::object();
    // Inserted before "a" to show that the output is ordered by key, not by insertion.
    value["b"] = {{"z", 1}, {"标题", "出血 3mm"}};
    value["a"] = json::array({1, 2});
    const fs::path file = root_ / "new" / "folder" / "menus.json";
    ASSERT_TRUE(saveJsonFile(file.string(), value));
    EXPECT_EQ(
        read(file),
        "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {\n    \"z\": 1,\n    \"标题\": \"出血 3mm\"\n  }\n}");
    // The save above created this path as a directory.
    EXPECT_FALSE(saveJsonFile((root_ / "new").string(), value)) << "a folder cannot be written as a file";
}

TEST_F(JsonHelpers, AFailedSaveLeavesThePreviousFileWhole) {
    const fs::path file = root_ / "controlbars.json";
    ASSERT_TRUE(saveJsonFile(file.string(), {{"version", 1}}));
    ASSERT_TRUE(saveJsonFile(file.string(), {{"version", 2}}));
    EXPECT_EQ(read(file), "{\n  \"version\": 2\n}");
    EXPECT_FALSE(fs::exists(root_ / "controlbars.json.tmp")) << "nothing is left beside it";
    // A directory under the temporary file's name blocks the save before it can touch version 2.
    fs::create_directories(root_ / "controlbars.json.tmp"); // the write cannot even start
    EXPECT_FALSE(saveJsonFile(file.string(), {{"version", 3}}));
    EXPECT_EQ(read(file), "{\n  \"version\": 2\n}");
}

// A full disk in the middle of the write: the file size limit makes every write past a few
// bytes fail as a full disk's does, for root as for anyone.
TEST_F(JsonHelpers, AFullDiskLeavesThePreviousFileWhole) {
    const fs::path file = root_ / "menus.json";
    ASSERT_TRUE(saveJsonFile(file.string(), {{"version", 1}, {"items", json::array()}}));
    const std::string before = read(file);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process; ignored, it lets the write return an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops, so it can be raised again without privileges. The new text passes
    // 16 bytes in the indentation of its first item, so the write starts but cannot finish.
    const rlimit tiny{16, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written =
        saveJsonFile(file.string(), {{"version", 2}, {"items", json::array({"出血 3mm 刀线"})}});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // Checked only after the limit is restored, as failure messages sent to a log file would hit
    // it too.
    EXPECT_FALSE(written);
    EXPECT_EQ(read(file), before);
    EXPECT_FALSE(fs::exists(root_ / "menus.json.tmp")) << "nothing is left beside it";
}

TEST_F(JsonHelpers, ScriptValuesBothWays) {
    EXPECT_TRUE(toJson("undefined").is_null());
    EXPECT_TRUE(toJson("(function f() {})").is_null());
    EXPECT_TRUE(toJson("(() => { var o = {}; o.self = o; return o; })()").is_null());
    EXPECT_TRUE(toJson("NaN").is_null());
    EXPECT_EQ(toJson("({a: 1, b: undefined})"), json({{"a", 1}}));
    EXPECT_TRUE(toJson("10n").is_null());

    const json data = {{"list", {3, 0.5, "字", true, nullptr}}};
    JSValue v = jsonToJsValue(ctx_, data);
    JSValue global = JS_GetGlobalObject(ctx_);
    // Takes over the reference to v, so only the global object is freed here.
    JS_SetPropertyStr(ctx_, global, "v", v);
    JS_FreeValue(ctx_, global);
    // The strict comparison shows that 3 arrives as a number, not as a string.
    EXPECT_EQ(toJson("[v.list.length, v.list[0] === 3, v.list[1], v.list[2], v.list[3], v.list[4]]"),
              json({5, true, 0.5, "字", true, nullptr}));
}

TEST_F(JsonHelpers, HooksAreNoneBeforeStartup) {
    // Nothing in this fixture starts the plug-in, so callers this early get a null pointer.
    EXPECT_EQ(hostHooks(), nullptr);
}

} // namespace
} // namespace tesk::ui

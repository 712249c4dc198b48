/*
 * Pins down the JSON-RPC envelopes as exact text, by encoding each one into a frame and comparing
 * the payload, and then checks the JSON types of the code and id fields.
 */
#include <tesk/ipc/Frame.h>
#include <tesk/ipc/JsonRpc.h>

#include <gtest/gtest.h>

namespace tesk::ipc {
namespace {

using nlohmann::json;

// Drops the 12 header bytes that encodeJsonFrame puts in front, leaving the JSON text alone.
std::string wire(const json& value) {
    const auto frame = encodeJsonFrame(value);
    return std::string(frame.begin() + 12, frame.end());
}

TEST(JsonRpc, EnvelopesOnTheWire) {
    struct Case {
        const char* what;
        json value;
        const char* text;
    };
    // Expected keys are in alphabetical order because nlohmann::json sorts them by default. A null
    // data argument leaves the "data" key out altogether. The last row needs the R"x( delimiter,
    // since its text contains )" and would end a plain raw string early.
    const Case cases[] = {
        {"request", makeRpcRequest("7", "event.poll", json{{"afterSeq", 0}}),
         R"({"id":"7","jsonrpc":"2.0","method":"event.poll","params":{"afterSeq":0}})"},
        {"result", makeRpcResult("12", json{{"ok", true}}),
         R"({"id":"12","jsonrpc":"2.0","result":{"ok":true}})"},
        {"error without data", makeRpcError("3", -32601, "Method not found", nullptr),
         R"({"error":{"code":-32601,"message":"Method not found"},"id":"3","jsonrpc":"2.0"})"},
        {"error with data", makeRpcError("3", -32000, "boom", json{{"a", 1}}),
         R"({"error":{"code":-32000,"data":{"a":1},"message":"boom"},"id":"3","jsonrpc":"2.0"})"},
        {"error with empty id", makeRpcError("", kRpcParseError, "Parse error: x"),
         R"({"error":{"code":-32700,"message":"Parse error: x"},"id":"","jsonrpc":"2.0"})"},
        {"notification", makeRpcNotification("event.selectionChanged", json::array({1})),
         R"({"jsonrpc":"2.0","method":"event.selectionChanged","params":[1]})"},
        {"raw Chinese", makeRpcRequest("1", "runtime.eval", json{{"code", "alert('岚舟胶囊')"}}),
         R"x({"id":"1","jsonrpc":"2.0","method":"runtime.eval","params":{"code":"alert('岚舟胶囊')"}})x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire(c.value), c.text) << c.what;
}

TEST(JsonRpc, CodeIsAnIntegerAndIdIsText) {
    const json e = makeRpcError("5", kRpcInternalError, "No handler registered");
    // Checked separately because get<int>() would also convert a floating-point code without
    // complaint.
    EXPECT_TRUE(e["error"]["code"].is_number_integer());
    EXPECT_EQ(e["error"]["code"].get<int>(), -32603);
    EXPECT_TRUE(e["id"].is_string());
    EXPECT_FALSE(makeRpcNotification("m", {}).contains("id"));
}

} // namespace
} // namespace tesk::ipc

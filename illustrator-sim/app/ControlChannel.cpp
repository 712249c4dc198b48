/*
 * Serves JSON-RPC requests from a pipe by running commands against the simulated application. The
 * handler that start() installs posts each request to the main loop and blocks until handle() has
 * produced the reply there. handle() finds the method in one table and calls its function with a
 * params object. Those functions refuse by throwing ControlError, which handle() turns into an
 * error reply. A stop flag, owned jointly by the channel and its handler, lets a waiting handler
 * give up once the channel is being destroyed.
 */
#include "ControlChannel.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/os/message_window.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>

#include "tesk/sim/Application.h"
#include "tesk/sim/Canvas.h"

namespace tesk::sim {

namespace {

using nlohmann::json;

constexpr int kMethodNotFound = -32601;
// Covers more than bad parameters: a request without a method and every ControlError, such as "no
// open document", go back under this code too.
constexpr int kInvalidParams = -32602;
constexpr int kMaxDragSteps = 1000;

// A request the simulator cannot carry out as asked; the message goes back to the caller.
struct ControlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Document& currentDocumentOrFail(Application& app) {
    Document* d = app.currentDocument();
    if (!d) throw ControlError("没有打开的文档");
    return *d;
}

// Without an id the current document is meant. A negative, fractional or string id is refused
// before the search, and so is a number that no open document has.
Document& documentById(Application& app, const json& params) {
    if (!params.contains("id")) return currentDocumentOrFail(app);
    if (!params["id"].is_number_unsigned()) throw ControlError("id 须为文档编号");
    const Id id = params["id"].get<Id>();
    for (const auto& d : app.documents())
        if (d->id() == id) return *d;
    throw ControlError("没有编号为 " + std::to_string(id) + " 的文档");
}

// Starts from json::array() so that no open documents gives [] rather than null. The current
// document is recognised by address, not by id.
json documentList(Application& app) {
    json out = json::array();
    for (const auto& d : app.documents())
        out.push_back(
            {{"id", d->id()}, {"fileName", d->fileName()}, {"current", d.get() == app.currentDocument()}});
    return out;
}

// A point of view 0 of the current document: `point` in artwork points (Y up) or `pixel` in view
// pixels, under the key given.
sdk::IntPoint viewPoint(Application& app, const json& params, const char* pointKey, const char* pixelKey) {
    // Tells an absent key (nullopt, so the caller can try the other one) from a malformed value,
    // which throws. The contains() check must come first, because operator[] on a const json
    // requires the key to exist.
    const auto pair = [&](const char* key) -> std::optional<std::pair<double, double>> {
        if (!params.contains(key)) return std::nullopt;
        const json& v = params[key];
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            throw ControlError(std::string(key) + " 须为 [x, y]");
        return std::make_pair(v[0].get<double>(), v[1].get<double>());
    };
    // The pixel key wins when both are given; the point key is then not even looked at, so a
    // malformed one goes unnoticed.
    if (auto px = pair(pixelKey)) {
        // A pixel beyond the 32-bit range has no integer to stand for it.
        const auto fits = [](double v) { return v >= -2147483648.0 && v <= 2147483647.0; };
        if (!fits(px->first) || !fits(px->second))
            throw ControlError(std::string(pixelKey) + " 超出视图像素的范围");
        // The cast drops the fraction towards zero: [10.9, -0.5] becomes pixel (10, 0). The range
        // check above has to come first, since converting an out-of-range double to an integer is
        // undefined.
        return {static_cast<std::int32_t>(px->first), static_cast<std::int32_t>(px->second)};
    }
    auto p = pair(pointKey);
    if (!p) throw ControlError(std::string("缺少 ") + pointKey + " 或 " + pixelKey);
    ViewState* view = app.canvas().currentView();
    if (!view) throw ControlError("当前文档没有视图");
    return app.canvas().artworkToView(*view, {p->first, p->second});
}

// An unsigned number is passed on unchanged as the key code. A string is first compared with the
// named keys, case-sensitively, then tried as a single letter or digit: "a" and "A" both give 65,
// "5" gives 53.
std::uint32_t virtualKey(const json& key) {
    if (key.is_number_unsigned()) return key.get<std::uint32_t>();
    if (!key.is_string()) throw ControlError("key 须为键名或虚拟键码");
    const std::string name = key.get<std::string>();
    static const std::pair<const char*, std::uint32_t> kNames[] = {
        {"Escape", TESK_OS_VK_ESCAPE},
        {"Enter", 0x0D},
        {"Tab", 0x09},
        {"Backspace", 0x08},
        {"Delete", 0x2E},
        {"Space", 0x20},
        {"Left", 0x25},
        {"Up", 0x26},
        {"Right", 0x27},
        {"Down", 0x28},
        {"Shift", 0x10},
        {"Control", 0x11},
    };
    for (const auto& [n, vk] : kNames)
        if (name == n) return vk;
    // A letter or digit key: its upper-case character is its code.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(name[0])));
    throw ControlError("未知的键: " + name);
}

std::string stringParam(const json& params, const char* key) {
    if (!params.contains(key) || !params[key].is_string()) throw ControlError(std::string("缺少 ") + key);
    return params[key].get<std::string>();
}

using Method = json (*)(Application&, const json&);

json save(Application& app, const json&) {
    // Called only for its exception, so that a missing document is reported as an error instead of
    // a save result.
    currentDocumentOrFail(app);
    return {{"saved", app.userSave()}};
}

// The position is resolved before the action is compared, so a request with both a bad position
// and an unknown action reports the position. For a drag, "point" or "pixel" is the start and "to"
// or "toPixel" the end; the reply's pixel is the start.
json pointer(Application& app, const json& params) {
    currentDocumentOrFail(app);
    const std::string action = stringParam(params, "action");
    const std::int32_t modifiers = params.value("modifiers", 0);
    const sdk::IntPoint at = viewPoint(app, params, "point", "pixel");
    Canvas& c = app.canvas();
    if (action == "move")
        c.mouseMove(at, modifiers);
    else if (action == "down")
        c.mouseDown(at, modifiers);
    else if (action == "up")
        c.mouseUp(at, modifiers);
    else if (action == "click")
        c.click(at, modifiers);
    else if (action == "drag") {
        // Every step is a tool message and a repaint on the main thread: an endless count would
        // freeze the simulated Illustrator.
        const int steps = params.value("steps", 4);
        // 1000 steps are still accepted, 1001 are refused. The check stands before the drag, so a
        // refused request moves nothing.
        if (steps > kMaxDragSteps) throw ControlError("steps 不能超过 " + std::to_string(kMaxDragSteps));
        c.drag(at, viewPoint(app, params, "to", "toPixel"), steps, modifiers);
    } else
        throw ControlError("未知的指针动作: " + action);
    return {{"tool", c.currentToolName()}, {"pixel", {at.h, at.v}}};
}

json key(Application& app, const json& params) {
    if (!params.contains("key")) throw ControlError("缺少 key");
    // No document is required here, and the reply says only that the key was handed over, not that
    // anything reacted to it.
    app.userKeyDown(virtualKey(params["key"]));
    return {{"sent", true}};
}

json tool(Application& app, const json& params) {
    const std::string name = stringParam(params, "name");
    if (app.canvas().userSelectTool(name) != 0) throw ControlError("没有这个工具: " + name);
    return {{"tool", app.canvas().currentToolName()}};
}

json documents(Application& app, const json&) {
    return {{"documents", documentList(app)}};
}

json newDocument(Application& app, const json& params) {
    const Document& d = app.newDocument(params.value("fileName", std::string()));
    return {{"id", d.id()}, {"documents", documentList(app)}};
}

json openDocument(Application& app, const json& params) {
    if (!params.contains("document") || !params["document"].is_object()) throw ControlError("缺少 document");
    try {
        const Document& d = app.openDocument(params["document"]);
        return {{"id", d.id()}, {"documents", documentList(app)}};
    } catch (const std::runtime_error& e) {
        // handle() has no catch for a plain runtime_error, so it is rethrown as ControlError to
        // reach the caller as a message. A json exception is not a runtime_error; it passes
        // through here and is answered by handle() as a wrong parameter type.
        throw ControlError(e.what());
    }
}

// File > Open of a file on disk (a PDF is imported as Illustrator imports it).
json openFile(Application& app, const json& params) {
    const std::string path = stringParam(params, "path");
    try {
        const Document& d = app.openDocumentFile(path);
        return {{"id", d.id()}, {"documents", documentList(app)}};
    } catch (const std::runtime_error& e) {
        throw ControlError(e.what());
    }
}

json closeDocument(Application& app, const json& params) {
    app.closeDocument(documentById(app, params));
    return {{"documents", documentList(app)}};
}

json activateDocument(Application& app, const json& params) {
    // The id is compulsory here, because documentById() would otherwise fall back to the current
    // document and the switch would silently do nothing useful.
    if (!params.contains("id")) throw ControlError("缺少 id");
    app.switchToDocument(documentById(app, params));
    return {{"documents", documentList(app)}};
}

json withholdSuite(Application& app, const json& params) {
    const std::string name = stringParam(params, "name");
    app.faults().withholdSuite(name, params.value("version", 0));
    return {{"withheld", name}};
}

json dump(Application& app, const json&) {
    return {{"document", app.dumpDocument()}};
}

// The control commands, one table (README: "The control channel").
const std::pair<const char*, Method> kMethods[] = {
    {"save", save},
    {"pointer", pointer},
    {"key", key},
    {"tool", tool},
    {"documents", documents},
    {"newDocument", newDocument},
    {"openDocument", openDocument},
    {"openFile", openFile},
    {"closeDocument", closeDocument},
    {"activateDocument", activateDocument},
    {"withholdSuite", withholdSuite},
    {"dump", dump},
};

// Ids are carried as text: a string stays as it is and the number 7 becomes "7". A request that is
// no object, or has no id, yields an empty string, so this can be called before the request is
// validated.
std::string requestId(const json& request) {
    if (!request.is_object() || !request.contains("id")) return {};
    const json& id = request["id"];
    return id.is_string() ? id.get<std::string>() : id.dump();
}

} // namespace

// Held by shared_ptr because the handler reads the flag from the server's threads while the
// channel is being destroyed.
struct ControlChannel::Shared {
    std::atomic<bool> stopping{false};
};

ControlChannel::ControlChannel(Application& app, std::string pipeName)
    : app_(app), shared_(std::make_shared<Shared>()), server_(std::move(pipeName)) {}

ControlChannel::~ControlChannel() {
    // Set before the members are destroyed, so that a handler still waiting sees it after its
    // current 50 ms wait and returns instead of holding up its thread.
    shared_->stopping = true;
}

bool ControlChannel::start() {
    Application& app = app_;
    std::shared_ptr<Shared> shared = shared_;
    // Must run off the main thread: it blocks until a task on the main loop has run. It captures
    // the application and the shared flag, not the channel itself.
    return server_.start([&app, shared](const json& request) -> json {
        // The host's state belongs to the main thread: the request waits for its turn there, as
        // a user's action waits for Illustrator to take it.
        auto reply = std::make_shared<std::promise<json>>();
        std::future<json> answer = reply->get_future();
        // The task owns a share of the promise and a copy of the request, because the handler may
        // already have returned when the task runs.
        app.loop().postTask(
            [&app, reply, request] { reply->set_value(ControlChannel::handle(app, request)); });
        // Waits in slices because the task may never run once the loop has stopped. The flag is
        // read only after a slice ends without an answer, so a finished answer is still delivered
        // during shutdown.
        while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (shared->stopping)
                return ipc::makeRpcError(requestId(request), ipc::kRpcInternalError, "模拟程序正在退出");
        return answer.get();
    });
}

json ControlChannel::handle(Application& app, const json& request) {
    const std::string id = requestId(request);
    if (!request.is_object() || !request.contains("method") || !request["method"].is_string())
        return ipc::makeRpcError(id, kInvalidParams, "请求缺少 method");
    const std::string method = request["method"].get<std::string>();
    // Missing params, or params that are an array or a scalar, become an empty object. The command
    // functions rely on this, since value() throws on anything but an object.
    const json params =
        request.contains("params") && request["params"].is_object() ? request["params"] : json::object();
    for (const auto& [name, fn] : kMethods) {
        if (method != name) continue;
        try {
            return ipc::makeRpcResult(id, fn(app, params));
        } catch (const ControlError& e) {
            return ipc::makeRpcError(id, kInvalidParams, e.what());
        } catch (const json::exception&) {
            return ipc::makeRpcError(id, kInvalidParams, "参数类型不对: " + method);
        }
    }
    return ipc::makeRpcError(id, kMethodNotFound, "未知的控制命令: " + method);
}

} // namespace tesk::sim

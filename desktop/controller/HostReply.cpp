/*
 * Sorts host replies into classes and reads their members without throwing on an unexpected shape.
 * The typed lookups go through jsonAt, which answers null for a holder that is not an object, so
 * each can fall back to its default. The pointers handed out lead into the caller's JSON and copy
 * nothing, so that reply must outlive them.
 */
#include "controller/HostReply.h"

#include <tesk/ipc/JsonRpc.h>

namespace tesk::desktop {

HostReplyClass classifyHostReply(const std::optional<nlohmann::json>& reply) {
    if (!reply) return HostReplyClass::NoReply;
    // Only the key counts: a "result" holding JSON null is still a Result, and hostReplyResult
    // then gives a non-null pointer to it.
    if (reply->is_object() && reply->contains("result")) return HostReplyClass::Result;
    return HostReplyClass::NoResult;
}

QString notStartedInTimeText(const std::optional<nlohmann::json>& reply) {
    if (!reply || !reply->is_object()) return {};
    const nlohmann::json* error = jsonAt(*reply, "error");
    if (error == nullptr || jsonIntAt(*error, "code", 0) != ipc::kRpcNotStartedInTime) return {};
    return QStringLiteral(
               "Illustrator 在 %1 秒内一直没有空出来（可能有对话框没有关闭），这一步没有执行，文档没有改动；"
               "请关闭 Illustrator 中的对话框后重试")
        .arg(ipc::kLongestStartWait.count());
}

const nlohmann::json* hostReplyResult(const std::optional<nlohmann::json>& reply) {
    if (classifyHostReply(reply) != HostReplyClass::Result) return nullptr;
    return &reply->at("result");
}

const nlohmann::json* jsonAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool jsonHas(const nlohmann::json& object, const char* key) {
    return jsonAt(object, key) != nullptr;
}

bool jsonBoolAt(const nlohmann::json& object, const char* key, bool fallback) {
    const auto* v = jsonAt(object, key);
    // No conversion: "ok": 1 or "ok": "true" gives the fallback.
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

double jsonDoubleAt(const nlohmann::json& object, const char* key, double fallback) {
    const auto* v = jsonAt(object, key);
    // Integers count as well: 12 reads as 12.0.
    return v && v->is_number() ? v->get<double>() : fallback;
}

std::int64_t jsonIntAt(const nlohmann::json& object, const char* key, std::int64_t fallback) {
    const auto* v = jsonAt(object, key);
    if (!v) return fallback;
    // Tested first because is_number_integer is also true for unsigned values.
    if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
    if (v->is_number_integer()) return v->get<std::int64_t>();
    // Drops the fraction: 3.9 gives 3, -3.9 gives -3.
    if (v->is_number_float()) return static_cast<std::int64_t>(v->get<double>());
    return fallback;
}

QString jsonTextAt(const nlohmann::json& object, const char* key, const QString& fallback) {
    const auto* v = jsonAt(object, key);
    return v && v->is_string() ? QString::fromStdString(v->get_ref<const std::string&>()) : fallback;
}

QStringList jsonTextList(const nlohmann::json* array) {
    QStringList out;
    if (!array || !array->is_array()) return out;
    for (const auto& entry : *array) {
        // ["a", {"b": 1}, 3] becomes the texts a, {"b":1} and 3. The replace handler keeps dump
        // from throwing on invalid UTF-8.
        if (entry.is_string())
            out.append(QString::fromStdString(entry.get_ref<const std::string&>()));
        else
            out.append(
                QString::fromStdString(entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    }
    return out;
}

std::string requestIdText(std::int64_t id) {
    return std::to_string(id);
}

} // namespace tesk::desktop

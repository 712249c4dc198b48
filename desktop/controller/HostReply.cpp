/*
 * Reads the optional JSON reply of a pipe call and turns the client's failure texts into Chinese
 * sentences for the designer. The typed lookups go through jsonAt, which gives null for a holder
 * that is not an object, so they can be chained on a reply of any shape. Failure texts are sorted
 * in one private function, and two public ones render its answer with or without advice. Nothing
 * here keeps state, and the pointers handed out point into the caller's JSON, so they must not
 * outlive it.
 */
#include "controller/HostReply.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

namespace tesk::desktop {

// Only the key is tested, not its value: {"result": null} is still a Result, and so is a reply
// that carries both "result" and "error".
HostReplyClass classifyHostReply(const std::optional<nlohmann::json>& reply) {
    if (!reply) return HostReplyClass::NoReply;
    if (reply->is_object() && reply->contains("result")) return HostReplyClass::Result;
    return HostReplyClass::NoResult;
}

QString notStartedInTimeText(const std::optional<nlohmann::json>& reply) {
    if (!reply || !reply->is_object()) return {};
    // An "error" that is plain text instead of an object passes the null test, and jsonIntAt then
    // gives 0 for its code.
    const nlohmann::json* error = jsonAt(*reply, "error");
    if (error == nullptr || jsonIntAt(*error, "code", 0) != ipc::kRpcNotStartedInTime) return {};
    // The count goes into the sentence as it stands, so the wording holds only while
    // kLongestStartWait is a duration in seconds.
    return QStringLiteral(
               "Illustrator 在 %1 秒内一直没有空出来（可能有对话框没有关闭），这一步没有执行，文档没有改动；"
               "请关闭 Illustrator 中的对话框后重试")
        .arg(ipc::kLongestStartWait.count());
}

namespace {

// Why a call got no reply, and what became of the step and what to do then; null when the text
// is not one of the client's own.
struct TransportFailure {
    QString reason;
    QString advice;
};

// The cases differ in whether the step may have run: the first two say that the document is
// unchanged, the last two send the designer to look at it before a retry. Keep that split when
// adding a case, since a blind retry could run a step twice.
std::optional<TransportFailure> transportFailure(const std::string& error) {
    const QString reconnect = QStringLiteral("待窗口顶部的「未连接」消失（也可点击它重新连接）后");
    // Nothing was written: a connection closed by an earlier call (one that Illustrator kept
    // waiting, behind a dialog, until its time-out) or by Illustrator going away.
    if (error == ipc::kNotConnectedError)
        return TransportFailure{
            QStringLiteral("与 Illustrator 的连接已断开"),
            QStringLiteral("这一步没有发出，文档没有改动。请先关闭 Illustrator 中打开的对话框"
                           "（Illustrator 已无响应或已关闭时请重新打开它），") +
                reconnect + QStringLiteral("重试。")};
    if (error == ipc::kWriteFailedError)
        return TransportFailure{
            QStringLiteral("发送这一步时与 Illustrator 的连接断开了"),
            QStringLiteral("这一步没有送到 Illustrator，文档没有改动。请确认 Illustrator 仍在运行，") +
                reconnect + QStringLiteral("重试。")};
    // The request went out: Illustrator may have run it before it went away.
    if (error == ipc::kReadFailedError)
        return TransportFailure{
            QStringLiteral("Illustrator 没有回复就断开了连接"),
            QStringLiteral("这一步可能已经执行，也可能没有。请先在 Illustrator 中查看文档，") + reconnect +
                QStringLiteral("再决定是否重试。")};
    // Only the start is compared, so whatever detail follows the prefix still lands here and stays
    // visible in the raw text.
    if (error.rfind(ipc::kInvalidReplyErrorPrefix, 0) == 0)
        return TransportFailure{
            QStringLiteral("Illustrator 插件的回复无法读取"),
            QStringLiteral(
                "这一步可能已经执行，也可能没有。请先在 Illustrator 中查看文档，再决定是否重试。")};
    // Reached, for example, by the text HostLinkTask::call makes for a request that could not be
    // encoded.
    return std::nullopt;
}

} // namespace

QString hostTransportErrorText(const std::string& transportError) {
    const QString raw = QString::fromStdString(transportError);
    const auto failure = transportFailure(transportError);
    if (!failure) return raw;
    return QStringLiteral("%1（%2）：%3").arg(failure->reason, raw, failure->advice);
}

QString hostTransportReason(const std::string& transportError) {
    const QString raw = QString::fromStdString(transportError);
    const auto failure = transportFailure(transportError);
    if (!failure) return raw;
    return QStringLiteral("%1：%2").arg(failure->reason, raw);
}

// The class check comes first because at() throws on a missing key. The pointer leads into reply,
// so keep reply alive while using it.
const nlohmann::json* hostReplyResult(const std::optional<nlohmann::json>& reply) {
    if (classifyHostReply(reply) != HostReplyClass::Result) return nullptr;
    return &reply->at("result");
}

const nlohmann::json* jsonAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A key whose value is null counts as present, because jsonAt gives a pointer to that null value.
bool jsonHas(const nlohmann::json& object, const char* key) {
    return jsonAt(object, key) != nullptr;
}

bool jsonBoolAt(const nlohmann::json& object, const char* key, bool fallback) {
    const auto* v = jsonAt(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

double jsonDoubleAt(const nlohmann::json& object, const char* key, double fallback) {
    const auto* v = jsonAt(object, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

std::int64_t jsonIntAt(const nlohmann::json& object, const char* key, std::int64_t fallback) {
    const auto* v = jsonAt(object, key);
    if (!v) return fallback;
    // Unsigned is tested first because is_number_integer is also true for unsigned values.
    if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
    if (v->is_number_integer()) return v->get<std::int64_t>();
    // Fractions are cut towards zero: 3.9 gives 3 and -3.9 gives -3.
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

/*
 * Streams a chat completion from an upstream server into a ModelSink. run() posts the body made by
 * upstreamBody(), and each readyRead adds bytes to a shared UpstreamCall, from which feedLines()
 * cuts whole lines and handleDelta() turns them into sink calls. Tool calls are gathered piece by
 * piece and closed in finishCall(). The finished handler deals with errors, leftover bytes and
 * unstreamed answers. The ended flag in the shared state keeps the sink from being finished or
 * failed twice.
 */
#include "OpenAiModel.h"

#include <QJsonDocument>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tesk::cloud {

namespace {

// One tool call put together from fragments; started records that toolStart has gone out, so it is
// sent once.
struct PendingTool {
    QString id;
    QString name;
    QString arguments;
    bool started = false;
};

struct UpstreamCall {
    // Weak, so a pending request does not keep the sink alive; once the sink's owners drop it,
    // lock() fails and the handlers stop.
    std::weak_ptr<ModelSink> sink;
    // Holds the bytes after the last newline until more arrive.
    QByteArray buffer;
    bool sawModel = false;
    bool ended = false;
    QString finishReason;
    ModelUsage usage;
    // Keyed by the upstream index, so finishCall() closes the tools in ascending index order
    // whatever order they arrived in.
    QMap<int, PendingTool> tools;
    QString content;
};

ModelFault upstreamFault(int status, const QString& message) {
    ModelFault f;
    f.kind = ModelFault::Kind::Http;
    // The fault always carries 502, while the server's real status goes into upstreamStatus, left
    // out when it is 0 because no HTTP answer came.
    f.status = 502;
    f.body = QJsonObject{{"success", false}, {"code", "AI_UPSTREAM_ERROR"}, {"message", message}};
    if (status > 0) f.body["upstreamStatus"] = status;
    return f;
}

void readUsage(const QJsonObject& u, ModelUsage& out) {
    // Chunks without usage must not wipe numbers read from an earlier one.
    if (u.isEmpty()) return;
    out.promptTokens = u.value("prompt_tokens").toInt();
    out.completionTokens = u.value("completion_tokens").toInt();
    // Servers report cached tokens in one of two places: the nested field wins, and the top-level
    // one is the fallback.
    out.cacheHitTokens = u.value("prompt_tokens_details")
                             .toObject()
                             .value("cached_tokens")
                             .toInt(u.value("prompt_cache_hit_tokens").toInt());
    out.reasoningTokens = u.value("completion_tokens_details").toObject().value("reasoning_tokens").toInt();
}

void handleDelta(UpstreamCall& call, ModelSink& sink, const QJsonObject& chunk) {
    // Besides sending meta once, this flag tells the finished handler whether output has already
    // reached the sink.
    if (!call.sawModel) {
        call.sawModel = true;
        sink.meta(chunk.value("model").toString());
    }
    readUsage(chunk.value("usage").toObject(), call.usage);
    for (const QJsonValue& cv : chunk.value("choices").toArray()) {
        const QJsonObject choice = cv.toObject();
        // A whole (non-streamed) answer carries "message" instead of "delta".
        const QJsonObject delta =
            choice.contains("delta") ? choice.value("delta").toObject() : choice.value("message").toObject();
        const QString reasoning =
            delta.value("reasoning_content").toString(delta.value("reasoning").toString());
        if (!reasoning.isEmpty()) sink.thinking(reasoning);
        const QString text = delta.value("content").toString();
        if (!text.isEmpty()) {
            call.content += text;
            sink.content(text);
        }
        const QJsonArray calls = delta.value("tool_calls").toArray();
        for (int i = 0; i < calls.size(); ++i) {
            const QJsonObject tc = calls[i].toObject();
            // Fragments of one call are matched by index; without an index, the position in the
            // array stands in.
            const int index = tc.value("index").toInt(i);
            PendingTool& t = call.tools[index];
            if (t.id.isEmpty()) t.id = tc.value("id").toString();
            const QJsonObject fn = tc.value("function").toObject();
            if (t.name.isEmpty()) t.name = fn.value("name").toString();
            // toolStart waits for a name. If no id has come by then, one is made from the index,
            // so index 0 becomes "call_1", and later ids are ignored because t.id is set.
            if (!t.started && !t.name.isEmpty()) {
                if (t.id.isEmpty()) t.id = QStringLiteral("call_%1").arg(index + 1);
                t.started = true;
                sink.toolStart(t.id, t.name);
            }
            const QString frag = fn.value("arguments").toString();
            if (!frag.isEmpty()) {
                t.arguments += frag;
                if (t.started) sink.toolDelta(t.id, frag);
            }
        }
        const QString reason = choice.value("finish_reason").toString();
        if (!reason.isEmpty()) call.finishReason = reason;
    }
}

void finishCall(UpstreamCall& call, ModelSink& sink) {
    if (call.ended) return;
    call.ended = true;
    for (const PendingTool& t : call.tools) {
        if (t.name.isEmpty()) continue;
        if (!t.started) sink.toolStart(t.id, t.name);
        // Arguments that do not parse to a JSON object give an empty object here, so the raw text
        // is passed along with it.
        const QJsonDocument args = QJsonDocument::fromJson(t.arguments.toUtf8());
        sink.toolDone(t.id, t.name, args.object(), t.arguments);
    }
    sink.finish(call.finishReason.isEmpty() ? QStringLiteral("stop") : call.finishReason, call.usage, {});
}

void feedLines(UpstreamCall& call, ModelSink& sink) {
    qsizetype nl;
    // Network reads can split a line anywhere. With "data: {..}\ndata: {" in the buffer, the first
    // line is handled and "data: {" waits for the next read. Cutting at newline bytes before
    // decoding also keeps multi-byte characters whole.
    while (!call.ended && (nl = call.buffer.indexOf('\n')) >= 0) {
        QByteArray line = call.buffer.left(nl);
        call.buffer.remove(0, nl + 1);
        if (line.endsWith('\r')) line.chop(1);
        // Blank separators and other event-stream fields carry nothing used here.
        if (!line.startsWith("data:")) continue;
        const QByteArray data = line.mid(5).trimmed();
        if (data == "[DONE]") {
            finishCall(call, sink);
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        if (doc.isObject()) handleDelta(call, sink, doc.object());
    }
}

} // namespace

OpenAiModel::OpenAiModel(QUrl url, ModelSettings settings)
    : url_(std::move(url)), settings_(std::move(settings)) {
    // A path of "/v1/" becomes "/v1/chat/completions". The test also makes this repeatable:
    // forThread() passes the completed URL back in, and it must not grow a second suffix.
    if (!url_.path().endsWith("/chat/completions")) {
        QString p = url_.path();
        while (p.endsWith('/'))
            p.chop(1);
        url_.setPath(p + "/chat/completions");
    }
}

QJsonObject OpenAiModel::upstreamBody(const ModelRequest& request) const {
    QJsonArray messages;
    for (const QJsonValue& v : request.messages) {
        QJsonObject m = v.toObject();
        m.remove("reasoning_content"); // not a key of the chat-completions format
        messages.append(m);
    }
    // include_usage asks for the token counts that readUsage() picks out of the stream; servers
    // leave them out of streams unless asked.
    QJsonObject body{{"model", settings_.openaiModel},
                     {"messages", messages},
                     {"max_tokens", request.maxTokens},
                     {"stream", true},
                     {"stream_options", QJsonObject{{"include_usage", true}}}};
    if (!request.tools.isEmpty()) body["tools"] = request.tools;
    if (!request.reasoningEffort.isEmpty()) body["reasoning_effort"] = request.reasoningEffort;
    return body;
}

void OpenAiModel::run(const ModelRequest& request, std::shared_ptr<ModelSink> sink) {
    QNetworkRequest req(url_);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("Accept", "text/event-stream");
    const QByteArray key = qgetenv(settings_.openaiKeyEnv.toLatin1().constData());
    if (!key.isEmpty()) req.setRawHeader("Authorization", "Bearer " + key);
    req.setTransferTimeout(settings_.openaiTimeoutMs);
    QNetworkReply* reply =
        nam_.post(req, QJsonDocument(upstreamBody(request)).toJson(QJsonDocument::Compact));
    auto call = std::make_shared<UpstreamCall>();
    call->sink = sink;

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, call] {
        auto s = call->sink.lock();
        if (!s || !s->alive()) {
            // abort() makes the reply emit finished, and that handler still schedules the deletion
            // before it returns on the dead sink.
            reply->abort();
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 400) return; // read whole at the end
        call->buffer += reply->readAll();
        feedLines(*call, *s);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, call] {
        reply->deleteLater();
        auto s = call->sink.lock();
        if (!s || !s->alive() || call->ended) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray rest = reply->readAll();
        // Before the first chunk the failure can still be reported as an HTTP fault. After it, the
        // sink has already received output, so a broken connection goes out as an error event
        // below.
        if (status >= 400 || (reply->error() != QNetworkReply::NoError && !call->sawModel)) {
            call->ended = true;
            s->fail(upstreamFault(
                status,
                status > 0
                    ? QStringLiteral("AI 上游服务返回错误（HTTP %1），本次未扣费，请稍后重试。").arg(status)
                    : QStringLiteral("无法连接 AI 上游服务，本次未扣费，请稍后重试。")));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            call->ended = true;
            ModelFault f;
            f.kind = ModelFault::Kind::ErrorEvent;
            f.code = "AI_UPSTREAM_ERROR";
            f.message = QStringLiteral("AI 上游连接中断，本次未扣费，请重试。");
            s->fail(f);
            return;
        }
        const QJsonDocument whole = QJsonDocument::fromJson(call->buffer + rest);
        if (whole.isObject()) {
            // The server ignored "stream" and answered in one object.
            handleDelta(*call, *s, whole.object());
        } else {
            call->buffer += rest;
            // The last line may lack its newline, and feedLines() only takes complete lines.
            call->buffer += '\n';
            feedLines(*call, *s);
        }
        // Does nothing if [DONE] was already handled; otherwise it closes a stream that ended
        // without that marker.
        finishCall(*call, *s);
    });
}

} // namespace tesk::cloud

// Requests to the hosted model: one JSON request with one JSON reply, or one request whose
// reply is a stream of server-sent events. Every outcome becomes one result record with a code
// and a Chinese message; the charge a call reports is booked before its caller learns of it.

#include "cloud/CloudAccountClient.h"

#include "cloud/CloudReplies.h"
#include "cloud/EventStreamReader.h"
#include "platform/NetworkErrorText.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace tesk::desktop {

namespace {

const QString kNotCharged = QStringLiteral("本次未扣费");

// How long after a stopped stream the wallet is read again: the service books what the stream
// had sent when it notices the closed connection, which a request sent at once may overtake.
constexpr int kStoppedStreamBookingMs = 1000;

// Wording for a transfer that failed for another reason than a time-out or abort. Both kinds of
// request hand it to serverErrorText as the fallback; the cause is cut to 120 characters.
QString connectFailure(QNetworkReply::NetworkError error, int httpStatus) {
    return QStringLiteral("连接岚舟胶囊云端 AI 服务失败：") + networkErrorText(error, httpStatus).left(120);
}

} // namespace

// What the abort function, the token step and the reply's handlers of one streamed request share.
// It can outlive a reply: when a 401 leads to a second send, the same record goes on with a fresh
// reader, the new reply and the new epoch. The finished flag guards onComplete against a second
// call, aborted is set by the caller while the request runs, and result fills up event by event.
struct CloudAccountClient::StreamState {
    // Null until the request is posted, and null again once Qt has deleted the reply, so an abort
    // that comes early or late touches no dead object.
    QPointer<QNetworkReply> reply;
    bool aborted = false;
    bool finished = false;
    // Set by a finish event that could be read. It outranks a later network error and tells that
    // the charge has already gone to applyCharge.
    bool sawFinish = false;
    bool sawError = false;
    EventStreamReader reader;
    HostedAiStreamResult result;
    QElapsedTimer timer;
    HostedAiStreamCallbacks callbacks;
    QString path;
    // The session the request was sent in (see applyCharge).
    quint64 epoch = 0;

    // Ends a run for which no reply will report: the token step calls it when the request was
    // stopped or got no token. The timer counts nanoseconds, so 1,500,000,000 become 1500.0 ms.
    void complete() {
        finished = true;
        result.elapsedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (callbacks.onComplete) callbacks.onComplete(result);
    }
};

void CloudAccountClient::applyCharge(quint64 epoch, int balanceMilliYuan, const QString& model,
                                     bool referralRewarded, int costMilliYuan, int promptTokens,
                                     int completionTokens, int cacheHitTokens, const QString& path) {
    // An answer can arrive after its session ended and another account signed in. Writing its
    // balance then would show one account's money under the other, so nothing is booked.
    if (epoch != sessionEpoch_) return;
    // The reported balance replaces the old one, nothing is subtracted: with a cost of 30 and a
    // reported balance of 970 the field becomes 970, whatever it held before.
    balanceMilliYuan_ = balanceMilliYuan;
    hostedModel_ = model;
    canBind_ = false;
    if (referralRewarded) {
        boundStatus_ = QStringLiteral("rewarded");
        boundRejectReason_.clear();
    }
    recordLocalUsage(costMilliYuan, promptTokens, completionTokens, cacheHitTokens, model, path);
    saveSession();
    // Sent last, so a slot that reads the client finds the new balance and model.
    emit walletChanged();
}

// ---- Plain ---------------------------------------------------------------------------------------

void CloudAccountClient::postHostedAi(const QString& path, const QJsonArray& messages, int maxTokens,
                                      int timeoutMs, HostedAiCallback done) {
    // The client may be destroyed while the token step or the request runs. Then done is not
    // called at all, neither here nor in the finished handler, whose connection ends with its
    // context object.
    QPointer<CloudAccountClient> self(this);
    withAccessToken([self, path, messages, maxTokens, timeoutMs, done](bool ok, const QString& token,
                                                                       const RefusedFunction& refused) {
        if (!self) return;
        if (!ok) {
            const TokenStepFailure failure = tokenStepFailure(self->isLoggedIn());
            HostedAiResponse r;
            r.httpStatus = failure.httpStatus;
            r.code = failure.code;
            // After a failed token step the token argument carries the text for the designer
            // instead of a token.
            r.message = token;
            done(r);
            return;
        }
        QNetworkRequest request = self->authedRequest(path, token, timeoutMs);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("messages"), messages},
                               {QStringLiteral("maxTokens"), maxTokens}};
        auto timer = std::make_shared<QElapsedTimer>();
        // Started at the post, so elapsedMs leaves out the wait for the token; the streamed
        // request counts that wait in.
        timer->start();
        QNetworkReply* reply = self->networkManager_.post(request, compactJson(body));
        // Remembered now, since the session can change before the reply comes; applyCharge
        // compares the two.
        const quint64 epoch = self->sessionEpoch_;
        connect(reply, &QNetworkReply::finished, self, [self, reply, path, timer, epoch, refused, done] {
            HostedAiResponse out;
            out.elapsedMs = static_cast<double>(timer->nsecsElapsed()) / 1e6;
            const ReplyData r = takeReply(reply);
            out.httpStatus = r.httpStatus;
            // Qt reports HTTP statuses of 400 and above as errors too, so the service's own
            // refusals land here beside broken connections and time-outs.
            if (r.error != QNetworkReply::NoError) {
                // True from refused() means that another send will answer the caller; calling done
                // here as well would answer twice. On false the 401 is reported like the other
                // errors.
                if (r.httpStatus == 401 && refused()) return;
                const QString fallback = isTimeoutOrCancel(r.error)
                                             ? QStringLiteral("云端 AI 响应超时，本次未扣费，请重试。")
                                             : connectFailure(r.error, r.httpStatus);
                out.message = serverErrorText(r.body, fallback, &out.code);
                qWarning().noquote().nospace()
                    << "[CloudAI] HTTP error " << path << " status=" << r.httpStatus
                    << " netErr=" << static_cast<int>(r.error) << " code=" << out.code
                    << " elapsedMs=" << qRound64(out.elapsedMs) << " msg=" << out.message;
                done(out);
                return;
            }
            QJsonParseError parseError{};
            const QJsonDocument doc = QJsonDocument::fromJson(r.body, &parseError);
            if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
                out.code = QStringLiteral("INVALID_JSON");
                out.message = QStringLiteral("云端 AI 返回了无法解析的数据");
                qWarning().noquote().nospace()
                    << "[CloudAI] Invalid JSON " << path << " status=" << r.httpStatus
                    << " bytes=" << r.body.size() << " elapsedMs=" << qRound64(out.elapsedMs);
                done(out);
                return;
            }
            const QJsonObject o = doc.object();
            // Only a JSON true passes: a missing key, 1 or the text "true" count as a failure.
            if (o.value(QStringLiteral("success")) != QJsonValue(true)) {
                out.code = jsonString(o, QStringLiteral("code"));
                out.message = jsonString(o, QStringLiteral("message"), QStringLiteral("AI 服务处理失败"));
                qWarning().noquote().nospace()
                    << "[CloudAI] API returned success=false " << path << " status=" << r.httpStatus
                    << " code=" << out.code << " elapsedMs=" << qRound64(out.elapsedMs)
                    << " msg=" << out.message;
                done(out);
                return;
            }
            out.model = jsonString(o, QStringLiteral("model"), self->hostedModel_);
            // The answer comes either as an object under "json" or as text to be parsed. For text,
            // the first of the three keys that holds a string ends the search, even if parsing
            // gets nothing out of it. With "json" absent and "content" holding the text {"a":1},
            // the answer becomes that object.
            QJsonObject answer = o.value(QStringLiteral("json")).toObject();
            if (answer.isEmpty()) {
                for (const QString& key :
                     {QStringLiteral("json"), QStringLiteral("content"), QStringLiteral("text")}) {
                    const QJsonValue v = o.value(key);
                    if (v.isString()) {
                        answer = parseJsonLenient(v.toString());
                        break;
                    }
                }
            }
            // An answer with no keys counts as none. This ends before applyCharge, so balance and
            // usage record stay untouched.
            if (answer.isEmpty()) {
                out.code = QStringLiteral("EMPTY_CONTENT");
                out.message = QStringLiteral("云端 AI 返回内容为空或未包含有效 JSON，") + kNotCharged +
                              QStringLiteral("，请重试。");
                qWarning().noquote().nospace()
                    << "[CloudAI] Empty json object " << path << " model=" << out.model
                    << " elapsedMs=" << qRound64(out.elapsedMs);
                done(out);
                return;
            }
            out.ok = true;
            out.json = answer;
            const QJsonObject usage = o.value(QStringLiteral("usage")).toObject();
            out.promptTokens = jsonInt(usage, QStringLiteral("promptTokens"), 0);
            out.completionTokens = jsonInt(usage, QStringLiteral("completionTokens"), 0);
            out.cacheHitTokens = jsonInt(usage, QStringLiteral("cacheHitTokens"), 0);
            out.costMilliYuan = jsonInt(o, QStringLiteral("costMilliYuan"), 0);
            out.costYuan = jsonNumber(o, QStringLiteral("costYuan"), 0.0);
            // A missing, fractional or out-of-range balance falls back to the client's current
            // one, which leaves the wallet as it was. The fallback in yuan is a thousandth of it:
            // 12340 gives 12.34.
            out.balanceMilliYuan = jsonInt(o, QStringLiteral("balanceMilliYuan"), self->balanceMilliYuan_);
            out.balanceYuan = jsonNumber(o, QStringLiteral("balanceYuan"), self->balanceMilliYuan_ / 1000.0);
            qInfo().noquote().nospace()
                << "[CloudAI] OK " << path << " model=" << out.model
                << " elapsedMs=" << qRound64(out.elapsedMs) << " promptTok=" << out.promptTokens
                << " compTok=" << out.completionTokens;
            // A session that changed meanwhile only stops the booking; the caller still gets its
            // answer below, figures included.
            self->applyCharge(epoch, out.balanceMilliYuan, out.model,
                              jsonBool(o, QStringLiteral("referralRewarded"), false), out.costMilliYuan,
                              out.promptTokens, out.completionTokens, out.cacheHitTokens, path);
            done(out);
        });
    });
}

// ---- Streamed ------------------------------------------------------------------------------------

CloudAccountClient::AbortFunction
CloudAccountClient::postHostedAiStream(const QString& path, const QJsonArray& messages,
                                       const QJsonArray& tools, int maxTokens, const QString& reasoningEffort,
                                       int timeoutMs, HostedAiStreamCallbacks callbacks) {
    auto state = std::make_shared<StreamState>();
    state->callbacks = std::move(callbacks);
    state->path = path;
    // Runs from here through the token step and a possible second send, so elapsedMs covers the
    // caller's whole wait.
    state->timer.start();

    // Holds the state weakly, so a caller can keep the function without keeping a finished
    // stream's texts in memory. Before the post there is no reply, and the flag alone makes the
    // token step below end the run. Afterwards abort() makes the reply emit finished, whose
    // handler reports the stop. Once onComplete has run, a call changes nothing in the result.
    AbortFunction abort = [weak = std::weak_ptr<StreamState>(state)] {
        const auto s = weak.lock();
        if (!s) return;
        s->aborted = true;
        if (s->reply && s->reply->isRunning()) s->reply->abort();
    };

    QPointer<CloudAccountClient> self(this);
    withAccessToken([self, state, path, messages, tools, maxTokens, reasoningEffort,
                     timeoutMs](bool ok, const QString& token, const RefusedFunction& refused) {
        if (state->finished) return;
        // Looked at before ok, so a caller who stopped while the token was fetched is told of that
        // stop, not of a login problem.
        if (state->aborted) {
            state->result.ok = false;
            state->result.aborted = true;
            state->result.code = QStringLiteral("CLIENT_ABORTED");
            state->complete();
            return;
        }
        if (!ok || !self) {
            const TokenStepFailure failure = tokenStepFailure(self && self->isLoggedIn());
            state->result.ok = false;
            state->result.httpStatus = failure.httpStatus;
            state->result.code = failure.code;
            state->result.message = token;
            state->complete();
            return;
        }
        QNetworkRequest request = self->authedRequest(path, token, timeoutMs);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Accept", "text/event-stream");
        QJsonObject body{{QStringLiteral("messages"), messages}, {QStringLiteral("maxTokens"), maxTokens}};
        // Without tools the body has no such key, and an effort made of blanks is left out in the
        // same way.
        if (!tools.isEmpty()) body.insert(QStringLiteral("tools"), tools);
        const QString effort = reasoningEffort.trimmed();
        if (!effort.isEmpty()) body.insert(QStringLiteral("reasoningEffort"), effort);
        QNetworkReply* reply = self->networkManager_.post(request, compactJson(body));
        state->reply = reply;
        // Written anew at each send, so a charge is matched with the session of the request that
        // brought it.
        state->epoch = self->sessionEpoch_;

        // A plain pointer is enough: dispatch runs only inside the two handlers below, and Qt
        // drops both connections when the client, their context object, is destroyed.
        CloudAccountClient* client = self.data();
        // Turns one event into a change of the result and, where the caller set one, a callback.
        // Texts are added up before the callback runs: the deltas "Hel" and "lo" reach the caller
        // singly and leave "Hello" in content. Events with other names are passed over.
        const auto dispatch = [client, state](const QString& name, const QByteArray& data) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
            // An event that is not a JSON object is skipped without ending the stream. A broken
            // finish event thus leaves sawFinish unset, and the reply is judged by the other
            // branches at its end.
            if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
            const QJsonObject o = doc.object();
            HostedAiStreamResult& res = state->result;
            const HostedAiStreamCallbacks& cb = state->callbacks;
            if (name == QLatin1String("content.delta")) {
                const QString text = jsonString(o, QStringLiteral("text"));
                if (text.isEmpty()) return;
                res.content += text;
                if (cb.onContentDelta) cb.onContentDelta(text);
            } else if (name == QLatin1String("thinking.delta")) {
                const QString text = jsonString(o, QStringLiteral("text"));
                if (text.isEmpty()) return;
                res.thinking += text;
                if (cb.onThinkingDelta) cb.onThinkingDelta(text);
            } else if (name == QLatin1String("meta")) {
                const QString model = jsonString(o, QStringLiteral("model"));
                if (!model.isEmpty()) res.model = model;
                if (cb.onMeta) cb.onMeta(res.model);
            } else if (name == QLatin1String("tool_call.start")) {
                if (cb.onToolCallStart)
                    cb.onToolCallStart(jsonString(o, QStringLiteral("id")),
                                       jsonString(o, QStringLiteral("name")));
            } else if (name == QLatin1String("tool_call.delta")) {
                // The pieces of the arguments go to the callback only. A call enters toolCalls
                // with its done event, so a stream cut in the middle leaves no half call there.
                if (cb.onToolCallDelta)
                    cb.onToolCallDelta(jsonString(o, QStringLiteral("id")),
                                       jsonString(o, QStringLiteral("argumentsDelta")));
            } else if (name == QLatin1String("tool_call.done")) {
                AgentStreamToolCall call;
                call.id = jsonString(o, QStringLiteral("id"));
                call.name = jsonString(o, QStringLiteral("name"));
                call.arguments = o.value(QStringLiteral("arguments")).toObject();
                call.argumentsRaw = jsonString(o, QStringLiteral("argumentsRaw"));
                // Without raw text the parsed object is written out again, an absent one as {}.
                // The other way round nothing is filled in: raw text alone leaves arguments empty.
                if (call.argumentsRaw.isEmpty())
                    call.argumentsRaw = QString::fromUtf8(compactJson(call.arguments));
                res.toolCalls.append(call);
                if (cb.onToolCallDone) cb.onToolCallDone(res.toolCalls.last());
            } else if (name == QLatin1String("finish")) {
                // This event brings the token counts and the cost, so the charge is booked here,
                // without waiting for the connection to close. A transfer that breaks afterwards
                // still ends as a success; a stop by the caller does not.
                state->sawFinish = true;
                res.ok = true;
                const QString model = jsonString(o, QStringLiteral("model"));
                if (!model.isEmpty()) res.model = model;
                // Order of preference: this event, an earlier meta event, the model the client
                // knew.
                if (res.model.isEmpty()) res.model = client->hostedModel_;
                res.finishReason = jsonString(o, QStringLiteral("finishReason"));
                const QJsonObject usage = o.value(QStringLiteral("usage")).toObject();
                res.promptTokens = jsonInt(usage, QStringLiteral("promptTokens"), 0);
                res.completionTokens = jsonInt(usage, QStringLiteral("completionTokens"), 0);
                res.cacheHitTokens = jsonInt(usage, QStringLiteral("cacheHitTokens"), 0);
                res.reasoningTokens = jsonInt(usage, QStringLiteral("reasoningTokens"), 0);
                res.costMilliYuan = jsonInt(o, QStringLiteral("costMilliYuan"), 0);
                res.costYuan = jsonNumber(o, QStringLiteral("costYuan"), 0.0);
                res.balanceMilliYuan =
                    jsonInt(o, QStringLiteral("balanceMilliYuan"), client->balanceMilliYuan_);
                res.balanceYuan =
                    jsonNumber(o, QStringLiteral("balanceYuan"), client->balanceMilliYuan_ / 1000.0);
                client->applyCharge(state->epoch, res.balanceMilliYuan, res.model,
                                    jsonBool(o, QStringLiteral("referralRewarded"), false), res.costMilliYuan,
                                    res.promptTokens, res.completionTokens, res.cacheHitTokens, state->path);
            } else if (name == QLatin1String("error")) {
                // The texts and tool calls gathered so far stay in the result. A code is filled in
                // when the service names none, so that a caller can branch on it.
                state->sawError = true;
                res.ok = false;
                res.code = jsonString(o, QStringLiteral("code"));
                if (res.code.isEmpty()) res.code = QStringLiteral("AI_STREAM_ERROR");
                res.message = jsonString(o, QStringLiteral("message"));
                if (res.message.isEmpty())
                    res.message = QStringLiteral("AI 流式响应失败，本次未扣费，请重试。");
                const int status = jsonInt(o, QStringLiteral("status"), 0);
                if (status > 0) res.httpStatus = status;
            }
        };

        connect(reply, &QNetworkReply::readyRead, client, [reply, state, dispatch] {
            // Nothing more is read after a stop, an end or an overflow. The body of an HTTP error
            // passes through here like a stream does.
            if (state->aborted || state->finished || state->reader.overflowed()) return;
            // An event past the reader's limit cuts the reply off here.
            if (!state->reader.feed(reply->readAll(), dispatch)) reply->abort();
        });
        // What answers a 401 holds what sends the request, which holds this state: only the
        // reply's own handler keeps it, so a reply deleted unfinished (the client destroyed
        // mid-stream) frees the state with it.
        connect(reply, &QNetworkReply::finished, client, [client, reply, state, dispatch, refused] {
            // A run that is already over must not reach onComplete twice; only the reply is left
            // to delete.
            if (state->finished) {
                reply->deleteLater();
                return;
            }
            state->finished = true;
            HostedAiStreamResult& res = state->result;
            res.elapsedMs = static_cast<double>(state->timer.nsecsElapsed()) / 1e6;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status > 0) res.httpStatus = status;
            const QNetworkReply::NetworkError netError = reply->error();
            // A request the caller has stopped is not sent again, even on a 401.
            if (!state->aborted && status == 401) {
                // Refused before any event: sent once more, that request answers from here on.
                state->finished = false;
                // The finished flag is lowered before this call because the sending lambda returns
                // at once when it finds it set. On false it goes up again and the 401 is reported
                // below.
                if (refused()) {
                    // What this reply brought is no part of the answer.
                    state->reader = EventStreamReader();
                    // Back to 0, because a second try that gets no HTTP answer leaves this field
                    // alone and would otherwise report the 401 of the first.
                    res.httpStatus = HostedAiStreamResult().httpStatus;
                    reply->deleteLater();
                    return;
                }
                state->finished = true;
            }
            // Reads what no readyRead has taken and then closes a last event that no empty line
            // ended, so a finish event at the very end is still booked. A callback run from here
            // can call the abort function, hence aborted is tested again below. After an overflow
            // feed returns false and finish is skipped.
            if (!state->aborted && state->reader.feed(reply->readAll(), dispatch))
                state->reader.finish(dispatch);
            reply->deleteLater();
            const QString& path = state->path;
            const qint64 elapsed = qRound64(res.elapsedMs);

            // The first matching branch decides: a stop by the caller leads, events the service
            // sent go before a network error, and a reply with none of these is judged by its
            // content last.
            if (state->aborted) {
                // Overrides a finish or error event that came before the stop; text and tool calls
                // received so far stay in the result.
                res.ok = false;
                res.aborted = true;
                res.code = QStringLiteral("CLIENT_ABORTED");
                res.message.clear();
                // Stopped before the end: the service charges what it had sent, and no finish
                // event tells what that left in the wallet, so the shown balance is read again.
                // Also when no output was read here: what the service wrote just before the stop
                // is charged though it never reached this side.
                if (!state->sawFinish) {
                    // The client is the timer's context: a client gone by then is never called.
                    const quint64 epoch = state->epoch;
                    QTimer::singleShot(kStoppedStreamBookingMs, client, [client, epoch] {
                        // With another session in place by then, the stopped request has no
                        // bearing on the balance shown.
                        if (client->sessionEpoch_ == epoch) client->fetchProfile(nullptr);
                    });
                }
            } else if (status == 404 || status == 405) {
                // Has its own flag, so a caller can tell a missing streaming address from a failed
                // answer. A body that came with the status is not used for the message.
                res.ok = false;
                res.endpointUnavailable = true;
                res.code = QStringLiteral("ENDPOINT_UNAVAILABLE");
                res.message = QStringLiteral("云端流式接口暂未上线");
                qWarning().noquote().nospace()
                    << "[CloudAI-Stream] Endpoint unavailable " << path << " status=" << status;
            } else if (state->reader.overflowed() && !state->sawFinish && !state->sawError) {
                // Must come before the network error branch: the abort in readyRead ends the reply
                // with OperationCanceledError, which would be worded there as a time-out. If a
                // finish or error event was already seen, that event decides instead. The division
                // 8388608 / 1048576 puts 8 into the message.
                res.ok = false;
                res.code = QStringLiteral("AI_STREAM_EVENT_TOO_LARGE");
                res.message = QStringLiteral("云端 AI 流式响应中的单条数据超过 %1 MB，已停止接收，请重试。")
                                  .arg(EventStreamReader::kEventLimit / (1024 * 1024));
                qWarning().noquote().nospace()
                    << "[CloudAI-Stream] Event too large " << path
                    << " limitBytes=" << EventStreamReader::kEventLimit << " elapsedMs=" << elapsed;
            } else if (state->sawError) {
                // Code and message were set when the event arrived, so they are only logged here.
                qWarning().noquote().nospace()
                    << "[CloudAI-Stream] SSE error " << path << " code=" << res.code
                    << " elapsedMs=" << elapsed << " msg=" << res.message;
            } else if (state->sawFinish) {
                qInfo().noquote().nospace()
                    << "[CloudAI-Stream] OK " << path << " model=" << res.model << " elapsedMs=" << elapsed
                    << " promptTok=" << res.promptTokens << " cacheHitTok=" << res.cacheHitTokens
                    << " compTok=" << res.completionTokens << " reasonTok=" << res.reasoningTokens
                    << " toolCalls=" << res.toolCalls.size();
            } else if (netError != QNetworkReply::NoError) {
                res.ok = false;
                // A 401 gets this far only when refused() declined a second send. The epoch is
                // that of the refused request, whose session may no longer be the current one.
                if (status == 401) client->clearSessionRefusedIn(state->epoch);
                const QString fallback = isTimeoutOrCancel(netError)
                                             ? QStringLiteral("云端 AI 流式响应超时，本次未扣费，请重试。")
                                             : connectFailure(netError, status);
                // The reply has been read empty by now, so the start of the body that the reader
                // kept, at most 4096 bytes, is searched for the service's error.
                res.message = serverErrorText(state->reader.rawHead(), fallback, &res.code);
                qWarning().noquote().nospace()
                    << "[CloudAI-Stream] HTTP error " << path << " status=" << status
                    << " netErr=" << static_cast<int>(netError) << " code=" << res.code
                    << " elapsedMs=" << elapsed << " msg=" << res.message;
            } else {
                // The transfer went well but brought no finish or error event. It may be one JSON
                // object instead of a stream: {"code":"X","message":"Y"} has no "event:" or
                // "data:" line, so the reader passed it over and only rawHead holds it. The head
                // of a real stream does not parse and gives an empty object, as does a JSON reply
                // longer than 4096 bytes, which is cut off there.
                const QJsonObject head = QJsonDocument::fromJson(state->reader.rawHead()).object();
                const QString message = jsonString(head, QStringLiteral("message"));
                if (!message.isEmpty()) {
                    res.ok = false;
                    res.message = message;
                    res.code = jsonString(head, QStringLiteral("code"));
                    if (res.code.isEmpty()) res.code = QStringLiteral("AI_STREAM_ERROR");
                } else if (!res.content.trimmed().isEmpty() || !res.toolCalls.isEmpty()) {
                    // Output without a finish event is still handed over as a success, but
                    // finishReason is empty, token counts and cost stay 0, and nothing is booked,
                    // as that event alone brings these figures.
                    res.ok = true;
                } else {
                    // A reply that brought only thinking text ends here as well.
                    res.ok = false;
                    res.code = QStringLiteral("AI_STREAM_INTERRUPTED");
                    res.message = QStringLiteral("云端流式连接中断且未收到有效结果，本次未扣费，请重试。");
                }
            }
            if (state->callbacks.onComplete) state->callbacks.onComplete(res);
        });
    });
    // If the token step answers within the call above, onComplete can have run before the caller
    // holds this function.
    return abort;
}

} // namespace tesk::desktop

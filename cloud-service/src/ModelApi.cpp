// The hosted model endpoints: plain (ai/chat, ai/transpile) and streamed (ai/agent-stream).
// A call runs only when the wallet holds what it may cost (its prompt and `maxTokens` at the
// price), which is reserved before the model starts. It is charged once: when the model
// finished, or, for a stream the client left after receiving output, for what was sent. The
// reserve is given back in full when the call costs nothing. The reply carries the cost and
// the balance after it.
#include "Service.h"

#include <QHttpHeaders>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

namespace tesk::cloud {

QString localDay(int tzOffsetMinutes, qint64 ms);

namespace {

using Status = QHttpServerResponder::StatusCode;

QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject usageJson(const ModelUsage& u) {
    return QJsonObject{{"promptTokens", u.promptTokens},
                       {"completionTokens", u.completionTokens},
                       {"cacheHitTokens", u.cacheHitTokens},
                       {"reasoningTokens", u.reasoningTokens}};
}

// The tokens a text stands for, as far as the service can tell without the model's count.
int estimateTokens(qint64 characters) {
    return int(std::clamp<qint64>(characters / 4, 1, std::numeric_limits<int>::max()));
}

// What of a request the model reads as text: every message's text and tool calls and the tool
// descriptions. Attached pictures are not text; the model counts them its own way. The reasoning
// an earlier step kept is not handed on to the model at all (see OpenAiModel::upstreamBody), so
// a long loop of thoughtful steps is not refused for it.
struct PromptText {
    qint64 characters = 0;
    qint64 utf8Bytes = 0;
    int pictures = 0;
    qint64 pictureBytes = 0; // the attached pictures' data URLs as they stand in the body
    void add(const QString& text) {
        characters += text.size();
        utf8Bytes += text.toUtf8().size();
    }
    void add(const QJsonValue& v) {
        if (v.isString()) return add(v.toString());
        if (v.isArray() || v.isObject())
            add(QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                              : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)));
    }
};

PromptText promptTextOf(const QJsonArray& messages, const QJsonArray& tools) {
    PromptText t;
    for (const QJsonValue& m : messages) {
        const QJsonObject o = m.toObject();
        const QJsonValue content = o.value("content");
        if (content.isArray()) {
            for (const QJsonValue& part : content.toArray()) {
                const QJsonObject p = part.toObject();
                if (p.value("type") != QLatin1String("image_url")) {
                    t.add(p.value("text"));
                    continue;
                }
                const QJsonValue url = p.value("image_url");
                ++t.pictures;
                t.pictureBytes += (url.isObject() ? url.toObject().value("url") : url).toString().size();
            }
        } else {
            t.add(content);
        }
        t.add(o.value("tool_calls"));
    }
    if (!tools.isEmpty()) t.add(QJsonValue(tools));
    return t;
}

// The most prompt tokens the upstream bills one attached picture as: models scale a picture to
// their own working size before they count it, so the size of its base64 text says nothing of
// what it costs, but the count differs by model. The default upstream, gpt-4o-mini, bills its
// high-detail grid of at most eight tiles at 5,667 tokens a tile on top of 2,833 (to keep its
// price per picture that of gpt-4o, which counts 170 a tile): 48,169. Other vision models count
// less (gpt-4o 1,445, models counting by pixel patches a few thousand, Qwen's up to 16,384). A
// smaller bound would let a call run that the wallet cannot pay for, charged short of its price.
constexpr qint64 kPictureTokens = 2833 + 8 * 5667;

// The prompt tokens of a call as the service bounds them before the model has counted: the
// request's text at about a token per three bytes, every picture at what one can cost.
qint64 promptBoundOf(qint64 bodyBytes, const PromptText& text) {
    return std::max<qint64>(0, bodyBytes - text.pictureBytes) / 3 + qint64(text.pictures) * kPictureTokens;
}

// What a stream the client left pays for its prompt, as the model would have counted it: the
// messages at a token per four characters, their pictures at what one can cost.
int promptTokensOf(const ModelRequest& request) {
    const PromptText text = promptTextOf(request.messages, {});
    const qint64 messageBytes = QJsonDocument(request.messages).toJson(QJsonDocument::Compact).size();
    return int(std::min<qint64>(estimateTokens(std::max<qint64>(0, messageBytes - text.pictureBytes)) +
                                    qint64(text.pictures) * kPictureTokens,
                                std::numeric_limits<int>::max()));
}

QJsonObject objectOf(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

// The object a desktop client takes out of a plain answer's text: the text itself, a fenced
// block, or the span from its first "{" to its last "}". A plain caller can use nothing else,
// so an answer without one is not charged.
QJsonObject answerObjectIn(const QString& content) {
    QString t = content.trimmed();
    if (t.isEmpty()) return {};
    if (t.startsWith(QLatin1String("```"))) {
        const qsizetype lf = t.indexOf(QLatin1Char('\n'));
        if (lf >= 0) t = t.mid(lf + 1);
        if (t.endsWith(QLatin1String("```"))) t.chop(3);
        t = t.trimmed();
    }
    if (const QJsonObject whole = objectOf(t); !whole.isEmpty()) return whole;
    const qsizetype open = t.indexOf(QLatin1Char('{'));
    const qsizetype close = t.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < open) return {};
    return objectOf(t.mid(open, close - open + 1));
}

// What both sinks share: the responder taken over from the request, the connection it
// belongs to, the money reserved for the call, and the sink's own life, which ends with the
// reply or with the client leaving.
class CallSink : public ModelSink {
public:
    CallSink(Service* service, const Service::Call& c, const ModelRequest& request,
             const Reservation& reserved)
        : service_(service), responder_(std::move(c.responder)), socket_(service->socketOf(c.request)),
          userId_(c.user.id), endpoint_(request.endpoint), reservationId_(reserved.id),
          promptTokens_(promptTokensOf(request)) {}
    ~CallSink() override { QObject::disconnect(watch_); }

    void start(const std::shared_ptr<CallSink>& self) {
        self_ = self;
        if (socket_)
            watch_ = QObject::connect(socket_, &QAbstractSocket::disconnected, socket_, [this] {
                clientLeft();
                release();
            });
    }
    bool alive() const override {
        return !done_ && (!socket_ || socket_->state() == QAbstractSocket::ConnectedState);
    }

protected:
    // The client closed the connection before the reply ended.
    virtual void clientLeft() {}
    // Charges the call out of its reservation; false when that failed (nothing charged).
    bool settle(const ModelUsage& usage, Service::Settlement& out) {
        out = service_->settle(userId_, reservationId_, endpoint_, usage);
        if (out.ok) reservationId_.clear(); // else release() gives it back
        return out.ok;
    }
    void release() {
        if (!reservationId_.isEmpty()) {
            service_->store().release(userId_, reservationId_);
            reservationId_.clear();
        }
        done_ = true;
        QObject::disconnect(watch_);
        auto keep = std::move(self_); // the last owner may be this very reference
    }
    void drop() {
        // The service breaks the call off: not the client leaving, so nothing is charged.
        done_ = true;
        QObject::disconnect(watch_);
        if (socket_) socket_->abort();
        release();
    }

    Service* service_;
    QHttpServerResponder responder_;
    QPointer<QTcpSocket> socket_;
    QString userId_;
    QString endpoint_;
    QString reservationId_;
    int promptTokens_ = 1;
    std::shared_ptr<CallSink> self_;
    QMetaObject::Connection watch_;
    bool done_ = false;
    QString model_;
};

class PlainSink final : public CallSink {
public:
    using CallSink::CallSink;
    void meta(const QString& model) override { model_ = model; }
    void thinking(const QString& text) override { thinking_ += text; }
    void content(const QString& text) override { content_ += text; }
    void toolStart(const QString&, const QString&) override {}
    void toolDelta(const QString&, const QString&) override {}
    void toolDone(const QString& id, const QString& name, const QJsonObject& args,
                  const QString& raw) override {
        tools_.append(QJsonObject{{"id", id}, {"name", name}, {"arguments", args}, {"argumentsRaw", raw}});
    }
    void finish(const QString& finishReason, const ModelUsage& usage, const QJsonObject& answer) override {
        if (done_) return;
        if (content_.trimmed().isEmpty() && answer.isEmpty() && tools_.isEmpty()) {
            Service::replyJson(responder_,
                               QJsonObject{{"success", false},
                                           {"code", "AI_EMPTY"},
                                           {"message", "AI 未返回有效内容，本次未扣费，请重试。"}});
            return release();
        }
        if (answer.isEmpty() && answerObjectIn(content_).isEmpty()) {
            Service::replyJson(
                responder_,
                QJsonObject{{"success", false},
                            {"code", "EMPTY_CONTENT"},
                            {"message", "云端 AI 返回内容为空或未包含有效 JSON，本次未扣费，请重试。"}});
            return release();
        }
        Service::Settlement s;
        if (!settle(usage, s)) {
            Service::replyFailure(responder_, 500, "BILLING_ERROR", "计费失败，本次未扣费，请稍后重试。");
            return release();
        }
        QJsonObject reply{{"success", true},
                          {"model", model_.isEmpty() ? service_->modelLabel() : model_},
                          {"content", content_},
                          {"finishReason", finishReason},
                          {"usage", usageJson(usage)},
                          {"costMilliYuan", s.costMilliYuan},
                          {"costYuan", double(s.costMilliYuan) / 1000.0},
                          {"balanceMilliYuan", s.balanceMilliYuan},
                          {"balanceYuan", double(s.balanceMilliYuan) / 1000.0},
                          {"referralRewarded", s.referralRewarded}};
        if (!answer.isEmpty()) reply["json"] = answer;
        if (!thinking_.isEmpty()) reply["reasoning"] = thinking_;
        if (!tools_.isEmpty()) reply["toolCalls"] = tools_;
        Service::replyJson(responder_, reply);
        release();
    }
    void fail(const ModelFault& f) override {
        if (done_) return;
        switch (f.kind) {
        case ModelFault::Kind::Http:
            Service::replyJson(responder_, f.body, f.status);
            break;
        case ModelFault::Kind::ErrorEvent:
            Service::replyJson(responder_,
                               QJsonObject{{"success", false}, {"code", f.code}, {"message", f.message}},
                               f.status > 0 ? f.status : 200);
            break;
        case ModelFault::Kind::Cut: {
            // Half a body, cleanly ended: what a client sees of a reply cut off upstream.
            const QByteArray body =
                compact(QJsonObject{{"success", true}, {"model", model_}, {"content", content_}});
            QHttpHeaders h;
            h.append(QHttpHeaders::WellKnownHeader::ContentType, "application/json; charset=utf-8");
            responder_.write(body.left(body.size() / 2), h, Status::Ok);
            break;
        }
        case ModelFault::Kind::Drop:
            return drop();
        case ModelFault::Kind::Silence:
            return; // held until the client gives up
        case ModelFault::Kind::Flood: {
            QHttpHeaders h;
            h.append(QHttpHeaders::WellKnownHeader::ContentType, "application/json; charset=utf-8");
            responder_.write(QByteArray(f.bytes, 'x'), h, Status::Ok);
            break;
        }
        }
        release();
    }

private:
    QString thinking_, content_;
    QJsonArray tools_;
};

class StreamSink final : public CallSink {
public:
    using CallSink::CallSink;
    void meta(const QString& model) override {
        model_ = model;
        event("meta", QJsonObject{{"model", model}});
    }
    void thinking(const QString& text) override {
        if (text.isEmpty()) return;
        sentChars_ += text.size();
        event("thinking.delta", QJsonObject{{"text", text}});
    }
    void content(const QString& text) override {
        if (text.isEmpty()) return;
        sawOutput_ = sawOutput_ || !text.trimmed().isEmpty();
        sentChars_ += text.size();
        event("content.delta", QJsonObject{{"text", text}});
    }
    void toolStart(const QString& id, const QString& name) override {
        event("tool_call.start", QJsonObject{{"id", id}, {"name", name}});
    }
    void toolDelta(const QString& id, const QString& fragment) override {
        sentChars_ += fragment.size();
        event("tool_call.delta", QJsonObject{{"id", id}, {"argumentsDelta", fragment}});
    }
    void toolDone(const QString& id, const QString& name, const QJsonObject& args,
                  const QString& raw) override {
        sawOutput_ = true;
        event("tool_call.done",
              QJsonObject{{"id", id}, {"name", name}, {"arguments", args}, {"argumentsRaw", raw}});
    }
    void finish(const QString& finishReason, const ModelUsage& usage, const QJsonObject&) override {
        if (done_) return;
        if (!sawOutput_) {
            event("error",
                  QJsonObject{{"code", "AI_EMPTY"}, {"message", "AI 未返回有效内容，本次未扣费，请重试。"}});
            return end();
        }
        Service::Settlement s;
        if (!settle(usage, s)) {
            event("error",
                  QJsonObject{{"code", "BILLING_ERROR"}, {"message", "计费失败，本次未扣费，请稍后重试。"}});
            return end();
        }
        event("finish", QJsonObject{{"model", model_.isEmpty() ? service_->modelLabel() : model_},
                                    {"finishReason", finishReason},
                                    {"usage", usageJson(usage)},
                                    {"costMilliYuan", s.costMilliYuan},
                                    {"costYuan", double(s.costMilliYuan) / 1000.0},
                                    {"balanceMilliYuan", s.balanceMilliYuan},
                                    {"balanceYuan", double(s.balanceMilliYuan) / 1000.0},
                                    {"referralRewarded", s.referralRewarded}});
        end();
    }
    void fail(const ModelFault& f) override {
        if (done_) return;
        switch (f.kind) {
        case ModelFault::Kind::Http:
            if (!begun_) {
                Service::replyJson(responder_, f.body, f.status);
                return release();
            }
            event("error", QJsonObject{{"code", f.body.value("code").toString("AI_UPSTREAM_ERROR")},
                                       {"message",
                                        f.body.value("message").toString("AI 服务暂时不可用，本次未扣费。")},
                                       {"status", f.status}});
            return end();
        case ModelFault::Kind::ErrorEvent: {
            QJsonObject data{{"code", f.code}, {"message", f.message}};
            if (f.status > 0) data["status"] = f.status;
            event("error", data);
            return end();
        }
        case ModelFault::Kind::Cut: {
            begin();
            const QByteArray half = "event: finish\ndata: {\"model\":\"" + model_.toUtf8();
            responder_.writeChunk(half);
            return end();
        }
        case ModelFault::Kind::Drop:
            return drop();
        case ModelFault::Kind::Silence:
            failed_ = true; // a stall of the service's own: the client leaving it pays nothing
            return;
        case ModelFault::Kind::Flood: {
            begin();
            responder_.writeChunk("event: content.delta\ndata: ");
            const QByteArray piece(256 * 1024, 'x');
            for (qint64 left = f.bytes; left > 0; left -= piece.size())
                responder_.writeChunk(left >= piece.size() ? piece : piece.left(left));
            return end();
        }
        }
    }

protected:
    // Output the client received is paid for even when it left before the end: the prompt and
    // the text sent, as the model would have counted them.
    void clientLeft() override {
        if (done_ || failed_ || sentChars_ == 0) return;
        ModelUsage usage;
        usage.promptTokens = promptTokens_;
        usage.completionTokens = estimateTokens(sentChars_);
        Service::Settlement s;
        settle(usage, s);
    }

private:
    void begin() {
        if (begun_) return;
        begun_ = true;
        QHttpHeaders h;
        h.append(QHttpHeaders::WellKnownHeader::ContentType, "text/event-stream; charset=utf-8");
        h.append(QHttpHeaders::WellKnownHeader::CacheControl, "no-cache");
        responder_.writeBeginChunked(h);
    }
    void event(const char* name, const QJsonObject& data) {
        if (done_) return;
        begin();
        QByteArray bytes = "event: ";
        bytes += name;
        bytes += "\ndata: ";
        bytes += compact(data);
        bytes += "\n\n";
        responder_.writeChunk(bytes);
    }
    void end() {
        begin();
        responder_.writeEndChunked(QByteArray());
        release();
    }
    bool begun_ = false;
    bool sawOutput_ = false;
    qint64 sentChars_ = 0; // reasoning, answer and tool-argument text written out
    bool failed_ = false;
};

} // namespace

qint64 Service::priceOf(qint64 promptTokens, qint64 completionTokens) const {
    return std::max<qint64>(1, (std::max<qint64>(0, promptTokens) * options_.pricePromptPer1k +
                                std::max<qint64>(0, completionTokens) * options_.priceCompletionPer1k + 999) /
                                   1000);
}

bool Service::readModelRequest(Call& c, ModelRequest& out, Reservation& reserved) {
    const QJsonValue messages = c.body.value("messages");
    bool ok = messages.isArray() && !messages.toArray().isEmpty();
    for (const QJsonValue& m : messages.toArray())
        ok = ok && m.isObject() && m.toObject().value("role").isString();
    const QJsonValue tools = c.body.value("tools");
    ok = ok && (tools.isUndefined() || tools.isArray());
    if (!ok) {
        replyFailure(c.responder, 400, "INVALID_REQUEST",
                     QStringLiteral("模型请求格式不正确：需要非空的 messages 数组"));
        return false;
    }
    out.messages = messages.toArray();
    out.tools = tools.toArray();
    out.maxTokens = std::clamp(c.body.value("maxTokens").toInt(4096), 1, 131072);
    out.reasoningEffort = c.body.value("reasoningEffort").toString().trimmed();
    out.endpoint = c.path.section('/', -1);
    // A prompt the model cannot read whole is refused as such before anything is reserved: it
    // fails whatever the wallet holds. About four bytes of text make a token, a count that
    // rather falls short of the model's own, so what is refused here would not fit.
    const PromptText text = promptTextOf(out.messages, out.tools);
    if (text.utf8Bytes / 4 > options_.maxPromptTokens) {
        replyFailure(c.responder, 413, "PROMPT_TOO_LONG",
                     QStringLiteral("输入内容过长（约 %1 万字），超出了云端模型一次能读取的上限。"
                                    "请缩短提示词、删减粘贴的长文本，或新开一个对话后再试（本次未扣费）")
                         .arg(double(text.characters) / 10000.0, 0, 'f', 1));
        return false;
    }
    // The most the call may cost: its prompt (the request body less its pictures stands in for
    // the model's count, about a token per three bytes, and each picture for what one can cost)
    // and every token it may answer.
    const qint64 most = priceOf(promptBoundOf(c.request.body().size(), text), out.maxTokens);
    reserved = store_->reserve(c.user.id, most, nowMs());
    if (!reserved.ok) {
        replyNotReserved(c.responder, reserved, QStringLiteral("算力余额不足，请充值后再试（本次未扣费）"));
        return false;
    }
    return true;
}

Service::Settlement Service::settle(const QString& userId, const QString& reservationId,
                                    const QString& endpoint, const ModelUsage& usage) {
    Settlement s;
    const auto user = store_->userById(userId);
    if (!user) return s;
    Charge charge;
    charge.requestedMilliYuan = priceOf(usage.promptTokens, usage.completionTokens);
    charge.entry.reason = endpoint == "transpile" ? QStringLiteral("岚舟胶囊 JSX 深度语义转译")
                                                  : QStringLiteral("岚舟胶囊 AI 对话与胶囊改写");
    charge.entry.model = model_->label();
    charge.entry.endpoint = "/api/products/tesk/ai/" + endpoint;
    charge.entry.promptTokens = std::max(0, usage.promptTokens);
    charge.entry.completionTokens = std::max(0, usage.completionTokens);
    charge.entry.cacheHitTokens = std::max(0, usage.cacheHitTokens);
    charge.entry.createdAtMs = nowMs();
    charge.usageDay = localDay(user->tzOffsetMinutes, charge.entry.createdAtMs);
    return settleCharge(userId, reservationId, charge);
}

Service::Settlement Service::settleCharge(const QString& userId, const QString& reservationId,
                                          Charge charge) {
    Settlement s;
    if (charge.usageDay.isEmpty()) {
        const auto user = store_->userById(userId);
        if (!user) return s;
        charge.usageDay = localDay(user->tzOffsetMinutes, charge.entry.createdAtMs);
    }
    const ChargeResult r = store_->settle(userId, reservationId, charge);
    if (!r.ok) return s;
    s.ok = true;
    s.costMilliYuan = r.chargedMilliYuan;
    s.balanceMilliYuan = r.balanceMilliYuan;
    // The first paid call completes a pending referral: both sides get their reward.
    if (store_->rewardReferral(userId, options_.referralRewardMilliYuan, nowMs())) {
        s.referralRewarded = true;
        s.balanceMilliYuan = store_->wallet(userId).balanceMilliYuan;
    }
    return s;
}

void Service::aiPlain(Call& c) {
    ModelRequest request;
    Reservation reserved;
    if (!readModelRequest(c, request, reserved)) return;
    auto sink = std::make_shared<PlainSink>(this, c, request, reserved);
    sink->start(sink);
    model_->run(request, sink);
}

void Service::aiStream(Call& c) {
    ModelRequest request;
    Reservation reserved;
    if (!readModelRequest(c, request, reserved)) return;
    auto sink = std::make_shared<StreamSink>(this, c, request, reserved);
    sink->start(sink);
    model_->run(request, sink);
}

} // namespace tesk::cloud

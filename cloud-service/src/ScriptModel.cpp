/*
 * Plays a chat model from a JSON script of rules. A request is first reduced to facts (the step of
 * the current run, the instruction, the latest tool results), the first rule whose conditions hold
 * gives the reply, and the reply is turned into a list of events sent to the sink at once or with
 * a delay between them. Rules, use counts and compiled expressions live in a state shared by the
 * objects forThread() makes; its mutex is held while a rule is chosen and released before the
 * reply is played.
 */
#include "ScriptModel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>

namespace tesk::cloud {

namespace {

// Message content is either a plain string or an array of parts. Text parts are joined with line
// breaks and other kinds are skipped; a missing value gives an empty text.
QString textOf(const QJsonValue& content) {
    if (content.isString()) return content.toString();
    QStringList parts;
    for (const QJsonValue& p : content.toArray()) {
        const QJsonObject o = p.toObject();
        if (o.value("type").toString() == "text") parts << o.value("text").toString();
    }
    return parts.join('\n');
}

// Lets a script write one string or an array of them; a missing value gives an empty list.
QStringList stringsOf(const QJsonValue& v) {
    if (v.isString()) return {v.toString()};
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

// A rough count of four characters to a token, at least 1: 10 characters give 2, and so does a
// text of 8.
int estimateTokens(const QString& text) {
    return std::max(1, int(text.size() / 4));
}

// The request as a quoted, escaped string: a script that reads it gets the designer's text
// (object and layer names of the document among it) as data, never as code of its own.
QString quoted(const QString& text) {
    // A JSON document holds an array or object at its top, not a bare string, so the text is
    // wrapped in an array and the two brackets are cut off again: ["a\nb"] leaves "a\nb" with its
    // quotes and escapes.
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

QString fill(QString text, const ScriptModel::Facts& f) {
    // The step goes first, so an instruction that itself contains {{step}} keeps it as written.
    text.replace("{{step}}", QString::number(f.step));
    text.replace("{{instructionQuoted}}", quoted(f.instruction.trimmed()));
    text.replace("{{instruction}}", f.instruction.trimmed());
    return text;
}

// Splits `text` into pieces of `size` characters, keeping surrogate pairs whole.
QStringList chunks(const QString& text, int size) {
    // A size of 0 or less means unsplit. An empty text gives no pieces, so the player sends no
    // event for it.
    if (size <= 0 || text.size() <= size) return text.isEmpty() ? QStringList{} : QStringList{text};
    QStringList out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype n = std::min<qsizetype>(size, text.size() - i);
        // A piece that would end between the halves of a pair takes one more unit, so it can be
        // size + 1 long. Without this each half would be sent on its own and could not be encoded
        // as valid UTF-8.
        if (i + n < text.size() && text[i + n - 1].isHighSurrogate()) ++n;
        out << text.mid(i, n);
        i += n;
    }
    return out;
}

// A "status" without "event" makes an HTTP failure with a JSON body; anything else is a fault
// within the stream, and a missing or unknown "kind" becomes an error event.
ModelFault faultFrom(const QJsonObject& f) {
    ModelFault fault;
    if (f.contains("status") && !f.contains("event")) {
        fault.kind = ModelFault::Kind::Http;
        fault.status = f.value("status").toInt(500);
        fault.body = f.value("body").toObject();
        if (fault.body.isEmpty())
            fault.body = QJsonObject{
                {"success", false},
                {"code", f.value("code").toString("AI_UPSTREAM_ERROR")},
                {"message", f.value("message").toString("AI 服务暂时不可用，本次未扣费，请稍后重试。")}};
        return fault;
    }
    const QString kind = f.value("kind").toString(f.contains("event") ? "error" : "error");
    if (kind == "cut")
        fault.kind = ModelFault::Kind::Cut;
    else if (kind == "drop")
        fault.kind = ModelFault::Kind::Drop;
    else if (kind == "silence")
        fault.kind = ModelFault::Kind::Silence;
    else if (kind == "flood")
        fault.kind = ModelFault::Kind::Flood;
    else
        fault.kind = ModelFault::Kind::ErrorEvent;
    fault.status = f.value("status").toInt(0);
    // The default is 16 MiB, and the value is held between 0 and 1 GiB.
    fault.bytes = std::clamp<qint64>(f.value("bytes").toInteger(16 << 20), 0, qint64(1) << 30);
    fault.code = f.value("code").toString("AI_STREAM_ERROR");
    fault.message = f.value("message").toString("AI 流式响应失败，本次未扣费，请重试。");
    return fault;
}

} // namespace

// Only notes the path; rules come with load() or the first request.
ScriptModel::ScriptModel(QString path) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
}

QString ScriptModel::label() const {
    QMutexLocker lock(&state_->mutex);
    return state_->model;
}

// The copy shares the state, so a rule limited by "times" is used up across all threads together.
std::unique_ptr<ModelBackend> ScriptModel::forThread() const {
    return std::unique_ptr<ModelBackend>(new ScriptModel(state_));
}

bool ScriptModel::load(QString* error) {
    QMutexLocker lock(&state_->mutex);
    return loadLocked(error);
}

// The caller holds the mutex. Rules are gathered in a local list and put in place only when the
// whole file has passed, so a bad script leaves the former one working.
bool ScriptModel::loadLocked(QString* error) {
    const QString& path = state_->path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取模型脚本 %1").arg(path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("模型脚本 %1 不是有效的 JSON 对象：%2（偏移 %3）")
                     .arg(path, pe.errorString())
                     .arg(pe.offset);
        return false;
    }
    const QJsonObject root = doc.object();
    QList<Rule> rules;
    for (const QJsonValue& v : root.value("rules").toArray()) {
        const QJsonObject r = v.toObject();
        Rule rule;
        rule.name = r.value("name").toString();
        rule.match = r.value("match").toObject();
        rule.reply = r.value("reply").toObject();
        rule.times = r.value("times").toInt(-1);
        for (const char* key : {"userRegex", "instructionRegex", "toolResultRegex", "systemRegex"}) {
            const QString pattern = rule.match.value(key).toString();
            if (pattern.isEmpty()) continue;
            // The dot also matches line breaks, since instructions and joined tool results can
            // span several lines.
            QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
            if (!re.isValid()) {
                *error =
                    QStringLiteral("模型脚本规则 %1 的正则表达式无效：%2").arg(rule.name, re.errorString());
                return false;
            }
            // The cache is keyed by the pattern itself, so entries added before a later rule fails
            // do not change what the former rules match.
            state_->regexCache.insert(pattern, re);
        }
        rules << rule;
    }
    // The new rules start with no uses counted, so a changed script makes used-up rules available
    // again.
    state_->rules = rules;
    state_->model = root.value("model").toString(QStringLiteral("tesk-script"));
    state_->fallback = root.value("fallback").toObject();
    state_->loadedBytes = bytes;
    return true;
}

// The caller holds the mutex, as the rules may be replaced here.
void ScriptModel::reloadIfChanged() {
    // A script rewritten while the service runs takes effect at the next request. The bytes
    // are compared, not the time stamp, so a rewrite within the same tick is seen too; a file
    // caught half-written fails to parse, keeps the old rules and is read again next time.
    QFile f(state_->path);
    if (!f.open(QIODevice::ReadOnly) || f.readAll() == state_->loadedBytes) return;
    QString error;
    if (!loadLocked(&error)) qWarning().noquote() << "tesk-cloud:" << error;
}

// For the messages system, user A, assistant answer, user B, assistant with a tool call, tool
// result, the run starts at index 3. That gives step 1, B's instruction, the name of the tool
// called and its one result.
ScriptModel::Facts ScriptModel::factsOf(const ModelRequest& request) {
    Facts f;
    f.endpoint = request.endpoint;
    f.effort = request.reasoningEffort;
    const QJsonArray& messages = request.messages;
    // The thread's history comes before the current run: every earlier run ended with an
    // answer, an assistant message without tool calls, while each step of a run that goes on
    // called a tool. So the run follows the last such answer, and only its own assistant
    // messages count as steps. A request stopped before anything answered it stays in the
    // history as a user message of its own: the run opens with the last user message before
    // its first step. A notice sent after the request before that step (the retry of an empty
    // or cut first answer) is no request: a request object, with its instruction, is one.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QJsonObject m = messages[i].toObject();
        if (m.value("role").toString() == "assistant" && m.value("tool_calls").toArray().isEmpty())
            runStart = i + 1;
    }
    qsizetype lastAssistant = -1;
    bool requestObject = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QJsonObject m = messages[i].toObject();
        const QString role = m.value("role").toString();
        if (role == "assistant" && i >= runStart) {
            ++f.step;
            lastAssistant = i;
        } else if (role == "user") {
            f.lastUser = textOf(m.value("content"));
            // Only user messages ahead of the run's first step can set the instruction; later ones
            // change lastUser alone.
            if (i >= runStart && lastAssistant < 0) {
                const QJsonObject asJson = QJsonDocument::fromJson(f.lastUser.toUtf8()).object();
                const QJsonValue instruction = asJson.value("instruction");
                if (instruction.isString()) {
                    f.instruction = instruction.toString();
                    requestObject = true;
                } else if (!requestObject) {
                    // Plain text counts only until a request object is seen. After
                    // {"instruction":"Draw"} a following "try again" becomes lastUser, but the
                    // instruction stays "Draw".
                    f.instruction = f.lastUser;
                }
                if (f.instruction.isNull()) f.instruction = QLatin1String("");
            }
        } else if (role == "system" && f.system.isEmpty()) {
            f.system = textOf(m.value("content"));
        }
    }
    // Only the results after the run's last assistant message count, so a rule sees the outcome of
    // the latest step and not of earlier ones.
    if (lastAssistant >= 0) {
        const QJsonObject a = messages[lastAssistant].toObject();
        for (const QJsonValue& c : a.value("tool_calls").toArray())
            f.lastToolCalls << c.toObject().value("function").toObject().value("name").toString();
        QStringList results;
        for (qsizetype i = lastAssistant + 1; i < messages.size(); ++i) {
            const QJsonObject m = messages[i].toObject();
            if (m.value("role").toString() != "tool") continue;
            results << textOf(m.value("content"));
            ++f.toolResultCount;
            // A result that is not a JSON object with "ok" set to true counts towards the total
            // but not as ok.
            if (QJsonDocument::fromJson(results.last().toUtf8()).object().value("ok").toBool())
                ++f.toolResultsOk;
        }
        f.toolResults = results.join('\n');
    }
    for (const QJsonValue& t : request.tools)
        f.toolsOffered << t.toObject().value("function").toObject().value("name").toString();
    return f;
}

// All conditions given must hold, and those left out do not restrict the rule. Reads the use count
// and the expression cache, so the caller holds the mutex.
bool ScriptModel::matches(const Rule& rule, const Facts& f) const {
    const QJsonObject& m = rule.match;
    if (rule.times >= 0 && rule.used >= rule.times) return false;
    if (m.contains("endpoint")) {
        const QStringList eps = stringsOf(m.value("endpoint"));
        // Here "any" is a word in the rule's own list that accepts every endpoint.
        if (!eps.contains(f.endpoint) && !eps.contains("any")) return false;
    }
    if (m.contains("step") && m.value("step").toInt() != f.step) return false;
    if (m.contains("minStep") && f.step < m.value("minStep").toInt()) return false;
    if (m.contains("maxStep") && f.step > m.value("maxStep").toInt()) return false;
    // Every needle must occur in the text, in any order.
    auto contains = [](const QString& hay, const QJsonValue& needles) {
        for (const QString& n : stringsOf(needles))
            if (!hay.contains(n)) return false;
        return true;
    };
    auto regex = [this](const QString& hay, const QJsonValue& pattern) {
        // An empty pattern was not cached when loading; the default expression returned for it
        // matches any text.
        return state_->regexCache.value(pattern.toString()).match(hay).hasMatch();
    };
    if (m.contains("user") && !contains(f.lastUser, m.value("user"))) return false;
    if (m.contains("instruction") && !contains(f.instruction, m.value("instruction"))) return false;
    if (m.contains("instructionRegex") && !regex(f.instruction, m.value("instructionRegex"))) return false;
    if (m.contains("userRegex") && !regex(f.lastUser, m.value("userRegex"))) return false;
    if (m.contains("toolResult") && !contains(f.toolResults, m.value("toolResult"))) return false;
    if (m.contains("toolResultRegex") && !regex(f.toolResults, m.value("toolResultRegex"))) return false;
    if (m.contains("system") && !contains(f.system, m.value("system"))) return false;
    if (m.contains("systemRegex") && !regex(f.system, m.value("systemRegex"))) return false;
    if (m.contains("lastToolCall") && !f.lastToolCalls.contains(m.value("lastToolCall").toString()))
        return false;
    if (m.contains("toolOk")) {
        // true: every tool result says ok; false: one of them does not.
        const bool allOk = f.toolResultCount > 0 && f.toolResultsOk == f.toolResultCount;
        const bool oneFailed = f.toolResultsOk < f.toolResultCount;
        if (m.value("toolOk").toBool() ? !allOk : !oneFailed) return false;
    }
    if (m.contains("noToolResult") && m.value("noToolResult").toBool() != f.toolResults.isEmpty())
        return false;
    if (m.contains("toolOffered")) {
        for (const QString& t : stringsOf(m.value("toolOffered")))
            if (!f.toolsOffered.contains(t)) return false;
    }
    if (m.contains("effort") && m.value("effort").toString() != f.effort) return false;
    return true;
}

void ScriptModel::run(const ModelRequest& request, std::shared_ptr<ModelSink> sink) {
    // The facts depend on the request alone, so they are worked out before the lock is taken.
    const Facts facts = factsOf(request);
    QJsonObject reply;
    QString model;
    bool found = false;
    {
        QMutexLocker lock(&state_->mutex);
        reloadIfChanged();
        // The reply is copied out under the lock, so that playing it needs no lock and a slow
        // reader does not hold up other requests.
        reply = state_->fallback;
        model = state_->model;
        for (Rule& rule : state_->rules) {
            if (matches(rule, facts)) {
                // Counted in the same locked section as the match, so two threads cannot both take
                // the last use of a rule.
                ++rule.used;
                reply = rule.reply;
                found = true;
                break;
            }
        }
    }
    // Reached when no rule matched and the script has no fallback; the request then ends with an
    // error event instead of an empty answer.
    if (!found && reply.isEmpty())
        reply = QJsonObject{
            {"fault", QJsonObject{{"kind", "error"},
                                  {"code", "AI_SCRIPT_NO_RULE"},
                                  {"message", "模型脚本中没有与本次请求匹配的规则，本次未扣费。"}}}};
    playReply(reply, request, model, std::move(sink));
}

// Builds the complete list of events before sending the first, then plays it: meta, thinking,
// content, tool calls, and last either a fault or the finish. The facts are taken again from the
// request to fill the placeholders.
void playReply(const QJsonObject& replyIn, const ModelRequest& request, const QString& model,
               std::shared_ptr<ModelSink> sink) {
    const ScriptModel::Facts facts = ScriptModel::factsOf(request);
    const QJsonObject reply = replyIn;
    // An HTTP failure replaces the whole response, so it goes out at once, ahead of the meta event
    // and without the delay.
    if (reply.contains("fault") && reply.value("fault").toObject().contains("status") &&
        !reply.value("fault").toObject().contains("kind")) {
        sink->fail(faultFrom(reply.value("fault").toObject()));
        return;
    }
    const int chunk = reply.value("chunk").toInt(0);
    const int delayMs = reply.value("delayMs").toInt(0);
    const QString thinking = fill(reply.value("thinking").toString(), facts);
    QJsonObject answer = reply.value("json").toObject();
    QString content = fill(reply.value("content").toString(), facts);
    // A "json" answer without text content is also sent as content, in compact form and with its
    // placeholders unfilled.
    if (content.isEmpty() && !answer.isEmpty())
        content = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));

    // The reply as a list of steps, played with the delay between them.
    auto steps = std::make_shared<QList<std::function<void()>>>();
    // The steps hold the sink weakly, so waiting events do not keep it alive after its owner has
    // let it go.
    const std::weak_ptr<ModelSink> weak = sink;
    auto add = [&](std::function<void(ModelSink&)> f) {
        steps->append([weak, f] {
            // Checked anew for each event, because the client can leave between two of them.
            if (auto s = weak.lock(); s && s->alive()) f(*s);
        });
    };
    add([model](ModelSink& s) { s.meta(model); });
    for (const QString& piece : chunks(thinking, chunk))
        add([piece](ModelSink& s) { s.thinking(piece); });
    for (const QString& piece : chunks(content, chunk))
        add([piece](ModelSink& s) { s.content(piece); });
    int n = 0;
    QString outputText = thinking + content;
    for (const QJsonValue& v : reply.value("toolCalls").toArray()) {
        const QJsonObject call = v.toObject();
        ++n;
        // The default id is made of the step and the call's position: the second call at step 3 is
        // call_3_2, so ids differ between the steps of a run.
        const QString id = call.value("id").toString(QStringLiteral("call_%1_%2").arg(facts.step).arg(n));
        const QString name = call.value("name").toString();
        QJsonObject args = call.value("arguments").toObject();
        // Only strings at the top level of the arguments are filled; those in nested objects or
        // arrays stay as written.
        for (auto it = args.begin(); it != args.end(); ++it)
            if (it->isString()) *it = fill(it->toString(), facts);
        // "argumentsRaw" is streamed exactly as written and need not be valid JSON; toolDone still
        // gets the object from "arguments" beside it.
        const QString raw = call.contains("argumentsRaw")
                                ? call.value("argumentsRaw").toString()
                                : QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        outputText += raw;
        add([id, name](ModelSink& s) { s.toolStart(id, name); });
        for (const QString& piece : chunks(raw, chunk))
            add([id, piece](ModelSink& s) { s.toolDelta(id, piece); });
        add([id, name, args, raw](ModelSink& s) { s.toolDone(id, name, args, raw); });
    }
    const QJsonObject faultObj = reply.value("fault").toObject();
    if (!faultObj.isEmpty()) {
        const ModelFault fault = faultFrom(faultObj);
        const int after = faultObj.value("afterEvents").toInt(-1);
        // The count includes the meta event: "afterEvents": 3 keeps meta and two more events, and
        // 0 leaves the fault alone. Left out, or not below the number of events, it puts the fault
        // after the whole reply.
        if (after >= 0 && after < steps->size()) steps->erase(steps->begin() + after, steps->end());
        add([fault](ModelSink& s) { s.fail(fault); });
    } else {
        const QJsonObject u = reply.value("usage").toObject();
        // Usage the script does not give is estimated from text lengths: messages of 4000
        // characters in total give 1000 prompt tokens.
        int promptChars = 0;
        for (const QJsonValue& m : request.messages)
            promptChars += int(textOf(m.toObject().value("content")).size());
        ModelUsage usage;
        usage.promptTokens = u.value("promptTokens").toInt(std::max(1, promptChars / 4));
        usage.completionTokens = u.value("completionTokens").toInt(estimateTokens(outputText));
        usage.cacheHitTokens = u.value("cacheHitTokens").toInt(0);
        usage.reasoningTokens =
            u.value("reasoningTokens").toInt(thinking.isEmpty() ? 0 : estimateTokens(thinking));
        const QString finishReason =
            reply.value("finishReason")
                .toString(n > 0 ? QStringLiteral("tool_calls") : QStringLiteral("stop"));
        // Added only without a fault, so a reply ends in either finish or fail, never both.
        add([finishReason, usage, answer](ModelSink& s) { s.finish(finishReason, usage, answer); });
    }

    // Without a delay the whole reply is sent before this function returns.
    if (delayMs <= 0) {
        for (const auto& step : *steps)
            step();
        return;
    }
    // Delayed play: one timer per step, each scheduling the next, so a gone client stops it.
    auto index = std::make_shared<int>(0);
    // The function holds a pointer to itself so that it can schedule its next run. This is a
    // reference cycle, and each way out of it has to clear the function or the steps would stay in
    // memory.
    auto next = std::make_shared<std::function<void()>>();
    *next = [steps, index, next, delayMs, weak]() {
        auto s = weak.lock();
        if (!s || !s->alive() || *index >= steps->size()) {
            *next = nullptr; // break the cycle
            return;
        }
        (*steps)[(*index)++]();
        // The index has already moved on here, so the last event is followed by no further timer.
        if (*index < steps->size())
            QTimer::singleShot(delayMs, [next] {
                if (*next) (*next)();
            });
        else
            *next = nullptr;
    };
    // The first event waits too: four events at 50 ms end after about 200 ms. The timers fire only
    // while this thread runs an event loop.
    QTimer::singleShot(delayMs, [next] {
        if (*next) (*next)();
    });
}

} // namespace tesk::cloud

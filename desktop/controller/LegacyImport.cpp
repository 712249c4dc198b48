/*
 * Turns old JSX scripts into capsules, either by asking a model to port them or by taking ready
 * entries from a JSON pool. For a port, the local analysis map travels through the asynchronous
 * steps and is filled in at the end; a started run ends in finishAiTranspile or
 * reportAiTranspileFailure, which clear the running flag and emit the map. That flag admits one
 * run at a time. A finished port is not stored by itself: saveTranspiledCapsule has to be called
 * with its values, while the pool imports store directly.
 */
#include "controller/LegacyImport.h"

#include "cloud/YuanText.h"
#include "jsx/JsxAnalysis.h"
#include "jsx/JsxScan.h"
#include "jsx/ScriptPrecheck.h"
#include "shelf/CapsuleIcons.h"
#include "shelf/ShelfStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QtDebug>

namespace tesk::desktop {

namespace {

// A short script starts with the single text and moves to the fallback text if its one request
// fails in a retryable way. A long one starts with the stage 1 text. Both may then show the stage
// 2 text and, after a failed second stage, the compact one.
const QString kStatusSingle = QStringLiteral("正在调用岚舟云端引擎深度重构 JSX 与抽取参数...");
const QString kStatusStage1 = QStringLiteral("第 1/2 步 · 正在提炼长脚本语义与参数规格...");
const QString kStatusFallback = QStringLiteral("第 1/2 步 · 自动切换分步提炼模式（未扣费）...");
const QString kStatusStage2 = QStringLiteral("第 2/2 步 · 正在依据规格生成原生 QuickJS-NG 代码...");
const QString kStatusCompact = QStringLiteral("第 2/2 步 · 输出偏长，正在以极简模式重新生成...");

// Long scripts go to the model in two stages from the start.
constexpr int kTwoStageFromLength = 5000;

// A missing key reads as empty text, so callers that need another default test contains() first.
QString text(const QVariantMap& m, const char* key) {
    return m.value(QString::fromLatin1(key)).toString();
}

// The manifest still gets the key when the source map lacks it, with an invalid QVariant as its
// value.
QVariant orNull(const QVariantMap& m, const char* key) {
    const QString k = QString::fromLatin1(key);
    return m.contains(k) ? m.value(k) : QVariant();
}

// Local wall time to the second, without a zone offset.
QString nowLocalIso() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

// llm may be null, which the AI port treats like a missing login; store must be valid whenever
// something is saved.
LegacyImport::LegacyImport(LlmClient* llm, ShelfStore* store, Hooks hooks, QObject* parent)
    : QObject(parent), llm_(llm), store_(store), hooks_(std::move(hooks)) {}

QVariantMap LegacyImport::analyzeJsxCode(const QString& code, const QString& suggestedName,
                                         const QString& fileName) const {
    return analyzeJsxSource(code, suggestedName, fileName, QString());
}

QVariantMap LegacyImport::analyzeJsxFile(const QString& filePath) const {
    return analyzeJsxSourceFile(filePath);
}

QVariantMap LegacyImport::scanJsxCollection(const QString& path) const {
    return scanJsxSources(path);
}

QString LegacyImport::defaultLegacyPoolPath() const {
    // The qualified name picks the free function; without it the call would find this method and
    // recurse without end.
    return tesk::desktop::defaultLegacyPoolPath();
}

// Both members change before the one signal, so a listener reads a matching pair. The signal is
// also sent when running stays true, which is how a change of stage reaches the status text.
void LegacyImport::setStatus(bool running, const QString& status) {
    transpiling_ = running;
    status_ = status;
    emit aiTranspilingChanged();
}

// ---- The AI port ------------------------------------------------------------------------------

void LegacyImport::transpileJsxWithAi(const QString& code, const QString& suggestedName,
                                      const QString& fileName) {
    // A call during a run is dropped without a signal or a toast, so no aiTranspileFinished
    // answers it.
    if (transpiling_) return;
    // The local analysis comes before the login check, so even a run that cannot start hands its
    // listeners a full map.
    QVariantMap analysis = analyzeJsxSource(code, suggestedName, fileName, QString());
    if (!analysis.value(QStringLiteral("eligible")).toBool()) {
        qInfo() << "[JsxTranspile] Blocked by local precheck:" << text(analysis, "reason");
        // The running flag is not up yet on the early exits, so they emit the outcome without
        // going through setStatus.
        emit aiTranspileFinished(analysis);
        hooks_.toast(text(analysis, "reason"), true);
        return;
    }
    // A long script goes first to the step where the model describes it, which carries only the
    // start of a source too long for it: the model would port that start and report it all done.
    const bool twoStage = code.size() >= kTwoStageFromLength;
    // The route depends on the raw length, the limit on what jsxSpecSourceText leaves of it. A
    // script of 4999 UTF-16 units goes out in one request and leaves sent at 0; one of 5000 takes
    // two stages and is measured. Text exactly at the limit still passes.
    if (const qsizetype sent = twoStage ? jsxSpecSourceText(code).size() : 0; sent > kJsxSpecSourceLimit) {
        const QString reason =
            QStringLiteral("脚本过长：去掉注释与缩进后仍有 %1 个字符，超出 AI 一次能完整读取的 %2 "
                           "个字符，转换出的胶囊会缺少后面的功能。请把脚本拆分成几个较短的脚本后再分别转换。")
                .arg(sent)
                .arg(kJsxSpecSourceLimit);
        // The analysis called the script eligible until here, so both keys are overwritten before
        // listeners get the map.
        analysis.insert(QStringLiteral("eligible"), false);
        analysis.insert(QStringLiteral("reason"), reason);
        qInfo() << "[JsxTranspile] Blocked by local precheck:" << reason;
        emit aiTranspileFinished(analysis);
        hooks_.toast(reason, true);
        return;
    }
    if (!hooks_.loggedIn() || !llm_) {
        const QString message = QStringLiteral("请先微信扫码登录岚舟账号后再使用 AI 深度语义重构");
        hooks_.toast(message, true);
        // The map keeps eligible as true, since the script itself passed; aiError alone tells a
        // listener that the port did not start.
        analysis.insert(QStringLiteral("aiError"), message);
        emit aiTranspileFinished(analysis);
        hooks_.requestLogin();
        return;
    }
    // A name given by the caller wins over the one found by the analysis.
    const QString name = !suggestedName.isEmpty() ? suggestedName : text(analysis, "suggestedName");
    // The flag goes up before the request is made. Raised afterwards, it could overwrite the end
    // of a run whose callback came at once, and block later runs.
    setStatus(true, twoStage ? kStatusStage1 : kStatusSingle);
    qInfo() << "[JsxTranspile] Start AI transpile | file=" << fileName << "name=" << name
            << "chars=" << code.size() << "twoStage=" << twoStage;
    if (twoStage)
        runAiTranspileTwoStage(code, name, fileName, analysis);
    else
        runAiTranspileAttempt(code, name, fileName, analysis, false, 0);
}

// Asks for the whole port in one request. The callback captures its values by copy because the
// caller's references may be gone when the answer comes, and the QPointer turns null if this
// object is destroyed meanwhile.
void LegacyImport::runAiTranspileAttempt(const QString& code, const QString& name, const QString& fileName,
                                         const QVariantMap& analysis, bool compact, int attempt) {
    QPointer<LegacyImport> self(this);
    llm_->requestJsxTranspile(
        code, name, fileName, analysis,
        [self, code, name, fileName, analysis, attempt](const LlmCompletionResult& r) {
            if (!self) return;
            if (r.ok) {
                // No stage came before this one, so the request's own time, tokens and cost are
                // the totals of the run.
                self->finishAiTranspile(analysis, r, r.elapsedMs, r.promptTokens + r.completionTokens,
                                        r.costYuan);
            } else if (attempt <= 0 && classifyTranspileFailure(r)) {
                // The script starts over at stage 1, and the figures of the failed request are not
                // carried into the totals.
                qWarning() << "[JsxTranspile] Single-shot failed with retryable error:" << r.code << r.message
                           << "-> falling back to 2-stage pipeline";
                self->setStatus(true, kStatusFallback);
                self->runAiTranspileTwoStage(code, name, fileName, analysis);
            } else {
                // Reached by an error that asking differently would not cure, and by a failure
                // with attempt above 0.
                self->reportAiTranspileFailure(analysis, r, QStringLiteral("single"));
            }
        },
        compact);
}

// The first stage asks the model to describe the script, and the second writes code from that
// description alone: the original source is not passed on to it.
void LegacyImport::runAiTranspileTwoStage(const QString& code, const QString& name, const QString& fileName,
                                          const QVariantMap& analysis) {
    QPointer<LegacyImport> self(this);
    llm_->requestJsxSpec(
        code, name, fileName, analysis, [self, name, fileName, analysis](const LlmCompletionResult& r) {
            if (!self) return;
            if (!r.ok) {
                self->reportAiTranspileFailure(analysis, r, QStringLiteral("stage1-spec"));
                return;
            }
            const QString status = r.json.value(QStringLiteral("status")).toString().trimmed().toLower();
            // This is code from the model's reply; the script's own code is not captured by the
            // lambda.
            const QString code = r.json.value(QStringLiteral("code")).toString().trimmed();
            const int tokens = r.promptTokens + r.completionTokens;
            // A model that already delivered code in the first stage ends the run here and spares
            // the second request. With the status "spec" the second stage runs even if some code
            // came along.
            if (!code.isEmpty() && status != QLatin1String("spec")) {
                self->finishAiTranspile(analysis, r, r.elapsedMs, tokens, r.costYuan);
                return;
            }
            qInfo() << "[JsxTranspile] Stage 1 spec extracted | elapsedMs=" << r.elapsedMs
                    << "name=" << r.json.value(QStringLiteral("suggestedName")).toString();
            self->setStatus(true, kStatusStage2);
            // The whole reply serves as the specification. Its time, tokens and cost go along so
            // that the end of the run can report totals for both stages.
            self->runAiTranspileStage2(r.json, name, fileName, analysis, r.elapsedMs, tokens, r.costYuan,
                                       false, 0);
        });
}

void LegacyImport::runAiTranspileStage2(const QJsonObject& spec, const QString& name, const QString& fileName,
                                        const QVariantMap& analysis, double priorMs, int priorTokens,
                                        double priorCost, bool compact, int attempt) {
    QPointer<LegacyImport> self(this);
    llm_->requestJsxSynthesis(
        spec, name, fileName, analysis,
        [self, spec, name, fileName, analysis, priorMs, priorTokens, priorCost, compact,
         attempt](const LlmCompletionResult& r) {
            if (!self) return;
            if (r.ok) {
                // Adds up both stages: 12000 ms for the first and 8000 ms for the second give
                // 20000 ms, which the closing toast shows as 20.0 s.
                self->finishAiTranspile(analysis, r, r.elapsedMs + priorMs,
                                        priorTokens + r.promptTokens + r.completionTokens,
                                        r.costYuan + priorCost);
            } else if (attempt <= 0 && classifyTranspileFailure(r)) {
                qWarning() << "[JsxTranspile] Stage 2 failed with retryable error:" << r.code << r.message
                           << "-> retrying ultra-compact";
                // One retry at most: attempt goes from 0 to 1 with compact set, so a second
                // failure takes the last branch and is reported as "stage2-ultra". The prior
                // figures are passed unchanged, without those of the failed try.
                self->setStatus(true, kStatusCompact);
                self->runAiTranspileStage2(spec, name, fileName, analysis, priorMs, priorTokens, priorCost,
                                           true, attempt + 1);
            } else {
                // priorCost is handed over so that the failure text can name what the first stage
                // has already cost.
                self->reportAiTranspileFailure(
                    analysis, r, compact ? QStringLiteral("stage2-ultra") : QStringLiteral("stage2"),
                    priorCost);
            }
        },
        compact);
}

// True for replies that came back empty, cut off or unreadable, where a split or shorter request
// may succeed. Other errors, such as a missing login, are reported at once. The code is matched by
// part and without regard to case: "json_parse_error" is found through "JSON_PARSE".
bool LegacyImport::classifyTranspileFailure(const LlmCompletionResult& result) {
    const QString code = result.code.toUpper();
    for (const char* k : {"EMPTY", "NO_CONTENT", "TRUNCATED", "LENGTH", "INVALID_JSON", "JSON_PARSE"})
        if (code.contains(QLatin1String(k))) return true;
    // These literals are UTF-8, so they need fromUtf8; read as Latin-1 they would match nothing.
    for (const char* k : {"返回内容为空", "内容为空", "长度截断", "输出被截断", "截断", "无法解析"})
        if (result.message.contains(QString::fromUtf8(k))) return true;
    for (const char* k : {"empty content", "empty response", "max_tokens"})
        if (result.message.contains(QLatin1String(k), Qt::CaseInsensitive)) return true;
    return false;
}

// elapsedMs, tokens and costYuan are totals of the run, while result holds the last request only.
// The map is taken by value because it is filled in here and then emitted.
void LegacyImport::finishAiTranspile(QVariantMap m, const LlmCompletionResult& result, double elapsedMs,
                                     int tokens, double costYuan) {
    const QJsonObject reply = result.json;
    const QJsonValue statusValue = reply.value(QStringLiteral("status"));
    // A reply without a text status counts as "unsupported", so code that arrives without one is
    // refused.
    const QString status =
        statusValue.isString() ? statusValue.toString().trimmed().toLower() : QStringLiteral("unsupported");
    const QString code = reply.value(QStringLiteral("code")).toString().trimmed();
    const QString summary = reply.value(QStringLiteral("summary")).toString().trimmed();
    // Empty code is a refusal whatever the status says; aiStatus below still records the status as
    // it was read.
    const bool refused = status == QLatin1String("unsupported") || code.isEmpty();

    // The model's code counts as ported only once it passes the same pre-check as every script
    // the program runs; a port that does not is a failed run, never a finished one.
    if (!refused) {
        const ScriptPrecheckResult check = precheckScript(code);
        if (!check.ok) {
            // The copy keeps the model's other figures, takes the run's total time and gets its
            // own code. It goes straight to the failure report, so a port turned down by the
            // pre-check is not tried again.
            LlmCompletionResult failed = result;
            failed.code = QStringLiteral("PRECHECK_FAILED");
            failed.message = QStringLiteral("AI 重构的脚本未通过本地预检，未采用：%1").arg(check.message);
            failed.elapsedMs = elapsedMs;
            reportAiTranspileFailure(m, failed, QStringLiteral("precheck"));
            return;
        }
    }

    // The flag is cleared before the signal at the end, so a listener of aiTranspileFinished may
    // start the next run right away.
    setStatus(false, QString());
    QVariantList params;
    // An entry that is not an object keeps its place in the list as an empty map.
    for (const QJsonValue& v : reply.value(QStringLiteral("paramsSchema")).toArray())
        params.append(v.toObject().toVariantMap());
    const QVariantList missing = reply.value(QStringLiteral("missingApis")).toArray().toVariantList();
    // Error keys would contradict a completed reply, so they are taken out before the result is
    // filled in.
    m.remove(QStringLiteral("aiError"));
    m.remove(QStringLiteral("aiErrorCode"));
    m.insert(QStringLiteral("aiTranspiled"), true);
    m.insert(QStringLiteral("aiModel"), result.model);
    m.insert(QStringLiteral("aiElapsedMs"), elapsedMs);
    m.insert(QStringLiteral("aiTokens"), tokens);
    m.insert(QStringLiteral("aiCostYuan"), costYuan);
    m.insert(QStringLiteral("aiStatus"), status);
    m.insert(QStringLiteral("missingApis"), missing);
    qInfo() << "[JsxTranspile] Completed | status=" << status << "codeChars=" << code.size()
            << "params=" << params.size() << "missingApis=" << missing.size() << "elapsedMs=" << elapsedMs;

    // A refusal is still a completed run: model, time and cost are already in the map and aiError
    // is absent. Listeners recognise it by eligible being false.
    if (refused) {
        m.insert(QStringLiteral("eligible"), false);
        m.insert(QStringLiteral("tier"), QStringLiteral("D"));
        m.insert(QStringLiteral("tierLabel"), QStringLiteral("AI 评估暂不支持"));
        m.insert(QStringLiteral("reason"),
                 summary.isEmpty() ? QStringLiteral("AI 评估当前原生底座能力尚不足以等价转译该脚本")
                                   : summary);
        hooks_.toast(QStringLiteral("AI 评估：该脚本暂不支持直接原生转译"), true);
        emit aiTranspileFinished(m);
        return;
    }
    m.insert(QStringLiteral("eligible"), true);
    m.insert(QStringLiteral("generatedCode"), code);
    // Parameters decide hasAlt before the reply's own flag does: two parameters with "hasAlt":
    // false still give true. With no parameters the reply's flag is used, and if that is missing
    // too, the value from the local analysis stays.
    if (!params.isEmpty()) {
        m.insert(QStringLiteral("paramsSchema"), params);
        m.insert(QStringLiteral("hasAlt"), true);
    } else if (reply.contains(QStringLiteral("hasAlt"))) {
        m.insert(QStringLiteral("hasAlt"), reply.value(QStringLiteral("hasAlt")).toBool(false));
    }
    const QString name = reply.value(QStringLiteral("suggestedName")).toString().trimmed();
    const QString group = reply.value(QStringLiteral("suggestedGroup")).toString().trimmed();
    // Blank suggestions are ignored, which leaves those of the local analysis in place.
    if (!name.isEmpty()) m.insert(QStringLiteral("suggestedName"), name);
    if (!group.isEmpty()) m.insert(QStringLiteral("suggestedGroup"), group);
    m.insert(QStringLiteral("summary"), summary.isEmpty()
                                            ? QStringLiteral("已完成原生 QuickJS-NG 深度语义重构。")
                                            : QStringLiteral("[AI 语义重构] %1").arg(summary));
    // Only "partial" is singled out; any other status that came with code counts as a complete
    // port.
    if (status == QLatin1String("partial")) {
        m.insert(QStringLiteral("tier"), QStringLiteral("C"));
        m.insert(QStringLiteral("tierLabel"), QStringLiteral("AI 部分重构"));
        m.insert(QStringLiteral("executionMode"), QStringLiteral("hybrid"));
    } else {
        // Must run after hasAlt is settled above, since it reads the map and not the reply: a port
        // with parameters becomes B, one without an alternative A.
        m.insert(QStringLiteral("tier"),
                 m.value(QStringLiteral("hasAlt")).toBool() ? QStringLiteral("B") : QStringLiteral("A"));
        m.insert(QStringLiteral("tierLabel"), QStringLiteral("AI 语义重构完成"));
        m.insert(QStringLiteral("executionMode"), QStringLiteral("native"));
    }
    // One decimal: 12345 ms is shown as 12.3 s.
    hooks_.toast(
        QStringLiteral("✨ AI 语义重构完成（%1 s）").arg(QString::number(elapsedMs / 1000.0, 'f', 1)), false);
    emit aiTranspileFinished(m);
}

void LegacyImport::reportAiTranspileFailure(QVariantMap m, const LlmCompletionResult& result,
                                            const QString& stage, double paidBeforeYuan) {
    // Clears the flag first, as a successful end does, so that a new run can be started from the
    // signal.
    setStatus(false, QString());
    QString error = result.message.trimmed();
    if (error.isEmpty()) error = QStringLiteral("AI 深度重构请求失败，请稍后重试");
    // The failed request itself costs nothing, but the first stage's outline of the script was
    // answered and paid for, and without the second stage it yields no code: a bare failure text
    // would hide that the attempt cost money, and that starting again pays for that stage once
    // more. The amount is written as the ledger shows it.
    if (paidBeforeYuan > 0)
        error += QStringLiteral("\n第 1/2 步（提炼脚本规格）已完成并已扣费 %1，但第 2 步未能生成代码，"
                                "本次没有得到可用的胶囊；重试会从第 1 步重新开始并再次计费。")
                     .arg(yuanAmountText(paidBeforeYuan));
    qWarning() << "[JsxTranspile] Failed | stage=" << stage << "httpStatus=" << result.httpStatus
               << "code=" << result.code << "elapsedMs=" << result.elapsedMs << "err=" << error;
    // The analysis keeps its other values, eligible included, so what marks the failure is the
    // error pair.
    m.insert(QStringLiteral("aiError"), error);
    m.insert(QStringLiteral("aiErrorCode"), result.code);
    m.insert(QStringLiteral("aiElapsedMs"), result.elapsedMs);
    hooks_.toast(error, true);
    emit aiTranspileFinished(m);
    // The login comes last, after listeners have received the failure and the run is closed.
    if (result.httpStatus == 401 || result.code == QLatin1String("NOT_LOGGED_IN")) hooks_.requestLogin();
}

// ---- Saving -----------------------------------------------------------------------------------

QString LegacyImport::store(const QString& groupId, const QVariantMap& manifest, const QString& originalJsx) {
    // An empty id means that nothing was written. The toast is raised here, so a caller only has
    // to stop; the batch import goes to the store directly and sums up its failures in one toast
    // instead.
    const QString id = store_->upsertCapsule(manifest, groupId, originalJsx);
    if (id.isEmpty())
        hooks_.toast(QStringLiteral("胶囊未能保存：无法写入胶囊库文件夹，请检查磁盘空间与文件夹权限后重试。"),
                     true);
    return id;
}

QString LegacyImport::saveTranspiledCapsule(const QString& groupId, const QString& name, const QString& code,
                                            const QVariantList& paramsSchema, const QString& originalJsx,
                                            const QVariantMap& meta) {
    // A group given by the caller wins; only without one is the suggested group looked up or
    // created.
    const QString target =
        !groupId.isEmpty() ? groupId : store_->findOrCreateGroupByName(text(meta, "suggestedGroup"));
    QString capsuleName = name.trimmed();
    if (capsuleName.isEmpty()) capsuleName = QStringLiteral("转换脚本");
    const QString desc = text(meta, "summary");
    const QString iconPath = svgToIconPath(text(meta, "iconSvg"));
    // When the check returns nothing, a key is suggested from the name, the description and the
    // code, so the drawn icon and the key are settled independently.
    QString iconKey = checkCapsuleIconKey(text(meta, "iconKey").trimmed());
    if (iconKey.isEmpty()) iconKey = suggestCapsuleIconKey(capsuleName, desc, code);

    // Defaults apply to keys that meta lacks, not to empty values: a "tier" present as empty text
    // is stored empty. Without a "hasAlt" entry, a schema with at least one parameter sets it to
    // true.
    QVariantMap manifest{
        {QStringLiteral("name"), capsuleName},
        {QStringLiteral("desc"), desc},
        {QStringLiteral("iconKey"), iconKey},
        {QStringLiteral("sourceType"), QStringLiteral("jsx-transpiled")},
        {QStringLiteral("executionMode"), meta.contains(QStringLiteral("executionMode"))
                                              ? text(meta, "executionMode")
                                              : QStringLiteral("native")},
        {QStringLiteral("tier"),
         meta.contains(QStringLiteral("tier")) ? text(meta, "tier") : QStringLiteral("A")},
        {QStringLiteral("tierLabel"),
         meta.contains(QStringLiteral("tierLabel")) ? text(meta, "tierLabel") : QStringLiteral("纯原生极速")},
        {QStringLiteral("hasAlt"), meta.contains(QStringLiteral("hasAlt"))
                                       ? meta.value(QStringLiteral("hasAlt")).toBool()
                                       : !paramsSchema.isEmpty()},
        {QStringLiteral("offlineReady"), true},
        {QStringLiteral("timeoutMs"), 3000},
        {QStringLiteral("detectedApis"), orNull(meta, "detectedApis")},
        {QStringLiteral("capabilities"), orNull(meta, "capabilities")},
        {QStringLiteral("originalFileName"), text(meta, "fileName")},
        {QStringLiteral("convertedAt"), nowLocalIso()},
        {QStringLiteral("code"), code},
        {QStringLiteral("paramsSchema"), paramsSchema},
    };
    // The key is left out altogether when there is no path, instead of being stored empty.
    if (!iconPath.isEmpty()) manifest.insert(QStringLiteral("iconSvg"), iconPath);

    const QString id = store(target, manifest, originalJsx);
    // The user has already been told by store(), so the shelf is not refreshed and no icon is
    // requested.
    if (id.isEmpty()) return {};
    hooks_.refreshShelf();
    const QString groupName = hooks_.groupName(target);
    // One flag governs both the wording of the toast and the request below, so an icon is
    // announced only when it is really asked for: none came with meta, and the user is logged in.
    const bool askIcon = iconPath.isEmpty() && hooks_.loggedIn();
    QString toast;
    if (!groupName.isEmpty())
        toast = askIcon ? QStringLiteral("已存入「%1」：%2，AI 正在绘制专属图标…").arg(groupName, capsuleName)
                        : QStringLiteral("已存入「%1」：%2").arg(groupName, capsuleName);
    else
        toast = askIcon ? QStringLiteral("已存入胶囊库：%1，AI 正在绘制专属图标…").arg(capsuleName)
                        : QStringLiteral("已转换并离线存入胶囊库：%1").arg(capsuleName);
    hooks_.toast(toast, false);
    // Follows the save because the request needs the id of the stored capsule.
    if (askIcon) hooks_.requestIcon(id, capsuleName, desc, code);
    return id;
}

QString LegacyImport::importFromJsonPool(const QString& jsonPath, int poolIndex,
                                         const QString& targetGroupId) {
    const QVariantMap entry = readJsonPoolEntry(jsonPath, poolIndex);
    // An entry without the key reads as false and is refused in the same way as one marked
    // ineligible.
    if (entry.value(QStringLiteral("eligible")).toBool() != true) {
        hooks_.toast(entry.contains(QStringLiteral("reason")) ? text(entry, "reason")
                                                              : QStringLiteral("该脚本暂不支持转换"),
                     true);
        return {};
    }
    // The entry also serves as meta, which supplies the tier, summary, icon and file name; with an
    // empty targetGroupId its suggested group is used.
    return saveTranspiledCapsule(targetGroupId, text(entry, "suggestedName"), text(entry, "generatedCode"),
                                 entry.value(QStringLiteral("paramsSchema")).toList(),
                                 text(entry, "originalJsx"), entry);
}

int LegacyImport::batchImportFromJsonPool(const QString& jsonPath, int maxCount) {
    // The pool is read and parsed once for the scan and every entry it stores.
    const QString path = toLocalFilePath(jsonPath);
    const QFileInfo info(path);
    JsonPool pool;
    QVariantMap scan;
    // The suffix is compared without regard to case, so "POOL.JSON" is read as a pool too.
    if (info.isFile() && info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0) {
        pool = loadJsonPool(path);
        scan = scanJsonPool(path, pool);
    } else {
        scan = scanJsxSources(path);
    }
    if (scan.value(QStringLiteral("ok")).toBool() != true) {
        hooks_.toast(text(scan, "error"), true);
        return 0;
    }
    int stored = 0, failed = 0;
    for (const QVariant& v : scan.value(QStringLiteral("items")).toList()) {
        // Only written capsules count towards maxCount. With a limit of 2, a refused entry, a
        // stored one, a failed one and another stored one are all visited before the loop stops. A
        // limit of 0 stores nothing.
        if (stored >= maxCount) break;
        const QVariantMap item = v.toMap();
        if (item.value(QStringLiteral("eligible")).toBool() != true) continue;
        // The full analysis of the entry has its own say: one that the scan listed as eligible can
        // still be refused here.
        const QVariantMap entry = analyzeJsonPoolEntry(pool, item.value(QStringLiteral("poolIndex")).toInt());
        if (entry.value(QStringLiteral("eligible")).toBool() != true) continue;
        // Comes after both eligibility checks, so a refused entry does not create a group.
        const QString group = store_->findOrCreateGroupByName(text(entry, "suggestedGroup"));
        // Named as a single store names it, so a blank name never makes a nameless capsule.
        QString name = text(entry, "suggestedName").trimmed();
        if (name.isEmpty()) name = QStringLiteral("转换脚本");
        // Differs from a single save in the icon: a missing key becomes "bolt", and no drawing is
        // stored or requested, so a large batch sends no icon requests.
        const QVariantMap manifest{
            {QStringLiteral("name"), name},
            {QStringLiteral("desc"), text(entry, "summary")},
            {QStringLiteral("iconKey"),
             entry.contains(QStringLiteral("iconKey")) ? text(entry, "iconKey") : QStringLiteral("bolt")},
            {QStringLiteral("sourceType"), QStringLiteral("jsx-transpiled")},
            {QStringLiteral("executionMode"), entry.contains(QStringLiteral("executionMode"))
                                                  ? text(entry, "executionMode")
                                                  : QStringLiteral("native")},
            {QStringLiteral("tier"),
             entry.contains(QStringLiteral("tier")) ? text(entry, "tier") : QStringLiteral("A")},
            {QStringLiteral("tierLabel"), text(entry, "tierLabel")},
            {QStringLiteral("hasAlt"), entry.value(QStringLiteral("hasAlt")).toBool()},
            {QStringLiteral("offlineReady"), true},
            {QStringLiteral("timeoutMs"), 3000},
            {QStringLiteral("detectedApis"), entry.value(QStringLiteral("detectedApis"))},
            {QStringLiteral("capabilities"), entry.value(QStringLiteral("capabilities"))},
            {QStringLiteral("originalFileName"), text(entry, "fileName")},
            {QStringLiteral("convertedAt"), nowLocalIso()},
            {QStringLiteral("code"), text(entry, "generatedCode")},
            {QStringLiteral("paramsSchema"), entry.value(QStringLiteral("paramsSchema")).toList()},
        };
        // A capsule the store could not write is not counted as stored.
        if (store_->upsertCapsule(manifest, group, text(entry, "originalJsx")).isEmpty()) {
            ++failed;
            continue;
        }
        ++stored;
    }
    // One refresh covers the whole batch, and it also runs when nothing was stored.
    hooks_.refreshShelf();
    // A single failed write turns the message into an error, but the number of stored capsules is
    // still given.
    if (failed > 0)
        hooks_.toast(QStringLiteral("已批量转换 %1 个高兼容胶囊存入离线胶囊库；%2 "
                                    "个未能写入胶囊库文件夹，请检查磁盘空间与文件夹权限")
                         .arg(stored)
                         .arg(failed),
                     true);
    else
        hooks_.toast(QStringLiteral("已批量转换 %1 个高兼容胶囊存入离线胶囊库").arg(stored), false);
    return stored;
}

} // namespace tesk::desktop

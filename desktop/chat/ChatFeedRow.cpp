#include "chat/ChatFeedRow.h"

#include "chat/ChatMarkdown.h"
#include "chat/ChatMessage.h"
#include "platform/TextCut.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tesk::desktop {

namespace {

// A body folds when its plain text runs past this many characters or over six lines, and its
// preview keeps this many.
constexpr qsizetype kFoldAfterChars = 220;
constexpr qsizetype kFoldAfterLines = 6;
constexpr qsizetype kPreviewChars = 180;

// The blanks a title or body is trimmed of, as the views always trimmed them (the script
// engine's set: Unicode spaces, line ends and the byte-order mark, but not U+0085), so rows read
// as they did.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == 0xFEFF || (u != 0x85 && c.isSpace());
}

QString trimmed(const QString& s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlank(s.at(from)))
        ++from;
    while (to > from && isBlank(s.at(to - 1)))
        --to;
    return from == 0 && to == s.size() ? s : s.mid(from, to - from);
}

QString text(const QVariantMap& m, const QString& key) {
    const auto it = m.constFind(key);
    return it == m.cend() || it->isNull() ? QString() : it->toString();
}

bool flag(const QVariantMap& m, const QString& key) {
    const auto it = m.constFind(key);
    return it != m.cend() && it->metaType() == QMetaType::fromType<bool>() && it->toBool();
}

QVariantList list(const QVariantMap& m, const QString& key) {
    const auto it = m.constFind(key);
    if (it == m.cend()) return {};
    if (it->metaType() == QMetaType::fromType<QVariantList>() ||
        it->metaType() == QMetaType::fromType<QStringList>())
        return it->toList();
    return {};
}

// The trimmed label of the option at `k`, empty for an index that names none.
QString optionLabel(const QVariantList& options, const QVariant& k) {
    bool ok = false;
    const double at = k.toDouble(&ok);
    if (!ok || !std::isfinite(at) || at != std::floor(at) || at < 0 || at >= double(options.size()))
        return {};
    const QVariant& o = options.at(qsizetype(at));
    if (o.metaType() != QMetaType::fromType<QVariantMap>()) return {};
    return trimmed(text(o.toMap(), QStringLiteral("label")));
}

// A value as the script engine's Number() reads it, where an ask's picks were read so: nothing is
// no number, null and a blank text are 0, a flag is 0 or 1, a text is the number it spells (blanks
// around it allowed) and anything else is no number.
double scriptNumber(const QVariant& v) {
    if (!v.isValid()) return std::nan("");
    if (v.isNull()) return 0;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString: {
        const QString s = trimmed(v.toString());
        if (s.isEmpty()) return 0;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? d : std::nan("");
    }
    default:
        return std::nan("");
    }
}

// The options of an ask as its rows show them (ChatFeedRow::askOptions).
QVariantList askOptionRows(const QVariantMap& m, const QVariantList& options, bool answered) {
    const double one = scriptNumber(m.value(QStringLiteral("selectedOptionIndex")));
    std::vector<double> picked;
    for (const QVariant& k : list(m, QStringLiteral("selectedOptionIndices")))
        picked.push_back(scriptNumber(k));
    QVariantList out;
    out.reserve(options.size());
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QVariant& o = options.at(i);
        const QVariantMap option =
            o.metaType() == QMetaType::fromType<QVariantMap>() ? o.toMap() : QVariantMap();
        const QString badge = text(option, QStringLiteral("badge"));
        const QString color = text(option, QStringLiteral("accentColor"));
        const QVariant target = option.value(QStringLiteral("target"));
        const QVariantMap where =
            target.metaType() == QMetaType::fromType<QVariantMap>() ? target.toMap() : QVariantMap();
        const auto has = [&where](const char* key) {
            const auto it = where.constFind(QLatin1String(key));
            return it != where.cend() && it->isValid();
        };
        const double at = double(i);
        out.append(QVariantMap{
            {QStringLiteral("label"), text(option, QStringLiteral("label"))},
            {QStringLiteral("description"), text(option, QStringLiteral("description"))},
            {QStringLiteral("badge"), badge.isEmpty() ? QString::number(i + 1) : badge},
            {QStringLiteral("color"), color.isEmpty() ? QStringLiteral("#2563EB") : color},
            {QStringLiteral("target"), target},
            {QStringLiteral("hasTarget"), has("boundsMm") || has("leftMm")},
            {QStringLiteral("chosen"),
             answered && (one == at || std::find(picked.begin(), picked.end(), at) != picked.end())},
        });
    }
    return out;
}

// The steps of an agent run as the trace shows them (ChatFeedRow::loopSteps).
QVariantList loopStepRows(const QVariantList& steps) {
    QVariantList out;
    out.reserve(steps.size());
    for (const QVariant& s : steps) {
        const QVariantMap step =
            s.metaType() == QMetaType::fromType<QVariantMap>() ? s.toMap() : QVariantMap();
        const QString status = text(step, QStringLiteral("status"));
        const QString label = text(step, QStringLiteral("label"));
        // Whole milliseconds, halves rounded up; none shown for a step that took no time.
        const double ms = scriptNumber(step.value(QStringLiteral("elapsedMs")));
        const QString time =
            ms > 0 ? QString::number(std::floor(ms) + (ms - std::floor(ms) >= 0.5 ? 1 : 0), 'f', 0) +
                         QStringLiteral("ms")
                   : QString();
        out.append(QVariantMap{
            {QStringLiteral("status"), status.isEmpty() ? QStringLiteral("done") : status},
            {QStringLiteral("label"), label.isEmpty() ? text(step, QStringLiteral("tool")) : label},
            {QStringLiteral("summary"), text(step, QStringLiteral("summary"))},
            {QStringLiteral("time"), time},
            {QStringLiteral("previewImage"), text(step, QStringLiteral("previewImage"))},
        });
    }
    return out;
}

QString answerSummary(const QVariantMap& m, const QVariantList& options) {
    if (flag(m, QStringLiteral("cancelled"))) return QStringLiteral("已取消");
    QStringList texts;
    QVariantList chosen = list(m, QStringLiteral("selectedOptionIndices"));
    if (chosen.isEmpty()) {
        const QVariant one = m.value(QStringLiteral("selectedOptionIndex"));
        chosen.append(one.isValid() && !one.isNull() ? one : QVariant(-1));
    }
    for (const QVariant& k : chosen) {
        const QString l = optionLabel(options, k);
        if (!l.isEmpty()) texts.append(l);
    }
    const QString custom = trimmed(text(m, QStringLiteral("customReplyText")));
    if (!custom.isEmpty()) texts.append(custom);
    return texts.isEmpty() ? QStringLiteral("已确认") : texts.join(QStringLiteral(" · "));
}

} // namespace

ChatFeedRow ChatFeedRow::fromMessage(const QVariantMap& m, int origIndex, bool precededByImage) {
    ChatFeedRow r;
    r.origIndex = origIndex;
    r.message = m;
    const QString role = text(m, QStringLiteral("role"));
    r.isUser = role == QLatin1String("user");
    r.isError = role == QLatin1String("error");
    r.body = text(m, QStringLiteral("body"));
    r.image = text(m, QStringLiteral("image"));
    const QString title = text(m, QStringLiteral("title"));
    r.rawTitle = trimmed(title);
    r.summaryLine = trimmed(text(m, QStringLiteral("changeSummary")));
    const QString bodyText = trimmed(r.body);
    r.hasBody = !bodyText.isEmpty();
    r.copyableText =
        r.isUser || !bodyText.isEmpty() ? bodyText : (!r.summaryLine.isEmpty() ? r.summaryLine : r.rawTitle);
    r.copyable = !r.isError && !r.copyableText.isEmpty();
    // A failed run whose changes stay in the document is never offered again: sending its
    // request once more would make those changes a second time.
    r.isRetryableError = r.isError && !flag(m, QStringLiteral("changesKept")) &&
                         (flag(m, QStringLiteral("canRetry")) || title == QStringLiteral("AI 云端服务提示"));
    r.hasRetryImage = flag(m, QStringLiteral("hasRetryImage")) || (r.isRetryableError && precededByImage);
    const QVariantList steps = list(m, QStringLiteral("loopSteps"));
    r.hasLoopSteps = !steps.isEmpty();
    if (r.hasLoopSteps) r.loopSteps = loopStepRows(steps);
    const QString code = text(m, QStringLiteral("capsuleCode"));
    const QVariantList schema = list(m, QStringLiteral("capsuleSchema"));
    r.hasCapsuleParams = !schema.isEmpty() && !code.isEmpty();
    if (r.hasCapsuleParams) {
        r.capsuleSchema = schema;
        const QVariant run = m.value(QStringLiteral("runParams"));
        if (run.metaType() == QMetaType::fromType<QVariantMap>()) r.runParams = run.toMap();
        r.promptParamsOnClick = flag(m, QStringLiteral("promptParamsOnClick"));
    }
    const QVariantList options = list(m, QStringLiteral("options"));
    r.isAskMsg = !options.isEmpty() || flag(m, QStringLiteral("isAskCard"));
    r.isResolvedAsk = r.isAskMsg && flag(m, QStringLiteral("resolved"));
    r.isCanvasAsk = flag(m, QStringLiteral("hasCanvasTargets")) ||
                    text(m, QStringLiteral("askKind")) == QLatin1String("canvas_target");
    r.isMultiSelectAsk = flag(m, QStringLiteral("multiSelect"));
    r.allowCustomAsk = flag(m, QStringLiteral("allowCustomInput"));
    r.canSolidify = flag(m, QStringLiteral("canSolidify"));
    r.canApplyUpdate = flag(m, QStringLiteral("canApplyUpdate"));
    r.solidified = flag(m, QStringLiteral("solidified"));
    if (r.solidified) r.solidifiedCapsuleId = text(m, QStringLiteral("solidifiedCapsuleId"));
    r.applied = flag(m, QStringLiteral("applied"));
    if (r.applied) {
        const double revision = scriptNumber(m.value(QStringLiteral("appliedRevision")));
        r.appliedRevision = revision > 0 ? revision : 1;
    }
    r.cancelled = flag(m, QStringLiteral("cancelled"));
    const bool isScriptCard =
        r.canSolidify || r.solidified || r.canApplyUpdate || r.applied || !code.isEmpty();
    if (r.isResolvedAsk) r.resolvedAnswerSummary = answerSummary(m, options);
    if (r.isAskMsg) {
        r.askOptions = askOptionRows(m, options, r.isResolvedAsk && !r.cancelled);
        const QString placeholder = text(m, QStringLiteral("customPlaceholder"));
        r.askPlaceholder = placeholder.isEmpty() ? QStringLiteral("其他说明…") : placeholder;
        const QString confirm = text(m, QStringLiteral("confirmLabel"));
        r.askConfirmLabel = confirm.isEmpty() ? QStringLiteral("确认选择") : confirm;
    }

    // A plain answer titled like the assistant itself, or whose body opens with its title, shows
    // no title row; a resolved ask shows its answer line instead, and a prompt is a bubble.
    if (r.isResolvedAsk || r.isUser)
        r.showTitleRow = false;
    else if (r.isError || isScriptCard || r.isAskMsg)
        r.showTitleRow = true;
    else
        r.showTitleRow = !r.rawTitle.isEmpty() && r.rawTitle != QStringLiteral("AI 助手") &&
                         r.rawTitle != QStringLiteral("AI 解答") && r.rawTitle != QStringLiteral("助手") &&
                         !bodyText.startsWith(r.rawTitle);
    r.showSummaryCallout = !r.summaryLine.isEmpty() && bodyText.isEmpty() && r.summaryLine != r.rawTitle;
    if (r.isError)
        r.kindName = QStringLiteral("alert");
    else if (r.isAskMsg)
        r.kindName = r.isCanvasAsk ? QStringLiteral("eye") : QStringLiteral("sparkles");
    else if (isScriptCard)
        r.kindName = QStringLiteral("check");
    r.barsShown = r.hasCapsuleParams || r.canApplyUpdate || r.isRetryableError;

    r.displayMeta = cleanMetaText(text(m, QStringLiteral("meta")));
    // A prompt shows its own words as typed.
    const QString markdown = r.body.trimmed();
    if (r.isUser || markdown.isEmpty()) return r;
    r.bodyHtml = renderChatMarkdown(markdown, r.isError);
    // An error and an ask card always show the whole body.
    if (r.isError || isAskCardMessage(m)) return r;
    // The plain text is never longer than the body: a short body of few lines never folds, and
    // is not stripped of its markup to learn that.
    const qsizetype breaks = markdown.count(QLatin1Char('\n'));
    if (markdown.size() <= kFoldAfterChars && breaks < kFoldAfterLines) return r;
    const QString plain = stripMarkdown(markdown);
    r.canCollapse = plain.size() > kFoldAfterChars || breaks >= kFoldAfterLines;
    if (!r.canCollapse) return r;
    r.collapsedPreview = plain.size() > kPreviewChars
                             ? leftWholeCharacters(plain, kPreviewChars).trimmed() + QStringLiteral("…")
                             : plain;
    r.previewHtml = renderPlainPreview(r.collapsedPreview, false);
    return r;
}

} // namespace tesk::desktop

/*
 * Answers image requests from a JSON script instead of a real model. A request first goes through
 * admit(), which picks a rule, spends one of its uses and keeps it in the object; start() on the
 * same object then turns that rule's items into pictures or errors and hands them to the callback
 * before it returns. Prompt polishing uses its own rule list in the same way. The rules and their
 * use counts sit in a state shared by the copies from forThread() and guarded by its mutex, while
 * the admitted rule belongs to each copy.
 */
#include "ScriptImageModel.h"

#include "Pictures.h"

#include <QColor>
#include <QFile>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace tesk::cloud {

namespace {

// Lets a script give one string or an array; a missing key gives an empty list.
QStringList stringsOf(const QJsonValue& v) {
    if (v.isString()) return {v.toString()};
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

// Each key present in the match narrows it, so an empty match holds for every request. Prompt
// strings must all occur in the prompt, case-sensitively, while for mode one equal entry is
// enough.
bool holds(const QJsonObject& m, const ImageRequest& r) {
    for (const QString& s : stringsOf(m.value("prompt")))
        if (!r.prompt.contains(s)) return false;
    if (m.contains("promptRegex") &&
        !QRegularExpression(m.value("promptRegex").toString()).match(r.prompt).hasMatch())
        return false;
    if (m.contains("mode") && !stringsOf(m.value("mode")).contains(r.mode)) return false;
    if (m.contains("count") && m.value("count").toInt() != r.count) return false;
    if (m.contains("images") && m.value("images").toInt() != r.images.size()) return false;
    if (m.contains("mask") && m.value("mask").toBool() != !r.mask.isNull()) return false;
    if (m.contains("transparent") && m.value("transparent").toBool() != r.transparent) return false;
    return true;
}

// Tries a file first, then an echoed input, then a solid fill. Without "echo" or "solid" the first
// input is echoed if there is one; an echo asked for with no inputs falls through to the fill.
QImage picture(const QJsonObject& spec, const ImageRequest& r) {
    const QSize asked = sizeForAspect(r.aspectWidth, r.aspectHeight);
    if (spec.contains("file")) {
        QImage image(spec.value("file").toString());
        return image.convertToFormat(QImage::Format_RGBA8888);
    }
    const bool echo = spec.contains("echo") || (!spec.contains("solid") && !r.images.isEmpty());
    if (echo && !r.images.isEmpty()) {
        const QImage src =
            r.images.value(std::clamp(spec.value("echo").toInt(0), 0, int(r.images.size() - 1)))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QSize size(spec.value("width").toInt(src.width()), spec.value("height").toInt(src.height()));
        QImage out(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double scale = spec.value("scale").toDouble(1.0);
        // Offsets are in output pixels, as the scale applies after them: with dx 10 and scale 2,
        // source x 5 lands at 20.
        p.translate(spec.value("dx").toDouble(0), spec.value("dy").toDouble(0));
        p.scale(scale, scale);
        p.drawImage(0, 0, src);
        // The tint must cover the whole output, not the moved and scaled rectangle.
        p.resetTransform();
        if (spec.contains("tint")) {
            // SourceAtop keeps the alpha already drawn, so transparent areas stay transparent
            // under the tint.
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.fillRect(out.rect(), QColor(spec.value("tint").toString()));
        }
        p.end();
        return out.convertToFormat(QImage::Format_RGBA8888);
    }
    const QSize size(spec.value("width").toInt(asked.width()), spec.value("height").toInt(asked.height()));
    QImage out(size, QImage::Format_RGBA8888);
    out.fill(QColor(spec.value("solid").toString("#3366cc")));
    return out;
}

// Any status other than "error" yields a picture, even "never", which start() then holds back.
ImageOutcome outcomeOf(const QJsonObject& spec, const ImageRequest& r, bool* never) {
    ImageOutcome o;
    const QString status = spec.value("status").toString("done");
    *never = status == "never";
    o.readyAfterPolls = std::max(1, spec.value("polls").toInt(1));
    o.assetId = spec.value("assetId").toString();
    if (status == "error") {
        o.error = spec.value("error").toString(QStringLiteral("生成失败"));
        return o;
    }
    o.ok = true;
    const QImage image = picture(spec.value("picture").toObject(), r);
    // Taken from the drawn picture and kept even when a fault below replaces or shortens the
    // bytes.
    o.width = image.width();
    o.height = image.height();
    const QString format = spec.value("format").toString("png");
    o.bytes = format == "jpeg" ? encodeJpeg(image) : encodePng(image);
    o.contentType = spec.value("contentType").toString(format == "jpeg" ? "image/jpeg" : "image/png");
    const QString fault = spec.value("fault").toString();
    if (fault == "status") {
        o.fault = AssetFault::Status;
        o.faultStatus = spec.value("faultStatus").toInt(500);
    } else if (fault == "empty") {
        o.fault = AssetFault::Empty;
        o.bytes.clear();
    } else if (fault == "cut") {
        o.fault = AssetFault::Cut;
        // The content type still announces the full format; 1001 bytes become 500.
        o.bytes.truncate(o.bytes.size() / 2);
    } else if (fault == "corrupt") {
        o.fault = AssetFault::Corrupt;
        o.bytes = corruptPng();
    } else if (fault == "oversized") {
        o.fault = AssetFault::Oversized;
        o.bytes = oversizedPng();
    } else if (fault == "hold") {
        o.fault = AssetFault::Hold;
    }
    return o;
}

} // namespace

ScriptImageModel::ScriptImageModel(QString path) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
}

bool ScriptImageModel::load(QString* error) {
    QMutexLocker lock(&state_->mutex);
    return loadLocked(error);
}

// The caller must hold the mutex. The state is only written once the file has parsed, so a failure
// leaves the previous rules in force.
bool ScriptImageModel::loadLocked(QString* error) {
    QFile f(state_->path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取图像脚本：%1").arg(state_->path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (!doc.isObject()) {
        *error = QStringLiteral("图像脚本不是 JSON 对象：%1").arg(pe.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    auto rulesOf = [](const QJsonArray& a) {
        QList<Rule> out;
        for (const QJsonValue& v : a) {
            const QJsonObject o = v.toObject();
            // Without "times" a rule has no limit. The use count starts at 0, so a reload forgets
            // earlier uses.
            out.append(Rule{o.value("match").toObject(), o, o.value("times").toInt(-1), 0});
        }
        return out;
    };
    state_->loadedBytes = bytes;
    state_->model = root.value("model").toString(QStringLiteral("tesk-script-image"));
    state_->rules = rulesOf(root.value("rules").toArray());
    state_->polish = rulesOf(root.value("polish").toArray());
    state_->fallback = root.value("fallback").toObject();
    return true;
}

// Called with the mutex held, hence loadLocked() and not load(), which would lock it again.
// Comparing contents keeps the use counts while the file is unchanged.
void ScriptImageModel::reloadIfChanged() {
    QFile f(state_->path);
    if (!f.open(QIODevice::ReadOnly)) return;
    if (f.readAll() == state_->loadedBytes) return;
    QString ignored;
    loadLocked(&ignored); // a file that does not parse keeps the old rules
}

QString ScriptImageModel::label() const {
    QMutexLocker lock(&state_->mutex);
    return state_->model;
}

std::unique_ptr<ImageBackend> ScriptImageModel::forThread() const {
    // The constructor taking a state is private, out of reach of std::make_unique.
    return std::unique_ptr<ImageBackend>(new ScriptImageModel(state_));
}

QJsonObject ScriptImageModel::pick(QList<Rule>& rules, const ImageRequest& request, bool count) {
    for (Rule& rule : rules) {
        // With times 2 the rule answers twice and the third request moves on to later rules; times
        // 0 skips it outright.
        if (rule.times >= 0 && rule.used >= rule.times) continue;
        if (!holds(rule.match, request)) continue;
        if (count) ++rule.used;
        return rule.body;
    }
    // Empty means no rule held; the caller supplies its own default.
    return {};
}

PolishOutcome ScriptImageModel::polish(const QString& prompt, bool transparent, int, const QStringList&) {
    QMutexLocker lock(&state_->mutex);
    reloadIfChanged();
    ImageRequest r;
    r.prompt = prompt;
    r.transparent = transparent;
    // Rules here can only tell requests apart by prompt and transparency; the other fields keep
    // their defaults.
    const QJsonObject rule = pick(state_->polish, r, true);
    PolishOutcome o;
    // The presence of "status" makes it a refusal, whatever its number.
    if (rule.contains("status")) {
        o.ok = false;
        o.status = rule.value("status").toInt(500);
        o.body = rule.value("body").toObject();
        return o;
    }
    o.prompt =
        rule.value("prompt").toString(QStringLiteral("{{prompt}}，精修版")).replace("{{prompt}}", prompt);
    return o;
}

ImageSubmit ScriptImageModel::admit(const ImageRequest& request) {
    QMutexLocker lock(&state_->mutex);
    reloadIfChanged();
    admitted_ = pick(state_->rules, request, true);
    // A matching rule with an empty body also ends up here, as it can't be told from no match.
    if (admitted_.isEmpty()) admitted_ = state_->fallback;
    ImageSubmit s;
    const QJsonObject submit = admitted_.value("submit").toObject();
    if (submit.contains("status")) {
        s.accepted = false;
        s.status = submit.value("status").toInt(500);
        s.body = submit.value("body").toObject();
        if (s.body.isEmpty())
            s.body =
                QJsonObject{{"success", false},
                            {"code", submit.value("code").toString("IMAGE_UPSTREAM_ERROR")},
                            {"message", submit.value("message").toString("生图服务暂时不可用，本次未扣费")}};
    }
    s.jobMissing = admitted_.value("missing").toBool();
    return s;
}

void ScriptImageModel::start(const ImageRequest& request,
                             std::function<void(int, const ImageOutcome&)> done) {
    // Reads only this object's admitted rule, so no lock is taken and the callback runs outside
    // the mutex.
    const QJsonArray items = admitted_.value("items").toArray();
    for (int i = 0; i < request.count; ++i) {
        // The last item repeats when the script lists too few: 2 items for a count of 4 give items
        // 0, 1, 1, 1. An empty list gives each picture the default outcome.
        const QJsonObject spec =
            items.isEmpty() ? QJsonObject{} : items.at(std::min<qsizetype>(i, items.size() - 1)).toObject();
        bool never = false;
        const ImageOutcome o = outcomeOf(spec, request, &never);
        // The callback isn't called for a "never" item, so it stays without an outcome.
        if (!never) done(i, o);
    }
}

} // namespace tesk::cloud

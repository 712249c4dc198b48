// AI-drawn capsule icons: one request per capsule at a time, the designer's redraw command and
// the model's reply (one validated path, a checked key and accent colour).

#include "shelf/ShelfFront.h"

#include "shelf/CapsuleIcons.h"
#include "shelf/ShelfStore.h"

#include <QJsonValue>
#include <QLoggingCategory>

namespace tesk::desktop {

// Runs an icon request from start to stored result. The automatic request after a chat script is
// stored and the designer's redraw both pass through requestCapsuleIconGeneration(), which records
// the capsule in iconGeneratingIds_ and hands the reply to applyCapsuleIconResult(). That list is
// both the guard against a second request and what the views show as busy, so an id must leave it
// on every reply. notifyFailure travels with the request and decides whether a failed or unusable
// answer is toasted or only logged.
void ShelfFront::requestCapsuleIconGeneration(const QString& capsuleId, const QString& name,
                                              const QString& description, const QString& code,
                                              bool notifyFailure) {
    if (capsuleId.isEmpty() || !hooks_.requestIcon || !hooks_.loggedIn || !hooks_.loggedIn() ||
        iconGeneratingIds_.contains(capsuleId))
        return;
    // Added before the hook is called, so a reply that comes at once still finds the id to remove.
    iconGeneratingIds_.append(capsuleId);
    emit iconGeneratingChanged();
    hooks_.requestIcon(
        name, description, code,
        [this, capsuleId, name, notifyFailure](bool ok, const QString& message, const QJsonObject& json) {
            applyCapsuleIconResult(capsuleId, name, notifyFailure, ok, message, json);
        });
}

void ShelfFront::regenerateIcon(const QString& capsuleId) {
    const QVariantMap record = store_->capsuleById(capsuleId);
    if (record.isEmpty()) return;
    // The login and busy checks are made here as well because requestCapsuleIconGeneration() turns
    // such calls away without a word, and a designer who pressed the command needs an answer.
    if (!hooks_.loggedIn || !hooks_.loggedIn()) {
        toast(QStringLiteral("请先登录后使用 AI 绘制矢量图标"), true);
        if (hooks_.requestLogin) hooks_.requestLogin();
        return;
    }
    if (iconGeneratingIds_.contains(capsuleId)) {
        toast(QStringLiteral("正在为该胶囊绘制图标，请稍候…"), false);
        return;
    }
    const QString displayName = record.value(QStringLiteral("displayName")).toString();
    toast(QStringLiteral("AI 正在为「%1」绘制统一风格矢量图标…").arg(displayName), false);
    requestCapsuleIconGeneration(capsuleId, displayName, record.value(QStringLiteral("desc")).toString(),
                                 record.value(QStringLiteral("code")).toString(), true);
}

void ShelfFront::applyCapsuleIconResult(const QString& capsuleId, const QString& name, bool notifyFailure,
                                        bool ok, const QString& message, const QJsonObject& json) {
    // Comes before every early return, so failed replies and deleted capsules also free the id for
    // another request.
    iconGeneratingIds_.removeAll(capsuleId);
    emit iconGeneratingChanged();
    const QVariantMap record = store_->capsuleById(capsuleId);
    // The capsule may have been deleted while the model was drawing; its icon is then dropped
    // quietly.
    if (record.isEmpty()) return;
    if (!ok) {
        qWarning().noquote() << "[CapsuleIcon] AI icon generation failed for" << capsuleId << ":" << message;
        if (notifyFailure)
            toast(message.isEmpty() ? QStringLiteral("AI 绘制图标失败，请稍后重试") : message, true);
        return;
    }
    QString source;
    // The first key holding a string wins, in this order. If iconSvgPath is null and svgPath is a
    // string, svgPath is used.
    for (const char* key : {"iconSvgPath", "svgPath", "iconSvg", "svg"}) {
        const QJsonValue v = json.value(QString::fromLatin1(key));
        if (v.isString()) {
            source = v.toString();
            break;
        }
    }
    const QString path = svgToIconPath(source);
    const QJsonValue fallback = json.value(QStringLiteral("fallbackIconKey"));
    const QString key = checkCapsuleIconKey(
        fallback.isString() ? fallback.toString() : json.value(QStringLiteral("iconKey")).toString());
    const QString accent = checkAccentColor(json.value(QStringLiteral("accentColor")).toString());
    // Either a path or a key is enough to go on; an accent colour alone is not, and the current
    // icon then stays.
    if (path.isEmpty() && key.isEmpty()) {
        qWarning().noquote() << "[CapsuleIcon] Invalid SVG path from AI for" << capsuleId
                             << "raw=" << source.left(160);
        if (notifyFailure) toast(QStringLiteral("AI 返回的图标路径格式不规范，已保留当前图标"), true);
        return;
    }
    if (!store_->updateCapsuleIcon(capsuleId, path, key, accent)) {
        showNotices();
        return;
    }
    publish();
    // The name is read again because the capsule may have been renamed during the request; the
    // name sent with the request is only the fallback.
    QString shown = store_->capsuleById(capsuleId).value(QStringLiteral("displayName")).toString();
    if (shown.isEmpty()) shown = name;
    showToast(path.isEmpty() ? QStringLiteral("✨ 已为「%1」匹配矢量图标").arg(shown)
                             : QStringLiteral("✨ 已为「%1」绘制专属矢量图标").arg(shown));
}

} // namespace tesk::desktop

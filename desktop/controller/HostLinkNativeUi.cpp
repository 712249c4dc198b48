// Pins and menu entries inside Illustrator's own interface: a capsule in the control bar, the
// bar's visibility, and a capsule as a native menu entry. They need the real plug-in.

#include "controller/HostLink.h"

#include "controller/HostLinkMessages.h"
#include "controller/HostReply.h"

namespace tesk::desktop {

namespace {

// The plug-in's own words when the pin or entry works now but could not be saved, so that it
// will be gone after Illustrator restarts ("" when it was saved).
QString savingWarning(const std::optional<nlohmann::json>& reply) {
    // A missing reply, or one without a result, also gives "", just like a pin that was saved, so
    // callers must look at ok before they read an empty warning as success.
    const auto* result = hostReplyResult(reply);
    return result ? jsonTextAt(*result, "warning", QString()) : QString();
}

} // namespace

// The checks and the capsule lookup run here, before the worker starts. The worker captures only
// its own values and no HostLink pointer, and returns to the link through task.post, which hands
// it one.
void HostLink::pinCapsuleToControlBar(const QString& capsuleId) {
    if (!realHostConnected()) {
        showToast(QStringLiteral("请先连接真实 Adobe Illustrator 后再钉到顶部控制条"), true);
        return;
    }
    // With no hook set, the empty map takes the same path as an unknown capsule.
    const QVariantMap detail = (hooks_.capsuleDetail ? hooks_.capsuleDetail(capsuleId) : QVariantMap());
    if (detail.isEmpty()) {
        showToast(QStringLiteral("未找到对应胶囊"), true);
        return;
    }
    const QString title = capsuleTitle(detail);
    nlohmann::json group = buildControlBarGroup(capsuleId, detail);
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, title, group = std::move(group)](HostLinkTask& task) mutable {
        const auto reply = task.call(id, "ui.controlBar.mount", std::move(group));
        const bool ok = replyResultOk(reply);
        const QString unsaved = savingWarning(reply);
        // A missing reply alone does not mean the link is gone, since a time-out gives none
        // either. The state is reset only when the client is disconnected as well.
        const bool lost = !reply && !task.clientConnected();
        task.post([ok, unsaved, lost, title](HostLink* c) {
            if (lost) c->resetHostConnectionState();
            // A pin that works but was not saved counts as a warning: ok true with a non-empty
            // text shows the plug-in's words in the error style instead of the success line. A
            // lost link has ok false, so it still ends in the failure toast after the reset.
            if (ok && !unsaved.isEmpty())
                c->showToast(unsaved, true);
            else if (ok)
                c->showToast(QStringLiteral("已将「%1」钉到 Illustrator 顶部控制条").arg(title), false);
            else
                c->showToast(QStringLiteral("钉到 Illustrator 顶栏失败，请确认已部署新版 .aip 底座"), true);
        });
    });
}

// The reply's content is not looked at, so a refusal by the host shows the designer nothing.
void HostLink::toggleHostControlBar(bool visible) {
    if (!realHostConnected()) return;
    sendFireAndForget("ui.controlBar.show", nlohmann::json{{"visible", visible}});
}

// Follows the same course as pinCapsuleToControlBar: check, build the request, call on the worker,
// report through a post.
void HostLink::registerCapsuleNativeMenu(const QString& capsuleId) {
    if (!realHostConnected()) {
        showToast(QStringLiteral("请先连接真实 Adobe Illustrator"), true);
        return;
    }
    const QVariantMap detail = (hooks_.capsuleDetail ? hooks_.capsuleDetail(capsuleId) : QVariantMap());
    // Unlike pinning, an unknown capsule ends here without a toast.
    if (detail.isEmpty()) return;
    const QString title = capsuleTitle(detail);
    nlohmann::json item = buildMenuItem(capsuleId, detail);
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id, title, item = std::move(item)](HostLinkTask& task) mutable {
        const auto reply = task.call(id, "ui.menu.sync", std::move(item));
        const bool ok = replyResultOk(reply);
        const QString unsaved = savingWarning(reply);
        const bool lost = !reply && !task.clientConnected();
        task.post([ok, unsaved, lost, title](HostLink* c) {
            if (lost) c->resetHostConnectionState();
            if (ok && !unsaved.isEmpty())
                c->showToast(unsaved, true);
            else if (ok)
                c->showToast(
                    QStringLiteral("已注册「%1」到 AI 原生菜单（可在 编辑→键盘快捷键 绑定热键）").arg(title),
                    false);
            else
                c->showToast(QStringLiteral("注册原生菜单失败，请确认已更新新版 .aip"), true);
        });
    });
}

} // namespace tesk::desktop

// The view settings kept in ui_prefs.json (quick chips, shelf layout, spotlight shortcut,
// onboarding flag) and the start-with-the-system switch, which lives outside that file.

#include "controller/TeskController.h"

#include "platform/AppPaths.h"
#include "platform/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tesk::desktop {

QStringList TeskController::defaultQuickChips() {
    return {QStringLiteral("外扩 3mm 刀线"), QStringLiteral("替换专色 185C"), QStringLiteral("缩放 1.5 倍")};
}

QString TeskController::uiPrefsPath() const {
    // Created when missing; the path stays in the data folder even when that fails, so a failed
    // save is reported instead of landing in the working folder. Without any data folder there
    // is no path: the settings are then never read from or written to the working folder.
    ensureAppDataDir();
    const QString dir = appDataDir();
    if (dir.isEmpty()) return {};
    return QDir(dir).absoluteFilePath(QStringLiteral("ui_prefs.json"));
}

void TeskController::loadUiPrefs() {
    quickChipsVisible_ = true;
    quickChips_ = defaultQuickChips();
    shelfLayoutMode_ = QStringLiteral("vertical");
    spotlightShortcut_.clear();
    onboarding_->loadCompleted(false);
    uiPrefsStored_ = {};
    uiPrefsNotice_.clear();

    const QString path = uiPrefsPath();
    if (path.isEmpty()) {
        qWarning("[UiPrefs] no data folder: the view settings start from the defaults and are not saved");
        return;
    }
    const JsonObjectFile read = readJsonObjectFile(path);
    if (read.heldSomething()) {
        // It would be replaced by the defaults at the next change of any setting, so it is
        // moved aside first, where it can still be read back.
        setUiPrefsFileAside(path, read.state == JsonObjectFile::State::Damaged);
        return;
    }
    if (read.state != JsonObjectFile::State::Object) return;
    const QJsonObject& o = read.object;
    uiPrefsStored_ = o;

    if (o.contains(QStringLiteral("quickChipsVisible"))) {
        const QJsonValue v = o.value(QStringLiteral("quickChipsVisible"));
        quickChipsVisible_ = v.isBool() ? v.toBool() : true;
    }
    if (o.contains(QStringLiteral("quickChips")) && o.value(QStringLiteral("quickChips")).isArray()) {
        // An array that leaves nothing is the user's choice of no chips, not a reason for defaults.
        QStringList chips;
        for (const QJsonValue& v : o.value(QStringLiteral("quickChips")).toArray()) {
            const QString chip = v.toString().trimmed();
            if (!chip.isEmpty()) chips.append(chip);
        }
        quickChips_ = chips;
    }
    if (o.contains(QStringLiteral("shelfLayoutMode"))) {
        const QString mode = o.value(QStringLiteral("shelfLayoutMode")).toString().trimmed().toLower();
        shelfLayoutMode_ = mode == QStringLiteral("paged") ? mode : QStringLiteral("vertical");
    }
    if (o.contains(QStringLiteral("spotlightShortcut")))
        spotlightShortcut_ = o.value(QStringLiteral("spotlightShortcut")).toString().trimmed();
    if (o.contains(QStringLiteral("onboardingCompleted"))) {
        const QJsonValue v = o.value(QStringLiteral("onboardingCompleted"));
        onboarding_->loadCompleted(v.isBool() && v.toBool());
    }
}

void TeskController::setUiPrefsFileAside(const QString& path, bool opened) {
    const QString aside = setFileAside(path);
    if (aside.isEmpty()) {
        uiPrefsSavable_ = false;
        qWarning("[UiPrefs] %s cannot be read and could not be moved aside; the view settings are not "
                 "saved this run",
                 qUtf8Printable(QDir::toNativeSeparators(path)));
        uiPrefsNotice_ =
            QStringLiteral("界面设置文件「ui_prefs.json」无法读取，也无法另存备份：为保留原文件，"
                           "本次运行中的界面设置修改不会保存。请检查该文件和数据文件夹的权限后重新启动程序");
        return;
    }
    qWarning("[UiPrefs] %s cannot be read; kept as %s", qUtf8Printable(QDir::toNativeSeparators(path)),
             qUtf8Printable(QDir::toNativeSeparators(aside)));
    // Worded as the shelf's notices: a damaged file is told apart from one that would not open.
    uiPrefsNotice_ =
        (opened
             ? QStringLiteral("界面设置文件「ui_prefs.json」已损坏，原文件已另存为「%1」，界面设置已恢复默认")
             : QStringLiteral(
                   "界面设置文件「ui_prefs.json」无法打开，原文件已另存为「%1」，界面设置已恢复默认"))
            .arg(QDir::toNativeSeparators(aside));
}

bool TeskController::saveUiPrefs() {
    // QJsonObject keeps its keys sorted, so the file lists them alphabetically.
    QJsonObject o = uiPrefsStored_;
    o.insert(QStringLiteral("quickChipsVisible"), quickChipsVisible_);
    o.insert(QStringLiteral("quickChips"), QJsonArray::fromStringList(quickChips_));
    o.insert(QStringLiteral("shelfLayoutMode"), shelfLayoutMode_);
    o.insert(QStringLiteral("spotlightShortcut"), spotlightShortcut_);
    o.insert(QStringLiteral("onboardingCompleted"), onboarding_->completed());
    // Replaced whole, never truncated first: a full disk or a read-only folder keeps the last
    // saved settings, and the user learns that the change will not outlive the program.
    // Without a data folder nothing is written (the start said so in the log), but the user
    // still learns that the change will not outlive the program.
    if (!uiPrefsSavable_) {
        showToast(QStringLiteral("界面设置未能保存（ui_prefs.json）：原文件无法读取，为保留它本次不写入。"
                                 "请检查该文件的权限后重新启动程序，本次修改只在这次运行中有效"),
                  true);
        return false;
    }
    const QString path = uiPrefsPath();
    QString reason;
    if (!path.isEmpty() && saveFileWhole(path, QJsonDocument(o).toJson(QJsonDocument::Indented), {}, &reason))
        return true;
    if (!path.isEmpty())
        qWarning("[UiPrefs] could not save %s: %s", qUtf8Printable(path), qUtf8Printable(reason));
    showToast(QStringLiteral("界面设置未能保存（ui_prefs."
                             "json）：请检查磁盘空间和数据文件夹的写入权限，本次修改只在这次运行中有效"),
              true);
    return false;
}

void TeskController::setQuickChipsVisible(bool visible) {
    if (visible == quickChipsVisible_) return;
    quickChipsVisible_ = visible;
    saveUiPrefs();
    emit quickChipsChanged();
}

void TeskController::saveQuickChipsConfig(bool visible, const QStringList& items) {
    QStringList chips;
    for (const QString& item : items) {
        const QString chip = item.trimmed();
        if (!chip.isEmpty() && !chips.contains(chip, Qt::CaseSensitive)) chips.append(chip);
    }
    quickChipsVisible_ = visible;
    quickChips_ = chips;
    const bool saved = saveUiPrefs();
    emit quickChipsChanged();
    if (saved) showToast(QStringLiteral("已保存对话快捷短语设置"), false);
}

void TeskController::resetQuickChipsConfig() {
    quickChipsVisible_ = true;
    quickChips_ = defaultQuickChips();
    const bool saved = saveUiPrefs();
    emit quickChipsChanged();
    if (saved) showToast(QStringLiteral("已恢复默认快捷短语"), false);
}

void TeskController::setShelfLayoutMode(const QString& mode) {
    const QString m = mode.trimmed().toLower() == QStringLiteral("paged") ? QStringLiteral("paged")
                                                                          : QStringLiteral("vertical");
    if (m == shelfLayoutMode_) return;
    shelfLayoutMode_ = m;
    const bool saved = saveUiPrefs();
    emit shelfLayoutModeChanged();
    if (saved)
        showToast(m == QStringLiteral("paged") ? QStringLiteral("胶囊库已切换为左右翻页布局（支持滚轮翻页）")
                                               : QStringLiteral("胶囊库已切换为上下滑动布局"),
                  false);
}

bool TeskController::autoStartEnabled() const {
    return !platform_.autoStart->read().trimmed().isEmpty();
}

void TeskController::setAutoStartEnabled(bool enabled) {
    // Written every time, so a stale entry (an old install path) is repaired by switching it on.
    if (enabled) {
        const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        platform_.autoStart->write(QLatin1Char('"') + program + QLatin1Char('"'));
    } else {
        platform_.autoStart->remove();
    }
    emit autoStartChanged();
    // What is stored counts, not what was asked: a guard program or a policy may refuse the write,
    // and the switch then falls back; the toast must not claim the change.
    if (autoStartEnabled() != enabled) {
        showToast(enabled ? QStringLiteral("开机自动启动未能开启，请检查系统权限或安全软件是否拦截后重试")
                          : QStringLiteral("开机自动启动未能关闭，请检查系统权限或安全软件是否拦截后重试"),
                  true);
        return;
    }
    showToast(enabled ? QStringLiteral("已开启 Windows 开机自动启动") : QStringLiteral("已关闭开机自动启动"),
              false);
}

} // namespace tesk::desktop

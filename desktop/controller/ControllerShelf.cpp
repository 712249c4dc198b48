// The controller's shelf: ShelfFront owns the published rows and every capsule operation; the
// controller makes it, forwards the views' calls and relays its signals. After each
// publication the chat threads take the new thread rows.

#include "controller/TeskController.h"

#include "shelf/ShelfFiles.h"

namespace tesk::desktop {

// Has to run before any forward in this file, as they use shelfFront_ without a null check.
// ShelfFront gets a plain pointer to shelfStore_, which stays a member of the controller and has
// to outlive it. The hooks are complete before they are moved in, and their lambdas ask the
// controller for login state and the active thread at each call, so no answer goes stale.
void TeskController::makeShelfFront() {
    ShelfFront::Hooks h;
    h.toast = [this](const QString& message, bool isError) { showToast(message, isError); };
    h.notice = [this](const QString& message) { showNotice(message); };
    h.loggedIn = [this] { return cloudClient_.isLoggedIn(); };
    h.requestLogin = [this] { emit requestOpenLoginModal(); };
    // The completion callback is moved on to the model request, so that request becomes
    // responsible for reporting back; this hook neither waits nor calls it.
    h.requestIcon = [this](const QString& name, const QString& description, const QString& code,
                           ShelfFront::JsonDone done) {
        requestIconFromModel(name, description, code, std::move(done));
    };
    h.published = [this] { refreshThreadModels(); };
    h.activeThreadCapsuleId = [this] { return chat_->activeThreadCapsuleId(); };
    h.leaveCapsuleThread = [this] { enterFreeChatThread(); };
    h.enterCapsuleThread = [this](const QString& id) { chat_->enterCapsuleThread(id); };
    h.appendThreadMessage = [this](const QVariantMap& message, const QString& threadKey) {
        appendThreadMessage(message, threadKey);
    };
    // Stops a run only when it belongs to the given capsule, so an operation on one capsule leaves
    // a run in another thread going. runs_ is tested because the hook may be called while there is
    // none, and an empty id is refused because it would otherwise match a run whose own thread id
    // is empty.
    h.stopAgentRunIn = [this](const QString& capsuleId) {
        if (runs_ && !capsuleId.isEmpty() && runs_->loopThreadId() == capsuleId) runs_->stop();
    };
    shelfFront_ = std::make_unique<ShelfFront>(&shelfStore_, std::move(h), this);
    connect(shelfFront_.get(), &ShelfFront::shelfChanged, this, &TeskController::shelfChanged);
    connect(shelfFront_.get(), &ShelfFront::capsulesChanged, this, &TeskController::capsulesChanged);
    connect(shelfFront_.get(), &ShelfFront::iconGeneratingChanged, this,
            &TeskController::iconGeneratingChanged);
}

// The result matters to callers: solidifyMessageAsCapsule takes false to mean that the user has
// been told nothing yet and then shows a general message of its own.
bool TeskController::showShelfNotices() {
    return shelfFront_->showNotices();
}
void TeskController::showShelfToast(const QString& message) {
    shelfFront_->showToast(message);
}
void TeskController::refreshShelfModels() {
    shelfFront_->publish();
}

QVariantMap TeskController::getCapsuleDetail(const QString& capsuleId) const {
    return shelfFront_->capsuleDetail(capsuleId);
}
void TeskController::rememberCapsuleParams(const QString& capsuleId, const QVariantMap& params) {
    shelfFront_->rememberParams(capsuleId, params);
}
QString TeskController::createShelfGroup(const QString& name) {
    return shelfFront_->createGroup(name);
}
bool TeskController::renameShelfGroup(const QString& groupId, const QString& newName) {
    return shelfFront_->renameGroup(groupId, newName);
}
bool TeskController::deleteShelfGroup(const QString& groupId) {
    return shelfFront_->deleteGroup(groupId);
}
bool TeskController::toggleShelfGroup(const QString& groupId) {
    return shelfFront_->toggleGroup(groupId);
}
bool TeskController::renameCapsule(const QString& capsuleId, const QString& newName) {
    return shelfFront_->renameCapsule(capsuleId, newName);
}
bool TeskController::moveCapsule(const QString& capsuleId, const QString& targetGroupId) {
    return shelfFront_->moveCapsule(capsuleId, targetGroupId);
}
bool TeskController::moveCapsuleToGroupAt(const QString& capsuleId, const QString& targetGroupId,
                                          int targetIndex, bool silent) {
    return shelfFront_->moveCapsuleToGroupAt(capsuleId, targetGroupId, targetIndex, silent);
}
bool TeskController::reorderCapsule(const QString& capsuleId, int targetIndex, bool silent) {
    return shelfFront_->reorderCapsule(capsuleId, targetIndex, silent);
}
bool TeskController::moveCapsuleStep(const QString& capsuleId, int delta, bool silent) {
    return shelfFront_->moveCapsuleStep(capsuleId, delta, silent);
}
bool TeskController::setCapsuleShortcut(const QString& capsuleId, const QString& shortcut) {
    return shelfFront_->setShortcut(capsuleId, shortcut);
}
bool TeskController::setCapsulePromptParamsOnClick(const QString& capsuleId, bool enabled) {
    return shelfFront_->setPromptParamsOnClick(capsuleId, enabled);
}
bool TeskController::deleteCapsule(const QString& capsuleId) {
    return shelfFront_->deleteCapsule(capsuleId);
}

// An id that is empty or only spaces stands for the free chat, and that case is finished here,
// including the request to show the chat tab. Any other id is passed on exactly as given; the
// trimming serves the test only.
void TeskController::openCapsuleThread(const QString& capsuleId) {
    if (capsuleId.trimmed().isEmpty()) {
        switchToFreeChat();
        emit requestSwitchToChatTab();
        return;
    }
    shelfFront_->openCapsuleThread(capsuleId);
}
QString TeskController::forkCapsuleAndOpenThread(const QString& capsuleId) {
    return shelfFront_->forkCapsuleAndOpenThread(capsuleId);
}
QString TeskController::createBlankCapsuleThread(const QString& name) {
    return shelfFront_->createBlankCapsuleThread(name);
}

// Works in three saves: the card first gets a capsule id, then the capsule is stored, then the
// card is marked as solidified. The list read at the start is a snapshot, so the context handed to
// the shelf still shows the card without a newly made id, while the separate message argument
// carries it. An index out of range or a card without canSolidify changes nothing.
void TeskController::solidifyMessageAsCapsule(int messageIndex) {
    const QVariantList messages = chat_->messages();
    if (messageIndex < 0 || messageIndex >= messages.size()) return;
    QVariantMap message = messages[messageIndex].toMap();
    if (message.value(QStringLiteral("canSolidify")).toBool() != true) return;
    // The context is the card and up to nine messages before it. Index 12 gives first = 3 and a
    // length of 10, so messages 3 to 12; index 4 gives first = 0 and a length of 5.
    const int first = std::max(0, messageIndex - 9);
    // The card names its capsule on disk before the capsule is written: should the program end
    // between the two saves, the next press finds the capsule it already made instead of
    // putting a second copy on the shelf.
    const QVariantMap untouched = message;
    QString id = message.value(QStringLiteral("solidifiedCapsuleId")).toString();
    // An id left by an earlier attempt is kept and not saved again. In that case message still
    // equals untouched, so a failed store below has nothing to restore; only an id made here is
    // taken off the card again.
    if (id.isEmpty()) {
        message.insert(QStringLiteral("solidifiedCapsuleId"), makeId(QStringLiteral("cap")));
        chat_->commitMessageAt(messageIndex, message);
    }
    // The returned id replaces the local one and is what the card finally records, so the card
    // follows the shelf's answer even if that differs from the id proposed above. Empty means
    // failure.
    id = shelfFront_->storeChatScript(message, messages.mid(first, messageIndex - first + 1));
    if (id.isEmpty()) {
        // Nothing was saved: the card keeps its button, so the script can be saved once the
        // disk takes it, and the designer hears why instead of a success.
        if (message != untouched) chat_->commitMessageAt(messageIndex, untouched);
        // The shelf's own notices come first, being closer to the cause; the general text appears
        // only when there were none, so the user is not told twice.
        if (!showShelfNotices())
            showToast(QStringLiteral("存为胶囊失败：请检查磁盘空间和胶囊库文件夹的写入权限"), true);
        return;
    }
    // Reached only with a stored capsule. Clearing canSolidify makes a second call for this card
    // return early, and the announcement comes after the commit, when the card already shows its
    // final state.
    message.insert(QStringLiteral("canSolidify"), false);
    message.insert(QStringLiteral("solidified"), true);
    message.insert(QStringLiteral("solidifiedCapsuleId"), id);
    chat_->commitMessageAt(messageIndex, message);
    shelfFront_->announceStoredChatScript(id, message);
}

bool TeskController::rollbackCapsule(const QString& capsuleId, int targetRevision) {
    return shelfFront_->rollbackCapsule(capsuleId, targetRevision);
}
bool TeskController::saveManualCapsuleCode(const QString& capsuleId, const QString& code) {
    return shelfFront_->saveManualCode(capsuleId, code);
}

// Returns false without touching the card when no capsule's thread is active, the index is out of
// range, or the shelf does not apply the script. The capsule id is read once at the start, so the
// change and its announcement name the same capsule.
bool TeskController::applyMessageToActiveCapsule(int messageIndex) {
    const QVariantList messages = chat_->messages();
    const QString id = chat_->activeThreadCapsuleId();
    if (id.isEmpty() || messageIndex < 0 || messageIndex >= messages.size()) return false;
    QVariantMap message = messages[messageIndex].toMap();
    const int revision = shelfFront_->applyChatScript(id, message);
    // Revision 0 means that nothing was applied, and the card keeps its flags so the user can try
    // again. With revision 4, the card is saved with applied = true and appliedRevision = 4, and
    // the same number is announced.
    if (revision == 0) return false;
    message.insert(QStringLiteral("canApplyUpdate"), false);
    message.insert(QStringLiteral("applied"), true);
    message.insert(QStringLiteral("appliedRevision"), revision);
    chat_->commitMessageAt(messageIndex, message);
    shelfFront_->announceAppliedChatScript(id, revision);
    return true;
}

void TeskController::regenerateCapsuleIcon(const QString& capsuleId) {
    shelfFront_->regenerateIcon(capsuleId);
}
void TeskController::requestCapsuleIconGeneration(const QString& capsuleId, const QString& name,
                                                  const QString& description, const QString& code,
                                                  bool notifyFailure) {
    shelfFront_->requestCapsuleIconGeneration(capsuleId, name, description, code, notifyFailure);
}

} // namespace tesk::desktop

// The legacy script import's members of the controller: each forwards to LegacyImport, which
// reaches the rest of the program through the hooks made here.

#include "controller/TeskController.h"

namespace tesk::desktop {

// Fills the hooks, builds the import object, then relays its two signals. The forwarding members
// below use legacyImport_ without checking it, so this has to run before any of them is called.
void TeskController::makeLegacyImport() {
    LegacyImport::Hooks hooks;
    // Each hook captures the controller by bare pointer, so no copy of a hook may be called once
    // the controller is gone.
    hooks.toast = [this](const QString& text, bool isError) { showToast(text, isError); };
    hooks.loggedIn = [this] { return loggedIn(); };
    hooks.requestLogin = [this] { emit requestOpenLoginModal(); };
    hooks.refreshShelf = [this] { refreshShelfModels(); };
    // shelfFront_ is looked up when the hook is called, not when it is made. The shelf front may
    // therefore be built after this method, but has to exist before the import asks for a group
    // name.
    hooks.groupName = [this](const QString& groupId) { return shelfFront_->groupName(groupId); };
    hooks.requestIcon = [this](const QString& id, const QString& name, const QString& desc,
                               const QString& code) {
        // The final false is notifyFailure, passed on unchanged to the shelf front with the
        // request.
        requestCapsuleIconGeneration(id, name, desc, code, false);
    };
    // The hooks are moved out here, so a hook set after this line would never reach the import.
    // The model client and the store go in by address and have to stay alive as long as the import
    // uses them.
    legacyImport_ = std::make_unique<LegacyImport>(&llmClient_, &shelfStore_, std::move(hooks), this);
    connect(legacyImport_.get(), &LegacyImport::aiTranspilingChanged, this,
            &TeskController::aiTranspilingChanged);
    connect(legacyImport_.get(), &LegacyImport::aiTranspileFinished, this,
            &TeskController::aiTranspileFinished);
}

// Asks the import on every call. The controller keeps no copy of this state, so nothing here needs
// updating when aiTranspilingChanged fires.
bool TeskController::aiTranspiling() const {
    return legacyImport_->aiTranspiling();
}
QString TeskController::aiTranspileStatus() const {
    return legacyImport_->aiTranspileStatus();
}

QVariantMap TeskController::analyzeJsxCode(const QString& code, const QString& suggestedName,
                                           const QString& fileName) const {
    return legacyImport_->analyzeJsxCode(code, suggestedName, fileName);
}
QVariantMap TeskController::analyzeJsxFile(const QString& filePath) const {
    return legacyImport_->analyzeJsxFile(filePath);
}
QVariantMap TeskController::scanJsxCollection(const QString& path) const {
    return legacyImport_->scanJsxCollection(path);
}
QString TeskController::defaultLegacyPoolPath() const {
    return legacyImport_->defaultLegacyPoolPath();
}
void TeskController::transpileJsxWithAi(const QString& code, const QString& suggestedName,
                                        const QString& fileName) {
    legacyImport_->transpileJsxWithAi(code, suggestedName, fileName);
}
QString TeskController::saveTranspiledCapsule(const QString& groupId, const QString& name,
                                              const QString& code, const QVariantList& paramsSchema,
                                              const QString& originalJsx, const QVariantMap& meta) {
    return legacyImport_->saveTranspiledCapsule(groupId, name, code, paramsSchema, originalJsx, meta);
}
QString TeskController::importFromJsonPool(const QString& jsonPath, int poolIndex,
                                           const QString& targetGroupId) {
    return legacyImport_->importFromJsonPool(jsonPath, poolIndex, targetGroupId);
}
int TeskController::batchImportFromJsonPool(const QString& jsonPath, int maxCount) {
    return legacyImport_->batchImportFromJsonPool(jsonPath, maxCount);
}

} // namespace tesk::desktop

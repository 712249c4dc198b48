// The controller's cloud requests of the shelf: the sync (owned by ShelfCloudSync) and the
// capsule icon asked of the model.

#include "controller/TeskController.h"

namespace tesk::desktop {

void TeskController::syncWithCloudNow() {
    cloudSync_->syncNow();
}

void TeskController::requestIconFromModel(const QString& name, const QString& description,
                                          const QString& code, CloudJsonDone done) {
    llmClient_.requestCapsuleIcon(name, description, code,
                                  [done = std::move(done)](const LlmCompletionResult& result) {
                                      done(result.ok, result.message, result.json);
                                  });
}

} // namespace tesk::desktop

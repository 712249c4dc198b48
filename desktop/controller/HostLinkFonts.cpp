// The list of fonts installed in Illustrator, for the font picker of capsule parameters.

#include "controller/TeskController.h"

#include "controller/HostLink.h"
#include "controller/HostLinkMessages.h"

namespace tesk::desktop {

void TeskController::refreshHostFonts(bool force) {
    if (!force && !hostLink_->hostFonts().isEmpty()) return;
    if (!hostLink_->connected() || !hostLink_->hasClient()) return;
    if (!hostLink_->beginFontsRequest()) return; // one fetch at a time
    const std::string id = takeRequestId();
    startHostLinkWorker(makeHostTask(), [id](HostLinkTask& task) {
        const auto reply = task.call(id, "runtime.eval", buildFontListRequest());
        QVariantList fonts = readFontListReply(reply);
        task.post([fonts](TeskController* c) {
            if (c->hostLink_->finishFontsRequest(fonts)) emit c->hostFontsChanged();
        });
    });
}

} // namespace tesk::desktop

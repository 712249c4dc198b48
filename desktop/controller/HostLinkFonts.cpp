// The list of fonts installed in Illustrator, for the font picker of capsule parameters.

#include "controller/TeskController.h"

#include "controller/HostLinkMessages.h"

namespace tesk::desktop {

void TeskController::refreshHostFonts(bool force) {
    if (!force && !hostFonts_.isEmpty()) return;
    if (!connected_ || !pipeClient_) return;
    bool idle = false;
    if (!hostFontsRequestInFlight_.compare_exchange_strong(idle, true)) return; // one fetch at a time
    const std::string id = takeRequestId();
    startHostLinkWorker(makeHostTask(), [id](HostLinkTask& task) {
        const auto reply = task.call(id, "runtime.eval", buildFontListRequest());
        QVariantList fonts = readFontListReply(reply);
        task.post([fonts](TeskController* c) {
            c->hostFontsRequestInFlight_.store(false);
            if (fonts.isEmpty()) return; // a failed or empty fetch keeps the list there is
            c->hostFonts_ = fonts;
            emit c->hostFontsChanged();
        });
    });
}

} // namespace tesk::desktop

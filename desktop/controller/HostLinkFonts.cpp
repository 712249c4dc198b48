// The list of fonts installed in Illustrator, for the font picker of capsule parameters.

#include "controller/HostLink.h"
#include "controller/HostLinkMessages.h"

namespace tesk::desktop {

void HostLink::refreshHostFonts(bool force) {
    if (!force && !hostFonts().isEmpty()) return;
    if (!connected() || !hasClient()) return;
    if (!beginFontsRequest()) return; // one fetch at a time
    const std::string id = takeRequestId();
    startHostLinkWorker(makeTask(), [id](HostLinkTask& task) {
        const auto reply = task.call(id, "runtime.eval", buildFontListRequest());
        QVariantList fonts = readFontListReply(reply);
        task.post([fonts](HostLink* c) {
            if (c->finishFontsRequest(fonts)) emit c->hostFontsChanged();
        });
    });
}

} // namespace tesk::desktop

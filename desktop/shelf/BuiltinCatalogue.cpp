#include "shelf/BuiltinCatalogue.h"

namespace tesk::desktop {

QVariantMap BuiltinCatalogue::starterCapsule(const QString& id) const {
    return starters.value(id);
}

BuiltinCatalogue shippedBuiltinCatalogue() {
    return {};
}

} // namespace tesk::desktop

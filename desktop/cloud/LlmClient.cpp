#include "cloud/LlmClient.h"

namespace tesk::desktop {

LlmClient::LlmClient(CloudAccountClient* cloud, QObject* parent) : QObject(parent), cloud_(cloud) {}

} // namespace tesk::desktop

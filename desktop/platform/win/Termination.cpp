/*
 * Offers no descriptor to watch (-1), so draining does nothing.
 */
#include "platform/Termination.h"

#ifdef _WIN32
namespace tesk::platform {

int terminationRequestDescriptor() {
    return -1;
}
void drainTerminationRequests() {}

} // namespace tesk::platform
#endif

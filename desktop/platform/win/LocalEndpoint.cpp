#include "platform/LocalEndpoint.h"

#ifdef _WIN32
namespace tesk::platform {

// Local sockets are named pipes on Windows, private to the session already.
std::string localServerName(const std::string& name) {
    return name;
}

} // namespace tesk::platform
#endif

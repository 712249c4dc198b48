#include "platform/LocalEndpoint.h"

#include "platform/linux/RuntimeFolder.h"

namespace tesk::platform {

std::string localServerName(const std::string& name) {
    const std::string folder = linux_impl::perUserRuntimeFolder();
    if (folder.empty()) return name; // Qt then uses the temporary folder
    return folder + "/" + name;
}

} // namespace tesk::platform

/*
 * Builds the result object, either an error code with its message or the data, and stores it as
 * one line of JSON. Any failing step in the writing removes the partial file and returns false.
 */
#include "OcrResult.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tesk::ocr {

nlohmann::json failure(const std::string& code, const std::string& message) {
    return {{"ok", false}, {"code", code}, {"message", message}};
}

nlohmann::json success(nlohmann::json data) {
    return {{"ok", true}, {"data", std::move(data)}};
}

bool writeResultFile(const std::string& path, const nlohmann::json& result) {
    // Invalid UTF-8 in a text becomes the replacement character here; the default handler would
    // throw.
    const std::string text = result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string part = path + ".part-" + std::to_string(::getpid());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // The call stands before ok so that it also runs after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(part.c_str(), path.c_str()) == 0) return true;
    ::unlink(part.c_str());
    return false;
}

} // namespace tesk::ocr

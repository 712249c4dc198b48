/*
 * Plays a window system and a hotkey keyboard in memory: window calls work on one map keyed by id,
 * while hotkey calls check a set of occupied combinations and a map of registrations. activate()
 * and press() run the stored callbacks before they return, so a callback must be installed
 * beforehand to hear them. Requests to raise a window, round its corners or query its state are
 * logged even for unknown ids.
 */
#include "platform/FakeDesktop.h"

namespace tesk::platform {

FakeDesktop::FakeDesktop() = default;

WindowId FakeDesktop::createWindow(const WindowSpec& spec) {
    const WindowId id = nextId_;
    nextId_ += 0x10; // ids like real handles: sparse, never 0
    windows_[id] = spec;
    return id;
}

void FakeDesktop::closeWindow(WindowId window) {
    windows_.erase(window);
    // The foreground falls to 0 instead of passing to another window, and the watcher is not told.
    if (foreground_ == window) foreground_ = 0;
}

void FakeDesktop::moveWindow(WindowId window, const WindowRect& rect) {
    auto it = windows_.find(window);
    if (it != windows_.end()) it->second.rect = rect;
}

void FakeDesktop::setMinimized(WindowId window, bool minimized) {
    auto it = windows_.find(window);
    if (it != windows_.end()) it->second.minimized = minimized;
}

void FakeDesktop::activate(WindowId window) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    // Set before the watcher runs, so a callback that asks foreground() already sees the new
    // window.
    foreground_ = window;
    // Like an out-of-context foreground hook that skips its own process.
    if (watcher_ && it->second.processId != ownPid_) watcher_(window);
}

void FakeDesktop::occupy(std::uint32_t modifiers, std::uint32_t virtualKey) {
    // plain() keeps the low four bits, so 0x4002 is stored as 0x2 and the no-repeat flag never
    // affects a match. Registrations already made for the combination stay.
    occupied_.insert({plain(modifiers), virtualKey});
}

void FakeDesktop::release(std::uint32_t modifiers, std::uint32_t virtualKey) {
    occupied_.erase({plain(modifiers), virtualKey});
}

bool FakeDesktop::press(std::uint32_t modifiers, std::uint32_t virtualKey) {
    for (const auto& [id, reg] : registrations_) {
        if (plain(reg.modifiers) == plain(modifiers) && reg.virtualKey == virtualKey) {
            // Returning right after the call keeps the loop from advancing an iterator that the
            // listener may have invalidated by unregistering.
            if (pressListener_) pressListener_(id);
            return true;
        }
    }
    return false;
}

std::optional<FakeDesktop::Registration> FakeDesktop::registration(int id) const {
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return std::nullopt;
    return it->second;
}

bool FakeDesktop::watchForeground(std::function<void(WindowId)> onForeground) {
    if (refuseWatch_) return false;
    watcher_ = std::move(onForeground);
    return true;
}

void FakeDesktop::stopWatchingForeground() {
    watcher_ = nullptr;
}

// If C is owned by B and B by A, C yields A; an id without a window ends the walk and is returned
// itself.
WindowId FakeDesktop::rootOwner(WindowId window) {
    WindowId current = window;
    // Owner chains are short; the bound only guards against a cycle a test might build.
    for (int depth = 0; depth < 64; ++depth) {
        auto it = windows_.find(current);
        if (it == windows_.end() || it->second.owner == 0) return current;
        current = it->second.owner;
    }
    return current;
}

std::optional<WindowRect> FakeDesktop::windowRect(WindowId window) {
    auto it = windows_.find(window);
    if (it == windows_.end() || !it->second.rectReadable) return std::nullopt;
    return it->second.rect;
}

bool FakeDesktop::isWindow(WindowId window) {
    stateQueries_.push_back(window);
    return windows_.count(window) != 0;
}

bool FakeDesktop::isMinimized(WindowId window) {
    stateQueries_.push_back(window);
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.minimized;
}

std::string FakeDesktop::processImagePath(WindowId window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? std::string() : it->second.imagePath;
}

bool FakeDesktop::bringToForeground(WindowId window) {
    foregroundRequests_.push_back(window);
    if (windows_.count(window) == 0) return false;
    // Unlike activate(), this moves the foreground without calling the watcher.
    foreground_ = window;
    return true;
}

void FakeDesktop::requestRoundedCorners(WindowId window) {
    roundedCornerRequests_.push_back(window);
}

bool FakeDesktop::registerHotkey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) {
    // Counted before the checks, so refused attempts are included.
    ++registerCalls_;
    // The system refuses an id registered twice as well as a combination someone else holds.
    if (registrations_.count(id) != 0) return false;
    if (occupied_.count({plain(modifiers), virtualKey}) != 0) return false;
    // With 0x4002 and a key held by one id, another id asking for 0x2 and the same key is refused.
    for (const auto& [otherId, reg] : registrations_) {
        if (plain(reg.modifiers) == plain(modifiers) && reg.virtualKey == virtualKey) return false;
    }
    registrations_[id] = Registration{modifiers, virtualKey};
    return true;
}

void FakeDesktop::unregisterHotkey(int id) {
    // Counts calls for ids that were never registered too.
    ++unregisterCalls_;
    registrations_.erase(id);
}

std::optional<int> FakeDesktop::hotkeyIdFromNativeEvent(std::string_view, void*) {
    return std::nullopt; // presses come through press(), never as native events
}

void FakeDesktop::setPressListener(std::function<void(int id)> onPress) {
    pressListener_ = std::move(onPress);
}

FakeDesktop& processFakeDesktop() {
    // Created on first use and shared by every caller, so windows and registrations persist
    // between them.
    static FakeDesktop desktop;
    return desktop;
}

} // namespace tesk::platform
